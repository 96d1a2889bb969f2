// Fuzz target: arbitrary bytes as a DMA chain to VIF1 (with tag transfer)
// and as a GIF stream on path 3, into the GS stand-in. Seeds are packets
// from our own writers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ee/libdma.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "tools/lib/GsWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace hw = platform::hw;
    if (size < 16 || size > (1u << 20)) return 0;
    std::size_t qwc = size / 16;
    void* mem = hw::BusAlloc(qwc * 16);
    if (!mem) return 0;
    std::memcpy(mem, data, qwc * 16);
    hw::gif::Reset();
    hw::vif::Reset(1);
    hw::dmac::Reset();
    sceDmaChan* ch = sceDmaGetChan(1);
    ch->chcr.TTE = 1;
    sceDmaSend(ch, mem);
    hw::gif::Reset();
    hw::gif::Feed(3, static_cast<const std::uint8_t*>(mem), qwc);
    hw::BusFree(mem);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    using namespace tools::gs;
    Packet gif = BtoAPacket();
    seeds.emplace_back(gif.Bytes(), gif.Bytes() + gif.Qwords() * 16);
    // A CNT tag carrying FLUSHA, DIRECT and an A+D sprite, then END.
    Packet ad;
    ad.ADBlock({{0x4C, Frame(0, 1, 0, 0)}, {0x00, 6}, {0x01, Rgbaq(1, 2, 3, 4)}, {0x05, Xyz(0, 0, 0)}, {0x05, Xyz(64, 64, 0)}});
    Packet chain;
    chain.Qword(DmaTag(static_cast<int>(ad.Qwords()), 1, 0), u64(0x13000000) | u64(0x50000000 + ad.Qwords()) << 32);
    for (std::size_t i = 0; i < ad.Qwords(); ++i) {
        u64 lo, hi;
        std::memcpy(&lo, ad.Bytes() + i * 16, 8);
        std::memcpy(&hi, ad.Bytes() + i * 16 + 8, 8);
        chain.Qword(lo, hi);
    }
    chain.Qword(DmaTag(0, 7, 0), 0);
    seeds.emplace_back(chain.Bytes(), chain.Bytes() + chain.Qwords() * 16);
}
