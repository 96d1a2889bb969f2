// The levels' geometry packages (the first level's with its speech and
// chime) and the two sound packages, in both layouts.
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

const bool registered = [] {
    tools::RegisterDemoContributor(55, "packages", [](tools::DemoBuilder& b) {
        unsigned seed = 1;
        for (const char* level : {"1-01", "2-01", "3-01", "30-01", "40-01"}) {
            tools::Bytes geo = tools::WriteGeoPackage(seed, seed == 1);
            std::string name = std::string(level) + ".geo.qib";
            b.AddDiscFile(name, geo);
            b.AddHostFile("Brondels/ps2/" + name, geo);
            seed += 10;
        }
        const struct {
            const char* name;
            tools::Bytes file;
        } sounds[] = {
            {"SoundGlobals.lst.qib", tools::WriteSoundPackage({{"select", tools::ToneWav(660, 120, 3)},
                                                               {"back", tools::ToneWav(440, 120, 4)}})},
            {"SoundDummy.lst.qib", tools::WriteSoundPackage({{"dummy", tools::ToneWav(220, 200, 5)}})},
        };
        for (const auto& s : sounds) {
            b.AddDiscFile(s.name, s.file);
            b.AddHostFile(std::string("Brondels/ps2/") + s.name, s.file);
        }
    });
    return true;
}();

} // namespace
