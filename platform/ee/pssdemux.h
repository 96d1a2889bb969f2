// Stand-in for the MPEG library's PSS demultiplexer: splits 2,048-byte packs
// into their video and PCM packets (see pss.h). One packet cut by the data's
// end, or refused by its receiver, is kept and offered first on the next
// call. Bad input gets a message and is skipped, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct PssPacket {
    int video = -1;               // video stream 0-15, or -1 for PCM
    int track = -1;               // PCM: the sub-header's track byte
    const std::uint8_t* header = nullptr; // the packet's start code
    const std::uint8_t* data = nullptr;   // payload (PCM: sub-header first)
    unsigned len = 0;
    long long pts = -1;
};

class PssDemuxer {
public:
    // Returns false to refuse the packet (it is kept for the next call).
    using Receiver = std::function<bool(const PssPacket&)>;

    // Returns the bytes taken (a kept packet's bytes count as taken).
    int Demux(const std::uint8_t* data, std::size_t size, const Receiver& deliver);
    void Reset();

    struct State {
        std::vector<std::uint8_t> kept;
        bool resync = false;
    };

private:
    State st;
};

} // namespace platform
