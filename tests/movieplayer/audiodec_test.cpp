// Streamed movie sound: the main ring, the IOP ring and the SPU2 transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movieplayer/audiodec.h"
#include "platform/ee/sifdma.h"
#include "platform/hw/Bus.h"
#include "platform/hw/spu2.h"
#include "platform/iop/IopMemory.h"
#include "platform/iop/Modules.h"

namespace {

struct Dec {
    JEX::AudioDec ad{};
    std::uint8_t* ring = static_cast<std::uint8_t*>(platform::hw::BusAlloc(0xC000, 64));
    std::uint8_t* zero = static_cast<std::uint8_t*>(platform::hw::BusAlloc(2048, 64));
    std::uint32_t iopRing = platform::iop::IopHeapAlloc(0x6000);
    std::uint32_t iopZero = platform::iop::IopHeapAlloc(2048);
    Dec() {
        platform::iop::StartSdrDrv();
        platform::hw::Spu2Reset();
        JEX::audioDecCreate(&ad, ring, 0xC000, iopRing, 0x6000, zero, iopZero, 2048);
    }
    ~Dec() {
        platform::hw::BusFree(ring);
        platform::hw::BusFree(zero);
        platform::iop::IopHeapFree(iopRing);
        platform::iop::IopHeapFree(iopZero);
    }
    // Puts n bytes of a counting pattern (starting at value `from`).
    int Put(int n, int from = 0) {
        unsigned char *p0, *p1;
        int l0, l1;
        JEX::audioDecBeginPut(&ad, &p0, &l0, &p1, &l1);
        if (l0 + l1 < n) return 0;
        for (int i = 0; i < n; ++i) (i < l0 ? p0[i] : p1[i - l0]) = static_cast<unsigned char>(from + i);
        JEX::audioDecEndPut(&ad, n);
        return n;
    }
};

TEST(AudioDec, EdgeCases) {
    struct Case {
        const char* name;
        int put;          // bytes put after the header
        int sends;        // audioDecSendToIOP calls
        int wantMoved;    // bytes moved by them
        int wantState;
    } cases[] = {
        {"under one unit: nothing moves", 1000, 1, 0, 1},
        {"whole units only", 2500, 1, 2048, 1},
        {"state 1 fills the IOP ring once", 0xC000 - 40, 3, 0x6000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dec d;
        // The header and the first data arrive in one packet: header first.
        ASSERT_EQ(d.Put(40 + c.put > 0xC000 ? 0xC000 : 40 + c.put), 40 + c.put > 0xC000 ? 0xC000 : 40 + c.put);
        EXPECT_EQ(d.ad.headerCount, 40);
        EXPECT_EQ(d.ad.header[0], 0);
        EXPECT_EQ(d.ad.header[39], 39);
        EXPECT_EQ(d.ad.count, c.put);
        EXPECT_EQ(d.ring[0], 40); // ring data starts after the header bytes
        int moved = 0;
        for (int i = 0; i < c.sends; ++i) moved += JEX::audioDecSendToIOP(&d.ad);
        EXPECT_EQ(moved, c.wantMoved);
        EXPECT_EQ(d.ad.state, c.wantState);
        EXPECT_EQ(JEX::audioDecIsPreset(&d.ad), c.wantMoved >= 0x6000);
        if (moved) {
            EXPECT_EQ(platform::iop::IopPointer(d.iopRing)[0], 40); // from the IOP ring start
        }
    }
}

TEST(AudioDec, PauseAndResumeRestartAtTheStoppedPosition) {
    Dec d;
    d.Put(40 + 0xC000 - 40);
    while (!JEX::audioDecIsPreset(&d.ad)) JEX::audioDecSendToIOP(&d.ad);
    JEX::audioDecStart(&d.ad);
    EXPECT_EQ(d.ad.state, 2);
    std::vector<std::int32_t> mix(2 * 1000);
    platform::hw::Spu2Render(mix.data(), 1000); // three units and a bit
    JEX::audioDecPause(&d.ad);
    EXPECT_EQ(d.ad.state, 3);
    EXPECT_EQ(d.ad.iopPausePos, 3 * 1024); // the unit playing when stopped
    EXPECT_EQ(platform::hw::Spu2GetParam(platform::hw::kSpu2InputLeft), 0u);
    std::int32_t silent[2 * 100] = {};
    platform::hw::Spu2Render(silent, 100);
    for (std::int32_t v : silent) EXPECT_EQ(v, 0);
    JEX::audioDecResume(&d.ad);
    EXPECT_EQ(d.ad.state, 2);
    EXPECT_EQ(platform::hw::Spu2BlockStatus(), d.iopRing + 4 * 1024);
}

TEST(AudioDec, PauseBeforeTheSoundStartedChangesNothing) {
    Dec d;
    d.Put(40 + 4096);
    JEX::audioDecSendToIOP(&d.ad);
    JEX::audioDecPause(&d.ad);
    EXPECT_EQ(d.ad.state, 1);
    JEX::audioDecResume(&d.ad);
    EXPECT_EQ(d.ad.state, 1);
    EXPECT_EQ(platform::hw::Spu2BlockStatus(), 0u); // no transfer started
}

TEST(AudioDec, IopAreaKeepsOneUnitBehindTheReadPosition) {
    Dec d;
    d.ad.iopLastPos = 4096;
    std::uint32_t a0, a1;
    int l0, l1;
    JEX::iopGetArea(&d.ad, 4096 + 512, &a0, &l0, &a1, &l1); // read position just past the write position
    EXPECT_EQ(l0 + l1, 0);
    JEX::iopGetArea(&d.ad, 2048, &a0, &l0, &a1, &l1); // wraps: write to the end, then from the start
    EXPECT_EQ(a0, d.iopRing + 4096);
    EXPECT_EQ(l0, 0x6000 - 4096);
    EXPECT_EQ(a1, d.iopRing);
    EXPECT_EQ(l1, 1024);
}

} // namespace
