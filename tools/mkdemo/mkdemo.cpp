// mkdemo OUTDIR [--rooms N] [--cars C]: writes the demo data, the disc folder
// OUTDIR/disc and the development folder OUTDIR/host, from the same content.
// N (1-4096, default 16) is the room count of the scalable level "9-01"; C
// (3-64, default 3) the parked cars of 8-01's car park (the frame
// benchmark's busier car park).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoRooms.h"

namespace {
const char kUsage[] =
    "usage: mkdemo OUTDIR [--rooms N] [--cars C]\n"
    "  writes the demo disc folder OUTDIR/disc and the development folder OUTDIR/host;\n"
    "  N (1-4096, default 16) is the room count of the scalable level 9-01;\n"
    "  C (3-64, default 3) the parked cars of 8-01's car park\n";

int Usage(const char* bad) {
    if (bad) std::fprintf(stderr, "mkdemo: unexpected argument \"%s\"\n", bad);
    std::fputs(kUsage, stderr);
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return Usage(nullptr);
    if (argv[1][0] == '-') return Usage(argv[1]);
    for (int i = 2; i < argc; i += 2) {
        const bool rooms = std::strcmp(argv[i], "--rooms") == 0, cars = std::strcmp(argv[i], "--cars") == 0;
        if ((!rooms && !cars) || i + 1 >= argc) return Usage(argv[i]);
        char* end = nullptr;
        const long n = std::strtol(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end != '\0' || n < (rooms ? 1 : 3) || n > (rooms ? 4096 : 64)) return Usage(argv[i + 1]);
        if (rooms) tools::SetScalableLevelRooms(static_cast<int>(n));
        else tools::SetCarPark801Cars(static_cast<int>(n));
    }
    tools::DemoBuilder builder;
    tools::RunDemoContributors(builder);
    if (!builder.Write(argv[1])) return 1;
    return 0;
}
