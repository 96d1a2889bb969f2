// The PSS demultiplexer of the MPEG stand-in over our writer's movies.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ee/mpeg.h"
#include "platform/ee/pss.h"
#include "tools/lib/PssWriter.h"

namespace {

// Feeds movies built by tools::WritePss to sceMpegDemuxPss and compares what the stream callbacks
// receive with the pictures and sound that went in. A Demux owns one decoder and registers its own
// Sink with both callbacks, so the tests read their results from that Sink. Feed moves on by the
// number of bytes the demultiplexer took, so untaken bytes are offered again. The tests cover
// arbitrary cuts, refused packets, damaged packs and a shortened stream.
struct Sink {
    std::vector<std::uint8_t> video, audio;
    std::vector<long long> pts;
    int refuseVideo = 0; // refuse this many offers
    int offers = 0;
};

int OnVideo(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* s = static_cast<Sink*>(data);
    ++s->offers;
    if (s->refuseVideo > 0) {
        --s->refuseVideo;
        // Zero refuses the packet. Nothing is stored here, so a later offer of the same packet
        // adds its bytes once.
        return 0;
    }
    s->video.insert(s->video.end(), cb->data, cb->data + cb->len);
    if (cb->pts >= 0) s->pts.push_back(cb->pts);
    return 1;
}

int OnAudio(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* s = static_cast<Sink*>(data);
    // The payload's first four bytes are not samples and are left out; the rest must equal the
    // track's stream.
    s->audio.insert(s->audio.end(), cb->data + 4, cb->data + cb->len);
    return 1;
}

struct Demux {
    sceMpeg mp{};
    Sink sink;
    Demux() {
        sceMpegCreate(&mp, nullptr, 0);
        // The callbacks keep the address of sink, so a Demux must stay where it was built.
        sceMpegAddStrCallback(&mp, sceMpegStrM2V, 0, &OnVideo, &sink);
        sceMpegAddStrCallback(&mp, sceMpegStrPCM, 3, &OnAudio, &sink);
    }
    ~Demux() { sceMpegDelete(&mp); }
    // Feeds data in chunks of the given sizes (cycled), retrying refusals.
    void Feed(const tools::Bytes& b, std::vector<int> chunks) {
        std::size_t at = 0, k = 0;
        while (at < b.size()) {
            // Sizes 7, 2051, 3 repeat in that order, and the last chunk shrinks to what is left.
            int n = static_cast<int>(std::min<std::size_t>(chunks[k++ % chunks.size()], b.size() - at));
            int taken = sceMpegDemuxPss(&mp, b.data() + at, n);
            ASSERT_GE(taken, 0);
            ASSERT_LE(taken, n);
            // A take of 0 leaves the position alone, so the loop ends only if the callback accepts
            // in the end.
            at += static_cast<std::size_t>(taken);
        }
    }
};

tools::PssMovie Fixture() {
    tools::PssMovie m;
    for (int i = 0; i < 5; ++i) {
        // Gives 1000, 2500, 4000, 5500 and 7000 bytes; only 4000 is a multiple of 16.
        tools::Bytes pic(1000 + 1500 * i);
        for (std::size_t k = 0; k < pic.size(); ++k) pic[k] = static_cast<std::uint8_t>(k * 7 + i);
        m.pictures.push_back({pic, 3000 * (i + 1)});
    }
    std::vector<std::int16_t> l(3000), r(3000);
    for (int i = 0; i < 3000; ++i) l[i] = static_cast<std::int16_t>(i), r[i] = static_cast<std::int16_t>(-i);
    m.tracks.push_back({3, tools::PcmStream(l, r)});
    return m;
}

tools::Bytes Padded(const tools::Bytes& b) {
    tools::Bytes p = b;
    // 1000 becomes 1008, while 4000 stays as it is.
    p.resize((p.size() + 15) / 16 * 16, 0);
    return p;
}

TEST(PssDemux, PacketsCutAtAnyPointArriveWhole) {
    tools::PssMovie m = Fixture();
    tools::Bytes pss = tools::WritePss(m);
    ASSERT_EQ(pss.size() % pss::kPackSize, 0u);
    tools::Bytes wantVideo;
    for (auto& p : m.pictures) {
        tools::Bytes q = Padded(p.bytes);
        wantVideo.insert(wantVideo.end(), q.begin(), q.end());
    }
    // One-byte chunks split every header; 7 + 2051 + 3 is 13 more than a pack, so those cuts drift
    // through the packs.
    for (std::vector<int> chunks : {std::vector<int>{1 << 20}, {1}, {7, 2051, 3}, {16384}}) {
        Demux d;
        d.Feed(pss, chunks);
        EXPECT_EQ(d.sink.video, wantVideo);
        EXPECT_EQ(d.sink.audio, m.tracks[0].stream);
        EXPECT_EQ(d.sink.pts, (std::vector<long long>{3000, 6000, 9000, 12000, 15000}));
    }
}

TEST(PssDemux, RefusedPacketIsKeptAndOfferedFirst) {
    tools::Bytes pss = tools::WritePss(Fixture());
    Demux d;
    d.sink.refuseVideo = 2;
    // The first video packet is refused: it is taken and kept.
    int taken = sceMpegDemuxPss(&d.mp, pss.data(), static_cast<int>(pss.size()));
    EXPECT_GT(taken, 0);
    EXPECT_TRUE(d.sink.video.empty());
    // Offered again first and refused again: nothing more is taken.
    EXPECT_EQ(sceMpegDemuxPss(&d.mp, pss.data() + taken, static_cast<int>(pss.size()) - taken), 0);
    d.Feed(tools::Bytes(pss.begin() + taken, pss.end()), {4096});
    tools::Bytes first = Padded(Fixture().pictures[0].bytes);
    ASSERT_GE(d.sink.video.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), d.sink.video.begin()));
}

TEST(PssDemux, BadInputIsSkippedWithoutReadingOutside) {
    tools::PssMovie m = Fixture();
    tools::Bytes good = tools::WritePss(m);
    Demux ref;
    ref.Feed(good, {2048});
    struct Case {
        const char* name;
        std::size_t pack; // which pack to damage
        // Counted from the pack's start: the start code is at 14, its stream byte at 17 and the
        // two-byte length at 18.
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"unknown start code", 1, 14, {0x00, 0x00, 0x01, 0x42}},
        {"not a start code", 2, 14, {0x12, 0x34, 0x56, 0x78}},
        {"length past the pack", 3, 18, {0xFF, 0xFF}},
        {"unknown stream", 4, 17, {0xC0}},
        {"sound packet cut short", 0, 18, {0x00, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::Bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.pack * 2048 + c.offset);
        Demux d;
        d.Feed(bad, {777});
        // Everything but the damaged pack still arrives.
        EXPECT_GE(d.sink.video.size() + d.sink.audio.size() + 2048, ref.sink.video.size() + ref.sink.audio.size());
    }
    // A truncated stream is simply cut.
    Demux d;
    // Two whole packs and 904 bytes of a third.
    d.Feed(tools::Bytes(good.begin(), good.begin() + 5000), {1000});
    EXPECT_LT(d.sink.video.size() + d.sink.audio.size(), 5000u);
}

} // namespace
