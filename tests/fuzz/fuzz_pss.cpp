// Fuzzes the PSS demultiplexer: any bytes, fed in uneven pieces, with a
// receiver that sometimes refuses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ee/pssdemux.h"
#include "tools/lib/PssWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PssDemuxer demux;
    unsigned count = 0;
    auto receive = [&count](const platform::PssPacket& pk) {
        // The volatile sum forces a real read of each payload byte, so a length that runs past the
        // packet's data can fault here.
        volatile std::uint8_t sum = 0;
        for (unsigned i = 0; i < pk.len; ++i) sum = static_cast<std::uint8_t>(sum + pk.data[i]);
        if (pk.track >= 0 && pk.len < 4) __builtin_trap(); // short sound packets never arrive
        return (++count % 5) != 0; // every fifth packet is refused once
    };
    // The first byte fixes the piece size for the whole run: 0 gives 1 byte, 255 gives 3316. Empty
    // input must not read data[0].
    std::size_t at = 0, step = 1 + (size ? data[0] : 0) * 13;
    int stalls = 0;
    while (at < size && stalls < 4) {
        std::size_t n = size - at < step ? size - at : step;
        int taken = demux.Demux(data + at, n, receive);
        if (taken <= 0) {
            // Counts calls in a row that take nothing. The same bytes are offered again, and the
            // fourth such call ends the loop, so an unfinished tail cannot spin forever.
            ++stalls;
            continue;
        }
        stalls = 0;
        at += static_cast<std::size_t>(taken);
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<std::uint8_t>>& seeds) {
    tools::PssMovie m;
    m.pictures.push_back({tools::Bytes(3000, 0x11), 3000});
    m.pictures.push_back({tools::Bytes(100, 0x22), 6000});
    std::vector<std::int16_t> l(600, 100), r(600, -100);
    m.tracks.push_back({0, tools::PcmStream(l, r)});
    seeds.push_back(tools::WritePss(m));
    // The same movie again, this time with its end code switched off.
    m.endCode = false;
    seeds.push_back(tools::WritePss(m));
}
