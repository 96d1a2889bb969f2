// The development command line: any text splits and parses without harm.
#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "tests/fuzz/quiet_print.h"

// The copy into a string adds the terminating zero that raw input lacks. A zero byte inside the
// input ends the text there for both parsers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    std::string line(reinterpret_cast<const char*>(data), size);
    CommandLine split;
    split.add_line(line.c_str());
    // This global outlives a run, so it is emptied to keep one input's level name from reaching
    // the next.
    level_name[0] = '\0';
    InitCommandLine(line.c_str(), nullptr);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* lines[] = {"-map 2-01 -preview", "-level 3-4 -level 5-6", "-worldvariable a=1 -w b=2",
                           "a\\\\\"b c\" \"x y\"", "2-01 clamp=20 -cacheonly"};
    // The seeds leave out the terminating zero.
    for (const char* l : lines) seeds.emplace_back(l, l + std::string(l).size());
}
