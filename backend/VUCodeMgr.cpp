// Vector-unit microcode manager: each program's upload chain is built once;
// making a program resident sends the chain through the unit's DMA channel.
#include "backend/VUCodeMgr.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "backend/DmaStream.h"
#include "backend/dmaport.h"
#include "platform/ee/libdma.h"
#include "platform/host/GameWarnings.h"

VUCodeMgr* gVU0CodeMgr = nullptr;
VUCodeMgr* gVU1CodeMgr = nullptr;

namespace {
// Holds only the chain's tags; the program is referenced in place, so its memory must stay valid.
constexpr int kChainBytes = 128;
constexpr std::uint32_t kVifFlushE = 0x10000000u;
} // namespace

VUCode::VUCode(unsigned int* start, unsigned int* end) : mStart(start), mEnd(end) {
    const std::size_t bytes =
        (start && end > start) ? std::size_t(reinterpret_cast<std::uint8_t*>(end) - reinterpret_cast<std::uint8_t*>(start))
                               : 0;
    const std::uintptr_t addr = start ? dmaport::BusAddress(start) : 0;
    // A DMA tag counts 16-byte quadwords in 16 bits: 2048 bytes go as 128, and a partial quadword
    // cannot be sent.
    if (bytes == 0 || bytes % 16 != 0 || addr == 0 || addr % 16 != 0 || bytes / 16 > 0xFFFF) {
        platform::ReportToUser(platform::LineKind::Error,
                               "VUCode: program block at %p (%zu bytes) cannot be sent by DMA; not uploaded\n",
                               static_cast<void*>(start), bytes);
        return;
    }
    mChainBuffer = dmaport::AllocBus(kChainBytes);
    if (!mChainBuffer) return;
    mChain = new DmaStream(mChainBuffer, kChainBytes);
    mChain->RefTag(start, std::uint32_t(bytes / 16));
    // FLUSHE makes the VIF wait for a running microprogram to end before its code is overwritten.
    mChain->SetTagVif(kVifFlushE, dma::kVifNop);
    // Then an END tag with no data.
    mChain->OpenPacket();
    // The zero-length END tag stops the channel; without it the DMA would read on past the chain.
    const std::uint64_t endTag = dma::Tag(0, dma::kTagEnd);
    std::memcpy(mChain->CurrentTag(), &endTag, 8);
    mChain->ClosePacket();
}

VUCode::~VUCode() {
    delete mChain;
    if (mChainBuffer) dmaport::FreeBus(mChainBuffer);
}

VUCodeMgr::~VUCodeMgr() {
    for (int i = 0; i < mCount; ++i) delete mTable[i];
}

// The id is the table index, or -1 when the table is full. A program whose chain was not built
// still takes one.
int VUCodeMgr::AssignIdForMicroCode(unsigned int* start, unsigned int* end) {
    if (mCount >= mCapacity) return -1;
    mTable[mCount] = new VUCode(start, end);
    return mCount++;
}

void VUCodeMgr::SetMicroCode(int id) {
    // Ids that were never registered are ignored like negative ones.
    if (id == mCurrent || id < 0 || id >= mCapacity || id >= mCount) return;
    VUCode* code = mTable[id];
    if (!code->Chain()) return;
    sceDmaChan* chan = sceDmaGetChan(mUnit);
    if (!chan) return;
    // TTE sends each tag's upper half to the VIF too, which is how the FLUSHE gets there.
    chan->chcr.TTE = 1;
    sceDmaSend(chan, code->Chain());
    mCurrent = id;
    ++mUploads;
    // Blocks until the transfer ends, so the upload is complete on return.
    sceDmaSync(chan, 0, 0);
}
