// mkdemo OUTDIR [--rooms N]: writes the demo data, the disc folder
// OUTDIR/disc and the development folder OUTDIR/host, from the same content.
// N (1-4096, default 16) is the room count of the scalable level "9-01".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoRooms.h"

namespace {
const char kUsage[] =
    "usage: mkdemo OUTDIR [--rooms N]\n"
    "  writes the demo disc folder OUTDIR/disc and the development folder OUTDIR/host;\n"
    "  N (1-4096, default 16) is the room count of the scalable level 9-01\n";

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
    if (argc != 2 && argc != 4) return Usage(argv[2]);
    if (argc == 4) {
        if (std::strcmp(argv[2], "--rooms") != 0) return Usage(argv[2]);
        char* end = nullptr;
        const long n = std::strtol(argv[3], &end, 10);
        if (end == argv[3] || *end != '\0' || n < 1 || n > 4096) return Usage(argv[3]);
        tools::SetScalableLevelRooms(static_cast<int>(n));
    }
    tools::DemoBuilder builder;
    tools::RunDemoContributors(builder);
    if (!builder.Write(argv[1])) return 1;
    return 0;
}
