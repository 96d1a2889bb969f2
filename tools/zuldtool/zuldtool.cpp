// zuldtool: prints the chunks of a cutscene stream file, one line each.
//   zuldtool stream FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/lib/ZuldWriter.h"

int main(int argc, char** argv) {
    const char* usage = "usage: zuldtool stream FILE\n  prints a cutscene stream's chunks, one line each\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "stream") != 0) {
        // Picks the argument to name: a wrong command first, then the first extra one. For
        // "zuldtool stream" alone nothing is unexpected, so bad stays null and just the usage is
        // printed.
        const char* bad = argc < 2 ? nullptr : std::strcmp(argv[1], "stream") != 0 ? argv[1] : argc > 3 ? argv[3] : nullptr;
        if (bad) std::fprintf(stderr, "zuldtool: unexpected argument \"%s\"\n", bad);
        std::fputs(usage, stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zuldtool: %s does not open\n", argv[2]);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const tools::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    const bool ok = tools::DumpStream(data, text);
    // Whatever text DumpStream produced is printed even when it fails, ahead of the error message.
    std::fputs(text.c_str(), stdout);
    if (!ok) std::fprintf(stderr, "zuldtool: %s: the stream is damaged\n", argv[2]);
    return ok ? 0 : 1;
}
