// Animation controllers advancing through their loops.
#include <gtest/gtest.h>

#include "Components/Zuld/Zuld.h"

namespace {

struct AdvanceCase {
    int loopCount;
    float blendOut;
    float step; // in animation lengths
    float time;
    int loopsLeft;
    bool playing, updating;
};

TEST(AnimationController, AdvanceTakesWholeLoopsAtOnce) {
    const AdvanceCase cases[] = {
        {-1, 0.5f, 2.5f, 0.5f, -1, true, true},   // loops forever
        {-1, 0.5f, 1.0e9f, 0.0f, -1, true, true}, // a step far past 2^24 loops still returns
        {3, 0.5f, 2.25f, 0.25f, 1, true, true},   // two of three counted loops used
        {3, 0.5f, 10.25f, 1.0f, 0, false, false}, // counted loops run out: stops on the end
        {2, -1.0f, 1.0e9f, 1.0f, 0, true, false}, // negative blend-out: holds the last frame
        {0, 0.5f, 1.0f, 1.0f, 0, false, false},   // a single play ends at exactly 1
    };
    for (const AdvanceCase& c : cases) {
        ZULD::SimpleAnimationController ctrl;
        ctrl.Initialise(nullptr, 0);
        ctrl.loopCount = c.loopCount;
        ctrl.blendOutSpeed = c.blendOut;
        ctrl.Start();
        ctrl.Advance(c.step, 1.0f);
        SCOPED_TRACE(testing::Message() << "loops " << c.loopCount << " step " << c.step);
        EXPECT_FLOAT_EQ(c.time, ctrl.GetTime());
        EXPECT_EQ(c.loopsLeft, ctrl.loopCount);
        EXPECT_EQ(c.playing, ctrl.IsPlaying());
        EXPECT_EQ(c.updating, ctrl.IsUpdating());
    }
}

} // namespace
