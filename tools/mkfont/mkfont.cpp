// mkfont OUTDIR [--blocks] [FONT.ttf]: writes OUTDIR/font.bin and
// OUTDIR/shared/panel/font.dds.qib, from DejaVu Sans Mono Bold (or the given
// font) in three sizes, or with --blocks the test font of solid block glyphs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/lib/FontWriter.h"
#include "tools/lib/QibWriterDemo.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkfont OUTDIR [--blocks] [FONT.ttf]\n");
        return 2;
    }
    std::string out = argv[1];
    bool blocks = false;
    std::string fontPath = tools::kDejaVuSansMonoBold;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--blocks") == 0) blocks = true;
        else fontPath = argv[i];
    }
    tools::FontFiles font;
    std::error_code ec;
    if (blocks) {
        font = tools::BlockFont();
    } else {
        std::string error;
        if (!tools::RenderSystemFont(fontPath, font, error)) {
            std::fprintf(stderr, "mkfont: %s\n", error.c_str());
            return 1;
        }
    }
    tools::Bytes package = tools::WriteFontPackage(font);
    if (package.empty()) {
        std::fprintf(stderr, "mkfont: the font image's sides must be powers of two up to 1024\n");
        return 1;
    }
    if (!tools::WriteFileBytes(out + "/font.bin", tools::WriteFontBin(font)) ||
        (std::filesystem::create_directories(out + "/shared/panel", ec), false) ||
        !tools::WriteFileBytes(out + "/shared/panel/font.dds.qib", package)) {
        std::fprintf(stderr, "mkfont: cannot write into \"%s\"\n", out.c_str());
        return 1;
    }
    return 0;
}
