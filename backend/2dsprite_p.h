// The GIF tag templates of the 2D sprites' packets, built by the sprite
// renderer's constructor.
#pragma once

#include <cstdint>

struct TGifPacket {
    // Triangle strip, Gouraud, textured, blended, S/T/Q; register list of
    // RGBAQ, then ST and XYZ3 twice and ST and XYZ2 twice.
    alignas(16) static std::uint64_t spriteGifTag[2];
};

struct TGifPacket4VertexColor {
    // The same with an RGBAQ before every vertex.
    alignas(16) static std::uint64_t spriteGifTag4VertexColor[2];
};

// Writes both templates.
void BuildSpriteGifTags();
