// The movie player's files: its program file in both layouts, its sound
// module, and the movies of the boot chain and of the extras screen, made by
// the test-movie encoder at 640 x 448. They stay loose on the disc.
#include <cstdio>
#include <cstdlib>

#include "tools/lib/DemoBuilder.h"
#include "tools/mkmovie/MovieEncoder.h"

namespace {

struct DemoMovie {
    const char* file;
    int seconds;
};

// The logos last past frame 60, so skipping them with a button shows.
constexpr DemoMovie kMovies[] = {
    {"COPYRIGH.PSS", 2}, {"BRIVEL.PSS", 3},  {"VARNHOLT.PSS", 3}, {"ATTRACT.PSS", 4},
    {"TOLVARD.PSS", 1},  {"RYK.PSS", 1},     {"PELKINA.PSS", 1},
};

const bool registered = [] {
    tools::RegisterDemoContributor(20, "movie player", [](tools::DemoBuilder& b) {
        tools::Bytes program = tools::BytesOf("REELBOOT host build placeholder\n");
        b.AddDiscFile("REELBOOT", program);
        b.AddHostFile("REELBOOT", program);
        tools::Bytes module = tools::BytesOf("host module placeholder: SDRDRV.IRX\n");
        b.AddDiscFile("SDRDRV.IRX", module);
        b.AddHostFile("usr/local/sce/iop/modules/SDRDRV.IRX", module);
        for (const DemoMovie& m : kMovies) {
            tools::MovieDesc desc;
            desc.width = 640;
            desc.height = 448;
            desc.frames = m.seconds * 30;
            tools::EncodedMovie movie;
            if (!tools::EncodeMovie(desc, movie)) {
                std::fprintf(stderr, "mkdemo: cannot encode %s\n", m.file);
                std::exit(1);
            }
            b.AddDiscFile(m.file, tools::WritePss(movie.pss));
        }
    });
    return true;
}();

} // namespace
