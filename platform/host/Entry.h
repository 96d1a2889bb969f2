// The host entry: does what the console's loader did and calls the program's
// own entry with a console-style first argument.
#pragma once

#include "platform/host/Settings.h"

namespace platform {

struct ProgramInfo {
    const char* discPath; // first argument of a disc boot, e.g. "cdrom0:\\BRONDELS.ELF;1"
    const char* hostPath; // first argument of a development boot, e.g. "host0:brondels.elf"
    int (*entry)(int argc, char** argv);
};

// Picks the boot (design: no arguments or BRONDELS_BOOT=disc boot from the
// disc; arguments or BRONDELS_BOOT=host boot for development), records it,
// and calls the program's entry with the console-style argument list.
int RunProgram(int argc, char** argv, const ProgramInfo& info);

// The boot this process was started with.
BootMode CurrentBoot();
void SetCurrentBoot(BootMode mode); // tests

} // namespace platform
