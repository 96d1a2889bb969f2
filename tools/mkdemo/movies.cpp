// The movie player's files: its program file in both layouts, its sound
// module, and the movies of the boot chain and of the extras screen (the
// demo movies of mkmovie, at 640 x 448). They stay loose on the disc.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/mkmovie/DemoMovies.h"
#include "tools/mkmovie/MovieEncoder.h"

namespace {

const bool registered = [] {
    tools::RegisterDemoContributor(20, "movie player", [](tools::DemoBuilder& b) {
        tools::Bytes program = tools::BytesOf("REELBOOT host build placeholder\n");
        b.AddDiscFile("REELBOOT", program);
        b.AddHostFile("REELBOOT", program);
        tools::Bytes module = tools::BytesOf("host module placeholder: SDRDRV.IRX\n");
        b.AddDiscFile("SDRDRV.IRX", module);
        b.AddHostFile("usr/local/sce/iop/modules/SDRDRV.IRX", module);
        for (const tools::DemoMovieEntry& entry : tools::DemoMovieList()) {
            tools::MovieDesc desc;
            std::string error;
            tools::EncodedMovie movie;
            if (!tools::DescribeDemoMovie(entry, tools::DefaultDemoPicturesDir(), desc, error) ||
                !tools::EncodeMovie(desc, movie)) {
                std::fprintf(stderr, "mkdemo: cannot make %s%s%s\n", entry.file, error.empty() ? "" : ": ", error.c_str());
                std::exit(1);
            }
            b.AddDiscFile(entry.file, tools::WritePss(movie.pss));
        }
    });
    return true;
}();

} // namespace
