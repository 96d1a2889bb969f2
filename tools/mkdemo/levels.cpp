// The development level list, the empty map archive of a geometry-only preview
// and the preview overlay's archive and package, in both layouts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Preview.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/WadWriter.h"

namespace {

constexpr const char* kLevelList = "1-01 Training Ground\n"
                                   "1-04 Squad Training\n"
                                   "2-01 Hospital\n"
                                   "3-01 Bank Heist\n"
                                   "8-01 Car Park\n"
                                   "0-30 Particle Test\n"
                                   "30-01 Coop Multiplayer Test\n"
                                   "40-01 DeathMatch Multiplayer Test\n";

// The two overlay shaders: flat, alpha-blended screen sprites.
constexpr const char* kIconShader = "shader preview_warning\n"
                                    "blend alpha\n"
                                    "colour 255 200 0 255\n"
                                    "glyph exclamation\n";
constexpr const char* kSpeedBarShader = "shader preview_speedbar\n"
                                        "blend alpha\n"
                                        "colour 0 255 0 160\n";

const bool registered = [] {
    tools::RegisterDemoContributor(20, "level list and preview", [](tools::DemoBuilder& b) {
        b.AddHostFile("ps2/data/Levels.txt", tools::BytesOf(kLevelList));
        b.AddDiscFile("LEVELS.TXT", tools::BytesOf(kLevelList));
        // The empty map data: an archive holding an empty map file.
        tools::Bytes emptyMap;
        std::string error;
        if (!tools::PackWad({{"empty.ent", {}}}, emptyMap, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        b.AddHostFile("Brondels/ps2/empty.ent.wad", emptyMap);
        b.AddDiscFile("empty.ent.wad", std::move(emptyMap));
        tools::Bytes wad;
        if (!tools::PackWad({{PreviewSupport::kIconShader, tools::BytesOf(kIconShader)},
                             {PreviewSupport::kSpeedBarShader, tools::BytesOf(kSpeedBarShader)}},
                            wad, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        const std::string archive = std::string(PreviewSupport::kArchive) + ".wad";
        b.AddHostFile("Brondels/ps2/" + archive, wad);
        b.AddDiscFile(archive, std::move(wad));
        // The package opened with the archive: the textures the overlay's
        // sprites draw with, under the shaders' names.
        const tools::Bytes package = tools::WritePreviewPackage(PreviewSupport::kIconShader, PreviewSupport::kSpeedBarShader);
        const std::string packageName = std::string(PreviewSupport::kArchive) + ".qib";
        b.AddHostFile("Brondels/ps2/" + packageName, package);
        b.AddDiscFile(packageName, package);
    });
    return true;
}();

} // namespace
