// mkfont OUTDIR [--blocks] [--dialogue] [FONT.ttf]: writes OUTDIR/font.bin
// and OUTDIR/shared/panel/font.dds.qib, from DejaVu Sans Mono Bold (or the
// given font) in three sizes, or with --blocks the test font of solid block
// glyphs. With --dialogue it also writes OUTDIR/DialogueFonts.LST.wad (the
// three dialogue fonts of DejaVu Sans Bold) and puts their textures, the
// button strip and the flat fills into the package.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/lib/FontWriter.h"
#include "tools/lib/QibWriterDemo.h"

int main(int argc, char** argv) {
    const char* usage = "usage: mkfont OUTDIR [--blocks] [--dialogue] [FONT.ttf]\n"
                        "  writes OUTDIR/font.bin and OUTDIR/shared/panel/font.dds.qib from the font (default\n"
                        "  DejaVu Sans Mono Bold) in three sizes, or with --blocks the test font of solid blocks;\n"
                        "  --dialogue adds OUTDIR/DialogueFonts.LST.wad (DejaVu Sans Bold) and its textures\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    auto bad = [&](const char* arg) {
        std::fprintf(stderr, "mkfont: unexpected argument \"%s\"\n%s", arg, usage);
        return 2;
    };
    if (argc < 2 || argv[1][0] == '-') {
        if (argc >= 2) return bad(argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    std::string out = argv[1];
    bool blocks = false, fontGiven = false, dialogue = false;
    std::string fontPath = tools::kDejaVuSansMonoBold;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--blocks") == 0) blocks = true;
        else if (std::strcmp(argv[i], "--dialogue") == 0) dialogue = true;
        else if (argv[i][0] == '-' || fontGiven) return bad(argv[i]);
        else fontPath = argv[i], fontGiven = true;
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
    tools::DialogueFonts dialogueFonts;
    if (dialogue) {
        std::string error;
        if (!tools::RenderDialogueFonts(tools::kDejaVuSansBold, dialogueFonts, error)) {
            std::fprintf(stderr, "mkfont: %s\n", error.c_str());
            return 1;
        }
        if (!tools::WriteFileBytes(out + "/DialogueFonts.LST.wad", tools::WriteDialogueFontArchive(dialogueFonts))) {
            std::fprintf(stderr, "mkfont: cannot write into \"%s\"\n", out.c_str());
            return 1;
        }
    }
    tools::Bytes package = tools::WriteFontPackage(font, dialogue ? &dialogueFonts : nullptr);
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
