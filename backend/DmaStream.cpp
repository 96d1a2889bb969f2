// The push-buffer ring and the back end's packet convention.
#include "backend/DmaStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/dmaport.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"

// Lets the CPU fill one segment of a ring while DMA channel 1 sends the ones closed before it. A
// packet goes through Reserve, an opening call, the Put calls and ClosePacket, which may lead to
// Kick; Kick ends the segment with an END tag and moves the CPU on. Each completion starts the
// next closed segment until mLastClosed is reached, where mDmaSegment becomes -1 for idle. With
// mSegmentCount 0 the same calls write into a caller's buffer and nothing is sent.
DmaStream* currentStream = nullptr;
int dmaHandle = -1;

GifTag128 MakeAPlusDTag() {
    GifTag128 t;
    t.lo = (std::uint64_t(1) << 15) | (std::uint64_t(1) << 60); // EOP, NREG 1
    t.hi = 0xE;                                                   // A+D
    return t;
}

DmaStream::DmaStream(int segmentCount, int segmentSize, int margin) {
    if (segmentCount < 1) segmentCount = 1;
    // Rounds down to whole quadwords, the unit DMA counts in: 100 becomes 96.
    segmentSize &= ~15;
    if (segmentSize < 64) segmentSize = 64;
    mSegmentCount = segmentCount;
    mSegmentSize = segmentSize;
    mKickThreshold = margin + 16;
    mBase = static_cast<std::uint8_t*>(
        dmaport::AllocBus(std::size_t(segmentCount) * std::size_t(segmentSize)));
    mDmaSegment = -1;
    mLastClosed = -1;
    mCpuSegment = -1;
    mCursor = mBase;
    // Moves from segment -1 to 0 and sets the cursor; mLastClosed stays -1, meaning nothing has
    // been closed yet.
    AdvanceCpuSegment();
    currentStream = this;
    dmaport::EnableChannel1();
    dmaHandle = dmaport::AddChannel1Handler(&DmaStream::SegmentCallbackInternal);
}

DmaStream::DmaStream(void* buffer, int size) {
    mBase = static_cast<std::uint8_t*>(buffer);
    mCursor = mSegmentStart = mBase;
    mSegmentEnd = mBase + (size > 0 ? size : 0);
    mSegmentCount = 0;
    mSegmentSize = size;
    mKickThreshold = 16;
    mCpuSegment = 0;
}

DmaStream::~DmaStream() {
    // A linear writer does not own its buffer and never touched the channel.
    if (mSegmentCount == 0) return;
    // A ring that goes away must not be served by the handler any longer.
    if (!mCleanedUp) CleanupSegments();
    if (currentStream == this) currentStream = nullptr;
    dmaport::FreeBus(mBase);
}

void DmaStream::Kick() {
    if (mSegmentCount == 0) return;
    if (mCursor == mSegmentStart) return;
    // The END tag fills only the lower 8 bytes; the zeroed upper half reads as two VIF
    // no-operations.
    std::memset(mCursor, 0, 16);
    std::uint64_t endTag = dma::Tag(0, dma::kTagEnd);
    std::memcpy(mCursor, &endTag, 8);
    mCurrentTag = mCursor;
    mCursor += 16;
    // The data must reach memory before AdvanceCpuSegment publishes this segment in mLastClosed,
    // because a completion may start it from then on.
    SyncDCache(mBase + std::size_t(mCpuSegment) * mSegmentSize,
               mBase + std::size_t(mCpuSegment + 1) * mSegmentSize);
    AdvanceCpuSegment();
    // The channel is still inside the ring, so its completions will reach the new segment by
    // themselves.
    if (mDmaSegment != -1) return;
    // Idle after a wait for the ring: the completions during the wait ran
    // the chain up to the segment just closed, which must not go twice.
    if (mWaited) return;
    mDmaSegment = mLastClosed;
    StartSegment(mDmaSegment);
}

void DmaStream::StartSegment(int segment) {
    dmaport::SendChannel1(mBase + std::size_t(segment) * mSegmentSize);
}

void DmaStream::AdvanceCpuSegment() {
    // Published before the wait below, so that the handler runs on through this segment. With two
    // segments, closing 1 while the DMA reads 0 waits here until the completion of 0 starts 1.
    mLastClosed = mCpuSegment;
    mCpuSegment = mCpuSegment + 1;
    if (mCpuSegment >= mSegmentCount) mCpuSegment = 0;
    int spins = 0;
    mWaited = false;
    while (mDmaSegment == mCpuSegment) {
        if (++spins > kSpinLimit) dmaport::Stalled(1);
        mWaited = true;
        dmaport::WaitPoint();
    }
    mSegmentStart = mCursor = mBase + std::size_t(mCpuSegment) * mSegmentSize;
    mSegmentEnd = mSegmentStart + mSegmentSize;
}

void DmaStream::CheckKickInternal() {
    if (mSegmentCount == 0) return;
    std::size_t left = static_cast<std::size_t>(mSegmentEnd - mCursor);
    // With a margin of 256 the threshold is 272, so the segment is closed once 272 bytes or fewer
    // remain; 16 of them are for the END tag.
    if (left <= static_cast<std::size_t>(mKickThreshold)) Kick();
}

void DmaStream::SegmentCallback() {
    if (mLastClosed == -1 || mDmaSegment == -1) return;
    std::uintptr_t madr = dmaport::ReadChannel1Madr();
    std::uintptr_t lo = dmaport::BusAddress(mBase + std::size_t(mDmaSegment) * mSegmentSize);
    std::uintptr_t hi = lo + std::size_t(mSegmentSize);
    // The upper bound is included because MADR can stand just past the last quadword when a
    // segment ends.
    if (madr < lo || madr > hi) return; // not a ring segment: an upload or a post-effect
    if (mDmaSegment == mLastClosed) {
        mDmaSegment = -1;
        return;
    }
    int next = mDmaSegment + 1;
    if (next >= mSegmentCount) next = 0;
    // Stored before the start, so that the next completion is checked against the right segment.
    mDmaSegment = next;
    StartSegment(next);
}

