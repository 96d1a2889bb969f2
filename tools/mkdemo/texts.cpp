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
        for (const std::string& level : tools::DemoTextLevels())
            Add(b, level + "Language.lst.wad", tools::WriteLevelLanguageArchive(level));
    });
    return true;
}();

} // namespace
