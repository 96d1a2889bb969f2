// The 2D sprites' GIF tag templates.
#include "backend/2dsprite_p.h"

// Defines two GIF tags that stay zero until BuildSpriteGifTags fills them, the low half with the
// loop and register counts, the high half with the register order.
alignas(16) std::uint64_t TGifPacket::spriteGifTag[2] = {0, 0};
alignas(16) std::uint64_t TGifPacket4VertexColor::spriteGifTag4VertexColor[2] = {0, 0};

void BuildSpriteGifTags() {
    TGifPacket::spriteGifTag[0] = 0x942E400000008001ull;
    TGifPacket::spriteGifTag[1] = 0x00000005252D2D21ull;
    TGifPacket4VertexColor::spriteGifTag4VertexColor[0] = 0xC42E400000008001ull;
    TGifPacket4VertexColor::spriteGifTag4VertexColor[1] = 0x0000521521D21D21ull;
}
