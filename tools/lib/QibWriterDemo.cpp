// The demo data's packages.
#include "tools/lib/QibWriterDemo.h"

#include "tools/lib/MeshWriter.h"

#include <cstring>

#include "tools/lib/SoundWriter.h"

namespace tools {

QibImage QibPattern(unsigned format, unsigned width, unsigned height, unsigned seed, unsigned paletteFormat) {
    QibImage img;
    img.format = format;
    img.width = width;
    img.height = height;
    unsigned bits = format == 0 ? 32 : format == 2 ? 16 : format == 19 ? 8 : 4;
    img.texels.resize(std::size_t(width) * height * bits / 8);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            // Smooth bands with some noise, so that the codec has work of both kinds.
            unsigned v = ((x / 4) * 37 + (y / 4) * 11 + seed * 5) & 0xFF;
            unsigned noise = (s >> 24) & 7;
            std::size_t i = std::size_t(y) * width + x;
            if (format == 0) {
                img.texels[i * 4 + 0] = static_cast<std::uint8_t>(v);
                img.texels[i * 4 + 1] = static_cast<std::uint8_t>(255 - v + noise);
                img.texels[i * 4 + 2] = static_cast<std::uint8_t>((x * 8) & 0xFF);
                img.texels[i * 4 + 3] = 0x80;
            } else if (format == 2) {
                std::uint16_t p = static_cast<std::uint16_t>((v >> 3) | ((((x * 8) & 0xFF) >> 3) << 5) |
                                                             (((y * 8 + noise) & 0xFF) >> 3) << 10 | 0x8000);
                std::memcpy(&img.texels[i * 2], &p, 2);
            } else if (format == 19) {
                img.texels[i] = static_cast<std::uint8_t>(v ^ noise);
            } else {
                if (x & 1) img.texels[i / 2] |= static_cast<std::uint8_t>((v & 15) << 4);
                else img.texels[i / 2] |= static_cast<std::uint8_t>(v & 15);
            }
        }
    if (format == 19) {
        img.paletteFormat = paletteFormat;
        for (unsigned i = 0; i < 256; ++i)
            img.palette.push_back(i | ((255 - i) << 8) | (((i * 7) & 0xFF) << 16) | (0x80u << 24));
    }
    return img;
}

Bytes WriteFontPackage(const FontFiles& font) {
    // The printers address the sheet with T = 1 - top, so the image is
    // stored bottom row first; the glyph alpha becomes the texel index of a
    // white palette whose alpha ramps with the index.
    QibImage img;
    img.format = 19;
    img.width = font.width;
    img.height = font.height;
    img.texels.assign(std::size_t(font.width) * font.height, 0);
    for (std::uint32_t y = 0; y < font.height; ++y)
        for (std::uint32_t x = 0; x < font.width; ++x) {
            std::size_t from = std::size_t(y) * font.width + x;
            std::uint32_t texel = from < font.texels.size() ? font.texels[from] : 0;
            img.texels[std::size_t(font.height - 1 - y) * font.width + x] = static_cast<std::uint8_t>(texel >> 24);
        }
    for (unsigned i = 0; i < 256; ++i) img.palette.push_back(0x00FFFFFFu | (i << 24));
    QibWriter w;
    std::uint32_t t = w.AddTexture("font", img);
    if (t == ~0u) return {};
    w.SetPackageObject(t);
    return w.Finish();
}

Bytes ToneWav(unsigned hz, unsigned ms, unsigned seed) {
    const unsigned rate = 22050;
    std::vector<std::int16_t> samples(std::size_t(rate) * ms / 1000);
    // A square wave with a little seeded noise, fading out.
    std::uint32_t x = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        int level = ((i * hz * 2 / rate) & 1) ? 6000 : -6000;
        level = level * int(samples.size() - i) / int(samples.size()) + int((x >> 24) & 0x3F) - 32;
        samples[i] = static_cast<std::int16_t>(level);
    }
    return WavPcm16(samples, rate, 1);
}

Bytes WriteSoundPackage(const std::vector<std::pair<std::string, Bytes>>& sounds, bool stream) {
    QibWriter w;
    for (const auto& [name, wav] : sounds) w.AddSound(name, wav, stream);
    return w.Finish();
}

Bytes WriteGeoPackage(unsigned seed, bool sounds, bool ambient) {
    QibWriter w;
    if (sounds) {
        // The level's radio line streams from the package file; the chime
        // sits in the sound block. Both carry the names the level's script
        // plays them by.
        w.AddSound("Speech\\Radio\\Demo01.wav", WriteWave(ToneWave(2.0, 22050, 300.0)), true);
        w.AddSound("Sfx\\Demo\\Chime.wav", WriteWave(ToneWave(0.5, 22050, 1200.0)));
    }
    w.AddTexture("ground", QibPattern(0, 64, 64, seed));
    w.AddTexture("panel", QibPattern(19, 32, 32, seed + 1, 2));
    w.AddTexture("sky", QibPattern(2, 64, 32, seed + 2), 3);
    // The props: a lit crate and an unlit barrel; the sky dome's model is
    // the package's background.
    std::uint32_t a = w.AddModelRecord("crate.mdl", ShapeModel(BoxMesh(20, 20, 20, 0x80305880u), true));
    std::uint32_t b = w.AddModelRecord("barrel.mdl", ShapeModel(CylinderMesh(15, 25, 12, 0x80204070u), false));
    w.AddMultiModel("props", {a, b});
    std::uint32_t sky = w.AddModelRecord("sky.mdl", ShapeModel(DomeMesh(500, 3, 12, 0x80C0A080u, 0x80A05020u), false));
    AddSkydome(w, sky);
    // The map record: no regions yet; its ambient colour (RGBA floats at
    // byte 16) grey when asked for.
    Bytes map(32, 0);
    if (ambient) {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        std::memcpy(map.data() + 16, grey, sizeof grey);
    }
    w.AddMap(map);
    w.AddHeap(32768);
    return w.Finish();
}

} // namespace tools
