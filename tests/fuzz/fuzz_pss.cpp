// Fuzzes the PSS demultiplexer: any bytes, fed in uneven pieces, with
// callbacks that sometimes refuse.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ee/mpeg.h"
#include "tools/lib/PssWriter.h"

namespace {

int Take(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* n = static_cast<unsigned*>(data);
    volatile std::uint8_t sum = 0;
    for (unsigned i = 0; i < cb->len; ++i) sum = static_cast<std::uint8_t>(sum + cb->data[i]);
    return (++*n % 5) != 0; // every fifth packet is refused once
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sceMpeg mp{};
    unsigned count = 0;
    sceMpegCreate(&mp, nullptr, 0);
    sceMpegAddStrCallback(&mp, sceMpegStrM2V, 0, &Take, &count);
    for (int t = 0; t < 20; ++t) sceMpegAddStrCallback(&mp, sceMpegStrPCM, t, &Take, &count);
    std::size_t at = 0, step = 1 + (size ? data[0] : 0) * 13;
    int stalls = 0;
    while (at < size && stalls < 4) {
        std::size_t n = size - at < step ? size - at : step;
        int taken = sceMpegDemuxPss(&mp, data + at, static_cast<int>(n));
        if (taken <= 0) {
            ++stalls;
            continue;
        }
        stalls = 0;
        at += static_cast<std::size_t>(taken);
    }
    sceMpegDelete(&mp);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
    tools::PssMovie m;
    m.pictures.push_back({tools::Bytes(3000, 0x11), 3000});
    m.pictures.push_back({tools::Bytes(100, 0x22), 6000});
    std::vector<std::int16_t> l(600, 100), r(600, -100);
    m.tracks.push_back({0, tools::PcmStream(l, r)});
    seeds.push_back(tools::WritePss(m));
    m.endCode = false;
    seeds.push_back(tools::WritePss(m));
}
