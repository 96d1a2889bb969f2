// Sampling, sparse-key contexts, weight budgets and blending, controllers
// over time, pools and triggers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "RigFiles.h"

namespace {

using tools::ZAnimation;
using tools::ZSkeleton;
using ZULD::CTRL_HOLD_UNTIL_BLENDED;

// A rig of `bones` bones whose animations are given; skeletons over it
// start from the identity pose.
struct Rig {
    // Members are destroyed in reverse order, so the archive, declared first, outlives the
    // template, geometry and skeleton built after it.
    rigtest::MemoryArchive files;
    std::unique_ptr<ZULD::SkeletonTemplate> templ;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::unique_ptr<ZULD::Skeleton> skeleton;

    // The animations go through the writer and are loaded again by name, so each test here that
    // builds a rig also exercises the file format. The archive must hold "rig.skt" before the
    // template is constructed.
    Rig(int bones, std::vector<std::pair<std::string, ZAnimation>> anims, int movementBone = -1,
        std::vector<std::uint8_t> usage = {}) {
        ZSkeleton s;
        // The bones all share one name, which is enough because the tests reach them by index.
        for (int i = 0; i < bones; ++i) s.boneNames.push_back("b");
        s.usage = usage;
        s.animations = std::move(anims);
        s.movementBone = movementBone;
        files.Add("rig.skt", tools::WriteSkeleton(s));
        templ = std::make_unique<ZULD::SkeletonTemplate>("rig.skt");
        // Fatal assertions cannot be used in a constructor, since they return a value-less result,
        // so a failed load is only recorded here and construction goes on.
        EXPECT_FALSE(templ->GetLoadError().failed) << templ->GetLoadError().item;
        geometry = std::make_unique<ZULD::GeometryInfo>(bones);
        std::vector<MathLib::Matrix> bind(static_cast<size_t>(bones), MathLib::Matrix::_identity);
        skeleton = std::make_unique<ZULD::Skeleton>(*templ, *geometry, bind.data());
    }
    // The controllers in these tests are locals declared after the rig, so they die before this
    // runs. A test that adds one to the skeleton must therefore remove it itself; this call is no
    // substitute.
    ~Rig() { skeleton->RemoveAllAnimations(); }
    const ZULD::Animation* Anim(const char* n) const { return templ->GetAnimation(n); }
    ZULD::Bone& Bone(int i) { return skeleton->bones[static_cast<size_t>(i)]; }
};

// One bone moving to x = `x` (constant over 3 keys at 0, 0.5, 1).
ZAnimation Slide(float x, int bones = 1, int priority = 0) {
    // With the same x in each key, the sampled position does not depend on the time, so what a
    // test reads back shows the weights alone.
    ZAnimation a = ZAnimation::Rest(bones, 3);
    for (auto& key : a.pos)
        for (auto& p : key) p.x = x;
    a.defaultPriority = priority;
    return a;
}

// Walks the bone's linked list of queued transforms; a null head gives 0. Use it before
// ApplyAnimations, which empties the queue.
int Queued(ZULD::Bone& b) {
    int n = 0;
    for (auto* r = b.queue; r; r = r->next) ++n;
    return n;
}

TEST(Sampling, OneTransformOnAKeyTwoBetween) {
    Rig rig(2, {{"slide", Slide(4.0f, 2)}});
    ZULD::SimpleAnimationController c;
    c.Initialise(rig.Anim("slide"), 0);
    c.Start();
    // The blend is set by hand because this test never calls UpdateAnimation, which is what moves
    // it otherwise.
    c.blend = 1.0f;
    for (float t : {0.0f, 0.5f, 0.25f, 0.9f}) {
        c.SetTime(t);
        c.ApplyAnimation(*rig.skeleton);
        // Exact comparison works since 0 and 0.5 have exact float values. 0.25 lies between keys 0
        // and 1 and 0.9 between keys 1 and 2, so those two times queue both neighbours.
        const int expect = (t == 0.0f || t == 0.5f) ? 1 : 2;
        EXPECT_EQ(expect, Queued(rig.Bone(0))) << t;
        // However many transforms a time needs, together they use a weight of exactly 1. This has
        // to be read before the blend clears it.
        EXPECT_FLOAT_EQ(1.0f, rig.Bone(1).usedWeight) << t;
        rig.skeleton->ApplyAnimations(); // blends and clears
        EXPECT_FLOAT_EQ(4.0f, rig.Bone(0).pose.position.x) << t;
    }
}

TEST(Sampling, MovementSplitsAcrossTheKeyPassed) {
    // The movement entry: key 1 holds 10, key 2 holds 30 (each the motion
    // of the interval that ends at it).
    ZAnimation a = ZAnimation::Rest(1, 3);
    // Key 0 keeps its rest position, so movement credited to it adds 0; the wrapped case below
    // depends on that.
    a.movementEntry = 0;
    a.pos[1][0].x = 10.0f;
    a.pos[2][0].x = 30.0f;
    Rig rig(1, {{"move", a}});
    ZULD::SimpleAnimationController c;
    c.Initialise(rig.Anim("move"), 0);
    c.Start();
    c.blend = 1.0f;
    // Each case is a step from tp to t. From 0.3 to 0.6 the step is 0.3 long, with 0.2 before the
    // key at 0.5 and 0.1 after it, so key 1 gets 2/3 and key 2 gets 1/3: about 16.67. The shares
    // add up to 1 whatever the length of the step.
    struct {
        float tp, t, x;
    } cases[] = {
        {0.55f, 0.75f, 30.0f},         // same interval: all on the later key
        {0.4f, 0.6f, 0.5f * 10 + 0.5f * 30}, // half the step on each side of 0.5
        {0.3f, 0.6f, 2.0f / 3 * 10 + 1.0f / 3 * 30},
        {0.9f, 0.1f, 5.0f},            // wrapped: tp counts as -0.1, half on key 0
    };
    for (auto& k : cases) {
        // The step being split is the one from previousTime to the current time, so both ends are
        // set for each case rather than left over from the case before.
        c.previousTime = k.tp;
        c.SetTime(k.t);
        c.ApplyAnimation(*rig.skeleton);
        rig.skeleton->ApplyAnimations();
        EXPECT_NEAR(k.x, rig.Bone(0).pose.position.x, 1e-3) << k.tp << " -> " << k.t;
    }
}

// The direct reading of sparse keys: an entry's latest key at or before s
// (identity before its first).
ZULD::AnimationOrientation DirectFrom(const ZULD::SingleAnimation& a, int s, int i) {
    // Orientation gives null where the entry has no key. For an entry keyed at 0, 2 and 4 and s =
    // 3, key 3 gives null and key 2 is returned. The scan keeps no state, which makes it an
    // independent check on the context's stepping.
    for (int k = s; k >= 0; --k)
        if (auto* o = a.Orientation(k, i)) return *o;
    // Reached when the entry has no key from 0 to s; the random masks can leave out even key 0.
    return {0, 0, 0, -1024};
}

// Compares the stored components exactly, without a tolerance, because a context should hold
// copies of keys and not computed values.
bool Same(const ZULD::AnimationOrientation& a, const ZULD::AnimationOrientation& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// From-orientations always follow the direct reading; a forward step loads
// the to-orientation of every entry keyed at the next key.
TEST(Context, StepsMatchADirectScan) {
    constexpr int kEntries = 13, kKeys = 12;
    ZAnimation z = ZAnimation::Rest(kEntries, kKeys);
    // The fixed seed gives the same masks and the same walk on each run, so a failure can be
    // reproduced from its step number.
    std::mt19937 rng(5);
    // One bit per entry, so 13 entries take two bytes in each key.
    z.masks.assign(kKeys, std::vector<std::uint8_t>(2, 0));
    for (int k = 0; k < kKeys; ++k)
        for (int i = 0; i < kEntries; ++i) {
            // As i stays below 100, k * 100 + i is different for each key and entry: 305 can only
            // be key 3, entry 5. A wrong key or a wrong entry therefore shows in x.
            z.orient[static_cast<size_t>(k)][static_cast<size_t>(i)] =
                tools::ZOrient{static_cast<std::int16_t>(k * 100 + i), 0, 0, -1024};
            // A set bit means the entry has no key there, so about a third of the keys are left
            // out. Entry 10 is bit 2 of byte 1.
            if (rng() % 3 == 0) z.masks[static_cast<size_t>(k)][static_cast<size_t>(i / 8)] |= static_cast<std::uint8_t>(1 << (i % 8));
        }
    Rig rig(kEntries, {{"sparse", z}});
    auto* a = dynamic_cast<const ZULD::SingleAnimation*>(rig.Anim("sparse"));
    ASSERT_NE(nullptr, a);
    // The unique_ptr owns the context; c below is a borrowed view of it and must not outlive it.
    std::unique_ptr<ZULD::AnimationContext> ctx(a->CreateAnimationContext());
    ASSERT_NE(nullptr, ctx);
    ZULD::SingleAnimationContext* c = ctx->GetSingleAnimationContext();
    // s is the test's own record of the current key and has to follow each operation on the
    // context.
    int s = 0;
    a->SetContext(c, 0);
    for (int step = 0; step < 400; ++step) {
        const int r = static_cast<int>(rng() % 10);
        bool forward = false;
        // The highest key allowed is kKeys - 2 = 10, so key s + 1 exists at each check below. When
        // r is under 4 but s is already 10, the draw falls through to a backward step.
        if (r < 4 && s + 1 <= kKeys - 2) {
            a->StepContextForward(c);
            ++s;
            forward = true;
        } else if (r < 7 && s > 0) {
            a->StepContextBackward(c);
            --s;
        } else {
            // Jumps to a key from 0 to 10, the same range the forward steps keep to.
            s = static_cast<int>(rng() % (kKeys - 1));
            a->SetContext(c, s);
        }
        for (int i = 0; i < kEntries; ++i) {
            ASSERT_TRUE(Same(DirectFrom(*a, s, i), c->fromOrientations[static_cast<size_t>(i)]))
                << "step " << step << " key " << s << " entry " << i;
            auto* next = a->Orientation(s + 1, i);
            // The to side is compared only after a forward step and only for entries keyed at s +
            // 1. What it holds after the other operations is pinned down in the next test.
            if (forward && next) {
                ASSERT_TRUE(Same(*next, c->toOrientations[static_cast<size_t>(i)]))
                    << "step " << step << " key " << s << " entry " << i;
            }
        }
    }
}

// Entry 0 is keyed at 0, 2 and 4 only, entry 1 at every key. An operation
// leaves alone the entries it does not name: stepping back from 3 does not
// move entry 0 back, so its pair (2, 4) and key 4's to-orientation stay; a
// context set at a key its pair brackets loads the next key's orientation
// over a copy of its from-orientation, so the next step reaches key 4's pose.
TEST(Context, EntriesAnOperationDoesNotNameStayAsTheyWere) {
    ZAnimation z = ZAnimation::Rest(2, 5);
    z.masks.assign(5, std::vector<std::uint8_t>(1, 0));
    // Sets bit 0 in keys 1 and 3, which takes entry 0 out of them.
    z.masks[1][0] = z.masks[3][0] = 1;
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 2; ++i)
            z.orient[static_cast<size_t>(k)][static_cast<size_t>(i)] =
                tools::ZOrient{static_cast<std::int16_t>(k * 100 + i), 0, 0, -1024};
    Rig rig(2, {{"sparse", z}});
    auto* a = dynamic_cast<const ZULD::SingleAnimation*>(rig.Anim("sparse"));
    ASSERT_NE(nullptr, a);
    // Tracing "S3B": at key 3 entry 0 has the pair (2, 4) and entry 1 the pair (3, 4). Stepping
    // back to 2 moves entry 1 to (2, 3), which loads 201 and 301, while entry 0 keeps 200 and 400.
    struct Case {
        const char* steps; // S<k>: SetContext, F: forward, B: backward
        int key;
        int from[2], to[2];       // orientation x of each entry
        // A pairTo of 5, the number of keys, means that no later key exists. In "S2S3F" the
        // to-orientation then still holds key 4's 400 and 401.
        int pairFrom[2], pairTo[2];
    };
    const Case cases[] = {
        {"S3B", 2, {200, 201}, {400, 301}, {2, 2}, {4, 3}},
        {"S2F", 3, {200, 301}, {400, 401}, {2, 3}, {4, 4}},
        {"S2S3", 3, {200, 301}, {400, 401}, {2, 3}, {4, 4}},
        {"S2S3F", 4, {400, 401}, {400, 401}, {4, 4}, {5, 5}},
        {"S4BB", 2, {200, 201}, {400, 301}, {2, 2}, {4, 3}},
    };
    for (const Case& t : cases) {
        // A new context for each case, because the result depends on the history of operations.
        std::unique_ptr<ZULD::AnimationContext> ctx(a->CreateAnimationContext());
        ZULD::SingleAnimationContext* c = ctx->GetSingleAnimationContext();
        for (const char* p = t.steps; *p; ++p) {
            // The increment also consumes the digit after S, so keys in a step string must be
            // single digits.
            if (*p == 'S') a->SetContext(c, *++p - '0');
            else if (*p == 'F') a->StepContextForward(c);
            else a->StepContextBackward(c);
        }
        EXPECT_EQ(t.key, c->currentKey) << t.steps;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(t.from[i], c->fromOrientations[static_cast<size_t>(i)].x) << t.steps << " entry " << i;
            EXPECT_EQ(t.to[i], c->toOrientations[static_cast<size_t>(i)].x) << t.steps << " entry " << i;
            EXPECT_EQ(t.pairFrom[i], c->pairs[static_cast<size_t>(i)].from) << t.steps << " entry " << i;
            EXPECT_EQ(t.pairTo[i], c->pairs[static_cast<size_t>(i)].to) << t.steps << " entry " << i;
        }
    }
}

