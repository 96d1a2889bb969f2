// The demo's sound archives, "SoundGlobals.lst" and "SoundDummy.lst", in
// both layouts. Opening one loads the package of the same name, which
// carries the sounds ("SoundGlobals.lst.qib", "SoundDummy.lst.qib"), so the
// archives themselves are empty.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/WadWriter.h"

namespace {

void AddArchive(tools::DemoBuilder& b, const std::string& name) {
    tools::Bytes wad;
    std::string error;
    if (!tools::PackWad({}, wad, error)) {
        std::fprintf(stderr, "mkdemo: %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    b.AddHostFile("Brondels/ps2/" + name + ".wad", wad);
    b.AddDiscFile(name + ".wad", std::move(wad));
}

const bool registered = [] {
    tools::RegisterDemoContributor(40, "sound archives", [](tools::DemoBuilder& b) {
        AddArchive(b, "SoundGlobals.lst");
        AddArchive(b, "SoundDummy.lst");
    });
    return true;
}();

} // namespace
