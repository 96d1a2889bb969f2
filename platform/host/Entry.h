// The host entry: does what the console's loader did and calls the program's
// own entry with a console-style first argument.
#pragma once

#include <string>

#include "platform/host/Settings.h"

namespace platform {

struct ProgramInfo {
    const char* discPath; // first argument of a disc boot, e.g. "cdrom0:\\BRONDELS.ELF;1"
    const char* hostPath; // first argument of a development boot, e.g. "host0:brondels.elf"
    int (*entry)(int argc, char** argv);
    const char* name = nullptr;  // the program's name in host messages
    const char* usage = nullptr; // printed for --help (a host addition)
};

// Picks the boot (design: no arguments or BRONDELS_BOOT=disc boot from the
// disc; arguments or BRONDELS_BOOT=host boot for development), records it,
// and calls the program's entry with the console-style argument list.
// "--help" alone prints the usage and returns 0 instead. A run without a
// frame limit started on a terminal says once how it ends.
int RunProgram(int argc, char** argv, const ProgramInfo& info);

// Whether the files and folders the settings name for output can be written
// (BRONDELS_AUDIO_OUT, BRONDELS_SOUNDLOG, BRONDELS_SNAPSHOT_DIR when
// snapshots are asked for); false with a message naming the setting.
bool CheckOutputSettings(const Settings& settings, std::string& error);

// The boot this process was started with.
BootMode CurrentBoot();
void SetCurrentBoot(BootMode mode); // tests

} // namespace platform
