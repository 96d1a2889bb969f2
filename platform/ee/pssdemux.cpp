// Stand-in for the MPEG library's PSS demultiplexer (part of libmpeg; kept
// apart from the decoder so that it builds without libavcodec).
#include "platform/ee/pssdemux.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ee/pss.h"
#include "platform/host/GameWarnings.h"

namespace platform {
namespace {

// Cuts a byte stream that arrives in pieces of any size into whole packets and hands the video and
// private-stream ones to a receiver. Demux asks PacketLength how long the packet at the current
// position is, then passes it to DispatchPacket, which finds the payload and time stamp. A packet
// that cannot be finished is carried over in the kept bytes and dealt with first on the next call.
// A bad start code or length sets the resync flag, which makes Demux search for a pack code.
enum class Len { Need, Bad, Ok };
// For Bad, n is the reason handed to BadData: 1 for a packet longer than a pack, 0 for anything
// else.
struct PacketSize {
    Len kind;
    std::size_t n; // bytes needed to decide (Need) or the packet's length (Ok)
};

// An Ok length can exceed avail, since the first bytes alone decide it, so the caller has to
// compare the two.
PacketSize PacketLength(const std::uint8_t* p, std::size_t avail) {
    if (avail < 4) return {Len::Need, 4};
    if (p[0] != 0 || p[1] != 0 || p[2] != 1) return {Len::Bad, 0};
    unsigned code = p[3];
    if (code == pss::kPackCode) {
        if (avail < pss::kPackHeaderSize) return {Len::Need, pss::kPackHeaderSize};
        if ((p[4] & 0xC0) != 0x40) return {Len::Bad, 0}; // not an MPEG-2 pack header
        return {Len::Ok, pss::kPackHeaderSize + (p[13] & 7u)};
    }
    if (code == pss::kEndCode) return {Len::Ok, 4};
    if (code >= pss::kSystemHeaderCode) {
        if (avail < 6) return {Len::Need, 6};
        // The big-endian length counts the bytes after itself: 07 FA gives 6 + 2,042 = 2,048, the
        // longest accepted.
        std::size_t n = 6 + (std::size_t(p[4]) << 8 | p[5]);
        if (n > pss::kPackSize) return {Len::Bad, 1}; // longer than a pack
        return {Len::Ok, n};
    }
    return {Len::Bad, 0};
}

void BadData(PssDemuxer::State& d, const std::uint8_t* p, std::size_t avail, unsigned why) {
    // While resync is already set, further faults are part of the same bad stretch and get no
    // message.
    if (!d.resync) {
        if (why == 1)
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "PSS: packet 0x%02X longer than a pack; skipping to the next pack\n", p[3]);
        else if (avail >= 4)
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "PSS: unknown start code %02X %02X %02X %02X; skipping to the next pack\n", p[0],
                                   p[1], p[2], p[3]);
    }
    d.resync = true;
}

long long ReadPts(const std::uint8_t* q) {
    // The 33 bits lie in five bytes as 3, 8, 7, 8 and 7 bits, with a marker in the low bit of the
    // first, third and fifth. Bytes 21 00 05 BF 21 give 65,536 + 24,448 + 16 = 90,000.
    return (static_cast<long long>((q[0] >> 1) & 7) << 30) | (static_cast<long long>(q[1]) << 22) |
           (static_cast<long long>(q[2] >> 1) << 15) | (static_cast<long long>(q[3]) << 7) | (q[4] >> 1);
}

