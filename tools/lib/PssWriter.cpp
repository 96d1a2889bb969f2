// Writes PSS movies: MPEG-2 pictures and PCM sound tracks in 2,048-byte packs.
#include "tools/lib/PssWriter.h"

#include <algorithm>
#include <cmath>

#include "platform/ee/pss.h"
#include "tools/lib/ByteWriter.h"

namespace tools {
namespace {

constexpr std::size_t kPesRoom = pss::kPackSize - pss::kPackHeaderSize; // 2,034
// The most that fits a pack beside the longest header written here: 9 bytes, a 5-byte time stamp
// and 2,016 of payload make 2,030 of the 2,034.
constexpr std::size_t kMaxPayload = 2016;

void PackHeader(Bytes& out) {
    // MPEG-2 pack header with a zero clock reference, no stuffing.
    static const std::uint8_t h[14] = {0, 0, 1, pss::kPackCode, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    out.insert(out.end(), h, h + 14);
}

void Padding(Bytes& out, std::size_t n) { // n >= 6: a whole padding packet
    out.insert(out.end(), {0, 0, 1, pss::kPaddingStream});
    out.push_back(static_cast<std::uint8_t>((n - 6) >> 8));
    out.push_back(static_cast<std::uint8_t>(n - 6));
    out.insert(out.end(), n - 6, 0xFF);
}

// One pack holding one packet of stream `id`: optional time stamp, optional
// sub-header, then the payload; the rest of the pack is stuffed or padded.
void Pack(Bytes& out, std::uint8_t id, long long pts, const std::uint8_t* sub, std::size_t subLen,
          const std::uint8_t* data, std::size_t n) {
    PackHeader(out);
    std::size_t hdr = pts >= 0 ? 5 : 0;
    std::size_t pes = 9 + hdr + subLen + n;
    // Unsigned: a payload past kMaxPayload would wrap this to a huge count, so callers split their
    // data first.
    std::size_t left = kPesRoom - pes;
    // A padding packet needs at least 6 bytes, so a smaller gap is filled inside the packet's own
    // header. A stamped pack with 2,016 bytes leaves 4: they become stuffing, and the length field
    // reads 2,028.
    std::size_t stuffing = left < 6 ? left : 0;
    std::size_t len = pes + stuffing - 6;
    out.insert(out.end(), {0, 0, 1, id});
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(len));
    out.push_back(0x81);
    out.push_back(pts >= 0 ? 0x80 : 0x00);
    out.push_back(static_cast<std::uint8_t>(hdr + stuffing));
    if (pts >= 0) {
        // The 33-bit stamp is spread over five bytes as 3, 15 and 15 bits, each group closed by a
        // marker bit of 1. A stamp of 3003 becomes 21 00 01 17 77.
        out.push_back(static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
        out.push_back(static_cast<std::uint8_t>(pts >> 22));
        out.push_back(static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1));
        out.push_back(static_cast<std::uint8_t>(pts >> 7));
        out.push_back(static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1));
    }
    out.insert(out.end(), stuffing, 0xFF);
    out.insert(out.end(), sub, sub + subLen);
    out.insert(out.end(), data, data + n);
    if (left >= 6) Padding(out, left);
}

} // namespace

Bytes PcmStreamHeader(unsigned rate, unsigned channels, unsigned dataSize) {
    Bytes h;
    h.insert(h.end(), {'S', 'S', 'h', 'd'});
    PutLe32(h, 24);
    PutLe32(h, 1);
    PutLe32(h, rate);
    PutLe32(h, channels);
    PutLe32(h, pss::kAudioBlockSize);
    PutLe32(h, 0);
    PutLe32(h, 0);
    h.insert(h.end(), {'S', 'S', 'b', 'd'});
    PutLe32(h, dataSize);
    return h;
}

Bytes PcmStream(const std::vector<std::int16_t>& left, const std::vector<std::int16_t>& right) {
    const std::size_t per = pss::kAudioBlockSize / 2;
    std::size_t samples = std::max(left.size(), right.size());
    // Rounded up to whole left/right pairs of 256 samples: 300 samples make 2 pairs, 2,048 bytes.
    // The longer channel sets the count and the shorter one is filled with zeros.
    std::size_t pairs = (samples + per - 1) / per;
    Bytes out = PcmStreamHeader(pss::kSampleRate, 2, static_cast<unsigned>(pairs * 2 * pss::kAudioBlockSize));
    for (std::size_t b = 0; b < pairs; ++b) {
        for (const auto* ch : {&left, &right}) {
            for (std::size_t i = 0; i < per; ++i) {
                std::size_t k = b * per + i;
                PutLe16(out, k < ch->size() ? static_cast<std::uint16_t>((*ch)[k]) : 0);
            }
        }
    }
    return out;
}

Bytes WritePss(const PssMovie& movie) {
    Bytes out;
    std::vector<std::size_t> sent(movie.tracks.size(), 0);
    // Four bytes a sample: two channels of 16 bits. Tracks are paced as stereo whatever their
    // header says.
    const double bytesPerFrame = pss::kSampleRate / movie.fps * 4.0;
    auto sendAudio = [&](double frames) {
        for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
            const Bytes& s = movie.tracks[t].stream;
            // The stream's header comes on top of the samples due by this frame, and the stream's
            // end caps the sum.
            std::size_t want = std::min(s.size(), pss::kAudioHeaderSize + static_cast<std::size_t>(
                                                                              std::ceil(frames * bytesPerFrame)));
            while (sent[t] < want) {
                // Taken from what is left of the stream, not from what is due, so packs go out
                // full and may run a little past `want`; only a stream's last pack can be short.
                std::size_t n = std::min(kMaxPayload, s.size() - sent[t]);
                std::uint8_t sub[4] = {static_cast<std::uint8_t>(movie.tracks[t].number), 0, 0, 0};
                Pack(out, pss::kPrivateStream1, -1, sub, 4, s.data() + sent[t], n);
                sent[t] += n;
            }
        }
    };
    for (std::size_t i = 0; i < movie.pictures.size(); ++i) {
        // Sound goes before the picture it belongs with: ahead of picture 0, a lead of 2 has
        // already sent two frames' worth.
        sendAudio(static_cast<double>(i + movie.audioLeadFrames));
        Bytes pic = movie.pictures[i].bytes;
        pic.resize((pic.size() + 15) / 16 * 16, 0); // zero stuffing before the next start code
        for (std::size_t o = 0; o < pic.size(); o += kMaxPayload) {
            std::size_t n = std::min(kMaxPayload, pic.size() - o);
            Pack(out, pss::kVideoStream, o == 0 ? movie.pictures[i].pts : -1, nullptr, 0, pic.data() + o, n);
        }
    }
    // A frame count beyond any real track, so the cap on `want` flushes whatever sound is left.
    sendAudio(1e12);
    if (movie.endCode) {
        PackHeader(out);
        // Four bytes short of a full pack, so that the end code fills its last four bytes and the
        // file stays a multiple of 2,048.
        Padding(out, kPesRoom - 4);
        out.insert(out.end(), {0, 0, 1, pss::kEndCode});
    }
    return out;
}

} // namespace tools
