// Streamed movie sound through the I/O processor to the SPU2.
#include "movieplayer/audiodec.h"

#include <cstdio>
#include <cstring>

#include "platform/ee/kernel.h"
#include "platform/ee/sdremote.h"
#include "platform/ee/sifdma.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"

namespace JEX {
namespace {

// Carries movie sound through two rings. A producer fills the spans from audioDecBeginPut and
// confirms them with audioDecEndPut, which takes the 40-byte header off the front;
// audioDecSendToIOP, called repeatedly, moves whole 1,024-byte units on to the IOP ring. The state
// field steers this: while the IOP ring is first filling, sends run straight through it, and once
// audioDecStart has set the SPU2 looping they keep behind its read position. Start belongs after
// audioDecIsPreset turns true.
constexpr int kUnit = 1024;
constexpr int kHeaderSize = 40;
constexpr unsigned kSpuInputArea = 0x4000;

// The bytes are widened to unsigned first, because a top byte of 0x80 or more shifted by 24 would
// not fit a signed int.
int Le32(const unsigned char* p) { return int(unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24); }

void ClearCounters(AudioDec* ad) {
    ad->state = 0;
    ad->headerCount = 0;
    ad->put = 0;
    ad->count = 0;
    ad->totalPut = 0;
    ad->iopLastPos = 0;
    ad->iopPausePos = 0;
    ad->totalBytesSent = 0;
}

void PrintHeader(const unsigned char* h) {
    platform::ConsolePrintf(0, "-------- audio information --------------------\n");
    platform::ConsolePrintf(0, "[%c%c%c%c]\nheader size:                            %d\ntype(0:PCM big, 1:PCM little, 2:ADPCM): "
                "%d\nsampling rate:                          %dHz\nchannels:                               %d\n"
                "interleave size:                        %d\ninterleave start block address:         %d\n"
                "interleave end block address:           %d\n",
                h[0], h[1], h[2], h[3], Le32(h + 4), Le32(h + 8), Le32(h + 12), Le32(h + 16), Le32(h + 20),
                Le32(h + 24), Le32(h + 28));
    platform::ConsolePrintf(0, "[%c%c%c%c]\ndata size:                              %d\n", h[32], h[33], h[34], h[35], Le32(h + 36));
}

} // namespace

void changeMasterVolume(unsigned int val) {
    for (unsigned core = 0; core < 2; ++core) {
        sceSdRemote(1, rSdSetParam, 0x0980 + core, val);
        sceSdRemote(1, rSdSetParam, 0x0A80 + core, val);
    }
}

// Mutes or opens the streamed input alone; Pause and Start use it and leave the master volume as
// it is.
void changeInputVolume(unsigned int val) {
    sceSdRemote(1, rSdSetParam, 0x0F80, val);
    sceSdRemote(1, rSdSetParam, 0x1080, val);
}

// The flush writes cached data back, since the DMA reads main memory and would send stale bytes.
// The wait for a negative status lets the caller reuse src on return.
int sendToIOP(std::uint32_t dst, unsigned char* src, int size) {
    if (size <= 0) return 0;
    FlushCache(0);
    sceSifDmaData d{platform::hw::BusAddress(src), dst, size, 0};
    unsigned id = sceSifSetDma(&d, 1);
    while (sceSifDmaStat(id) >= 0) {
    }
    return size;
}

// The buffers stay the caller's. The zero block must reach the IOP here because Pause plays it
// from there; the main-memory copy is not kept.
int audioDecCreate(AudioDec* ad, unsigned char* buff, int buffSize, std::uint32_t iopBuff, int iopBuffSize,
                   unsigned char* zero, std::uint32_t iopZero, int zeroSize) {
    std::memset(ad->header, 0, sizeof ad->header);
    ad->data = buff;
    ad->size = buffSize;
    ad->iopBuff = iopBuff;
    ad->iopBuffSize = iopBuffSize;
    ad->iopZero = iopZero;
    ad->iopZeroSize = zeroSize;
    ClearCounters(ad);
    std::memset(zero, 0, static_cast<std::size_t>(zeroSize));
    sendToIOP(iopZero, zero, zeroSize);
    changeMasterVolume(0x3FFF);
    return 1;
}

int audioDecDelete(AudioDec*) { return 1; }

namespace {

// Mutes before stopping the transfer, then overwrites the SPU2 input area with zeros so that old
// samples are not left there.
void Pause(AudioDec* ad) {
    ad->state = 3;
    changeInputVolume(0);
    unsigned r = static_cast<unsigned>(sceSdRemote(1, rSdBlockTrans, 0, 2));
    // The low 24 bits are the address: 0x01101200 with the ring at 0x100000 gives position 0x1200.
    ad->iopPausePos = static_cast<int>((r & 0xFFFFFF) - ad->iopBuff);
    sceSdRemote(1, rSdVoiceTrans, 0, 0, ad->iopZero, kSpuInputArea, static_cast<unsigned>(ad->iopZeroSize));
}

// Serves first start and resume alike, as iopPausePos is 0 until a pause sets it.
void Start(AudioDec* ad) {
    changeInputVolume(0x7FFF);
    sceSdRemote(1, rSdBlockTrans, 0, 0x13, ad->iopBuff, static_cast<unsigned>(ad->iopBuffSize / kUnit * kUnit),
                ad->iopBuff + static_cast<std::uint32_t>(ad->iopPausePos));
    ad->state = 2;
}

} // namespace

// Before the sound has started (states 0 and 1) there is nothing to pause:
// the state stays, and so the following resume does nothing either (it
// would start the transfer at a position that was never taken).
void audioDecPause(AudioDec* ad) {
    if (ad->state == 0 || ad->state == 1) return;
    Pause(ad);
}

void audioDecResume(AudioDec* ad) {
    if (ad->state == 0 || ad->state == 1) return;
    Start(ad);
}

void audioDecStart(AudioDec* ad) { Start(ad); }

// Pause must come first: it sets state 3 and a pause position, which the clearing then returns to
// 0.
void audioDecReset(AudioDec* ad) {
    Pause(ad);
    ClearCounters(ad);
}

int audioDecBeginPut(AudioDec* ad, unsigned char** ptr0, int* len0, unsigned char** ptr1, int* len1) {
    // No PCM is held yet, so the rest of the header and the whole ring are offered together.
    if (ad->state == 0) {
        *ptr0 = ad->header + ad->headerCount;
        *len0 = kHeaderSize - ad->headerCount;
        *ptr1 = ad->data;
        *len1 = ad->size;
        return *len0 + *len1;
    }
    int free = ad->size - ad->count;
    int toEnd = ad->size - ad->put;
    // The free space wraps: size 4096, put 3072, count 2048 gives 1024 bytes at 3072 and 1024 at
    // the start.
    if (toEnd < free) {
        *ptr0 = ad->data + ad->put;
        *len0 = toEnd;
        *ptr1 = ad->data;
        *len1 = free - toEnd;
    } else {
        *ptr0 = ad->data + ad->put;
        *len0 = free;
        *ptr1 = nullptr;
        *len1 = 0;
    }
    return *len0 + *len1;
}

void audioDecEndPut(AudioDec* ad, int size) {
    if (ad->state == 0) {
        int h = kHeaderSize - ad->headerCount;
        // With 30 header bytes held and 100 arriving, 10 complete the header and 90 count as PCM.
        if (h > size) h = size;
        ad->headerCount += h;
        size -= h;
        if (ad->headerCount == kHeaderSize) {
            ad->state = 1;
            PrintHeader(ad->header);
        }
    }
    if (size <= 0) return;
    ad->put = (ad->put + size) % ad->size;
    ad->count += size;
    ad->totalPut += size;
}

bool audioDecIsPreset(AudioDec* ad) { return ad->totalBytesSent >= ad->iopBuffSize; }

void iopGetArea(AudioDec* ad, int pos, std::uint32_t* addr0, int* len0, std::uint32_t* addr1, int* len1) {
    // Less than a unit ahead of the writer means no room; without this test the formula below
    // would wrap to an almost empty ring.
    if (static_cast<unsigned>(pos - ad->iopLastPos) < static_cast<unsigned>(kUnit)) {
        *addr0 = *addr1 = ad->iopBuff;
        *len0 = *len1 = 0;
        return;
    }
    int n = ad->iopBuffSize;
    // One unit is held back from the reader. Size 8192, write position 6144, pos 2048: 3072 bytes
    // are free, 2048 to the end and 1024 from the start.
    int free = ((pos + n - ad->iopLastPos - kUnit) % n + n) % n / kUnit * kUnit;
    int toEnd = n - ad->iopLastPos;
    *addr0 = ad->iopBuff + static_cast<std::uint32_t>(ad->iopLastPos);
    if (free > toEnd) {
        *len0 = toEnd;
        *addr1 = ad->iopBuff;
        *len1 = free - toEnd;
    } else {
        *len0 = free;
        *addr1 = ad->iopBuff;
        *len1 = 0;
    }
}

int sendToIOP2area(std::uint32_t dst0, int dlen0, std::uint32_t dst1, int dlen1, unsigned char* src0, int slen0,
                   unsigned char* src1, int slen1) {
    // Trims the source from its tail, second span first, so the oldest data goes out and the rest
    // waits.
    int excess = slen0 + slen1 - (dlen0 + dlen1);
    if (excess > 0) {
        int cut = excess < slen1 ? excess : slen1;
        slen1 -= cut;
        excess -= cut;
        slen0 -= excess;
    }
    // Copy the data spans in order into the IOP spans.
    struct Span {
        std::uint32_t addr;
        int len;
    } dst[2] = {{dst0, dlen0}, {dst1, dlen1}};
    // These run on across both source spans, so the second continues where the first stopped.
    int d = 0, used = 0, moved = 0;
    unsigned char* src[2] = {src0, src1};
    int slen[2] = {slen0, slen1};
    for (int s = 0; s < 2; ++s) {
        int off = 0;
        while (off < slen[s] && d < 2) {
            int room = dst[d].len - used;
            if (room <= 0) {
                ++d;
                used = 0;
                continue;
            }
            int n = slen[s] - off < room ? slen[s] - off : room;
            moved += sendToIOP(dst[d].addr + static_cast<std::uint32_t>(used), src[s] + off, n);
            off += n;
            used += n;
        }
    }
    return moved;
}

int audioDecSendToIOP(AudioDec* ad) {
    std::uint32_t a0, a1;
    int l0, l1;
    if (ad->state == 0 || ad->state == 3) return 0;
    // Nothing reads the ring yet, so all of it not yet filled may be written without asking for a
    // position.
    if (ad->state == 1) {
        a0 = ad->iopBuff + static_cast<std::uint32_t>(ad->totalBytesSent % ad->iopBuffSize);
        l0 = ad->iopBuffSize - ad->totalBytesSent;
        if (l0 < 0) l0 = 0;
        a1 = ad->iopBuff;
        l1 = 0;
    } else {
        unsigned r = static_cast<unsigned>(sceSdRemote(1, rSdBlockTransStatus, 0));
        int pos = static_cast<int>((r & 0xFFFFFF) - ad->iopBuff);
        iopGetArea(ad, pos, &a0, &l0, &a1, &l1);
    }
    // A remainder stays in the ring: of 2500 bytes, 2048 can go and 452 wait.
    int len = ad->count / kUnit * kUnit;
    // Position of the oldest byte: put 1024, count 3072, size 8192 gives 6144, so the data wraps
    // after 2048 bytes.
    int start = (ad->put - ad->count + ad->size) % ad->size;
    unsigned char* s0 = ad->data + start;
    int sl0 = ad->size - start < len ? ad->size - start : len;
    unsigned char* s1 = ad->data;
    int sl1 = len - sl0;
    int moved = 0;
    if (l0 + l1 >= kUnit && len >= kUnit) moved = sendToIOP2area(a0, l0, a1, l1, s0, sl0, s1, sl1);
    // All three counters move by what was really sent; lowering count is what gives
    // audioDecBeginPut its room back.
    ad->iopLastPos = (ad->iopLastPos + moved) % ad->iopBuffSize;
    ad->count -= moved;
    ad->totalBytesSent += moved;
    return moved;
}

} // namespace JEX
