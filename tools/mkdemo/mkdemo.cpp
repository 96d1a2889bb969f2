// mkdemo OUTDIR: writes the demo data, the disc folder OUTDIR/disc and the
// development folder OUTDIR/host, from the same content.
#include <cstdio>
#include <string>

#include "tools/lib/DemoBuilder.h"

int main(int argc, char** argv) {
    const char* usage = "usage: mkdemo OUTDIR\n  writes the demo disc folder OUTDIR/disc and the development folder OUTDIR/host\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        if (argc >= 2) std::fprintf(stderr, "mkdemo: unexpected argument \"%s\"\n", argv[argc == 2 ? 1 : 2]);
        std::fputs(usage, stderr);
        return 2;
    }
    tools::DemoBuilder builder;
    tools::RunDemoContributors(builder);
    if (!builder.Write(argv[1])) return 1;
    return 0;
}
