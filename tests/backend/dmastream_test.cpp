// The push-buffer ring and the packet convention.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "backend/DmaStream.h"
#include "backend/dmaport.h"
#include "platform/hw/Regs.h"
#include "tests/backend/packet_words.h"

namespace {

using testpacket::Q64;

struct Held {
    Held() {
        dmaport::ClearChannel1Log();
        dmaport::HoldTransfers(true);
    }
    ~Held() { dmaport::HoldTransfers(false); }
};

// Segment index of each channel-1 transfer in the log.
std::vector<int> SentSegments(const DmaStream& s) {
    std::vector<int> out;
    for (std::uintptr_t a : dmaport::Channel1Log())
        out.push_back(int((a - dmaport::BusAddress(s.Base())) / std::uintptr_t(s.SegmentSize())));
    return out;
}

void WritePacket(DmaStream& s, unsigned nregs) {
    ASSERT_TRUE(s.Reserve(32 + 16 * nregs));
    s.OpenGsPacket(nregs);
    for (unsigned i = 0; i < nregs; ++i) s.AD(gs::RGBAQ, i);
    s.ClosePacket();
}

} // namespace

TEST(DmaStream, LinearWriterPacketConvention) {
    alignas(16) std::uint8_t buffer[256] = {};
    DmaStream s(buffer, sizeof buffer);
    s.OpenGsPacket(2);
    s.AD(gs::ALPHA_1, 0x44);
    s.AD(gs::TEST_1, 0x517FB);
    s.ClosePacket();
    EXPECT_EQ(0x10000003u, Q64(buffer) & 0xFFFFFFFF);     // CNT, QWC 3
    std::uint32_t vif[2];
    std::memcpy(vif, buffer + 8, 8);
    EXPECT_EQ(0x13000000u, vif[0]);
    EXPECT_EQ(0x50000003u, vif[1]);
    EXPECT_EQ(0x1000000000008002ull, Q64(buffer + 16));  // NLOOP 2, EOP, NREG 1
    EXPECT_EQ(0xEu, Q64(buffer + 24));
    EXPECT_EQ(0x44u, Q64(buffer + 32));
    EXPECT_EQ(0x42u, Q64(buffer + 40));
    EXPECT_EQ(64u, s.Used());
    // A linear writer never kicks and refuses what its buffer cannot hold.
    s.Kick();
    EXPECT_EQ(64u, s.Used());
    EXPECT_TRUE(s.Reserve(256 - 64 - 16));
    EXPECT_FALSE(s.Reserve(256 - 64));
}

TEST(DmaStream, EmptyKickAndIdleStream) {
    Held held;
    DmaStream s(4, 1024, 128);
    EXPECT_EQ(&s, currentStream);
    EXPECT_EQ(144, s.KickThreshold());
    s.Kick();
    EXPECT_EQ(-1, s.DmaSegment());
    EXPECT_EQ(-1, s.LastClosedSegment());
    EXPECT_EQ(0, s.CpuSegment());
    s.BlockUntilIdle();
    EXPECT_TRUE(dmaport::Channel1Log().empty());
}

TEST(DmaStream, FullRingWaitsForTheOldestSegment) {
    Held held;
    DmaStream s(4, 1024, 128);
    for (int seg = 0; seg < 3; ++seg) {
        WritePacket(s, 2);
        s.Kick();
    }
    EXPECT_EQ(0, s.DmaSegment());
    EXPECT_EQ(2, s.LastClosedSegment());
    EXPECT_EQ(3, s.CpuSegment());
    WritePacket(s, 2);
    // Segment 0 is still on the channel: this kick waits at a wait point,
    // where the chain runs through segment 3; nothing is sent twice.
    s.Kick();
    EXPECT_EQ(0, s.CpuSegment());
    EXPECT_EQ(-1, s.DmaSegment());
    s.BlockUntilIdle();
    EXPECT_EQ(-1, s.DmaSegment());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), SentSegments(s));
}

TEST(DmaStream, ForeignCompletionLeavesTheRingAlone) {
    Held held;
    DmaStream s(4, 1024, 128);
    WritePacket(s, 1);
    s.Kick();
    ASSERT_EQ(0, s.DmaSegment());
    // A completion whose final address lies outside the segment on the
    // channel (a microcode upload) changes nothing.
    void* upload = dmaport::AllocBus(32);
    platform::hw::Write32(0x10009010, std::uint32_t(dmaport::BusAddress(upload)) + 16);
    DmaStream::SegmentCallbackInternal(1);
    EXPECT_EQ(0, s.DmaSegment());
    EXPECT_EQ(0, s.LastClosedSegment());
    dmaport::FreeBus(upload);
    s.BlockUntilIdle();
    EXPECT_EQ(-1, s.DmaSegment());
}

TEST(DmaStream, RandomPacketsLeaveInRingOrder) {
    Held held;
    DmaStream s(4, 4096, 1024);
    std::mt19937 rng(22);
    int kicks = 0;
    for (int i = 0; i < 1000; ++i) {
        WritePacket(s, 1 + rng() % 40);
        if (rng() % 7 == 0) {
            s.Kick();
            ++kicks;
        }
        if (rng() % 3 == 0) dmaport::CompleteHeld();
    }
    s.BlockUntilIdle();
    std::vector<int> sent = SentSegments(s);
    ASSERT_GE(sent.size(), std::size_t(kicks));
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(int(i % 4), sent[i]) << i;
    // Every segment closed was sent exactly once: the closed count follows
    // from the cursor's segment after the last kick.
    EXPECT_EQ(int(sent.size() % 4), s.CpuSegment());
}

TEST(DmaStream, ReserveKicksAndRefusesOversizedPackets) {
    Held held;
    DmaStream s(4, 1024, 128);
    EXPECT_FALSE(s.Reserve(1024));
    EXPECT_TRUE(s.Reserve(1024 - 16));
    WritePacket(s, 50); // 832 bytes
    EXPECT_EQ(0, s.CpuSegment());
    ASSERT_TRUE(s.Reserve(256));
    EXPECT_EQ(1, s.CpuSegment());
    s.BlockUntilIdle();
}

TEST(DmaStream, DestroyedRingIsNoLongerServed) {
    {
        DmaStream s(2, 512, 64);
        WritePacket(s, 1);
        s.Kick();
    }
    EXPECT_EQ(nullptr, currentStream);
    DmaStream::SegmentCallbackInternal(1); // no stream: nothing happens
}

// A segment whose data the DMA cannot deliver (an unknown VIF code ends the
// transfer, as damaged package data would) raises no completion: waiting for
// the ring counts it as done and the stream goes on, instead of ending the
// program as a stalled channel.
TEST(DmaStream, ASegmentTheDmaEndsEarlyCountsAsDone) {
    DmaStream s(4, 1024, 128);
    ASSERT_TRUE(s.Reserve(32));
    s.OpenPacket();
    s.SetTagVif(0xBEBEBEBEu, 0xBEBEBEBEu);
    s.PutQuad(0, 0);
    s.ClosePacket();
    s.Kick();
    s.BlockUntilIdle();
    EXPECT_EQ(-1, s.DmaSegment());
    // The next packet goes out as usual.
    WritePacket(s, 2);
    s.Kick();
    s.BlockUntilIdle();
    EXPECT_EQ(-1, s.DmaSegment());
}
