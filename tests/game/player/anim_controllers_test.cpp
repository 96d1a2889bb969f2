// The body's controllers: a one-shot lasts one second of frame time whatever
// its data's length, holds or returns to idle, and the grids pick their four
// corners and weights from the sliders and raise the triggers of a wrap on
// both sides of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/player/AnimControllers.h"

namespace {

// Records what the controllers ask of an animation.
struct Log {
    // Both FakeAnimation methods and expectations share this list in call order. Each test
    // declares its Log first so that it outlives the animations holding a reference to it.
    std::vector<std::string> lines;
};

class FakeAnimation : public ZULD::Animation {
public:
    // The step is the reciprocal of the clip's length: 1.0 means one second of data, 1/1.4 means
    // 1.4 seconds. Each fake covers a single bone, which lets a test tell whose coverage a
    // controller reports.
    FakeAnimation(Log& l, std::string n, float step = 1.0f, int bone = 0) : log(l), tag(std::move(n)), timeStep(step) {
        coverage.Initialise(8);
        coverage.Set(bone, true);
    }
    ZULD::AnimationContext* CreateAnimationContext() const override {
        ++contexts;
        return new ZULD::AnimationContext;
    }
    void ApplyAnimation(ZULD::Skeleton&, float t, float weight, float movementScale, float previousT,
                        ZULD::AnimationContext* context) const override {
        char buf[128];
        // Four significant digits hide float noise, and also make a phase just below 1 print as
        // "1". The " no-context" suffix makes an exact match fail if a controller applies the clip
        // without its context.
        std::snprintf(buf, sizeof buf, "apply %s t=%.4g w=%.4g m=%g p=%.4g%s", tag.c_str(), static_cast<double>(t),
                      static_cast<double>(weight), static_cast<double>(movementScale), static_cast<double>(previousT),
                      context ? "" : " no-context");
        log.lines.push_back(buf);
    }
    float GetTimeStep() const override { return timeStep; }
    float GetBlendInSpeed() const override { return 0; }
    float GetBlendOutSpeed() const override { return 0; }
    int GetAnimFlags() const override { return 0; }
    int GetDefaultPriority() const override { return 0; }
    ZULD::Bitfield const& GetBoneCoverage() const override { return coverage; }
    void HandleTriggers(ZULD::Skeleton&, float from, float to) const override {
        char buf[96];
        std::snprintf(buf, sizeof buf, "triggers %s %.4g..%.4g", tag.c_str(), static_cast<double>(from),
                      static_cast<double>(to));
        log.lines.push_back(buf);
    }
    // Depends on the name: only an animation tagged "flagged" answers, and only to flag 7.
    bool TestFlag(unsigned short flag, float) const override { return flag == 7 && tag == "flagged"; }
    float GetTime() const override { return 1.0f / timeStep; }

