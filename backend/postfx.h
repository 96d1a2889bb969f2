// The full-screen post-effect and light-buffer module: pre-built GS packets
// that finish one picture and prepare the next at every frame start.
#pragma once

#include <cstdint>

// Per-quarter effect values (40 bytes), written by the renderer's setters.
struct fullscreen_fx {
    std::uint32_t hazeFlags;        // bit r: haze mask in quarter r
    std::uint8_t blur[4];           // blend FIX per quarter; 0x80 = no blur
    struct Quarter {
        std::uint8_t tint[4];       // R, G, B, white add
        std::uint32_t solid;        // colour in bits 0-23, FIX in 24-31
    } quarter[4];
};
static_assert(sizeof(fullscreen_fx) == 40, "fullscreen_fx is 40 bytes");

extern fullscreen_fx gFullScreenFx;

// Sends the Mode30 packet (accumulation) or the Mode60 packet of the given
// buffer; returns once the transfer has started.
void DoStencilBlend(int buffer, bool accumulation, std::uint32_t ambient);
// Builds and starts the 64 x 64 fall-off texture upload with its palette.
void UpLoadLightTexture(bool accumulation);
// size x size texels {v, v, v, 0x80} of the radial fall-off.
void CreateAttenuationTexture(std::uint32_t* texels, int size);

namespace postfx {
// The pre-built packets, for inspection: each a DMA END tag, FLUSHA, DIRECT,
// an A+D GIF tag and its writes.
const std::uint8_t* Mode60Packet(int copy);
const std::uint8_t* Mode30Packet();
const std::uint8_t* UploadBlock();
constexpr int kMode60Writes = 45;
constexpr int kMode30Writes = 94;
constexpr int kUploadQwords = 1104;
// The haze counter (0, 4, 8 or 12) and its four masks.
int HazeCounter();
// Back to the initial effect values and haze counter.
void ResetForTest();
} // namespace postfx