TEST(Blending, BudgetsByPriorityAndBlend) {
    Rig rig(1, {{"a", Slide(4.0f, 1, 1)}, {"b", Slide(8.0f, 1, 0)}});
    // Alone at blend 0.25: a quarter of the way from the previous pose.
    {
        ZULD::SimpleAnimationController c;
        c.Initialise(rig.Anim("a"), 0);
        c.Start();
        c.blend = 0.25f;
        c.ApplyAnimation(*rig.skeleton);
        rig.skeleton->ApplyAnimations();
        // The previous pose is the identity with x = 0, so the result is 0.25 * 4 + 0.75 * 0 = 1.
        EXPECT_FLOAT_EQ(1.0f, rig.Bone(0).pose.position.x);
    }
    // Two at full blend: the higher priority fills the budget.
    ZULD::SimpleAnimationController hi, lo;
    hi.Initialise(rig.Anim("a"), 1);
    lo.Initialise(rig.Anim("b"), 0);
    // The lower priority is added first on purpose: hi must still come out as the first
    // controller, so the list is ordered by priority and not by arrival.
    rig.skeleton->AddAnimationController(&lo);
    rig.skeleton->AddAnimationController(&hi);
    EXPECT_EQ(&hi, rig.skeleton->GetFirstController());
    hi.blend = lo.blend = 1.0f;
    hi.ApplyAnimation(*rig.skeleton);
    lo.ApplyAnimation(*rig.skeleton);
    // hi takes the whole budget of 1, so lo has nothing left and queues no transform.
    EXPECT_EQ(1, Queued(rig.Bone(0)));
    rig.skeleton->ApplyAnimations(); // applies both again, same budgets
    EXPECT_FLOAT_EQ(4.0f, rig.Bone(0).pose.position.x);
    // Half blend on top: half of each.
    hi.blend = 0.5f;
    rig.skeleton->ApplyAnimations();
    // hi uses 0.5 of the budget and lo gets the remaining 0.5: 0.5 * 4 + 0.5 * 8 = 6.
    EXPECT_FLOAT_EQ(6.0f, rig.Bone(0).pose.position.x);
    // Equal priority: the one added later comes first.
    ZULD::SimpleAnimationController same;
    same.Initialise(rig.Anim("b"), 1);
    rig.skeleton->AddAnimationController(&same);
    EXPECT_EQ(&same, rig.skeleton->GetFirstController());
    rig.skeleton->AddAnimationController(&same); // already playing: nothing
    EXPECT_EQ(3, rig.skeleton->GetNumControllers());
    // Needed before the end of the test: hi, lo and same are destroyed before the rig, and the
    // skeleton would be left with pointers to dead controllers.
    rig.skeleton->RemoveAllAnimations(); // not pooled: left to their owner
    EXPECT_FALSE(hi.IsPlaying());
}

