// The particle editor's own rules: a held control repeats on its press,
// 0.4 s later and then every 0.1 s; without an input manager the editor
// stays closed, its frame does nothing and closing is safe; the control
// sets are the ones the pad map feeds.
#include <gtest/gtest.h>

#include "Vorn/Vorn.h"
#include "core/InSys.h"
#include "core/MainLoop.h"
#include "effects/ParticleMenu.h"

namespace {

using EffectsUtil::ParticleMenu;

TEST(ParticleMenuControls, HeldControlRepeatsAfterADelayThenSteadily) {
    InSys::Manager manager(nullptr, nullptr, nullptr);
    InSys::Client client(&manager, &ParticleMenu::InputToggle::controlSet, 1, -1, 0.0f, false);
    ParticleMenu::RepeatingControl build(&client, 1);
    unsigned char* flags = client.GetControlFlagsAddress(1);
    // Pressed at 1.0, then held: frames of 1/60 s.
    std::vector<float> fired;
    for (int frame = 0; frame <= 60; ++frame) {
        const float now = 1.0f + float(frame) / 60.0f;
        *flags = frame == 0 ? (InSys::FLAG_DOWN | InSys::FLAG_WENT_DOWN) : InSys::FLAG_DOWN;
        if (build.Fire(now)) fired.push_back(now - 1.0f);
    }
    ASSERT_GE(fired.size(), 4u);
    EXPECT_EQ(0.0f, fired[0]);
    EXPECT_GE(fired[1], 0.4f);
    EXPECT_LT(fired[1], 0.4f + 1.0f / 60.0f);
    for (std::size_t i = 2; i < fired.size(); ++i) {
        EXPECT_GE(fired[i] - fired[i - 1], 0.1f - 1e-5f);
        EXPECT_LT(fired[i] - fired[i - 1], 0.1f + 1.0f / 60.0f);
    }
    // Released: nothing.
    *flags = 0;
    EXPECT_FALSE(build.Fire(3.0f));
}

TEST(ParticleMenuControls, SetsAndMapsAreThePadOnes) {
    EXPECT_STREQ("TestParticleSystem", ParticleMenu::InputMenu::controlSet.name);
    EXPECT_EQ(8u, ParticleMenu::InputMenu::controlSet.GetNumControls());
    EXPECT_STREQ("I wonder what this is for", ParticleMenu::InputToggle::controlSet.name);
    EXPECT_EQ(2u, ParticleMenu::InputToggle::controlSet.GetNumControls());
    // Up and down read one axis, down negated; Select shows the menu.
    EXPECT_EQ(ParticleMenu::InputMenu::controlMapElements[0].deviceControl,
              ParticleMenu::InputMenu::controlMapElements[1].deviceControl);
    EXPECT_EQ(InSys::MAP_MODE_NEGATE, ParticleMenu::InputMenu::controlMapElements[1].mode);
    EXPECT_EQ(16, ParticleMenu::InputToggle::controlMapElements[0].deviceControl);
}

TEST(ParticleMenuLifecycle, WithoutAnInputManagerTheEditorStaysClosed) {
    if (theVorn && theVorn->GetInputManager()) GTEST_SKIP() << "an engine with input is up in this process";
    ASSERT_EQ(nullptr, ParticleMenu::menu);
    ParticleMenu::Open();
    EXPECT_EQ(nullptr, ParticleMenu::menu);
    ParticleMenu::Run(MathLib::Matrix::_identity, 7); // nothing to run
    ParticleMenu::Close();                             // nothing to close
    EXPECT_EQ(nullptr, ParticleMenu::menu);
}

} // namespace
