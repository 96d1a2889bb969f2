// The game's pad back end over the host's controllers: SDL's virtual game
// controllers plugged in while the game polls, the second on the multitap,
// and the game's vibration reaching the controller's rumble.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "platform/host/Controllers.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "tests/common/VirtualController.h"

namespace {

using namespace Ps2Input;

using VirtualPad = testpads::VirtualController;

TEST(HostControllers, PluggedWhileTheGamePollsAndRumbling) {
    platform::GetSettings().padScript.clear();
    platform::controllers::UseDevices(true);
    {
        Ps2DeviceManager devices(true, true); // starts the pads: no script, so the devices
        InSys::SimpleControlMapGenerator generator;
        InSys::SimpleConfigManager config{&generator};
        InSys::SimpleControlMapper mapper;
        InSys::Manager manager{&devices, &config, &mapper};
        ASSERT_TRUE(manager.Open());
        auto frame = [&](int n) {
            for (int i = 0; i < n; ++i) {
                platform::VBlank();
                manager.Update();
            }
        };
        frame(6);
        ASSERT_NE(nullptr, manager.GetPortDevice(0)); // the idle pad
        EXPECT_EQ(nullptr, manager.GetPortDevice(1));
        VirtualPad pads[2];
        pads[0].Attach();
        pads[1].Attach();
        SDL_JoystickSetVirtualButton(pads[1].joy, SDL_CONTROLLER_BUTTON_A, 1);
        SDL_JoystickSetVirtualAxis(pads[1].joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
        frame(8); // found, then the pad's start-up
        auto* second = static_cast<Ps2Pad*>(manager.GetPortDevice(1));
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(1, manager.GetNumMultitaps());
        EXPECT_EQ(1.0f, second->GetControlValue(DS_CROSS));
        EXPECT_EQ(1.0f, second->GetControlValue(0)); // left stick X
        // The game's motor levels on pad 1 become the controller's rumble.
        struct Rumble : InSys::ActuatorController {
            bool Update() override { return true; }
            bool IsHeapAllocated() const override { return false; }
            float GetAmount(const InSys::Device*, int actuator) const override { return actuator == 1 ? 1.0f : 0.0f; }
        } rumble;
        InSys::Client client(&manager, &dualshock_controlset, 2, 0, 1.0f, false);
        client.AddActuatorController(&rumble);
        frame(3);
        EXPECT_GT(pads[1].rumbles.calls, 0);
        EXPECT_EQ(255 * 257, pads[1].rumbles.low);
        EXPECT_EQ(0, pads[0].rumbles.calls);
        client.RemoveActuatorController(&rumble);
        // Pulled: the game loses the pad at the next poll.
        pads[1].Detach();
        frame(2);
        EXPECT_EQ(nullptr, manager.GetPortDevice(1));
        pads[0].Detach();
        devices.Close();
    }
    platform::controllers::Stop();
    platform::controllers::UseDevices(false);
    platform::pads::LoadScriptText("plug 0 dualshock2\n");
}

} // namespace