TEST(Blending, FullPoolDropsTheTransformButCountsItsWeight) {
    Rig rig(1, {{"a", Slide(4.0f)}});
    // Takes records until the pool has none; the test keeps no pointers to them.
    while (ZULD::gATPool.Get()) {
    }
    // Null pointers will do here, since with no record free the transform is dropped.
    rig.Bone(0).AddTransform(nullptr, nullptr, 0.5f, 1.0f);
    EXPECT_EQ(nullptr, rig.Bone(0).queue);
    // The weight still counts, so what remains of this bone's budget is the same as if the
    // transform had been queued.
    EXPECT_FLOAT_EQ(0.5f, rig.Bone(0).usedWeight);
    // The bone's own queue is empty, yet afterwards all records are expected to be free, including
    // those the loop above took. The pool is global, so leaving it drained would spoil later
    // tests.
    rig.Bone(0).ClearTransforms();
    EXPECT_EQ(ZULD::AnimationTransformPool::kRecords, ZULD::gATPool.NumFree());
}

TEST(Skeleton, CoveredControllersGo) {
    // Bone 2 is outside the usage set: it does not keep "wide" alive.
    ZAnimation wide = Slide(1.0f, 3);
    ZAnimation narrow = Slide(2.0f, 2);
    Rig rig(3, {{"wide", wide}, {"narrow", narrow}}, -1, {1, 1, 0});
    // Runs a high-priority controller on bones 0 and 1 over a lower one on bones 0 to 2 for one
    // update, and returns how many are still on the skeleton.
    auto run = [&](unsigned lowFlags) {
        ZULD::SimpleAnimationController top, low;
        top.Initialise(rig.Anim("narrow"), 2);
        // With a blend-in of 0 the upper controller is at full blend on its first update, so it
        // can cover the lower one at once.
        top.blendInSpeed = 0.0f;
        low.Initialise(rig.Anim("wide"), 1);
        low.flags = lowFlags;
        rig.skeleton->AddAnimationController(&low);
        rig.skeleton->AddAnimationController(&top);
        rig.skeleton->UpdateAnimations(0.01f);
        const int n = rig.skeleton->GetNumControllers();
        // top and low are locals of this lambda, so they must leave the skeleton before it
        // returns. The count is taken first because this empties the list.
        rig.skeleton->RemoveAllAnimations();
        return n;
    };
    EXPECT_EQ(1, run(0));
    EXPECT_EQ(2, run(ZULD::CTRL_KEEP_WHEN_COVERED));
}

