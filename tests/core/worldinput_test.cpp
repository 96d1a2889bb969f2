// World input: the engine builds the input library, the world's creation
// gives it one client per player, and a pad script fills the players'
// records frame by frame.
#include <gtest/gtest.h>

#include "Vorn/Vorn.h"
#include "core/InSys.h"
#include "core/Input.h"
#include "core/MainLoop.h"
#include "core/Ps2Input.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "world/World.h"

namespace {

struct Expect {
    int player;
    int button;
    unsigned char flags;
    float value, prevValue;
};

void Check(std::initializer_list<Expect> expected, const char* when) {
    for (const Expect& e : expected) {
        const ButtonState& b = theWorld->GetInput(e.player)->buttons[e.button];
        SCOPED_TRACE(testing::Message() << when << ": player " << e.player + 1 << " button " << e.button);
        EXPECT_EQ(e.flags, b.flags);
        EXPECT_EQ(b.flags, b.prevFlags);
        EXPECT_FLOAT_EQ(e.value, b.value);
        EXPECT_FLOAT_EQ(e.prevValue, b.prevValue);
    }
}

TEST(WorldInput, RecordsFollowThePadScript) {
    // The default start-up block: multitaps on, analog mode locked.
    Vorn::VornInitBlock block;
    ASSERT_EQ(3u, block.inputFlags);
    theVorn = Vorn::InitialiseVorn(block);
    auto* manager = static_cast<InSys::Manager*>(theVorn->GetInputManager());
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(manager->IsOpen());
    InitialiseBrondelsWorld();
    for (int i = 0; i < WORLDINPUT_MAX_PLAYERS; ++i) ASSERT_NE(nullptr, theWorld->GetInputClient(i));

    // Player 1 a DualShock 2 (start-up takes four frames), player 3 a digital
    // pad behind the first multitap; player 2 has none.
    // The input library is built once per process: a pad an earlier test
    // left started up is pulled first, so this one starts up afresh.
    ASSERT_TRUE(platform::pads::LoadScriptText("unplug 0; next 3\n"
                                               "tap 0 on; plug 0 dualshock2; plug 2 digital; next 5\n"
                                               "press 0 cross start; stick 0 255 0 166 128; press 2 up down; next\n"
                                               "release 0 cross; next\n"
                                               "unplug 2; next\n"
                                               "release 0 start\n"));
    auto frame = [&] {
        platform::VBlank();
        manager->Update();
    };
    for (int i = 0; i < 3; ++i) frame();
    for (int i = 0; i < 4; ++i) frame();
    Check({{0, Input::BTN_A, 0, 0.0f, 0.0f}}, "during start-up");

    frame();
    EXPECT_FLOAT_EQ(1.0f, theWorld->GetInput(0)->axes[0]);
    EXPECT_FLOAT_EQ(1.0f, theWorld->GetInput(0)->axes[1]); // stick up reads positive
    EXPECT_FLOAT_EQ(0.0f, theWorld->GetInput(0)->axes[2]); // 38/127 lies inside the dead zone
    Check({{0, Input::BTN_A, 3, 1.0f, 0.0f},
           {0, Input::BTN_START, 3, 2.0f, 0.0f},
           {0, Input::BTN_B, 0, 0.0f, 0.0f},
           {2, Input::BTN_PAD_UP, 3, 1.0f, 0.0f}, // up and down held on a digital pad: up wins
           {2, Input::BTN_PAD_DOWN, 0, 0.0f, 0.0f},
           {1, Input::BTN_START, 0, 0.0f, 0.0f}},
          "cross and start pressed");

    frame();
    Check(
        {{0, Input::BTN_A, 0, 0.0f, 1.0f}, {0, Input::BTN_START, 1, 2.0f, 2.0f}, {2, Input::BTN_PAD_UP, 1, 1.0f, 1.0f}},
        "cross released, start held");

    frame();
    EXPECT_EQ(nullptr, theWorld->GetInputClient(2)->GetControlMap());
    EXPECT_EQ(nullptr, theWorld->GetInputClient(2)->GetDevice(0));
    Check({{2, Input::BTN_PAD_UP, 1, 1.0f, 1.0f}, {0, Input::BTN_START, 1, 2.0f, 2.0f}},
          "player 3's pad pulled while up is held");

    frame();
    Check({{0, Input::BTN_START, 0, 0.0f, 2.0f}, {2, Input::BTN_PAD_UP, 1, 1.0f, 1.0f}}, "start released");

    delete theWorld;
    theWorld = nullptr;
    // The engine's title name picks the host folders: none is left running.
    Vorn::FinaliseVorn();
    theVorn = nullptr;
}

} // namespace
