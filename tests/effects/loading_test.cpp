// Effects as level resources: the dependency handler, loading by name with
// an entity or a transform, the particle system's constructor, and the
// fire-and-forget list.
#include <gtest/gtest.h>

#include <string>

#include "core/DbgPrint.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "effects/ParticleRenderers.h"
#include "tests/Vorn/TestEngines.h"
#include "tests/effects/RegistryTestKit.h"
#include "tools/lib/DemoEffects.h"

namespace {

using namespace EffectsUtil;
using namespace tools;

// Exercises the way an effect goes from file text to a live particle system. Offer hands a file
// name to the engine's dependency handling, which reads the in-memory file once and keeps the
// parsed tree in dependencyHandler.cache; Load then builds a new system from that tree, optionally
// bound to an entity or a transform. Some tests put a tree into the cache directly and so skip the
// reading step. Results are judged by the count of file opens, the text on standard error and the
// lines of the effects trace. Clearing the handler forgets trees, failures and names already
// complained about, so tests that reuse a name clear it in between.
std::vector<std::uint8_t> Bytes(std::string const& s) {
    return {s.begin(), s.end()};
}

// The registry is a member, so it is in place before SetUp runs and goes away after TearDown. The
// handler is therefore opened and closed while the empty registry is still installed.
struct Loading : testengine::EngineTest<testengine::MemoryEngine> {
    ScopedEmptyRegistry registry;
    void SetUp() override {
        EngineTest::SetUp();
        OpenDependencyHandler();
    }
    // Undoes SetUp in reverse, with the running fire-and-forget systems destroyed first, while the
    // handler and the engine still exist.
    void TearDown() override {
        Persistent::Reset();
        CloseDependencyHandler();
        EngineTest::TearDown();
    }
    void AddFile(std::string const& name, std::string const& text) { engine.files.files[name] = Bytes(text); }
    // The type passed on runs from the last dot and includes it, so
    // "particles\\sparks.particlesystem" is offered as ".particlesystem"; a name without a dot is
    // its own type. The length is the largest int, which leaves the type uncut.
    bool Offer(const char* name) {
        const char* dot = std::strrchr(name, '.');
        return engine.dependencies.HandleDependency(name, dot ? dot : name, 2147483647);
    }
    // A description of a system from our writer, with the members named
    // left out and the given extra attributes.
    static FxNode SystemTree(std::vector<std::string> const& without, std::vector<FxNode> misc = {}) {
        // Starts from a complete demo system, so a test states just what differs from it. The
        // extra attributes are replaced, not appended to: with the default empty list the tree has
        // none. The other members keep their order.
        FxNode tree = DemoEffectNamed("particles\\placed_test.particlesystem").tree;
        std::vector<std::pair<std::string, FxNode>> kept;
        for (auto& m : tree.members) {
            bool drop = false;
            for (auto const& w : without) drop |= m.first == w;
            if (m.first == "miscAttributes") m.second.elements = misc;
            if (!drop) kept.push_back(m);
        }
        tree.members = kept;
        return tree;
    }
    // Takes over the tree. An older tree under the same name is deleted first, and for a new name
    // the lookup makes a null entry, whose deletion does nothing. Nothing is read here, so a tree
    // that reading would turn down can still reach Load, and the refusal then comes from the
    // build.
    static void Cache(std::string const& name, IValue* tree) {
        delete dependencyHandler.cache[name];
        dependencyHandler.cache[name] = tree;
    }
    // The caller owns the result. A refused build comes back as null, which the cast leaves null,
    // so tests check the pointer before looking inside.
    Effects::ParticleSystem* LoadTree(FxNode const& tree) {
        Cache("t", Parse(WriteFxps(tree).c_str()));
        return static_cast<Effects::ParticleSystem*>(Load("t"));
    }
};

TEST_F(Loading, HandlerTakesParticleSystemTypesInAnyCase) {
    // The length limits how much of the type is compared. ".particlesystem" has 15 characters, so
    // ".ParticleSystem=x" cut at 15 matches while its "=x" is ignored. Without a cut the whole
    // text must match: one letter more, or just the beginning, is refused.
    struct Case {
        const char* type;
        int length;
        bool taken;
    } cases[] = {
        {".particlesystem", 2147483647, true},  {".PARTICLESYSTEM", 2147483647, true},
        {".ParticleSystem=x", 15, true},        {".particlesystems", 2147483647, false},
        {".wav", 2147483647, false},            {".particle", 2147483647, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dependencyHandler.HandleDependency("e", c.type, c.length), c.taken) << c.type;
}

TEST_F(Loading, EachEffectIsReadOnceAndEveryLoadBuildsANewSystem) {
    const char* name = "particles\\sparks.particlesystem";
    AddFile(name, DemoEffectText(name));
    regkit::EffectsTrace trace;
    // The second offer must also be taken but must not open the file again, which the open count
    // of 1 shows afterwards.
    const bool offered = Offer(name) && Offer(name);
    std::unique_ptr<Effects::IParticleSystem> a(Load(name)), b(Load(name));
    // Clears while a and b are still alive. They are used and destroyed after this, so a built
    // system must not lean on the cached tree it came from.
    ClearDependencyHandler();
    Effects::IParticleSystem* afterClear = Load(name);
    const std::string lines = trace.Lines();
    EXPECT_TRUE(offered);
    EXPECT_EQ(engine.files.opens, 1);
    ASSERT_TRUE(a && b) << lines;
    EXPECT_NE(a.get(), b.get());
    EXPECT_FALSE(a->IsStarted()); // neither initialised nor started
    EXPECT_EQ(afterClear, nullptr);
    EXPECT_NE(lines.find("effects: read particles\\sparks.particlesystem: "), std::string::npos) << lines;
    EXPECT_NE(lines.find("effects: cache cleared: 1 effects"), std::string::npos) << lines;
    EXPECT_NE(lines.find("load particles\\sparks.particlesystem: not cached"), std::string::npos) << lines;
    // Clearing also forgets that the file was read, so the same name is opened a second time and
    // can be loaded again.
    EXPECT_TRUE(Offer(name));
    EXPECT_EQ(engine.files.opens, 2);
    std::unique_ptr<Effects::IParticleSystem> c(Load(name));
    EXPECT_NE(c, nullptr);
}

TEST_F(Loading, BrokenEffectFilesAreSaidOnceAndNotRetriedUntilCleared) {
    // The text can be opened but names a constructor the registry does not have. It fails in
    // parsing, whereas the missing file fails at opening; both must behave alike from here on.
    AddFile("bad.particlesystem", "FXPS\n0\nNoSuchThing object-make !");
    for (const char* name : {"missing.particlesystem", "bad.particlesystem"}) {
        SCOPED_TRACE(name);
        const int opens = engine.files.opens;
        testing::internal::CaptureStderr();
        // An offer reports that the type was taken, not that the effect is usable, so a broken
        // file still gives true. The second offer finds the failure remembered and neither opens
        // nor prints.
        EXPECT_TRUE(Offer(name));
        EXPECT_TRUE(Offer(name));
        const std::string err = testing::internal::GetCapturedStderr();
        // Comparing the whole captured text, not searching in it, is what proves the message came
        // once for two offers.
        EXPECT_EQ(err, std::string("effect file ") + name + ": " +
                           (name[0] == 'm' ? "cannot open" : "object-make: no constructor \"NoSuchThing\"") +
                           "; the effect is not available\n");
        EXPECT_EQ(engine.files.opens, opens + 1);
        EXPECT_EQ(Load(name), nullptr);
        ClearDependencyHandler();
        testing::internal::CaptureStderr();
        // After the clear the file is tried afresh, which brings the count to opens + 2. The
        // message comes again with it and is captured here just to keep it out of the test's
        // output.
        Offer(name);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine.files.opens, opens + 2);
    }
}

// An effect asked for that no archive offered is missing data, said once a
// name until the level's effects are cleared; one read and refused was said
// when it was read, and is not said again when asked for.
TEST_F(Loading, AnEffectNoArchiveOfferedIsSaidOnceWhenAskedFor) {
    AddFile("bad.particlesystem", "FXPS\n0\nNoSuchThing object-make !");
    testing::internal::CaptureStderr();
    // The refusal is printed now and thrown away, so the next capture shows whether asking for
    // this effect prints it again.
    Offer("bad.particlesystem");
    testing::internal::GetCapturedStderr();
    const std::string said = "effect file nowhere.particlesystem: not in the level's archives; the effect is not "
                             "available\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load("nowhere.particlesystem"), nullptr);
    // Asking with an entity goes by the same name, so it shares the one message with the plain
    // load above. Three loads in this capture must leave exactly one line.
    EXPECT_EQ(Load("nowhere.particlesystem", 3), nullptr);
    EXPECT_EQ(Load("bad.particlesystem"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    ClearDependencyHandler();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load("nowhere.particlesystem"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
}

// Files that read but can never build a system (cut short, missing the
// last "!", an emitter whose step is lost in rounding or whose period is
// negative, a fade time or a constant lifetime that is negative so the
// system has no capacity) are said on standard error when read, and nothing
// is cached for them.
TEST_F(Loading, FilesThatCanNeverBuildASystemAreSaidWhenRead) {
    const char* smoke = "particles\\smoke_column.particlesystem";
    const std::string whole = DemoEffectText(smoke);
    FxNode fast = DemoEffectNamed(smoke).tree;
    // At 1e7 per second the step is 0.0000001 s. Near 3600, neighbouring single-precision values
    // lie about 0.00024 apart, so adding the step gives 3600 again and emission time would stand
    // still.
    for (auto& [name, member] : fast.members)
        if (name == "emitter")
            for (auto& [param, value] : member.members)
                if (param == "emissionFrequency") value = FxFloat(1e7f, "Hertz");
    // 0-30's smoke column with its fade time at -3 s (a capacity of -60), or
    // its emission period at -5 s.
    auto withParam = [&](const char* memberName, const char* paramName, FxNode node) {
        FxNode tree = DemoEffectNamed(smoke).tree;
        for (auto& [name, member] : tree.members)
            if (name == memberName)
                for (auto& [param, value] : member.members)
                    if (param == paramName) value = node;
        return WriteFxps(tree);
    };
    // The same with a constant lifetime among its further attributes.
    auto withLifetime = [&](float seconds) {
        // Appends to the smoke column's own further attributes, so the negative lifetime is the
        // one thing wrong with the tree.
        FxNode tree = DemoEffectNamed(smoke).tree;
        for (auto& [name, member] : tree.members)
            if (name == "miscAttributes")
                member.elements.push_back(
                    FxObject("ConstantLifetimeAttribute", {{"lifetime", FxFloat(seconds, "Seconds")}}));
        return WriteFxps(tree);
    };
    // The first three cases cut the text at different depths. Half the text, or the text without
    // its last "!", ends on some value other than a system. Cut just before the emitter member, it
    // does end on a particle system, so the complaint is about the missing member instead. The
    // remaining cases are complete texts with one bad number.
    const struct {
        const char* what;
        std::string text;
        std::string says;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2),
         "the text does not end with a particle system (its last value is a \"IParticleBlendAttribute*\"): it is "
         "cut short or misses a final \"!\""},
        {"no last \"!\"", whole.substr(0, whole.rfind('!')),
         "the text does not end with a particle system (its last value is a "
         "\"Array<Effects::IParticleAttribute*>\"): it is cut short or misses a final \"!\""},
        {"cut after a member", whole.substr(0, whole.find("\nemitter ") + 1),
         "the particle system has no emitter (is the text cut short?)"},
        {"10 MHz", WriteFxps(fast), "AxialPointEmitter: the emission step 1/1e+07 s is lost in rounding at emission "
                                    "time 3600 s"},
        {"fade -3 s", withParam("colour", "fadeTime", FxFloat(-3.0f, "Seconds")),
         "FadingAlphaAttribute: the fade time -3 s is negative"},
        {"period -5 s", withParam("emitter", "emissionPeriod", FxFloat(-5.0f, "Hertz")),
         "AxialPointEmitter: the emission period -5 s is negative"},
        {"constant lifetime -3 s", withLifetime(-3.0f), "ConstantLifetimeAttribute: the lifetime -3 s is negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddFile("t.particlesystem", c.text);
        // The trace and standard error together.
        regkit::EffectsTrace trace;
        // The same name is used for each case, so the clear at the end of the loop is needed:
        // otherwise the remembered failure would keep the next text from being read.
        EXPECT_TRUE(Offer("t.particlesystem"));
        Effects::IParticleSystem* s = Load("t.particlesystem");
        const std::string lines = trace.Lines();
        // The count of one covers both the offer and the load, so the load must stay silent about
        // a file already refused. The leading newline asks for the message to begin a line of its
        // own.
        EXPECT_EQ(1, regkit::CountOf(lines, "\neffect file t.particlesystem: " + c.says +
                                                "; the effect is not available\n"))
            << lines;
        EXPECT_EQ(nullptr, s);
        // A failed expectation does not stop the test, so a system built by mistake would leak
        // without this; deleting null does nothing.
        delete s;
        // Asks for no entry at all. An entry holding null would fail here too.
        EXPECT_EQ(0u, dependencyHandler.cache.count("t.particlesystem"));
        EXPECT_NE(lines.find("effects: t.particlesystem not read: " + c.says), std::string::npos) << lines;
        ClearDependencyHandler();
    }
}

TEST_F(Loading, EntityAndTransformAreBoundOnlyForTheBuild) {
    const char* name = "particles\\sparks.particlesystem";
    AddFile(name, DemoEffectText(name));
    Offer(name);
    Register_Int();
    // A value of 5 is bound beforehand to see what the load does with it. The system gets 42, and
    // afterwards the name is unbound: the earlier 5 is not brought back.
    const int earlier = 5;
    Registry().BindValue("EntityId", ReverseInstantiate(Registry().GetType("int"), &earlier));
    std::unique_ptr<Effects::IParticleSystem> s(Load(name, 42));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Registry().GetValue("EntityId"), nullptr);
    // With an entity bound, the system's emitter is an attachment carrying the entity's id, not
    // the bare point emitter.
    auto* attached = dynamic_cast<Effects::EmitterAttachment*>(static_cast<Effects::ParticleSystem*>(s.get())->emitter);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->attachment.entityId, 42);
    EXPECT_EQ(attached->attachment.boneIndex, -1);
    EXPECT_EQ(attached->attachment.flags, 3u);
    EXPECT_EQ(0, std::memcmp(&attached->attachment.offset, &MathLib::Matrix::_identity, sizeof(MathLib::Matrix)));
    // A load that fails because nothing is cached must leave no binding behind either.
    EXPECT_EQ(Load("absent.particlesystem", 42), nullptr);
    EXPECT_EQ(Registry().GetValue("EntityId"), nullptr);

    MathLib::Matrix m = MathLib::Matrix::_identity;
    // The translation sits in the last row. The emitter built with this matrix must stand at x 100
    // and z 300; its height is not checked.
    m.row[3] = {100.0f, 20.0f, 300.0f, 1.0f};
    std::unique_ptr<Effects::IParticleSystem> t(Load(name, m));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Registry().GetValue("Transform"), nullptr);
    auto* placed = dynamic_cast<Effects::PointEmitter*>(static_cast<Effects::ParticleSystem*>(t.get())->emitter);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->position.x, 100.0f);
    EXPECT_EQ(placed->position.z, 300.0f);
}