TEST(Skeleton, PrefixedNamesAndTheRootMatrix) {
    Rig rig(1, {{"Walk", Slide(1.0f)}, {"GuardWalk", Slide(2.0f)}});
    EXPECT_EQ(rig.Anim("Walk"), rig.skeleton->GetAnimation("Walk"));
    rig.skeleton->geometry.namePrefix = "Guard";
    // With a prefix set, the prefixed name wins over the plain "Walk", which also exists, and the
    // match ignores case.
    EXPECT_EQ(rig.Anim("GuardWalk"), rig.skeleton->GetAnimation("walk"));
    EXPECT_EQ(rig.Anim("GuardWalk"), rig.skeleton->GetAnimation("GuardWalk") ? rig.Anim("GuardWalk") : nullptr);
    const std::string longName(1100, 'w');
    EXPECT_EQ(nullptr, rig.skeleton->GetAnimation(longName.c_str()));
    EXPECT_EQ(nullptr, rig.skeleton->GetAnimation(nullptr));
    // One matrix is written per bone, so a single element is enough for this rig.
    MathLib::Matrix out[1];
    rig.skeleton->GetBoneMatrices(out);
    // The pose is the identity, yet the matrix has its ones at row 1 z and row 2 y: the root swaps
    // the y and z axes.
    EXPECT_EQ(1.0f, out[0].row[0].x);
    EXPECT_EQ(1.0f, out[0].row[1].z);
    EXPECT_EQ(1.0f, out[0].row[2].y);
    ZULD::GeometryInfo mirrored(1);
    // Mirroring turns the x axis, and with it the one in row 1, negative; compare the unmirrored
    // values above.
    mirrored.mirror = true;
    MathLib::Matrix bind = MathLib::Matrix::_identity;
    ZULD::Skeleton m(*rig.templ, mirrored, &bind);
    m.GetBoneMatrices(out);
    EXPECT_EQ(-1.0f, out[0].row[0].x);
    EXPECT_EQ(-1.0f, out[0].row[1].z);
    // A skeleton takes no more bones than its geometry has.
    ZULD::GeometryInfo none(0);
    // The bind pose may be null here because there is no bone to read it for.
    ZULD::Skeleton empty(*rig.templ, none, nullptr);
    EXPECT_EQ(0, empty.GetNumBones());
}

