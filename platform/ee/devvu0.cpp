// Stand-in for the development library's VU0 registers: one host record.
#include "platform/ee/devvu0.h"

namespace platform {

Vu0Registers& HostVu0Registers() {
    static Vu0Registers registers{};
    return registers;
}

} // namespace platform

namespace platform {
VuDebugBits& HostVuDebugBits() {
    static VuDebugBits bits;
    return bits;
}
} // namespace platform

extern "C" void sceDevVu0PutDBit(int bit) { platform::HostVuDebugBits().vu0D = bit; }
extern "C" void sceDevVu0PutTBit(int bit) { platform::HostVuDebugBits().vu0T = bit; }
extern "C" void sceDevVu1PutDBit(int bit) { platform::HostVuDebugBits().vu1D = bit; }
