// The program files of both layouts: the disc holds the game's program file
// the console boots; the development folder is the host's working folder.
#include "tools/lib/DemoBuilder.h"

namespace {
const bool registered = [] {
    tools::RegisterDemoContributor(0, "boot files", [](tools::DemoBuilder& b) {
        b.AddDiscFile("BRONDELS.ELF", tools::BytesOf("BRONDELS host build placeholder\n"));
        b.AddHostFile("brondels.elf", tools::BytesOf("BRONDELS host build placeholder\n"));
    });
    return true;
}();
} // namespace
