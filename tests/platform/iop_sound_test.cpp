// The I/O processor's memory and heap, SIF DMA, the sound driver over the
// SPU2, the host's sound output, and timer 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ee/sdremote.h"
#include "platform/ee/sif.h"
#include "platform/ee/sifdma.h"
#include "platform/host/Frame.h"
#include "platform/host/SoundOut.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Regs.h"
#include "platform/hw/spu2.h"
#include "platform/hw/timer.h"
#include "platform/iop/IopMemory.h"
#include "platform/iop/Modules.h"
#include "platform/iop/kavsd.h"

namespace {

TEST(IopHeap, AlignedBlocksNullWhenFullAndReused) {
    platform::iop::IopHeapReset();
    void* a = sceSifAllocIopHeap(100);
    void* b = sceSifAllocIopHeap(100);
    auto addr = [](void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(addr(a) % 16, 0u);
    EXPECT_EQ(addr(b), addr(a) + 112);
    EXPECT_EQ(sceSifAllocIopHeap(platform::iop::kIopMemorySize), nullptr);
    EXPECT_EQ(sceSifFreeIopHeap(a), 0);
    EXPECT_EQ(sceSifFreeIopHeap(a), -1);
    EXPECT_EQ(addr(sceSifAllocIopHeap(64)), addr(a)); // first fit
    EXPECT_EQ(platform::iop::IopPointer(platform::iop::kIopMemorySize - 4, 8), nullptr);
    platform::iop::IopHeapReset();
}

TEST(SifDma, CopiesAtOnceAndRefusesTransfersOutsideMemory) {
    auto* src = static_cast<std::uint8_t*>(platform::hw::BusAlloc(64, 16));
    for (int i = 0; i < 64; ++i) src[i] = static_cast<std::uint8_t>(i + 1);
    sceSifDmaData d{platform::hw::BusAddress(src), 0x100000, 64, 0};
    unsigned id = sceSifSetDma(&d, 1);
    EXPECT_NE(id, 0u);
    EXPECT_LT(sceSifDmaStat(id), 0);
    EXPECT_EQ(std::memcmp(platform::iop::IopPointer(0x100000, 64), src, 64), 0);
    sceSifDmaData bad{platform::hw::BusAddress(src), platform::iop::kIopMemorySize - 32, 64, 0};
    EXPECT_EQ(sceSifSetDma(&bad, 1), 0u);
    platform::hw::BusFree(src);
}

TEST(SoundDriver, StreamsTheIopRegionThroughTheInputWithItsVolumes) {
    platform::iop::StartSdrDrv();
    platform::hw::Spu2Reset();
    sceSdRemoteInit();
    // Two units of IOP memory: left 1000, right -2000 in the first, 3000 / -4000 in the second.
    std::uint32_t region = 0x120000;
    for (int u = 0; u < 2; ++u)
        for (int i = 0; i < 256; ++i) {
            std::int16_t l = static_cast<std::int16_t>(u ? 3000 : 1000), r = static_cast<std::int16_t>(u ? -4000 : -2000);
            std::memcpy(platform::iop::IopPointer(region + u * 1024 + i * 2, 2), &l, 2);
            std::memcpy(platform::iop::IopPointer(region + u * 1024 + 512 + i * 2, 2), &r, 2);
        }
    for (unsigned p : {0x0980u, 0x0A80u}) sceSdRemote(1, rSdSetParam, p, 0x3FFF);
    sceSdRemote(1, rSdSetParam, 0x0F80, 0x7FFF);
    sceSdRemote(1, rSdSetParam, 0x1080, 0x7FFF / 2 + 1);
    EXPECT_EQ(static_cast<std::uint32_t>(sceSdRemote(1, rSdBlockTrans, 0, 0x13, region, 2048, region)), region + 1024);
    std::vector<std::int32_t> mix(2 * 600, 0);
    platform::hw::Spu2Render(mix.data(), 600);
    EXPECT_EQ(mix[0], 1000);
    EXPECT_EQ(mix[1], -1000); // half input volume on the right
    EXPECT_EQ(mix[2 * 256], 3000);
    EXPECT_EQ(mix[2 * 512], 1000); // looping
    EXPECT_EQ(static_cast<std::uint32_t>(sceSdRemote(1, rSdBlockTransStatus, 0)), region + 1024);
    // Stopped part-way through a unit and started again there: no sample lost.
    std::uint32_t at = static_cast<std::uint32_t>(sceSdRemote(1, rSdBlockTrans, 0, 2));
    EXPECT_EQ(at, region);
    sceSdRemote(1, rSdBlockTrans, 0, 0x13, region, 2048, at);
    std::vector<std::int32_t> more(2, 0);
    platform::hw::Spu2Render(more.data(), 1);
    EXPECT_EQ(more[0], 1000);
    EXPECT_EQ(static_cast<std::uint32_t>(sceSdRemote(1, 0x9999, 0)), 0u); // unknown command
}

TEST(SoundOut, EightHundredSamplesEveryBlank) {
    platform::hw::Spu2Reset(); // the sound processor stays silent
    std::vector<std::int16_t> out;
    int id = platform::SoundOutAddSource([](std::int32_t* mix, unsigned frames) {
        for (unsigned i = 0; i < frames; ++i) mix[2 * i] += 40000, mix[2 * i + 1] -= 7;
    });
    platform::SoundOutCapture(&out);
    platform::VBlank();
    platform::SoundOutCapture(nullptr);
    platform::SoundOutRemoveSource(id);
    ASSERT_EQ(out.size(), 1600u);
    // Past full scale: both channels turned down alike to the ceiling.
    EXPECT_EQ(out[0], platform::kSoundOutCeiling);
    EXPECT_EQ(out[1], -5); // -7 x 0.8, toward zero
    platform::SoundOutResetLimiter();
}

// The final mix's limiter, blank by blank over a source of a sine on the
// left and its half on the right, its peak raised for some blanks: under
// the ceiling the output is the mix itself, sample for sample; over it no
// sample passes the ceiling (the sum never wraps nor clips), the two
// channels keep their ratio, and within a second of the loud part the gain
// is back at 1 and the output the mix again.
TEST(SoundOut, TheLimiterKeepsTheMixUnderFullScaleAndLeavesQuietMixesAlone) {
    platform::hw::Spu2Reset();
    platform::SoundOutResetLimiter();
    struct Case {
        const char* what;
        double peak;       // of the loud blanks
        int loudBlanks;
    };
    const Case cases[] = {
        {"under the ceiling", 31000.0, 30},
        {"a little over", 34000.0, 30},
        {"twice full scale", 65536.0, 30},
        {"one blank of eight times", 262144.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long t = 0;
        int blank = 0;
        std::vector<std::int32_t> wanted;
        auto value = [&](long long at, int b) {
            const double peak = b >= 5 && b < 5 + c.loudBlanks ? c.peak : 20000.0;
            return static_cast<std::int32_t>(peak * std::sin(double(at) * 0.03));
        };
        int id = platform::SoundOutAddSource([&](std::int32_t* mix, unsigned frames) {
            for (unsigned i = 0; i < frames; ++i, ++t) {
                const std::int32_t v = value(t, blank);
                mix[2 * i] += v, mix[2 * i + 1] += v / 2;
                wanted.push_back(v), wanted.push_back(v / 2);
            }
            ++blank;
        });
        std::vector<std::int16_t> out;
        platform::SoundOutCapture(&out);
        const int blanks = 5 + c.loudBlanks + 60;
        for (int b = 0; b < blanks; ++b) platform::VBlank();
        platform::SoundOutCapture(nullptr);
        platform::SoundOutRemoveSource(id);
        ASSERT_EQ(out.size(), wanted.size());
        int beyond = 0, unbalanced = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            beyond += std::abs(out[i]) > platform::kSoundOutCeiling || std::abs(out[i + 1]) > platform::kSoundOutCeiling;
            unbalanced += std::abs(out[i] / 2 - out[i + 1]) > 1;
        }
        EXPECT_EQ(0, beyond);
        EXPECT_EQ(0, unbalanced);
        const std::size_t quietFrom = std::size_t(5 + c.loudBlanks + 50) * 1600, loudFrom = 5 * 1600;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + loudFrom, wanted.begin())) << "before the loud part";
        EXPECT_TRUE(std::equal(out.begin() + quietFrom, out.end(), wanted.begin() + quietFrom)) << "a second after it";
        EXPECT_EQ(1.0, platform::SoundOutLimiterGain());
        if (c.peak < platform::kSoundOutCeiling)
            EXPECT_TRUE(std::equal(out.begin(), out.end(), wanted.begin())) << "a mix under the ceiling";
        else
            EXPECT_FALSE(std::equal(out.begin(), out.end(), wanted.begin()));
    }
    platform::SoundOutResetLimiter();
}

