// zuldtool: prints the chunks of a cutscene stream file, one line each.
//   zuldtool stream FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/lib/ZuldWriter.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "stream") != 0) {
        std::fprintf(stderr, "usage: zuldtool stream FILE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zuldtool: %s does not open\n", argv[2]);
        return 1;
    }
    const tools::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    const bool ok = tools::DumpStream(data, text);
    std::fputs(text.c_str(), stdout);
    if (!ok) std::fprintf(stderr, "zuldtool: %s: the stream is damaged\n", argv[2]);
    return ok ? 0 : 1;
}
