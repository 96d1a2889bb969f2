// The pad scan that maps player slots to pads in the game-info store.
#include <gtest/gtest.h>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"

namespace {

TEST(ScanJoypads, SlotsFollowThePortsUnlessLocked) {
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
    GameInfo::PlayerSlotsLocked = false;
    DontreadPadsfirsttime = 1;

    ScanJoypads(&manager); // the first scan after start-up reads nothing
    EXPECT_EQ(0, GameInfo::NumPadsConnected);
    EXPECT_EQ(-1, GameInfo::PlayerPort[1]); // untouched: the store's start

    ScanJoypads(&manager);
    EXPECT_EQ(3, GameInfo::NumPadsConnected);
    EXPECT_EQ(2, GameInfo::NumMultitaps);
    const int ports[8] = {0, 2, 5, -1, -1, -1, -1, -1};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(ports[s], GameInfo::PlayerPort[s]) << s;
        EXPECT_EQ(ports[s] >= 0, GameInfo::PlayerPadConnected[s]) << s;
        if (ports[s] >= 0) {
            EXPECT_EQ(ports[s], GameInfo::PlayerController[s]) << s;
        }
    }

    // Locked: the pad of slot 1 is pulled and a pad turns up on port 6.
    GameInfo::PlayerSlotsLocked = true;
    platform::VBlank();
    manager.Update();
    platform::VBlank();
    manager.Update();
    ScanJoypads(&manager);
    EXPECT_EQ(2, GameInfo::PlayerPort[1]);
    EXPECT_FALSE(GameInfo::PlayerPadConnected[1]);
    EXPECT_EQ(6, GameInfo::PlayerPort[3]);
    EXPECT_EQ(6, GameInfo::PlayerController[3]);
    EXPECT_TRUE(GameInfo::PlayerPadConnected[3]); // connected from the scan that gave it the slot
    GameInfo::PlayerSlotsLocked = false;
    devices.Close();
}

} // namespace