// ---------------------------------------------------------------- controllers

ZAnimation Timed(int triggers, float seconds) {
    // Controller time runs from 0 to 1 over `seconds`. Triggers are spread evenly from 0: twenty
    // of them sit at 0, 0.05 and so on up to 0.95.
    ZAnimation a = ZAnimation::Rest(1, 2);
    a.timeStep = 1.0f / seconds;
    a.blendIn = 0.0f;
    a.blendOut = 0.0f;
    for (int i = 0; i < triggers; ++i)
        a.triggers.push_back({"t", "tick", static_cast<float>(i) / static_cast<float>(std::max(triggers, 1)), i, {}});
    return a;
}

TEST(Controller, Timelines) {
    Rig rig(1, {{"one", Timed(1, 1.0f)}, {"half", []{ auto a = Timed(0, 1.0f); a.triggers.push_back({"h", "k", 0.5f, 7, {}}); return a; }()},
                {"twenty", Timed(20, 1.0f)}});
    struct Case {
        const char* what;
        const char* anim;
        int loops;
        float blendIn, blendOut;
        unsigned flags;
        std::vector<float> steps;     // frame times
        // In these cases 2 goes with a full blend, 1 with the update that finishes the animation,
        // and 0 with a partial blend or a CTRL_HELD controller.
        std::vector<int> results;     // UpdateAnimation per step
        // A step fires triggers from its start up to, but not including, its end. In "endless long
        // step" 2.5 s passes 0.5 twice and stops exactly on it the third time, which gives 2.
        std::vector<int> triggers;    // pending after each step
        // Both are checked after the last step. A finished or held animation stops at 0.9999, just
        // short of 1, and a negative blend here means that the blend is not checked.
        float time, blend;
    };
    const Case cases[] = {
        {"blend rises then falls", "one", 0, 0.5f, 0.2f, 0, {0.25f, 0.25f, 0.4f, 0.05f, 0.1f},
         {0, 2, 0, 0, 1}, {1, 0, 0, 0, 0}, 0.9999f, -1.0f},
        // The final loop's own start is not fired by the update entering it.
        {"two more loops", "one", 2, 0.0f, 0.0f, 0, {0.6f, 0.6f, 0.6f, 0.6f, 0.5f, 0.5f},
         {2, 2, 2, 2, 2, 1}, {1, 1, 0, 0, 0, 0}, 0.9999f, 0.0f},
        {"endless long step", "half", -1, 0.0f, 0.5f, 0, {2.5f}, {2}, {2}, 0.5f, 1.0f},
        {"held until blended", "one", -1, 0.5f, 0.5f, CTRL_HOLD_UNTIL_BLENDED, {0.25f, 0.25f, 0.25f},
         {0, 2, 2}, {0, 0, 1}, 0.25f, 1.0f},
        {"no blend-in", "one", 0, 0.0f, 0.5f, 0, {0.1f}, {2}, {1}, 0.1f, 1.0f},
        {"negative blend-in", "one", 0, -1.0f, 0.5f, 0, {0.1f, 0.1f}, {0, 0}, {1, 0}, 0.2f, 0.0f},
        {"holds the last pose", "one", 0, 0.0f, -1.0f, 0, {0.6f, 0.6f, 0.1f}, {2, 2, 2}, {1, 0, 0}, 0.9999f, 1.0f},
        {"sixteen of twenty", "twenty", 0, 0.0f, 0.0f, 0, {0.99f}, {2}, {16}, 0.99f, 1.0f},
        {"persistent never finishes", "one", 0, 0.0f, 0.0f, ZULD::CTRL_HELD, {1.5f, 0.1f}, {0, 0}, {1, 0}, 0.9999f, -1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ZULD::SimpleAnimationController c;
        c.Initialise(rig.Anim(k.anim), 0);
        // These come after Initialise so that the case's values are the last ones written, and
        // before Start so that they hold for the whole run.
        c.loopCount = k.loops;
        c.blendInSpeed = k.blendIn;
        c.blendOutSpeed = k.blendOut;
        c.flags = k.flags;
        c.Start();
        for (size_t i = 0; i < k.steps.size(); ++i) {
            // The controller is updated directly and is not on the skeleton, so the test empties
            // the pending list itself; otherwise the counts would add up over the steps.
            rig.skeleton->numPendingTriggers = 0;
            EXPECT_EQ(k.results[i], c.UpdateAnimation(*rig.skeleton, k.steps[i])) << "step " << i;
            EXPECT_EQ(k.triggers[i], rig.skeleton->numPendingTriggers) << "step " << i;
        }
        EXPECT_NEAR(k.time, c.GetTime(), 1e-5);
        if (k.blend >= 0.0f) {
            EXPECT_NEAR(k.blend, c.blend, 1e-5);
        }
    }
}

TEST(Controller, BlendCurve) {
    Rig rig(1, {{"one", Timed(0, 1.0f)}});
    ZULD::SimpleAnimationController c;
    c.Initialise(rig.Anim("one"), 0);
    c.blendInSpeed = 0.5f;
    c.blendOutSpeed = 0.2f;
    c.Start();
    std::vector<float> blends;
    for (int i = 0; i < 9; ++i) {
        c.UpdateAnimation(*rig.skeleton, 0.1f);
        blends.push_back(c.blend);
    }
    // A blend-in of 0.5 s adds 0.2 per 0.1 s step. The blend-out covers the last 0.2 s, so at 0.9
    // s it is 0.1 / 0.2 = 0.5.
    const float want[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f};
    for (size_t i = 0; i < blends.size(); ++i) EXPECT_NEAR(want[i], blends[i], 1e-4) << i;
}

TEST(CycleController, FindsItsPair) {
    // Each animation's x equals the cycle parameter it is given below, so the blended x can be
    // read directly as the parameter.
    Rig rig(1, {{"a", Slide(0.0f)}, {"b", Slide(1.0f)}, {"c", Slide(2.0f)}});
    ZULD::CycleAnimationController c;
    EXPECT_EQ(-1, c.loopCount);
    EXPECT_EQ(0.5f, c.blendInSpeed);
    c.SetAnimation(0, 0.0f, rig.Anim("a"));
    c.SetAnimation(1, 1.0f, rig.Anim("b"));
    c.SetAnimation(2, 2.0f, rig.Anim("c"));
    // p is the parameter, i and j the neighbouring slots and f the share of j. Past the last slot
    // both are 2 with f = 0; below the first the pair is 0 and 1 with f = 0.
    struct {
        float p;
        int i, j;
        float f;
    } cases[] = {{1.5f, 1, 2, 0.5f}, {2.7f, 2, 2, 0.0f}, {-1.0f, 0, 1, 0.0f}, {0.25f, 0, 1, 0.25f}};
    for (auto& k : cases) {
        c.cycleParameter = k.p;
        int i = -1, j = -1;
        const float f = c.FindAnimations(i, j);
        EXPECT_EQ(k.i, i) << k.p;
        EXPECT_EQ(k.j, j) << k.p;
        EXPECT_FLOAT_EQ(k.f, f) << k.p;
    }
    // The parameter is 0.25 at this point, which selects "a" and "b", so "c" counts as playing
    // because it holds a slot, not because it is being blended.
    EXPECT_TRUE(c.IsAnimPlaying(rig.Anim("c")));
    EXPECT_TRUE(c.GetBoneCoverage().Get(0));
    // Blended 50/50 at full weight: the pose lands half way.
    c.cycleParameter = 1.5f;
    c.Start();
    c.blend = 1.0f;
    c.ApplyAnimation(*rig.skeleton);
    rig.skeleton->ApplyAnimations();
    EXPECT_FLOAT_EQ(1.5f, rig.Bone(0).pose.position.x);
}

TEST(ControllerPool, BlocksOf65) {
    ZULD::AnimationControllerPool<ZULD::SimpleAnimationController> pool;
    std::vector<ZULD::SimpleAnimationController*> got;
    // The first 64 controllers fit in one block, and the 65th request below opens a second.
    for (int i = 0; i < 64; ++i) got.push_back(pool.Get());
    EXPECT_EQ(1, pool.NumBlocks());
    EXPECT_EQ(&pool, got[0]->pool);
    got.push_back(pool.Get());
    EXPECT_EQ(2, pool.NumBlocks());
    got[5]->flags = ZULD::CTRL_KEEP_WHEN_COVERED | ZULD::CTRL_PLAYING;
    // Stopped before it is returned, and handed out again at once although the second block has
    // others free: the last one returned is the first reused.
    got[5]->Stop();
    pool.Return(got[5]);
    auto* again = pool.Get();
    EXPECT_EQ(got[5], again);
    EXPECT_EQ(ZULD::CTRL_KEEP_WHEN_COVERED, again->flags); // option bits carried
    // This removes the blocks that hold the controllers, so the pointers in got must not be used
    // from here on.
    pool.Empty();
    EXPECT_EQ(0, pool.NumBlocks());
}

// ---------------------------------------------------------------- triggers

int g_calls[3];
// A handler that returns true consumes the trigger and ends the dispatch, while false passes it
// on. Each counter shows whether its handler was reached.
bool Take0(ZULD::AnimationTrigger const*, ZULD::Skeleton*) { return ++g_calls[0], true; }
bool Take1(ZULD::AnimationTrigger const*, ZULD::Skeleton*) { return ++g_calls[1], true; }
bool Pass2(ZULD::AnimationTrigger const*, ZULD::Skeleton*) { return ++g_calls[2], false; }

TEST(TriggerHandlers, ListRules) {
    ZULD::TriggerHandlerList list;
    EXPECT_FALSE(list.HandleTrigger(nullptr, nullptr));
    EXPECT_TRUE(list.AddHandler(Pass2));
    EXPECT_TRUE(list.AddHandler(Take0));
    EXPECT_FALSE(list.AddHandler(Take0));
    EXPECT_TRUE(list.AddHandler(Take1));
    EXPECT_TRUE(list.RemoveHandler(Take0));
    EXPECT_FALSE(list.RemoveHandler(Take0));
    // Removing a handler closes the gap and keeps the order of the others, so Take0 goes to the
    // end when it is added again.
    EXPECT_EQ(Pass2, list.handlers[0]);
    EXPECT_EQ(Take1, list.handlers[1]);
    list.AddHandler(Take0);
    g_calls[0] = g_calls[1] = g_calls[2] = 0;
    EXPECT_TRUE(list.HandleTrigger(nullptr, nullptr));
    EXPECT_EQ(0, g_calls[0]); // Take1 was added first and consumes
    EXPECT_EQ(1, g_calls[1]);
    EXPECT_EQ(1, g_calls[2]);
    // Sixteen at most.
    ZULD::TriggerHandlerList full;
    full.AddHandler(Take0);
    full.AddHandler(Take1);
    full.AddHandler(Pass2);
    // Written straight into the array because AddHandler refuses a function that is already
    // listed.
    for (int i = 3; i < 16; ++i) full.handlers[full.count++] = Pass2; // fill the rest
    EXPECT_EQ(16, full.GetNumHandlers());
    // The plus turns the lambda into a plain function pointer. It is a function the list has not
    // seen, so the refusal can only come from the list being full.
    EXPECT_FALSE(full.AddHandler(+[](ZULD::AnimationTrigger const*, ZULD::Skeleton*) { return false; }));
    EXPECT_EQ(16, full.GetNumHandlers());
}

// Consumes triggers of kind "k" and lets others through, so "foot" triggers stay on the pending
// list.
bool TakeSound(ZULD::AnimationTrigger const* t, ZULD::Skeleton*) { return std::string(t->kind) == "k"; }

TEST(TriggerHandlers, DispatchOncePerLoopAndPendingLeftovers) {
    ZAnimation a = Timed(0, 1.0f);
    a.triggers.push_back({"h", "k", 0.5f, 7, {}});
    a.triggers.push_back({"f", "foot", 0.0f, 3, {}});
    Rig rig(1, {{"loop", a}});
    ZULD::SimpleAnimationController c;
    c.Initialise(rig.Anim("loop"), 0);
    c.loopCount = -1;
    rig.skeleton->AddAnimationController(&c);
    ASSERT_TRUE(rig.skeleton->triggerHandlers->AddHandler(TakeSound));
    int pendingFoot = 0;
    for (int frame = 0; frame < 300; ++frame) { // 3 s at 0.01 s
        rig.skeleton->UpdateAnimations(0.01f);
        // The list holds only what the latest update left unconsumed, so the frames have to be
        // summed. The type 7 trigger never shows up here because its handler takes it.
        for (int i = 0; i < rig.skeleton->numPendingTriggers; ++i) {
            EXPECT_EQ(3, rig.skeleton->pendingTriggers[i]->type);
            ++pendingFoot;
        }
    }
    EXPECT_EQ(3, pendingFoot); // the loop start, once a second
    c.SetTime(0.3f);
    rig.skeleton->UpdateAnimations(2.2f); // to the end, a whole loop, then 0 .. 0.5: two footsteps
    EXPECT_EQ(2, rig.skeleton->numPendingTriggers);
    // c is destroyed before the rig, so it has to leave the skeleton first.
    rig.skeleton->RemoveAllAnimations();
}

} // namespace
