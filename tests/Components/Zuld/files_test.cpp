// Skeleton template and animation files: round trips through our writer,
// the key layout, and malformed files refused with one message.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "RigFiles.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "tests/common/TestTmp.h"

namespace {

using tools::Bytes;
using tools::ZAnimation;
using tools::ZSkeleton;

// Checks how skeleton templates and animation files are loaded, by writing them with the tools'
// own writer, changing bytes or fields where a test needs a bad file, and reading them back
// through an in-memory archive. Console gathers everything printed while it exists, so a test
// creates it before the load whose messages it wants to count. Trace and warning settings are
// global: a test changes them, has them read again, and puts them back before it ends. The archive
// has to outlive the loads that use it.
struct Console {
    std::string text;
    Console() {
        // The hook keeps a pointer to this object, so a Console must stay where it was built, and
        // the destructor has to remove the hook before the object is gone.
        platform::SetConsoleHook([this](int, const std::string& s) { text += s; });
    }
    ~Console() { platform::SetConsoleHook(nullptr); }
    int Count(const std::string& what) const {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// Gives each animation two keys, the fewest that load, since a file with a single key is refused.
ZSkeleton Small(int bones, int animations) {
    ZSkeleton s;
    for (int i = 0; i < bones; ++i) s.boneNames.push_back("b" + std::to_string(i));
    for (int i = 0; i < animations; ++i) s.animations.emplace_back("anim" + std::to_string(i), ZAnimation::Rest(bones, 2));
    return s;
}

TEST(SkeletonFile, WalkerRoundTrip) {
    rigtest::MemoryArchive files;
    rigtest::AddWalker(files);
    ZULD::SkeletonTemplate t("Walker.skt");
    ASSERT_FALSE(t.GetLoadError().failed) << t.GetLoadError().item;
    EXPECT_EQ(40, t.boneCount);
    EXPECT_EQ(3, t.singleAnimationCount);
    // The total counts both kinds: three single animations and one composite.
    EXPECT_EQ(4, t.GetNumAnimations());
    EXPECT_EQ(1, t.movementBone);
    // Forty bones fit in the coverage's inline storage; the template of 100 bones further down
    // needs the heap.
    EXPECT_FALSE(t.boneUsage.IsHeap());
    EXPECT_TRUE(t.boneUsage.Get(37));
    EXPECT_FALSE(t.boneUsage.Get(38) || t.boneUsage.Get(39));
    // Animation names are found without regard to case.
    auto* walk = dynamic_cast<ZULD::SingleAnimation*>(t.GetAnimation("WALK"));
    ASSERT_NE(nullptr, walk);
    EXPECT_EQ(0, walk->movementEntry);
    ASSERT_EQ(2u, walk->triggers.size());
    EXPECT_STREQ("Footstep", walk->triggers[1].kind);
    EXPECT_EQ(2, walk->triggers[1].type);
    auto* wave = dynamic_cast<ZULD::SingleAnimation*>(t.GetAnimation("Wave"));
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(1, wave->triggers[0].parameterCount);
    EXPECT_STREQ("wave.wav", wave->triggers[0].parameters[0].value);
    // A flag is a state that holds from the trigger that sets it to the one that clears it: still
    // off at 0.2, on at 0.5 and off again by 0.8.
    EXPECT_TRUE(wave->TestFlag(1, 0.5f));
    EXPECT_FALSE(wave->TestFlag(1, 0.2f));
    EXPECT_FALSE(wave->TestFlag(1, 0.8f)); // switched off again
    EXPECT_FALSE(wave->TestFlag(2, 0.5f));
    auto* ww = dynamic_cast<ZULD::CompositeAnimation*>(t.GetAnimation("walkwave"));
    ASSERT_NE(nullptr, ww);
    // The composite points at the template's own single animations instead of holding copies, and
    // its unused slots are null.
    EXPECT_EQ(walk, ww->components[0]);
    EXPECT_EQ(wave, ww->components[1]);
    EXPECT_EQ(nullptr, ww->components[2]);
    EXPECT_TRUE(ww->GetBoneCoverage().Get(1) && ww->GetBoneCoverage().Get(35));
    // Flag 1 belongs to Wave, so the composite answers for its components.
    EXPECT_TRUE(ww->TestFlag(1, 0.5f));
    EXPECT_EQ(nullptr, t.GetAnimation(nullptr));
    // The template is still alive here, so it keeps no file open once it has loaded.
    EXPECT_EQ(0, ZULD::ZULDFile::NumOpen());
}

TEST(SkeletonFile, TraceShowsLoadsControllersAndTriggers) {
    rigtest::MemoryArchive files;
    rigtest::AddWalker(files);
    setenv("BRONDELS_TRACE", "anim", 1);
    // Changing the environment has no effect until the settings are read again, both here and when
    // the trace is switched off.
    platform::ReloadSettings();
    Console console;
    {
        ZULD::SkeletonTemplate t("Walker.skt");
        ZULD::GeometryInfo g(t.boneCount);
        ZULD::Skeleton sk(t, g, nullptr);
        ZULD::SimpleAnimationController c;
        c.Initialise(t.GetAnimation("Walk"), 0);
        sk.AddAnimationController(&c);
        sk.UpdateAnimations(0.6f);
        sk.UpdateAnimations(0.6f); // past the end: retired
    }
    unsetenv("BRONDELS_TRACE");
    platform::ReloadSettings();
    EXPECT_EQ(1, console.Count("anim: template Walker.skt: 40 bones, 3 + 1 animations, movement bone 1"));
    EXPECT_EQ(1, console.Count("added, priority 0"));
    EXPECT_EQ(1, console.Count("retired"));
    // Walk has two footstep triggers, and each fires once over the two updates.
    EXPECT_EQ(2, console.Count("anim: trigger \"Footstep\""));
}

// The clips trace names each clip a template is asked for once, however
// often it is asked and by however many skeletons, and says which of them
// the template lacks; with the trace off nothing is kept.
TEST(SkeletonFile, ClipsTraceNamesEachAskedClipOnceAndTheMissingOnes) {
    rigtest::MemoryArchive files;
    files.Add("two.skt", tools::WriteSkeleton(Small(3, 2)));
    ZULD::SkeletonTemplate t("two.skt");
    ZULD::GeometryInfo g(t.boneCount);
    ZULD::Skeleton quiet(t, g, nullptr);
    quiet.GetAnimation("anim0");
    // This skeleton asked while the trace was off, so the template has recorded nothing and
    // "anim0" still counts as new below.
    EXPECT_TRUE(t.clipsAsked.empty());
    setenv("BRONDELS_TRACE", "clips", 1);
    platform::ReloadSettings();
    Console console;
    {
        ZULD::Skeleton a(t, g, nullptr), b(t, g, nullptr);
        // Asking through a, b and then a again repeats each name both within one skeleton and
        // across two. The record is kept on the shared template, so six requests give two lines.
        for (ZULD::Skeleton* sk : {&a, &b, &a}) {
            EXPECT_NE(nullptr, sk->GetAnimation("anim0"));
            EXPECT_EQ(nullptr, sk->GetAnimation("Death1"));
        }
    }
    unsetenv("BRONDELS_TRACE");
    platform::ReloadSettings();
    // The newline is part of the text searched for, so a line that goes on to call the clip
    // missing would not count.
    EXPECT_EQ(1, console.Count("clips: two.skt \"anim0\"\n"));
    EXPECT_EQ(1, console.Count("clips: two.skt \"Death1\" is not on the disc\n"));
    EXPECT_EQ(0, console.Count("\"anim0\" is not"));
    EXPECT_EQ(2, console.Count("clips: "));
}

// A clip the game asks for that the template lacks is missing data to the
// warning check, trace or not: once per template and name, however often and
// by however many skeletons it is asked.
TEST(SkeletonFile, AClipTheTemplateLacksIsMissingDataOncePerName) {
    rigtest::MemoryArchive files;
    files.Add("two.skt", tools::WriteSkeleton(Small(3, 2)));
    const std::string list = std::string(testtmp::Folder()) + "/clip_warnings.txt";
    // A list entry is the warning's exact text followed by an indented reason. "Known" is listed,
    // so asking for it is not unexpected.
    std::ofstream(list) << "ZULD: two.skt: the skeleton template has no clip \"Known\"\n    the test's own\n";
    platform::Settings& settings = platform::GetSettings();
    settings.warningsFile = list;
    // Arming comes after the file name is set and before the template is loaded, so the list is in
    // force for every request.
    platform::ArmGameWarnings();
    Console console;
    testing::internal::CaptureStderr();
    {
        ZULD::SkeletonTemplate t("two.skt");
        ZULD::GeometryInfo g(t.boneCount);
        ZULD::Skeleton a(t, g, nullptr), b(t, g, nullptr);
        for (ZULD::Skeleton* sk : {&a, &b, &a}) {
            EXPECT_NE(nullptr, sk->GetAnimation("anim1"));
            EXPECT_EQ(nullptr, sk->GetAnimation("Death1"));
            EXPECT_EQ(nullptr, sk->GetAnimation("Known"));
        }
        EXPECT_EQ(nullptr, b.GetAnimation("Death2"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The two are "Death1", asked for three times but counted once, and "Death2". "Known" is on
    // the list and "anim1" exists.
    EXPECT_EQ(2, platform::UnexpectedGameWarnings()) << err;
    // The settings object is shared by the whole process, so the list is removed and the check
    // armed again for the tests that follow.
    settings.warningsFile.clear();
    platform::ArmGameWarnings();
    EXPECT_EQ(0, console.Count("clips: ")); // the trace is off
}

TEST(SkeletonFile, CompositesUsageAndSize) {
    rigtest::MemoryArchive files;
    ZSkeleton s = Small(100, 2);
    s.usage.assign(100, 0);
    s.usage[1] = 1;
    s.usage[2] = 2;
    // Any value other than zero marks a bone as used. 0x80 is negative when read as a signed byte,
    // so a test for "greater than zero" would miss it.
    s.usage[3] = 0x80;
    s.animations[0].second.defaultPriority = 7;
    s.animations[0].second.timeStep = 2.0f;
    tools::ZComposite self{"Self", {"Self", "anim1", "", "", "", ""}};
    tools::ZComposite first{"First", {"Later", "anim0", "", "", "", ""}};
    tools::ZComposite later{"Later", {"anim0", "", "", "", "", ""}};
    tools::ZComposite nested{"Nested", {"Later", "anim1", "", "", "", ""}};
    // The order matters because a composite can only name composites that stand before it: "Later"
    // is still unknown when "First" is resolved, but known by the time "Nested" is.
    s.composites = {self, first, later, nested};
    files.Add("big.skt", tools::WriteSkeleton(s));
    files.Add("none.skt", tools::WriteSkeleton(Small(3, 0)));
    ZULD::SkeletonTemplate t("big.skt");
    ASSERT_FALSE(t.GetLoadError().failed) << t.GetLoadError().item;
    EXPECT_TRUE(t.boneUsage.IsHeap());
    for (int b = 0; b < 5; ++b) EXPECT_EQ(b >= 1 && b <= 3, t.boneUsage.Get(b)) << b;
    auto* selfC = dynamic_cast<ZULD::CompositeAnimation*>(t.GetAnimation("Self"));
    ASSERT_NE(nullptr, selfC);
    EXPECT_EQ(nullptr, selfC->components[0]); // names itself: empty
    EXPECT_EQ(0.0f, selfC->GetTimeStep());
    EXPECT_EQ(0, selfC->GetDefaultPriority());
    auto* firstC = dynamic_cast<ZULD::CompositeAnimation*>(t.GetAnimation("First"));
    EXPECT_EQ(nullptr, firstC->components[0]); // names a later composite
    auto* nestedC = dynamic_cast<ZULD::CompositeAnimation*>(t.GetAnimation("Nested"));
    EXPECT_EQ(t.GetAnimation("Later"), nestedC->components[0]);
    // Priority and time step come up through two levels: Nested takes them from Later, which takes
    // them from anim0, where they were set to 7 and 2.
    EXPECT_EQ(7, nestedC->GetDefaultPriority());
    EXPECT_EQ(2.0f, nestedC->GetTimeStep());

    ZULD::SkeletonTemplate none("none.skt");
    EXPECT_FALSE(none.GetLoadError().failed);
    // A skeleton without animations is a valid file, unlike a refused one, which would report no
    // bones.
    EXPECT_EQ(3, none.boneCount);
    EXPECT_EQ(0, none.GetNumAnimations());
}

TEST(AnimationRecord, KeyLayout) {
    ZAnimation a = ZAnimation::Rest(3, 4);
    a.boneList = {0, ~1, 2};
    // Three entries over four keys make 12 orientations of 8 bytes, 96 in all. The complemented
    // entry has a position in the first key only, so there are 3 + 2 + 2 + 2 = 9 positions of 12
    // bytes, 108 in all, and 96 + 108 = 204.
    EXPECT_EQ(204u, tools::KeyDataSize(a));
    a.masks.assign(4, {0});
    // The mask takes the orientations of entries 0 and 2 out of key 2, which saves 2 · 8 = 16
    // bytes. Positions are not affected by it.
    a.masks[2][0] = 0b101;
    EXPECT_EQ(204u - 16u, tools::KeyDataSize(a));
    rigtest::MemoryArchive files;
    files.Add("three.kfa", tools::WriteAnimation(a));
    ZULD::SingleAnimation s(ZULD::HashedString("three", 2), "three.kfa");
    ASSERT_TRUE(s.IsValid()) << s.GetLoadError().item;
    EXPECT_EQ(1, s.orientationStart[3] - s.orientationStart[2]);
    EXPECT_EQ(2, s.positionStart[3] - s.positionStart[2]);
    EXPECT_EQ(3, s.positionStart[1]);
    // The entry ~1 still stands for bone 1, so the complement has to be undone before the bone is
    // marked.
    EXPECT_TRUE(s.GetBoneCoverage().Get(0) && s.GetBoneCoverage().Get(1) && s.GetBoneCoverage().Get(2));
    std::unique_ptr<ZULD::AnimationContext> context(s.CreateAnimationContext());
    EXPECT_NE(nullptr, context);

    // An unordered bone list sizes the coverage by its largest bone.
    ZAnimation u = ZAnimation::Rest(3, 2);
    // The largest bone comes first and the last entry is negative, so sizing the coverage by the
    // final entry would leave no room for bone 70.
    u.boneList = {70, 2, ~5};
    files.Add("unordered.kfa", tools::WriteAnimation(u));
    ZULD::SingleAnimation un(ZULD::HashedString("u", 2), "unordered.kfa");
    ASSERT_TRUE(un.IsValid());
    EXPECT_TRUE(un.GetBoneCoverage().IsHeap());
    EXPECT_TRUE(un.GetBoneCoverage().Get(70) && un.GetBoneCoverage().Get(5));
}

TEST(AnimationRecord, AmfNamesOpenKfa) {
    rigtest::MemoryArchive files;
    files.Add("run.kfa", tools::WriteAnimation(ZAnimation::Rest(1, 2)));
    files.Add("run.xyz", tools::WriteAnimation(ZAnimation::Rest(1, 2)));
    // A name shorter than an extension: looking for ".amf" must not step back past the start of
    // the string.
    files.Add("am", tools::WriteAnimation(ZAnimation::Rest(1, 2)));
    Console console;
    struct {
        const char* name;
        // "run.amf" has no file of its own and loads only because "run.kfa" is opened in its
        // place, whatever the case of the extension. Other extensions are opened as given, so
        // "run.abc" finds nothing.
        bool loads;
    } cases[] = {{"run.amf", true}, {"RUN.AmF", true}, {"run.kfa", true}, {"run.xyz", true},
                 {"run.abc", false}, {"am", true}, {"", false}, {nullptr, false}};
    for (auto& c : cases)
        EXPECT_EQ(c.loads, ZULD::SingleAnimation(ZULD::HashedString("x", 2), c.name).IsValid())
            << (c.name ? c.name : "null");
    EXPECT_EQ(0, ZULD::ZULDFile::NumOpen());
}

// Every way a file can be wrong: the template is empty, with one message.
TEST(SkeletonFile, MalformedFilesGiveAnEmptyTemplate) {
    ZSkeleton s = tools::WalkerRig::Skeleton();
    tools::ZFields fields;
    const Bytes good = tools::WriteSkeleton(s, &fields);
    std::vector<std::pair<std::string, Bytes>> bad;
    // Cuts the file at the start of each field in turn. The end marker is left out, since a cut
    // there would remove nothing.
    for (const auto& f : fields)
        if (f.first != "end" && f.second < good.size())
            bad.emplace_back("truncated at " + f.first, Bytes(good.begin(), good.begin() + static_cast<long>(f.second)));
    bad.emplace_back("one byte short", Bytes(good.begin(), good.end() - 1));
    const char* counts[] = {"B", "A", "C", "S1", "S2", "movementBone", "Walk.N", "Walk.K", "Walk.T", "Wave.P",
                            "Walk.F", "Wave.keyDataSize", "Idle.keyDataSize", "Wave.stringBlockSize"};
    // As signed numbers these are -2, the largest int, the smallest int, and 40, which is the bone
    // count and so one past the last valid bone index.
    const std::uint32_t values[] = {0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 40u};
    for (const char* c : counts)
        for (std::uint32_t v : values) {
            Bytes b = good;
            const size_t at = tools::FieldOffset(fields, c);
            ASSERT_NE(static_cast<size_t>(-1), at) << c;
            tools::PatchLe32(b, at, v);
            // Writing 40 over the bone count changes nothing, and an unchanged file would load, so
            // it must not join the bad ones.
            if (b != good) bad.emplace_back(std::string(c) + " = " + std::to_string(v), b);
        }
    // The stored key data size has to match the computed one exactly; one byte too few or too many
    // is refused.
    for (int delta : {-1, 1}) {
        Bytes b = good;
        const size_t at = tools::FieldOffset(fields, "Walk.keyDataSize");
        tools::PatchLe32(b, at, static_cast<std::uint32_t>(static_cast<int>(tools::KeyDataSize(s.animations[1].second)) + delta));
        bad.emplace_back("key data " + std::to_string(delta), b);
    }
    {
        // The name block's last terminator gone: the last name runs out.
        Bytes b = good;
        b[tools::FieldOffset(fields, "movementBone") - 1] = 'x';
        bad.emplace_back("unterminated name", b);
    }
    {
        ZSkeleton t = s;
        t.animations[0].second.boneList.back() = 40; // bone B
        bad.emplace_back("bone B", tools::WriteSkeleton(t));
        t = s;
        // Two equal key times are enough to be refused: each time must be greater than the one
        // before.
        t.animations[1].second.keyTimes[2] = t.animations[1].second.keyTimes[1];
        bad.emplace_back("times not rising", tools::WriteSkeleton(t));
        t = s;
        auto& w = t.animations[2].second; // 15 entries: bit 7 of the second byte is past them
        // The entry is removed from the orientations and positions as well, so the stray mask bit
        // is the only thing wrong with the file.
        w.boneList.pop_back();
        for (auto& o : w.orient) o.pop_back();
        for (auto& p : w.pos) p.pop_back();
        w.masks[1].back() |= 0x80;
        bad.emplace_back("mask bit past N", tools::WriteSkeleton(t));
        t = s;
        t.animations[0].second.keyTimes.resize(1);
        t.animations[0].second.orient.resize(1);
        t.animations[0].second.pos.resize(1);
        bad.emplace_back("one key", tools::WriteSkeleton(t));
        t = s;
        t.animations[2].second.triggers[0].name = std::string(4096, 'n');
        bad.emplace_back("trigger name of 4096", tools::WriteSkeleton(t));
    }
    rigtest::MemoryArchive files;
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string name = "bad" + std::to_string(i) + ".skt";
        files.Add(name, bad[i].second);
        // A new Console for each file starts the message count at zero.
        Console console;
        auto* t = static_cast<ZULD::SkeletonTemplate*>(
            RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->LoadResource(name.c_str()));
        ASSERT_NE(nullptr, t) << bad[i].first;
        // A refused file still yields an object, so callers have to look at the load error rather
        // than test for null.
        EXPECT_TRUE(t->GetLoadError().failed) << bad[i].first;
        EXPECT_EQ(0, t->boneCount) << bad[i].first;
        EXPECT_EQ(-1, t->movementBone) << bad[i].first;
        EXPECT_EQ(0, t->GetNumAnimations()) << bad[i].first;
        EXPECT_EQ(1, console.Count(name + ": ")) << bad[i].first << "\n" << console.text;
        // Pooled: asking again reports nothing more.
        RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->LoadResource(name.c_str());
        EXPECT_EQ(1, console.Count(name + ": ")) << bad[i].first;
    }
    EXPECT_EQ(0, ZULD::ZULDFile::NumOpen());
}

TEST(SkeletonFile, SeededMutantsNeverCrash) {
    constexpr int kMutants = 20000;
    const Bytes good = tools::WriteSkeleton(tools::WalkerRig::Skeleton());
    rigtest::MemoryArchive files;
    // A fixed seed gives the same mutants on every run, so a failure can be repeated.
    std::mt19937 rng(20);
    Console console; // the messages are not the point here
    int refused = 0;
    for (int i = 0; i < kMutants; ++i) {
        Bytes b = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % b.size();
            // The four edits overwrite a byte, flip one bit, cut the file short or insert a byte,
            // which shifts everything after it.
            switch (rng() % 4) {
            case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
            case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
            case 2: b.resize(at); break;
            default: b.insert(b.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng())); break;
            }
            // A cut at offset 0 leaves nothing, and the next edit would take a remainder by zero.
            if (b.empty()) break;
        }
        files.files["m.skt"] = std::move(b);
        ZULD::SkeletonTemplate t("m.skt");
        if (t.GetLoadError().failed) {
            ++refused;
            EXPECT_EQ(0, t.boneCount);
        } else {
            // A mutant that still reads is a whole, usable rig.
            ZULD::GeometryInfo g(t.boneCount);
            std::vector<MathLib::Matrix> bind(static_cast<size_t>(t.boneCount), MathLib::Matrix::_identity);
            ZULD::Skeleton sk(t, g, bind.data());
            // A mutant may load with this animation renamed, so its absence is not a failure.
            if (const ZULD::Animation* a = t.GetAnimation("Walk")) {
                ZULD::SimpleAnimationController c;
                c.Initialise(a, 0);
                sk.AddAnimationController(&c);
                sk.UpdateAnimations(0.3f);
                sk.ApplyAnimations();
                // The controller lives only in this block and goes before the skeleton does, so it
                // has to be taken off while it still exists.
                sk.RemoveAllAnimations();
            }
        }
        console.text.clear();
    }
    // Guards the test itself: if few mutants were refused, the edits would hardly be reaching the
    // reader's checks.
    EXPECT_GT(refused, kMutants / 2);
    EXPECT_EQ(0, ZULD::ZULDFile::NumOpen());
}

} // namespace
