// The text printers' font on the demo disc: "font.bin" and the font package at the disc's root and beside the development archives.
#include <cstdio>
#include <cstdlib>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

const bool registered = [] {
    tools::RegisterDemoContributor(50, "font", [](tools::DemoBuilder& b) {
        tools::FontFiles font;
        std::string error;
        if (!tools::RenderSystemFont(tools::kDejaVuSansMonoBold, font, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        tools::Bytes bin = tools::WriteFontBin(font);
        b.AddDiscFile("font.bin", bin);
        b.AddHostFile("Brondels/ps2/font.bin", bin);
        // The dialogue fonts' glyph tables; their textures go into the
        // font package with the button strip and the flat fills.
        tools::DialogueFonts dialogue;
        if (!tools::RenderDialogueFonts(tools::kDejaVuSansBold, dialogue, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        // The memory card's save icon travels in the fonts' archive.
        tools::Bytes fonts = tools::WriteDialogueFontArchive(dialogue, {{"FRONTENDGUI\\icon.bin", tools::FrontEndIconBin()}});
        b.AddDiscFile("DialogueFonts.LST.wad", fonts);
        b.AddHostFile("Brondels/ps2/DialogueFonts.LST.wad", fonts);
        // The font package: the same image as a paletted texture.
        tools::Bytes package = tools::WriteFontPackage(font, &dialogue);
        b.AddDiscFile("shared/panel/font.dds.qib", package);
        b.AddHostFile("Brondels/ps2/shared/panel/font.dds.qib", package);
    });
    return true;
}();

} // namespace