    // A reference, so the const overrides can still append to the log.
    Log& log;
    std::string tag;
    float timeStep;
    ZULD::Bitfield coverage;
    mutable int contexts = 0;
};

// A two-bone skeleton for the controllers to work on. The skeleton is built from the template and
// the geometry, so it is declared last and therefore destroyed first.
struct Bones {
    ZULD::SkeletonTemplate templ;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::unique_ptr<ZULD::Skeleton> skeleton;
    Bones() {
        templ.boneCount = 2;
        geometry = std::make_unique<ZULD::GeometryInfo>(2);
        skeleton = std::make_unique<ZULD::Skeleton>(templ, *geometry, nullptr);
    }
    ~Bones() { skeleton->RemoveAllAnimations(); }
};

// The identity ease: the weight in the log equals the phase it was computed from.
float Linear(float t) { return t; }

TEST(SingleController, OneSecondWhateverTheDataLength) {
    Log log;
    Bones b;
    FakeAnimation clip(log, "clip", 1.0f / 1.4f); // 1.4 s of data
    SingleAnimationController c(2);
    c.Play(&clip, Linear, false);
    EXPECT_NE(nullptr, c.Context);
    EXPECT_FLOAT_EQ(1.0f / 1.4f, c.GetTimeStep());
    // Nine steps bring the phase to about 0.9, and the 0.3 below then passes the end. Were time
    // scaled by the clip's step, the phase would be near 0.64 here and only 0.86 after that, and
    // the clip would still be playing.
    for (int i = 0; i < 9; ++i) c.UpdateAnimation(*b.skeleton, 0.1f);
    EXPECT_EQ(&clip, c.Animation);
    log.lines.clear();
    // The last update reaches just below 1, raises the triggers up to it and
    // leaves the controller idle.
    EXPECT_EQ(0, c.UpdateAnimation(*b.skeleton, 0.3f));
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("triggers clip 0.9..1", log.lines[0]);
    EXPECT_EQ(nullptr, c.Animation);
    EXPECT_EQ(nullptr, c.Context);
    EXPECT_EQ(0.0f, c.Time);
    EXPECT_EQ(0.0f, c.GetTimeStep());
    EXPECT_EQ(0, c.UpdateAnimation(*b.skeleton, 0.1f)); // idle: nothing
    EXPECT_EQ(1u, log.lines.size());
}

TEST(SingleController, HoldStopAndRestart) {
    Log log;
    Bones b;
    FakeAnimation clip(log, "clip"), other(log, "other");
    SingleAnimationController c;
    c.Start();
    c.Play(&clip, Linear, true);
    // 1.5 seconds in total, well past the end, so the hold has to survive repeated updates at the
    // last phase.
    for (int i = 0; i < 30; ++i) c.UpdateAnimation(*b.skeleton, 0.05f);
    EXPECT_EQ(&clip, c.Animation);
    EXPECT_EQ(SingleAnimationController::kLastPhase, c.Time);
    EXPECT_LT(c.Time, 1.0f);
    log.lines.clear();
    c.ApplyAnimation(*b.skeleton);
    ASSERT_EQ(1u, log.lines.size());
    // The time, the ease's weight and the previous time all sit just below 1 and print as 1. The
    // previous time has caught up because updates went on after the end was reached.
    EXPECT_EQ("apply clip t=1 w=1 m=1 p=1", log.lines[0]);

    // Play(null) stops: idle, no context, nothing applied.
    c.Play(nullptr, Linear, false);
    EXPECT_EQ(nullptr, c.Animation);
    EXPECT_EQ(nullptr, c.Context);
    EXPECT_FALSE(c.IsAnimPlaying(&clip));
    log.lines.clear();
    c.ApplyAnimation(*b.skeleton);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(c.GetBoneCoverage().Get(0));

    // A later Play starts from phase 0 with the ease's weight.
    c.Play(&other, Linear, false);
    c.UpdateAnimation(*b.skeleton, 0.25f);
    log.lines.clear();
    c.ApplyAnimation(*b.skeleton);
    EXPECT_EQ("apply other t=0.25 w=0.25 m=1 p=0", log.lines.at(0));
    EXPECT_TRUE(c.IsAnimPlaying(&other));
    EXPECT_TRUE(c.GetBoneCoverage().Get(0));
    // Applying claims every bone's whole weight.
    for (auto& bone : b.skeleton->bones) {
        // Both bones are checked, although the clip covers bone 0 only and was applied at weight
        // 0.25.
        EXPECT_EQ(1.0f, bone.limit);
        EXPECT_EQ(1.0f, bone.scale);
    }
}

TEST(GridController, CellsAndWeights) {
    // Count of cells, slider, then the expected lower cell and that cell's weight; the next cell
    // takes the rest. For 5 cells at 0.6 the position is 0.6 * 4 = 2.4, giving cell 2 with weight
    // 0.6. A position exactly on a cell above 0 belongs to the cell below with weight 0: 0.25 * 4
    // = 1 gives cell 0, weight 0. So the lower cell is at most n - 2 and its neighbour exists.
    const struct {
        int n;
        float s;
        int i;
        float f;
    } cases[] = {
        {5, 0.6f, 2, 0.6f}, {5, 0.0f, 0, 1.0f}, {5, 1.0f, 3, 0.0f}, {5, 0.25f, 0, 0.0f}, {5, 0.5f, 1, 0.0f},
        {3, 1.0f, 1, 0.0f}, {3, 0.0f, 0, 1.0f}, {3, 0.75f, 1, 0.5f}, {2, 0.3f, 0, 0.7f}, {2, 0.0f, 0, 1.0f},
    };
    for (const auto& c : cases) {
        int i = -1;
        float f = -1;
        GridCell(c.n, c.s, i, f);
        EXPECT_EQ(c.i, i) << c.n << " " << c.s;
        EXPECT_NEAR(c.f, f, 1e-6f) << c.n << " " << c.s;
    }
}

TEST(GridController, AppliesTheFourCornersInOrder) {
    Log log;
    Bones b;
    std::vector<std::unique_ptr<FakeAnimation>> cells;
    TwoDimensionalAnimationController<5, 2> legs;
    EXPECT_EQ(0.5f, legs.GetSliderX());
    EXPECT_EQ(0.5f, legs.GetSliderY());
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 2; ++y) {
            // Tags are column then row, and the cells are stored at index x * 2 + y, so cells[4]
            // is "20".
            cells.push_back(std::make_unique<FakeAnimation>(log, std::to_string(x) + std::to_string(y)));
            legs.SetAnimation(cells.back().get(), x, y);
        }
    legs.SetAnimation(cells[0].get(), 5, 0); // outside: ignored
    legs.SetAnimation(cells[0].get(), 0, -1);
    legs.SetSliderX(0.6f);
    legs.SetSliderY(1.7f); // clamped to 1
    EXPECT_EQ(1.0f, legs.GetSliderY());
    legs.Start();
    legs.ApplyAnimation(*b.skeleton);
    ASSERT_EQ(4u, log.lines.size());
    // Row 1 only (y weight 1): cells 2 and 3 with 0.6 and 0.4; the zero
    // corners are still applied.
    EXPECT_EQ("apply 20 t=0 w=0 m=1 p=0", log.lines[0]);
    // Each corner's weight is its column weight times its row weight, here 0.6 * 1. The corners go
    // column by column, with the rows inside.
    EXPECT_EQ("apply 21 t=0 w=0.6 m=1 p=0", log.lines[1]);
    EXPECT_EQ("apply 30 t=0 w=0 m=1 p=0", log.lines[2]);
    EXPECT_EQ("apply 31 t=0 w=0.4 m=1 p=0", log.lines[3]);
    EXPECT_FLOAT_EQ(1.0f, legs.GetTimeStep());

