// Process entry of the brondels program: hands over to the game's own entry
// as the console's loader would.
#include "core/CommandLine.h"
#include "core/Main.h"
#include "platform/host/Entry.h"

int main(int argc, char** argv) {
    return platform::RunProgram(argc, argv, {"cdrom0:\\BRONDELS.ELF;1", "host0:brondels.elf", &BrondelsMain, "brondels",
                                             CommandLineUsage()});
}
