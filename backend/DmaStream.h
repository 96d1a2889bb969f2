// The push buffer: a ring of equal segments that the CPU fills with DMA-tagged
// packets while DMA channel 1 sends the closed ones to VIF1. Constructed over
// a caller's buffer with no segments it is a plain linear packet writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/gsregs.h"

namespace dma {
constexpr std::uint32_t kTagCnt = 1;
constexpr std::uint32_t kTagRef = 3;
constexpr std::uint32_t kTagEnd = 7;
constexpr std::uint32_t kVifNop = 0x00000000u;
constexpr std::uint32_t kVifFlushA = 0x13000000u;
constexpr std::uint32_t kVifDirect = 0x50000000u;
// A DMA tag quadword's lower 64 bits: QWC, ID and ADDR.
inline std::uint64_t Tag(std::uint32_t qwc, std::uint32_t id, std::uint32_t addr = 0) {
    return (qwc & 0xFFFFu) | (std::uint64_t(id & 7u) << 28) | (std::uint64_t(addr) << 32);
}
} // namespace dma

// The A+D GIF tag template: NLOOP 0, EOP 1, NREG 1, REGS 0xE.
struct GifTag128 {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
};
GifTag128 MakeAPlusDTag();
// The template with NLOOP set.
inline GifTag128 WithNloop(GifTag128 t, unsigned nloop) {
    t.lo = (t.lo & ~std::uint64_t(0x7FFF)) | (nloop & 0x7FFFu);
    return t;
}

class DmaStream {
public:
    // Ring: segmentCount segments of segmentSize bytes (count > 0) from bus
    // memory, served by the channel-1 completion handler.
    DmaStream(int segmentCount, int segmentSize, int margin);
    // Linear writer over a caller's 16-byte-aligned buffer of size bytes.
    DmaStream(void* buffer, int size);
    ~DmaStream();
    DmaStream(const DmaStream&) = delete;
    DmaStream& operator=(const DmaStream&) = delete;

    void Kick();
    void AdvanceCpuSegment();
    void CheckKickInternal();
    void SegmentCallback();
    static int SegmentCallbackInternal(int channel);
    void BlockUntilIdle();
    void CleanupSegments();

    // Makes room for a packet of up to bytes: kicks when it would pass the
    // segment end. Refuses (false, with a message) a packet larger than a
    // segment can ever hold, and on a linear writer one past its buffer.
    bool Reserve(std::size_t bytes);

    // Packet writing: the packet convention of the back end.
    // Opens a packet: zeroes the tag quadword and makes it the current tag.
    void OpenPacket();
    // Closes it: pads to a quadword, stores QWC and, for a ring, checks the kick.
    void ClosePacket();
    // Opens a GS packet of nregs A+D writes (FLUSHA, DIRECT, A+D GIF tag),
    // the GIF tag made from aPlusD (by default the stock A+D tag).
    void OpenGsPacket(unsigned nregs);
    void OpenGsPacket(unsigned nregs, const GifTag128& aPlusD);
    void AD(std::uint8_t reg, std::uint64_t value);
    void Put64(std::uint64_t v);
    void Put32(std::uint32_t v);
    void PutQuad(std::uint64_t lo, std::uint64_t hi) { Put64(lo); Put64(hi); }
    // The current tag's VIF code words (bytes 8-11, 12-15).
    void SetTagVif(std::uint32_t vif1, std::uint32_t vif2);
    // A REF tag sending qwc quadwords read in place from addr.
    void RefTag(const void* addr, std::uint32_t qwc);

    std::uint8_t* Cursor() const { return mCursor; }
    std::uint8_t* SegmentStart() const { return mSegmentStart; }
    std::uint8_t* SegmentEnd() const { return mSegmentEnd; }
    std::uint8_t* Base() const { return mBase; }
    std::uint8_t* CurrentTag() const { return mCurrentTag; }
    int SegmentCount() const { return mSegmentCount; }
    int SegmentSize() const { return mSegmentSize; }
    int DmaSegment() const { return mDmaSegment; }
    int LastClosedSegment() const { return mLastClosed; }
    int CpuSegment() const { return mCpuSegment; }
    int KickThreshold() const { return mKickThreshold; }
    const char* Name() const { return mName; }
    // Bytes written since the buffer's start (linear writers).
    std::size_t Used() const { return static_cast<std::size_t>(mCursor - mBase); }

    // Spins give up after this many wait points (a stalled channel).
    static constexpr int kSpinLimit = 600;

private:
    std::uint8_t* mCursor = nullptr;
    std::uint8_t* mSegmentStart = nullptr;
    std::uint8_t* mCurrentTag = nullptr;
    std::uint8_t* mBase = nullptr;
    const char* mName = "VU1 Push buffer";
    std::uint8_t* mSegmentEnd = nullptr;
    int mSegmentCount = 0;
    int mSegmentSize = 0;
    volatile int mDmaSegment = -1;
    int mLastClosed = -1;
    int mCpuSegment = -1;
    int mKickThreshold = 0;
    bool mCleanedUp = false;
    bool mWaited = false; // the last AdvanceCpuSegment waited for the channel

    void StartSegment(int segment);
};

// The last constructed ring stream: the one the interrupt handler serves.
extern DmaStream* currentStream;
extern int dmaHandle;