// A loud moment turns the limiter down; whatever starts the sound afresh
// (the processor's reset, the game's sound module or the movie player's
// loaded) brings its gain back to 1, so the next run's first blank of a
// quiet mix passes sample for sample rather than at the gain the loud one
// left.
TEST(SoundOut, TheLimiterStartsAfreshWheneverTheSoundStarts) {
    const struct {
        const char* what;
        void (*start)();
    } starts[] = {
        {"the processor reset", &platform::hw::Spu2Reset},
        {"KAVSD.IRX", platform::iop::HostModuleStart("KAVSD.IRX")},
        {"SDRDRV.IRX", platform::iop::HostModuleStart("SDRDRV.IRX")},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.what);
        ASSERT_NE(nullptr, s.start);
        platform::hw::Spu2Reset();
        std::int32_t level = 4 * platform::kSoundOutCeiling;
        int id = platform::SoundOutAddSource([&](std::int32_t* mix, unsigned frames) {
            for (unsigned i = 0; i < frames * 2; ++i) mix[i] += level;
        });
        platform::VBlank();
        ASSERT_LT(platform::SoundOutLimiterGain(), 0.3);
        s.start();
        EXPECT_EQ(1.0, platform::SoundOutLimiterGain());
        level = 1000;
        std::vector<std::int16_t> out;
        platform::SoundOutCapture(&out);
        platform::VBlank();
        platform::SoundOutCapture(nullptr);
        platform::SoundOutRemoveSource(id);
        EXPECT_EQ(std::vector<std::int16_t>(platform::kSoundOutSamplesPerBlank * 2, 1000), out);
    }
    platform::SifRegisterServer(platform::iop::kKavsdServer, nullptr);
    platform::iop::ResetKavsd();
    platform::hw::Spu2Reset();
}

