// mkfont OUTDIR [--blocks] [FONT.ttf]: writes OUTDIR/font.bin and
// OUTDIR/font.tex, from DejaVu Sans Mono Bold (or the given font) in three
// sizes, or with --blocks the test font of solid block glyphs.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lib/FontWriter.h"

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
    if (blocks) {
        font = tools::BlockFont();
    } else {
        std::string error;
        if (!tools::RenderSystemFont(fontPath, font, error)) {
            std::fprintf(stderr, "mkfont: %s\n", error.c_str());
            return 1;
        }
    }
    if (!tools::WriteFileBytes(out + "/font.bin", tools::WriteFontBin(font)) ||
        !tools::WriteFileBytes(out + "/font.tex", tools::WriteFontTex(font))) {
        std::fprintf(stderr, "mkfont: cannot write into \"%s\"\n", out.c_str());
        return 1;
    }
    return 0;
}