TEST_F(Loading, TheSystemConstructorAssemblesItsMembers) {
    // All seven, no extra attributes: five attributes.
    std::unique_ptr<Effects::ParticleSystem> five(LoadTree(SystemTree({})));
    ASSERT_NE(five, nullptr);
    // Of the seven members, the renderer and the emitter are held apart, which leaves colour,
    // size, texture, blend and movement as the five attributes.
    EXPECT_EQ(five->attributes.size(), 5u);
    EXPECT_NE(dynamic_cast<Effects::VornBillboardParticleRenderer*>(five->renderer), nullptr);

    // Three extra ones follow "movement" in array order.
    FxNode life = FxObject("ConstantLifetimeAttribute", {{"lifetime", FxFloat(2.0f, "Seconds")}});
    FxNode plane = FxObject("PlaneCollisionAttribute", {{"rebound", FxBool(true)}, {"reboundStrength", FxFloat(0.5f)}});
    std::unique_ptr<Effects::ParticleSystem> eight(LoadTree(SystemTree({}, {life, plane, life})));
    ASSERT_NE(eight, nullptr);
    ASSERT_EQ(eight->attributes.size(), 8u);
    // The five regular attributes take indices 0 to 4, so life, plane, life land on 5, 6 and 7.
    // The kind at 6 differing from its neighbours shows that the order was kept.
    EXPECT_NE(dynamic_cast<ConstantLifetimeAttribute*>(eight->attributes[5]), nullptr);
    EXPECT_NE(dynamic_cast<ConstantLifetimeAttribute*>(eight->attributes[7]), nullptr);
    EXPECT_EQ(dynamic_cast<ConstantLifetimeAttribute*>(eight->attributes[6]), nullptr);

    // A required member missing: nothing built; the rest is destroyed (the
    // sanitizers' build sees any leak).
    regkit::EffectsTrace trace;
    int built = 0;
    for (const char* member : {"renderer", "emitter", "colour", "size", "texture", "blend", "movement"}) {
        // Goes through the cache because reading would already refuse a system without, say, an
        // emitter, and the refusal wanted here is the constructor's. The extra lifetime attribute
        // gives it something to clean up when it gives up.
        Cache("t", Parse(WriteFxps(SystemTree({member}, {life})).c_str()));
        Effects::IParticleSystem* s = Load("t");
        built += s != nullptr;
        delete s;
    }
    const std::string lines = trace.Lines();
    EXPECT_EQ(built, 0);
    EXPECT_NE(lines.find("load t: refused: movement"), std::string::npos) << lines;

    // Neither an entity nor a transform: the warning, the emitter as it is.
    std::string printed;
    // The hook writes into a local string, so it is taken off right after the load, before later
    // prints could be added or the string goes away.
    GamePrint::SetCaptureHook([&](std::string const& s) { printed += s; });
    std::unique_ptr<Effects::ParticleSystem> loose(LoadTree(SystemTree({})));
    GamePrint::SetCaptureHook(nullptr);
    EXPECT_EQ(printed, "WARNING: Couldn't find entity id or transform to bind emitter to.\n");
    EXPECT_NE(dynamic_cast<Effects::PointEmitter*>(loose->emitter), nullptr);

    // Both bound: the entity wins.
    Register_Int();
    Register_Matrix();
    const int id = 7;
    // Both names are bound by hand, since the loads that take an entity or a transform supply one
    // of the two. The test must unbind them itself afterwards.
    Registry().BindValue("EntityId", ReverseInstantiate(Registry().GetType("int"), &id));
    Registry().BindValue("Transform", ReverseInstantiate(Registry().GetType("Matrix"), &MathLib::Matrix::_identity));
    std::unique_ptr<Effects::ParticleSystem> both(LoadTree(SystemTree({})));
    Registry().UnbindValue("EntityId");
    Registry().UnbindValue("Transform");
    auto* attached = dynamic_cast<Effects::EmitterAttachment*>(both->emitter);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->attachment.entityId, 7);
}