// The output's speakers, heard in its WAV file: a source 9 dB louder on the
// left (and a sample behind on the right, so the channels differ sample by
// sample) keeps its image in stereo; in mono both channels carry half the
// two's sum, sample for sample, and a centred source is as loud as in stereo.
TEST(SoundOut, MonoPlaysHalfTheSumOnBothChannelsAndStereoKeepsThePan) {
    platform::hw::Spu2Reset();
    const std::string path = ::testing::TempDir() + "sound_out_mono_" + std::to_string(getpid()) + ".wav";
    struct Case {
        const char* what;
        bool mono;
        double left, right; // the source's amplitudes
        int lag;            // the right channel's, in samples
    };
    const Case cases[] = {
        {"stereo, panned", false, 12000.0, 4250.0, 1},
        {"mono, panned", true, 12000.0, 4250.0, 1},
        {"mono, centred", true, 9000.0, 9000.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long t = 0;
        std::vector<std::int16_t> mixed;
        int id = platform::SoundOutAddSource([&](std::int32_t* mix, unsigned frames) {
            for (unsigned i = 0; i < frames; ++i, ++t) {
                const auto l = static_cast<std::int32_t>(c.left * std::sin(double(t) * 0.05));
                const auto r = static_cast<std::int32_t>(c.right * std::sin(double(t + c.lag) * 0.05));
                mix[2 * i] += l, mix[2 * i + 1] += r;
                mixed.push_back(static_cast<std::int16_t>(l)), mixed.push_back(static_cast<std::int16_t>(r));
            }
        });
        platform::SoundOutSetMono(c.mono);
        ASSERT_TRUE(platform::SoundOutOpenWav(path, false));
        for (int b = 0; b < 10; ++b) platform::VBlank();
        platform::SoundOutCloseWav();
        platform::SoundOutSetMono(false);
        platform::SoundOutRemoveSource(id);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 44u + mixed.size() * 2);
        std::vector<std::int16_t> heard(mixed.size());
        std::memcpy(heard.data(), bytes.data() + 44, heard.size() * 2);
        for (std::size_t i = 0; i < heard.size(); i += 2) {
            const std::int16_t want = static_cast<std::int16_t>((int(mixed[i]) + mixed[i + 1]) / 2);
            if (c.mono) {
                ASSERT_EQ(want, heard[i]) << "sample " << i / 2;
                ASSERT_EQ(want, heard[i + 1]) << "sample " << i / 2;
            } else {
                ASSERT_EQ(mixed[i], heard[i]) << "sample " << i / 2;
                ASSERT_EQ(mixed[i + 1], heard[i + 1]) << "sample " << i / 2;
            }
        }
        if (c.lag == 0) {
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), mixed.begin()));
        }
    }
    EXPECT_FALSE(platform::SoundOutMono());
    std::remove(path.c_str());
}

// The WAV file's header is true after every blank, so a run stopped by a
// signal (no close) leaves a whole recording.
TEST(SoundOut, WavHeaderFollowsEveryBlank) {
    const std::string path = ::testing::TempDir() + "sound_out_header_" + std::to_string(getpid()) + ".wav";
    platform::SoundOutStart();
    ASSERT_TRUE(platform::SoundOutOpenWav(path, false));
    auto le32 = [](const std::vector<unsigned char>& b, std::size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
               std::uint32_t(b[at + 3]) << 24;
    };
    for (std::uint32_t blanks = 1; blanks <= 3; ++blanks) {
        platform::VBlank();
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 44u + blanks * 3200u);
        EXPECT_EQ(le32(bytes, 4), 36u + blanks * 3200u);
        EXPECT_EQ(le32(bytes, 40), blanks * 3200u);
    }
    platform::SoundOutCloseWav();
    std::remove(path.c_str());
}

TEST(Timer0, CountsLinesAsItIsRead) {
    platform::hw::Timer0Attach();
    platform::hw::Write32(platform::hw::kT0_MODE, 0x83);
    platform::hw::Write32(platform::hw::kT0_COUNT, 0xFFF0);
    EXPECT_EQ(platform::hw::Read32(platform::hw::kT0_COUNT), 0xFFF0u);
    EXPECT_EQ(platform::hw::Read32(platform::hw::kT0_COUNT), 0xFFF8u);
    EXPECT_EQ(platform::hw::Read32(platform::hw::kT0_COUNT), 0u); // 16-bit wrap
    platform::hw::Write32(platform::hw::kT0_MODE, 0); // stopped
    EXPECT_EQ(platform::hw::Read32(platform::hw::kT0_COUNT), 8u);
    EXPECT_EQ(platform::hw::Read32(platform::hw::kT0_COUNT), 8u);
}

} // namespace
