// Stand-in for the development library's VU0 registers: one host record.
#include "platform/ee/devvu0.h"

namespace platform {

Vu0Registers& HostVu0Registers() {
    static Vu0Registers registers{};
    return registers;
}

} // namespace platform