TEST_F(Loading, FireAndForgetEffectsRunUntilTheyFinish) {
    // The flash emits for 0.05 s and its particles live 0.1 s.
    const char* flash = "particles\\muzzle_flash.particlesystem";
    AddFile(flash, DemoEffectText(flash));
    Offer(flash);
    regkit::EffectsTrace trace;
    Persistent::Spawn("absent.particlesystem", MathLib::Matrix::_identity);
    const bool noneForUnknown = Persistent::Systems().empty();
    Persistent::Spawn(flash, MathLib::Matrix::_identity);
    Persistent::Spawn(flash, MathLib::Matrix::_identity);
    const std::size_t spawned = Persistent::Systems().size();
    float t = 0.0f;
    // The update gets the running time, not the frame's length. The flash should be over after
    // about 0.05 + 0.1 = 0.15 s, some ten frames; the cap of 30 frames ends the loop if it never
    // finishes, and the 0.4 s check then fails.
    for (int i = 0; i < 30 && !Persistent::Systems().empty(); ++i) Persistent::Update(t += 1.0f / 60.0f);
    const std::string lines = trace.Lines();
    EXPECT_TRUE(noneForUnknown);
    EXPECT_EQ(spawned, 2u);
    EXPECT_TRUE(Persistent::Systems().empty());
    EXPECT_LT(t, 0.4f);
    EXPECT_NE(lines.find("spawn absent.particlesystem at (0, 0, 0): not cached"), std::string::npos) << lines;
    EXPECT_EQ(regkit::CountOf(lines, "spawn particles\\muzzle_flash.particlesystem at (0, 0, 0): started"), 2);
    EXPECT_EQ(regkit::CountOf(lines, "fire-and-forget particles\\muzzle_flash.particlesystem finished after"), 2);

    // Reset destroys what is still running.
    Persistent::Spawn(flash, MathLib::Matrix::_identity);
    // No update comes between the spawn and this call, so the system cannot have finished by
    // itself and an empty list is the work of Reset.
    Persistent::Reset();
    EXPECT_TRUE(Persistent::Systems().empty());
}

// Every demo effect reads, is written back byte for byte by the game's
// writer, builds, initialises and starts.
TEST_F(Loading, EveryDemoEffectBuildsAndStarts) {
    for (DemoEffect const& e : DemoEffects()) {
        SCOPED_TRACE(e.file);
        const std::string text = WriteFxps(e.tree);
        std::string reason;
        IValue* tree = Parse(text.c_str(), &reason);
        ASSERT_NE(tree, nullptr) << reason;
        EXPECT_EQ(MakeParsable(ToString(tree)), text);
        // The cache owns the tree from here on, so it is not deleted in this loop.
        Cache(e.file, tree);
        MathLib::Matrix m = MathLib::Matrix::_identity;
        // Loading with an identity transform gives the emitter something to bind to, so the build
        // does not print the warning about a missing entity or transform.
        std::unique_ptr<Effects::IParticleSystem> s(Load(e.file.c_str(), m));
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->Initialise());
        EXPECT_TRUE(s->Start(0.0f));
        EXPECT_TRUE(s->Update(0.02f));
    }
}

} // namespace
