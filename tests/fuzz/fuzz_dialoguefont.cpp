// A dialogue font's glyph table ("FRONTENDGUI\<name>.BIN"). Reading must
// never crash or read past the data.
#include <cstdint>
#include <string>
#include <vector>

#include "hud/UniCode.h"
#include "tools/lib/FontWriter.h"

// Nothing here depends on whether the read succeeded: the sum runs over all kGlyphCount entries,
// even for input that is too short. The volatile total keeps the compiler from dropping those
// reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GlyphEntry glyphs[kGlyphCount];
    UniCodeFiles::ReadGlyphTable(data, size, "fuzz", glyphs);
    volatile float sum = 0.0f;
    for (const GlyphEntry& g : glyphs) sum = sum + g.uLeft + g.vTop + float(g.advance);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::DialogueFonts fonts;
    std::string error;
    if (tools::RenderDialogueFonts(tools::kDejaVuSansBold, fonts, error))
        seeds.push_back(tools::WriteDialogueFontBin(fonts.fonts[0].glyphs));
    // Needs no font rendering, so there is a seed even when the rendering above fails.
    seeds.push_back(tools::WriteDialogueFontBin(std::vector<tools::DialogueGlyph>(40)));
}
