// The front end's data on the demo disc: its list archive's package (the
// background, controller and skin pictures, the 3D logo as a mesh model and
// the menu music), the memory-card icon resource and the English texts of
// the front-end screens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/TextWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// A texel 0xAABBGGRR from its four components.
inline std::uint32_t FrontEndRgba(unsigned r, unsigned g, unsigned b, unsigned a) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(r);
}

// A texel's alpha as the GS reads it (0x80 opaque) from the 0..255 the
// pictures are described in. The GS modulates a quad's alpha by the texel's
// over 0x80: a texel of 255 would double it, and the background layers the
// screens draw half or a quarter strong would cover what is drawn over them.
inline std::uint8_t FrontEndTexelAlpha(unsigned a) { return std::uint8_t((std::min(a, 255u) * 0x80u + 127u) / 255u); }

// A CT32 picture w x h from a function of (x, y) giving 0xAABBGGRR, alpha
// 0..255 (stored as FrontEndTexelAlpha gives it).
template <typename F> QibImage FrontEndPicture(unsigned w, unsigned h, F texel) {
    QibImage img;
    img.format = 0;
    img.width = w;
    img.height = h;
    img.texels.resize(std::size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const std::uint32_t c = texel(x, y);
            std::uint8_t* out = &img.texels[(std::size_t(y) * w + x) * 4];
            for (int k = 0; k < 3; ++k) out[k] = std::uint8_t(c >> (8 * k));
            out[3] = FrontEndTexelAlpha(c >> 24);
        }
    return img;
}

// The name the logo model is created by.
constexpr const char* kFrontEndLogoModel = "WEAPONS\\FrontEnd\\VEXA-Logo.AMF";
constexpr const char* kFrontEndMusic = "music\\vexa test 1 ps2.wav";

// "FrontEnd.LST.qib": the pictures under their shader names
// ("clouds.shader", "grid.shader", "vexa_group1.shader", "cities.shader",
// "controller.shader", "sound_bar.shader", "SKIN1.SHADER" .. "SKIN16.SHADER"),
// the logo model and a 4-second chord, looped, as the music.
Bytes WriteFrontEndPackage();
// Every picture of that package. Each archive stage the front end opens in
// place of "FrontEnd.LST" (loading, weapons, debrief sets) holds them too,
// since its screens draw the same background, frames and mission pictures.
void AddFrontEndPictures(QibWriter& w);
// The archive's entries: one small shader description per picture.
std::vector<WadEntry> FrontEndArchiveEntries();
// "FRONTENDGUI\icon.bin" in "DialogueFonts.LST": a 4-byte length, then the
// save icon's bytes (our own picture, copied unchanged onto the cards).
Bytes FrontEndIconBin();
// The front-end screens' texts (the "frontend" level text file).
const std::vector<TextEntry>& DemoFrontEndTexts();

} // namespace tools
