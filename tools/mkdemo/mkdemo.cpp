// mkdemo OUTDIR: writes the demo data, the disc folder OUTDIR/disc and the
// development folder OUTDIR/host, from the same content.
#include <cstdio>

#include "tools/lib/DemoBuilder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo OUTDIR\n");
        return 2;
    }
    tools::DemoBuilder builder;
    tools::RunDemoContributors(builder);
    if (!builder.Write(argv[1])) return 1;
    return 0;
}
