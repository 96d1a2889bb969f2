// The localised text tables in both layouts: "GlobalLanguage.LST.wad", a
// "<L>Language.lst.wad" per demo level (its own file and the generic
// dialogues, in every language) and the front end's "frontendLanguage.lst.wad".
#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/TextWriter.h"

namespace {

void Add(tools::DemoBuilder& b, const std::string& name, const tools::Bytes& wad) {
    b.AddHostFile("Brondels/ps2/" + name, wad);
    b.AddDiscFile(name, wad);
}

const bool registered = [] {
    tools::RegisterDemoContributor(45, "texts", [](tools::DemoBuilder& b) {
        Add(b, "GlobalLanguage.LST.wad", tools::WriteGlobalLanguageArchive());
        for (const char* level : {"1-01", "1-02", "1-03", "1-04", "1-05", "1-06", "1-07", "2-01", "3-01", "7-02", "8-01",
                                  "9-01", "30-01", "40-01", "41-01", "0-30", "frontend"})
            Add(b, std::string(level) + "Language.lst.wad", tools::WriteLevelLanguageArchive(level));
    });
    return true;
}();

} // namespace
