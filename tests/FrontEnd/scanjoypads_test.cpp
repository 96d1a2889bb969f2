// The pad scan that maps player slots to pads in the game-info store, and
// the front end's clients over the pads.
#include <gtest/gtest.h>

#include <string>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/FrontEndInput.h"
#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"

namespace {

// These tests load pad scripts with multitaps; the script stays loaded after
// a test, so each puts back the one idle pad in port 0 that others expect
// (a tap left in port 0 makes the card code look at four card slots there).
struct IdlePadAfterwards {
    ~IdlePadAfterwards() { platform::pads::LoadScriptText("plug 0 dualshock2\n"); }
};

TEST(ScanJoypads, SlotsFollowThePortsUnlessLocked) {
    IdlePadAfterwards idle;
    Ps2Input::Ps2DeviceManager devices(true, true);
    InSys::SimpleControlMapGenerator generator;
    InSys::SimpleConfigManager config(&generator);
    InSys::SimpleControlMapper mapper;
    InSys::Manager manager(&devices, &config, &mapper);
    ASSERT_TRUE(platform::pads::LoadScriptText("tap 0 on; tap 1 on; plug 0 digital; plug 2 digital; plug 5 digital; "
                                               "next 2; unplug 2; plug 6 digital"));
    ASSERT_TRUE(manager.Open());
    platform::VBlank();
    manager.Update();
    ScopedGameInfo info;
    DontreadPadsfirsttime = 1;

    ScanJoypads(&manager); // the first scan after start-up reads nothing
    EXPECT_EQ(0, info->NumPadsConnected);
    EXPECT_EQ(1, info->PlayerPort[1]); // untouched: the store's start

    ScanJoypads(&manager);
    EXPECT_EQ(3, info->NumPadsConnected);
    EXPECT_EQ(2, info->NumMultitaps);
    const int ports[8] = {0, 2, 5, 255, 255, 255, 255, 255};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(ports[s], info->PlayerPort[s]) << s;
        EXPECT_EQ(ports[s] != 255, info->PlayerPadConnected[s]) << s;
        if (ports[s] != 255) {
            EXPECT_EQ(ports[s], info->PlayerController[s]) << s;
        }
    }

    // Locked: the pad of slot 1 is pulled and a pad turns up on port 6.
    info->PlayerSlotsLocked = 1;
    platform::VBlank();
    manager.Update();
    platform::VBlank();
    manager.Update();
    ScanJoypads(&manager);
    EXPECT_EQ(2, info->PlayerPort[1]);
    EXPECT_FALSE(info->PlayerPadConnected[1]);
    EXPECT_EQ(6, info->PlayerPort[3]);
    EXPECT_EQ(6, info->PlayerController[3]);
    EXPECT_FALSE(info->PlayerPadConnected[3]); // a free slot keeps its connected flag until the next scan
    ScanJoypads(&manager);
    EXPECT_TRUE(info->PlayerPadConnected[3]);
    devices.Close();
}

} // namespace

namespace {

// The front end's clients over the host pads: the sticks' axes, read as
// values, also report their presses and releases (either direction counts),
// so a stick flicked across and let go is a released control like a button.
TEST(FrontEndClients, StickFlickedAcrossAndLetGoIsReleased) {
    IdlePadAfterwards idle;
    Ps2Input::Ps2DeviceManager devices(true, true);
    InSys::SimpleControlMapGenerator generator;
    InSys::SimpleConfigManager config(&generator);
    InSys::SimpleControlMapper mapper;
    InSys::Manager manager(&devices, &config, &mapper);
    ASSERT_TRUE(platform::pads::LoadScriptText("tap 0 on; plug 0 dualshock2; plug 1 dualshock2; next 8; stick 1 128 128 255 128; next 3; "
                                               "stick 1 128 128 128 128; next 3; stick 1 128 128 0 128; next 3; "
                                               "stick 1 128 128 128 128; next 3; stick 1 128 128 128 0; next 3; "
                                               "stick 1 128 128 128 128"));
    ASSERT_TRUE(manager.Open());
    InitialiseFrontEndControls(&manager);
    InSys::Client* client = CreateFrontEndClient(&manager, 1);
    std::string releases;
    for (int frame = 0; frame < 40; ++frame) {
        platform::VBlank();
        manager.Update();
        for (unsigned c = FE_LEFT_X; c <= FE_RIGHT_Y; ++c)
            if (client->WasControlReleased(c)) releases += std::to_string(c) + " ";
    }
    EXPECT_EQ("12 12 13 ", releases);
    delete client;
    RemoveFrontEndControls(&manager);
    devices.Close();
}

} // namespace
