// Fuzz target: arbitrary bytes as a GS recording's records (what gsreplay
// replays after decompression), replayed through the stand-in: a malformed
// recording ends with a message, never a fault. Seeds are recordings of a
// few frames written field by field as the recorder writes them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hw/Gs.h"
#include "platform/hw/GsRecord.h"
#include "tools/lib/GsWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20)) return 0;
    std::string error;
    platform::hw::gs::Replay(data, size, nullptr, error);
    return 0;
}

namespace {

struct Body {
    std::vector<uint8_t> b;
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Reg(uint32_t reg, uint64_t v) {
        Le(2, 1);
        Le(reg, 1);
        Le(v, 8);
    }
    void Frame() {
        Le(10, 1);
        for (int i = 0; i < 19; ++i) Le(0, 8);
    }
};

} // namespace

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    using namespace tools::gs;
    Body r;
    const char magic[8] = {'B', 'R', 'G', 'S', 'R', 'E', 'C', 1};
    r.b.assign(magic, magic + 8);
    r.Le(1, 4);
    r.Le(8, 1); // power-on
    r.Reg(0x4C, Frame(0, 1, 0, 0));
    r.Reg(0x40, Scissor(0, 63, 0, 63));
    r.Reg(0x00, Prim(6, 0, 0, 0, 0, 0, 0));
    r.Le(3, 1); // PACKED RGBAQ
    for (uint32_t c : {10u, 20u, 30u, 128u}) r.Le(c, 4);
    r.Reg(0x05, Xyz(0, 0, 0));
    r.Reg(0x05, Xyz(32 * 16, 16 * 16, 0));
    r.Frame();
    // An image transfer of 8 x 2 CT32 pixels, a read back, a pixel, a frame.
    r.Reg(0x50, Bitbltbuf(0, 1, 0, 0, 1, 0));
    r.Reg(0x51, Trxpos(0, 0, 4, 4));
    r.Reg(0x52, Trxreg(8, 2));
    r.Reg(0x53, 0);
    r.Le(5, 1);
    r.Le(64, 4);
    for (int i = 0; i < 64; ++i) r.Le(static_cast<uint64_t>(i * 7), 1);
    r.Reg(0x53, 1);
    r.Le(6, 1);
    r.Le(64, 4);
    r.Le(7, 1);
    r.Le(0, 1);
    r.Le(0, 4);
    r.Le(1, 4);
    r.Le(3, 4);
    r.Le(5, 4);
    r.Le(0xFF00FF00u, 4);
    r.Frame();
    r.Le(11, 1); // end
    seeds.push_back(r.b);
}
