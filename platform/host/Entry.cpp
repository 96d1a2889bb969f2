// The host entry: chooses the boot and builds the console-style arguments.
#include "platform/host/Entry.h"

#include "platform/host/SoundOut.h"

#include <vector>

namespace platform {
namespace {
BootMode g_boot = BootMode::Disc;
}

BootMode CurrentBoot() { return g_boot; }
void SetCurrentBoot(BootMode mode) { g_boot = mode; }

int RunProgram(int argc, char** argv, const ProgramInfo& info) {
    const Settings& s = GetSettings();
    BootMode mode = argc > 1 ? BootMode::Host : BootMode::Disc;
    if (s.bootForced) mode = s.boot;
    g_boot = mode;
    // The sound file keeps time with the display from the first blank.
    if (!s.audioOut.empty()) SoundOutStart();

    std::vector<char*> args;
    args.push_back(const_cast<char*>(mode == BootMode::Disc ? info.discPath : info.hostPath));
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    return info.entry(static_cast<int>(args.size()) - 1, args.data());
}

} // namespace platform
