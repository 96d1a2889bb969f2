// mkdemo OUTDIR [--rooms N]: writes the demo data, the disc folder
// OUTDIR/disc and the development folder OUTDIR/host, from the same content.
// N (1-4096, default 16) is the room count of the scalable level "9-01".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoRooms.h"

namespace {
int Usage() {
    std::fprintf(stderr, "usage: mkdemo OUTDIR [--rooms N]   (N: 1-4096, the rooms of level 9-01)\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return Usage();
    if (argc == 4) {
        char* end = nullptr;
        const long n = std::strtol(argv[3], &end, 10);
        if (std::strcmp(argv[2], "--rooms") != 0 || end == argv[3] || *end != '\0' || n < 1 || n > 4096) return Usage();
        tools::SetScalableLevelRooms(static_cast<int>(n));
    }
    tools::DemoBuilder builder;
    tools::RunDemoContributors(builder);
    if (!builder.Write(argv[1])) return 1;
    return 0;
}