// One whole packet: false when its receiver refused it.
bool DispatchPacket(const std::uint8_t* p, std::size_t n, const PssDemuxer::Receiver& deliver) {
    unsigned code = p[3];
    bool video = code >= pss::kVideoStream && code < pss::kVideoStream + 16;
    if (!video && code != pss::kPrivateStream1) return true; // pack, padding, end, other streams
    if (n < 9 || (p[6] & 0xC0) != 0x80) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "PSS: stream 0x%02X packet without an MPEG-2 header; skipped\n", code);
        // Returning true drops the packet; false would make Demux keep it and offer the same bad
        // bytes again.
        return true;
    }
    // Byte 8 counts the header bytes that follow it, so a value of 5 puts the payload at offset
    // 14.
    std::size_t payload = 9 + std::size_t(p[8]);
    if (payload > n) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "PSS: stream 0x%02X header length past its packet; skipped\n", code);
        return true;
    }
    PssPacket pk;
    pk.header = p;
    pk.data = p + payload;
    pk.len = static_cast<unsigned>(n - payload);
    pk.pts = ((p[7] & 0x80) && p[8] >= 5) ? ReadPts(p + 9) : -1;
    if (video) {
        pk.video = static_cast<int>(code - pss::kVideoStream);
        return deliver(pk);
    }
    if (pk.len < pss::kPcmSubHeaderSize) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "PSS: sound packet of %u bytes, shorter than its sub-header; skipped\n", pk.len);
        return true;
    }
    pk.track = pk.data[0];
    return deliver(pk);
}

bool IsPackPrefix(const std::uint8_t* p, std::size_t n) {
    static const std::uint8_t code[4] = {0, 0, 1, pss::kPackCode};
    return std::memcmp(p, code, n) == 0;
}

} // namespace

void PssDemuxer::Reset() { st = State{}; }

int PssDemuxer::Demux(const std::uint8_t* data, std::size_t size, const Receiver& deliver) {
    State& d = st;
    std::size_t taken = 0;
    // The kept packet first.
    while (!d.kept.empty()) {
        PacketSize s = PacketLength(d.kept.data(), d.kept.size());
        if (s.kind == Len::Bad) {
            BadData(d, d.kept.data(), d.kept.size(), static_cast<unsigned>(s.n));
            d.kept.clear();
            break;
        }
        // Need and Ok are topped up alike: a kept start code grows to 4 bytes, then to what its
        // length field needs, then to the whole packet.
        if (d.kept.size() < s.n) {
            std::size_t add = std::min(s.n - d.kept.size(), size - taken);
            if (add == 0) return static_cast<int>(taken);
            d.kept.insert(d.kept.end(), data + taken, data + taken + add);
            taken += add;
            continue;
        }
        // Refused again: the packet stays kept, and the result covers just the bytes that
        // completed it, 0 if it was already whole.
        if (!DispatchPacket(d.kept.data(), d.kept.size(), deliver))
            return static_cast<int>(taken);
        d.kept.clear();
    }
    while (taken < size) {
        std::size_t avail = size - taken;
        const std::uint8_t* p = data + taken;
        if (d.resync) {
            const std::uint8_t* q = p;
            const std::uint8_t* end = data + size;
            while (q + 4 <= end && !(q[0] == 0 && q[1] == 0 && q[2] == 1 && q[3] == pss::kPackCode)) ++q;
            if (q + 4 > end) {
                // Not found: a tail that may begin the next pack code is kept.
                std::size_t tail = std::min<std::size_t>(3, avail);
                while (tail > 0 && !IsPackPrefix(end - tail, tail)) --tail;
                // Data ending in 12 00 00 keeps the last two bytes, which the next call may
                // complete to a pack code.
                d.kept.assign(end - tail, end);
                return static_cast<int>(size);
            }
            d.resync = false;
            taken = static_cast<std::size_t>(q - data);
            continue;
        }
        PacketSize s = PacketLength(p, avail);
        if (s.kind == Len::Bad) {
            BadData(d, p, avail, static_cast<unsigned>(s.n));
            // Without this step a pack code with a bad marker byte would be found again by the
            // search at once, and the loop would never end.
            ++taken;
            continue;
        }
        if (s.n > avail) {
            d.kept.assign(p, p + avail);
            return static_cast<int>(size);
        }
        if (!DispatchPacket(p, s.n, deliver)) {
            // The refused packet counts as taken, so the caller must go on after it; sending it
            // again would deliver it twice.
            d.kept.assign(p, p + s.n);
            return static_cast<int>(taken + s.n);
        }
        taken += s.n;
    }
    return static_cast<int>(taken);
}

} // namespace platform