    // An empty corner is skipped and its weight leaves the time step.
    legs.SetAnimation(nullptr, 3, 1);
    // The step is the weighted sum over the filled corners, without rescaling: 0.6 * 1 remains
    // once the 0.4 corner is gone.
    EXPECT_FLOAT_EQ(0.6f, legs.GetTimeStep());
    EXPECT_FALSE(legs.IsAnimPlaying(nullptr));
    // Cell "20" has weight 0 at these sliders and still counts as playing.
    EXPECT_TRUE(legs.IsAnimPlaying(cells[4].get()));

    // Torso grid, slider 1.0 on x: all the weight on column 2.
    TwoDimensionalAnimationController<3, 3> torso;
    FakeAnimation right(log, "right");
    torso.SetAnimation(&right, 2, 1);
    torso.SetSliderX(1.0f);
    // 0.5 * 2 = 1 falls on row 1, which takes the whole weight, so the single filled cell (2, 1)
    // gets 1 * 1.
    torso.SetSliderY(0.5f);
    EXPECT_FLOAT_EQ(1.0f, torso.GetTimeStep());
    log.lines.clear();
    torso.ApplyAnimation(*b.skeleton); // not playing yet
    EXPECT_TRUE(log.lines.empty());
    torso.Start();
    torso.ApplyAnimation(*b.skeleton);
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("apply right t=0 w=1 m=1 p=0", log.lines[0]);
}

TEST(GridController, WrapRaisesBothSidesAndFinishFrees) {
    Log log;
    Bones b;
    // Different bones, so the grid's coverage must be the union of its cells to report both.
    FakeAnimation a(log, "a", 1.0f, 0), f(log, "flagged", 1.0f, 1);
    // Allocated with new because the delete flag set below hands its release to the skeleton.
    auto* grid = new TwoDimensionalAnimationController<3, 3>(1);
    grid->flags = ZULD::CTRL_KEEP_WHEN_COVERED | ZULD::CTRL_DELETE_WHEN_DONE;
    grid->SetAnimation(&a, 0, 0);
    grid->SetAnimation(&f, 2, 2);
    EXPECT_TRUE(grid->GetBoneCoverage().Get(0));
    EXPECT_TRUE(grid->GetBoneCoverage().Get(1));
    EXPECT_TRUE(grid->TestAnimationFlag(7));
    EXPECT_FALSE(grid->TestAnimationFlag(3));
    b.skeleton->AddAnimationController(grid);
    grid->SetTime(0.8f);
    log.lines.clear();
    // 0.8 + 0.3 = 1.1 wraps to 0.1. With the sliders untouched at 0.5 the whole weight lies on the
    // empty middle cell, yet the phase moves by the full 0.3 and both filled cells raise triggers,
    // even (2, 2), which is not among the four corners.
    b.skeleton->UpdateAnimations(0.3f);
    // All cells finish the stretch before the wrap before any starts the one after it.
    const std::vector<std::string> expect = {"triggers a 0.8..1", "triggers flagged 0.8..1", "triggers a 0..0.1",
                                             "triggers flagged 0..0.1"};
    EXPECT_EQ(expect, log.lines);
    EXPECT_NEAR(0.1f, grid->GetTime(), 1e-6f);

    // Finished: the skeleton unlinks it and, by its flags, frees it.
    grid->Finish();
    b.skeleton->UpdateAnimations(0.1f);
    // Ask the skeleton only: the grid pointer dangles after the update above.
    EXPECT_EQ(0, b.skeleton->GetNumControllers());
}

} // namespace