int DmaStream::SegmentCallbackInternal(int) {
    if (currentStream) currentStream->SegmentCallback();
    return 1;
}

void DmaStream::BlockUntilIdle() {
    if (mSegmentCount == 0) return;
    // Sends the partly filled segment too; an empty one is left alone.
    Kick();
    if (mLastClosed == -1) return;
    int spins = 0;
    while (mDmaSegment != -1) {
        // A segment the DMA ended early (damaged packet data: the DMA says
        // why) raises no completion: it counts as done, so the stream goes
        // on with the next one instead of waiting for ever.
        if (++spins > kSpinLimit) dmaport::Stalled(1);
        if (!dmaport::Channel1Busy()) {
            if (mDmaSegment == mLastClosed) {
                mDmaSegment = -1;
                break;
            }
            int next = mDmaSegment + 1;
            if (next >= mSegmentCount) next = 0;
            mDmaSegment = next;
            StartSegment(next);
            continue;
        }
        dmaport::WaitPoint();
    }
}

void DmaStream::CleanupSegments() {
    if (mSegmentCount == 0 || mCleanedUp) return;
    // The ring drains while the handler is still registered, since completions carry the chain
    // from segment to segment.
    BlockUntilIdle();
    dmaport::RemoveChannel1Handler(dmaHandle);
    dmaport::DisableChannel1();
    mCleanedUp = true;
    if (currentStream == this) currentStream = nullptr;
}

bool DmaStream::Reserve(std::size_t bytes) {
    // Room for the packet and the END tag a kick adds.
    std::size_t need = bytes + 16;
    if (mSegmentCount == 0) {
        if (need > static_cast<std::size_t>(mSegmentEnd - mCursor)) {
            platform::ConsoleError("push buffer: packet of %zu bytes does not fit the %d-byte buffer\n",
                        bytes, mSegmentSize);
            return false;
        }
        return true;
    }
    if (need > static_cast<std::size_t>(mSegmentSize)) {
        platform::ConsoleError("push buffer: packet of %zu bytes is larger than a %d-byte segment\n",
                    bytes, mSegmentSize);
        return false;
    }
    // One kick is enough: the size check above ensures that an empty segment holds the packet and
    // its END tag.
    if (need > static_cast<std::size_t>(mSegmentEnd - mCursor)) Kick();
    return true;
}

void DmaStream::OpenPacket() {
    std::memset(mCursor, 0, 16);
    mCurrentTag = mCursor;
    mCursor += 16;
}

void DmaStream::ClosePacket() {
    std::uintptr_t c = reinterpret_cast<std::uintptr_t>(mCursor);
    std::uintptr_t aligned = (c + 15) & ~std::uintptr_t(15);
    while (reinterpret_cast<std::uintptr_t>(mCursor) < aligned) *mCursor++ = 0;
    // The tag's own quadword is not counted: 40 bytes of payload are padded to 48 and give a QWC
    // of 3.
    std::uint32_t qwc = static_cast<std::uint32_t>((mCursor - mCurrentTag - 16) / 16);
    std::uint64_t tag;
    std::memcpy(&tag, mCurrentTag, 8);
    tag = (tag & ~std::uint64_t(0xFFFF)) | (qwc & 0xFFFFu);
    // A tag ID of 0 means none was chosen, so the packet becomes a CNT; an ID already set is kept.
    if (((tag >> 28) & 7) == 0) tag |= std::uint64_t(dma::kTagCnt) << 28;
    std::memcpy(mCurrentTag, &tag, 8);
    CheckKickInternal();
}

void DmaStream::SetTagVif(std::uint32_t vif1, std::uint32_t vif2) {
    std::memcpy(mCurrentTag + 8, &vif1, 4);
    std::memcpy(mCurrentTag + 12, &vif2, 4);
}

void DmaStream::OpenGsPacket(unsigned nregs) {
    OpenGsPacket(nregs, MakeAPlusDTag());
}

void DmaStream::OpenGsPacket(unsigned nregs, const GifTag128& aPlusD) {
    OpenPacket();
    // DIRECT counts the GIF tag as well: for 3 registers it covers 4 quadwords while NLOOP is 3.
    // The caller must follow with exactly nregs AD calls.
    SetTagVif(dma::kVifFlushA, dma::kVifDirect + nregs + 1);
    GifTag128 t = WithNloop(aPlusD, nregs);
    PutQuad(t.lo, t.hi);
}

void DmaStream::AD(std::uint8_t reg, std::uint64_t value) {
    Put64(value);
    Put64(reg);
}

void DmaStream::Put64(std::uint64_t v) {
    std::memcpy(mCursor, &v, 8);
    mCursor += 8;
}

void DmaStream::Put32(std::uint32_t v) {
    std::memcpy(mCursor, &v, 4);
    mCursor += 4;
}

// The tag is complete as written and needs no ClosePacket, which would replace its QWC with 0. The
// data at addr is not copied, so it must stay unchanged until the DMA has read it.
void DmaStream::RefTag(const void* addr, std::uint32_t qwc) {
    std::memset(mCursor, 0, 16);
    std::uint64_t tag = dma::Tag(qwc, dma::kTagRef,
                                 static_cast<std::uint32_t>(dmaport::BusAddress(addr)));
    std::memcpy(mCursor, &tag, 8);
    mCurrentTag = mCursor;
    mCursor += 16;
}
