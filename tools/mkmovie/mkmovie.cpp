// mkmovie OUT.pss [--size WxH] [--frames N] [--bframes B] [--tracks T] [--es OUT.m2v]
// Writes a test movie: moving bars, the frame number, two tones.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mkmovie/MovieEncoder.h"

int main(int argc, char** argv) {
    tools::MovieDesc desc;
    std::string out, es;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &desc.width, &desc.height) != 2) desc.width = 0;
        } else if (a == "--frames" && more) {
            desc.frames = std::atoi(argv[++i]);
        } else if (a == "--bframes" && more) {
            desc.bFrames = std::atoi(argv[++i]);
        } else if (a == "--tracks" && more) {
            desc.tracks = std::atoi(argv[++i]);
        } else if (a == "--es" && more) {
            es = argv[++i];
        } else if (out.empty() && a[0] != '-') {
            out = a;
        } else {
            out.clear();
            break;
        }
    }
    if (out.empty() || desc.width < 64 || desc.height < 64 || desc.width % 16 || desc.height % 16 ||
        desc.width > 720 || desc.height > 576 || desc.frames < 1 || desc.bFrames < 0 || desc.tracks < 0 ||
        desc.tracks > 20) {
        std::fprintf(stderr, "usage: mkmovie OUT.pss [--size WxH (multiples of 16, up to 720x576)] [--frames N] "
                             "[--bframes B] [--tracks 0-20] [--es OUT.m2v]\n");
        return 2;
    }
    tools::EncodedMovie movie;
    if (!tools::EncodeMovie(desc, movie)) return 1;
    if (!tools::WriteFileBytes(out, tools::WritePss(movie.pss))) {
        std::fprintf(stderr, "mkmovie: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!es.empty() && !tools::WriteFileBytes(es, movie.elementary)) {
        std::fprintf(stderr, "mkmovie: cannot write %s\n", es.c_str());
        return 1;
    }
    return 0;
}
