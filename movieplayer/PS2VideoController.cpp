// A video controller: one PSS movie through the MPEG decoder, the GS and the
// sound processor.
#include "movieplayer/PS2VideoController.h"

#include <cstdio>
#include <cstring>

#include "movieplayer/PS2FontRenderer.h"
#include "platform/ee/kernel.h"
#include "platform/ee/devreset.h"
#include "platform/ee/sdremote.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Regs.h"
#include "platform/hw/timer.h"
#include "platform/host/Console.h"

namespace JEX {

// A movie travels from its file through fillBuff into the demultiplexer, whose callbacks sort it
// into two rings: videoCallback fills the one that nodataCallback feeds to the decoder by DMA,
// audioCallback the one the sound is sent from. Open takes the memory, the first PlayStateUpdate
// sets up decoder, sound and display, and later ones decode a picture, upload it, add subtitle and
// fade, and swap. However a movie stops, TearDown has to run before the buffers are released,
// because decoder and sound work in them; mDecoding records that it is still due. Video mode, TV
// type, font and fading come from the shared manager.
std::uint32_t* backTile = nullptr;

namespace {

constexpr int kReadBufferSize = 16384;
constexpr int kBackgroundBytes = 16000;
constexpr int kZeroSize = 2048;
constexpr std::uint32_t D4_CHCR = 0x1000B400, D4_MADR = 0x1000B410, D4_QWC = 0x1000B420;

IVideoManager* Manager() { return VideoManagerFactory::GetVideoManagerInterface(); }

// Lines of the frame buffer that pictures are placed in. It is larger than the visible height from
// DisplayHeight: 480 against 448, or 576 against 512.
int Lines() { return Manager()->GetCurrentVideoMode() == JEX_VIDEOMODE_480 ? 480 : 576; }
int DisplayHeight() { return Manager()->GetCurrentVideoMode() == JEX_VIDEOMODE_480 ? 448 : 512; }

// Returns on a vertical blank that reports field 0, so it can take more than one blank. Swapping
// on the same field each time keeps the two interlaced fields in order.
void WaitField0() {
    while (sceGsSyncV(0) != 0) {
    }
}

std::uint32_t ReadTimer() { return platform::hw::Read32(platform::hw::kT0_COUNT); }

} // namespace

// ---- CPVideoController --------------------------------------------------------

CPVideoController::~CPVideoController() {
    // Deleting a null entry does nothing, so tracks that were not created need no test.
    for (JEXSoundTrack*& t : mSoundTracks) {
        delete t;
        t = nullptr;
    }
}

JEXSoundTrack* CPVideoController::GetSoundTracks(int track) {
    return track >= 0 && track < 20 ? mSoundTracks[track] : nullptr;
}

// ---- resources ------------------------------------------------------------------

PS2VideoController::~PS2VideoController() {
    // The callbacks are fetched from the manager, so it must still exist and still hold them when
    // an open controller is destroyed.
    if (mOpen) Close(Manager()->GetJEXToIOCallbacks(), Manager()->GetJEXToMemoryCallbacks());
}

// Takes all eight buffers or none. Sizes follow the video mode: with 480 lines mPicture gets 30 *
// 46080 = 1382400 bytes, which is 720 x 480 pixels of 4 bytes; with 576 lines it gets 1658880.
_JEXErrors PS2VideoController::SetResources(JEXToMemoryCallback* memory) {
    int lines = Lines();
    struct Need {
        void** slot;
        int size;
        _JEXMemoryTypes type;
    } need[8] = {
        {reinterpret_cast<void**>(&mWork), lines * 3240 + 5992, JEX_MEMORY_MAIN},
        {reinterpret_cast<void**>(&mPicture), (lines / 16) * 46080, JEX_MEMORY_MAIN},
        {reinterpret_cast<void**>(&mUploadArea), 2 * ((((lines / 16) * 270 + 25) / 16) * 256) + 2000, JEX_MEMORY_MAIN},
        {reinterpret_cast<void**>(&mIpuRing), 0x30000, JEX_MEMORY_MAIN},
        {reinterpret_cast<void**>(&mAudioRing), 0xC000, JEX_MEMORY_MAIN},
        {&mIopAudioRing, 0x6000, JEX_MEMORY_IOP},
        {reinterpret_cast<void**>(&mZero), kZeroSize, JEX_MEMORY_MAIN},
        {&mIopZero, kZeroSize, JEX_MEMORY_IOP},
    };
    for (int i = 0; i < 8; ++i) {
        void* p = nullptr;
        _JEXErrors e = memory->MemMalloc(&p, need[i].size, need[i].type);
        // An allocator that reports success but hands out null counts as a failure too.
        if (e != JEX_NO_ERROR || !p) {
            // Undoes the earlier allocations in reverse order. If entry 3 fails, entries 2, 1 and
            // 0 are released and their members are null again.
            for (int j = i - 1; j >= 0; --j) {
                memory->MemRelease(*need[j].slot, need[j].type);
                *need[j].slot = nullptr;
            }
            return e != JEX_NO_ERROR ? e : JEX_ALLOCATION_FAILED;
        }
        *need[i].slot = p;
    }
    // PlayStateUpdate hands these sizes to the decoder and the rings, so they must stay equal to
    // what was allocated above.
    mWorkSize = need[0].size;
    mIpuRingSize = 0x30000;
    mAudioRingSize = 0xC000;
    mIopAudioRingSize = 0x6000;
    return JEX_NO_ERROR;
}

_JEXErrors PS2VideoController::FreeResources(JEXToMemoryCallback* memory) {
    struct Held {
        void** slot;
        _JEXMemoryTypes type;
    } held[8] = {
        {reinterpret_cast<void**>(&mWork), JEX_MEMORY_MAIN},      {reinterpret_cast<void**>(&mPicture), JEX_MEMORY_MAIN},
        {reinterpret_cast<void**>(&mUploadArea), JEX_MEMORY_MAIN}, {reinterpret_cast<void**>(&mIpuRing), JEX_MEMORY_MAIN},
        {reinterpret_cast<void**>(&mAudioRing), JEX_MEMORY_MAIN}, {&mIopAudioRing, JEX_MEMORY_IOP},
        {reinterpret_cast<void**>(&mZero), JEX_MEMORY_MAIN},      {&mIopZero, JEX_MEMORY_IOP},
    };
    // A slot is cleared only after its release succeeded. After an error the remaining buffers are
    // still recorded, and a second call carries on from there, skipping the null ones.
    for (auto& h : held) {
        if (!*h.slot) continue;
        _JEXErrors e = memory->MemRelease(*h.slot, h.type);
        if (e != JEX_NO_ERROR) return e;
        *h.slot = nullptr;
    }
    return JEX_NO_ERROR;
}

// Takes the memory and copies the path; the file itself is opened by the first play update. The
// background packet for Fade exists only in show mode, so mBackground stays null otherwise.
_JEXErrors PS2VideoController::Open(const char* path, JEXToIOCallback*, JEXToMemoryCallback* memory,
                                    _JEXVideoTypes type, _JEXPlaybackModes mode) {
    if (mOpen) return JEX_OPEN_FILE_FAILED;
    if (!path || !memory) return JEX_INVALID_PARAMETER;
    mPlaybackMode = mode;
    mVideoType = type;
    _JEXErrors e = SetResources(memory);
    if (e != JEX_NO_ERROR) return e;
    void* p = nullptr;
    // A failed step gives back everything taken before it.
    auto fail = [&](_JEXErrors err) {
        if (mReadBuffer) memory->MemRelease(mReadBuffer, JEX_MEMORY_MAIN);
        mReadBuffer = nullptr;
        if (mPath) memory->MemRelease(mPath, JEX_MEMORY_MAIN);
        mPath = nullptr;
        FreeResources(memory);
        mOpen = false;
        return err;
    };
    e = memory->MemMalloc(&p, kReadBufferSize, JEX_MEMORY_MAIN);
    if (e != JEX_NO_ERROR) return fail(e);
    mReadBuffer = static_cast<std::uint8_t*>(p);
    if (mPath) {
        memory->MemRelease(mPath, JEX_MEMORY_MAIN);
        mPath = nullptr;
    }
    std::size_t n = std::strlen(path) + 1;
    // The controller keeps its own copy with the closing zero, so the caller may release its path
    // as soon as Open returns.
    e = memory->MemMalloc(&p, static_cast<std::int32_t>(n), JEX_MEMORY_MAIN);
    if (e != JEX_NO_ERROR) return fail(e);
    mPath = static_cast<char*>(p);
    std::memcpy(mPath, path, n);
    mOpen = true;
    if (mode == JEX_PLAYBACK_SHOW) {
        e = memory->MemMalloc(&p, kBackgroundBytes, JEX_MEMORY_MAIN);
        if (e != JEX_NO_ERROR) return fail(e);
        mBackground = static_cast<QW*>(p);
        mBackgroundQWC = setBackgroundPacket(mBackground, Manager()->GetCurrentVideoMode());
    }
    // A newly opened movie plays sound track 0, whatever was active the last time this controller
    // was used.
    for (bool& f : mTrackActive) f = false;
    mTrackActive[0] = true;
    return JEX_NO_ERROR;
}

// ---- display ----------------------------------------------------------------------

void PS2VideoController::SaveDisplay() {
    // Eight values for each of the two buffers fill the sixteen entries. RestoreDisplay reads them
    // back in this same order, so a change here needs the same change there.
    std::uint64_t* v = mSavedDisplay;
    for (int b = 0; b < 2; ++b) {
        const sceGsDrawEnv1& draw = b == 0 ? mDB.draw0 : mDB.draw1;
        *v++ = mDB.disp[b].dispfb.DBX;
        *v++ = mDB.disp[b].dispfb.DBY;
        *v++ = mDB.disp[b].dispfb.FBW;
        *v++ = mDB.disp[b].dispfb.FBP;
        *v++ = draw.frame1.FBW;
        *v++ = draw.frame1.FBP;
        *v++ = draw.scissor1.SCAX1;
        *v++ = draw.scissor1.SCAY1;
    }
}

// Changes the environments in memory only. The display follows when the next sceGsSwapDBuff sends
// them to the GS.
void PS2VideoController::RestoreDisplay() {
    const std::uint64_t* v = mSavedDisplay;
    for (int b = 0; b < 2; ++b) {
        sceGsDrawEnv1& draw = b == 0 ? mDB.draw0 : mDB.draw1;
        mDB.disp[b].dispfb.DBX = *v++;
        mDB.disp[b].dispfb.DBY = *v++;
        mDB.disp[b].dispfb.FBW = *v++;
        mDB.disp[b].dispfb.FBP = *v++;
        draw.frame1.FBW = *v++;
        draw.frame1.FBP = *v++;
        draw.scissor1.SCAX1 = *v++;
        draw.scissor1.SCAY1 = *v++;
    }
}

// The index passed on is the value mCurrentDisplay had before the toggle: from 1 it becomes 0 and
// buffer 1 is handed to sceGsSwapDBuff.
void PS2VideoController::SwapSynced() {
    WaitField0();
    mCurrentDisplay ^= 1;
    sceGsSwapDBuff(&mDB, mCurrentDisplay ^ 1);
}

// Fills the picture area with one colour by uploading a 16 x 16 tile over two regions, each 720
// wide and twice the line count high. It does nothing until the first play update has set
// mPacketBase, whose memory it overwrites with its own tags.
void PS2VideoController::clearBackground(std::uint32_t colour) {
    if (!backTile) backTile = static_cast<std::uint32_t*>(platform::hw::BusAlloc(1024, 64));
    if (!backTile || !mPacketBase) return;
    // Written past the data cache, so the DMA transfer finds the colour in memory without a flush.
    std::uint32_t* tile = platform::hw::Uncached(backTile);
    for (int i = 0; i < 256; ++i) tile[i] = colour;
    int lines = Lines();
    QW* packet = reinterpret_cast<QW*>(mPacketBase);
    setLoadImageTagsTile(packet, backTile, 0, 0, 720, 2 * lines);
    loadImage(packet);
    // The second upload builds its tags in the same packet memory, so the first transfer has to
    // finish before they are overwritten.
    sceGsSyncPath(0, 0);
    setLoadImageTagsTile(packet, backTile, 720, 0, 720, 2 * lines);
    loadImage(packet);
    sceGsSyncPath(0, 0);
}

// Draws the manager's fading colour over the frame. A level of 0, or a movie without a background
// packet, draws nothing.
void PS2VideoController::Fade() {
    std::uint8_t r = 0, g = 0, b = 0;
    float level = 0.0f;
    Manager()->GetFadingParameter(r, g, b, level);
    if (level == 0.0f || !mBackground) return;
    // Alpha 128 is full strength on the GS, so level 1.0 gives 128 and 0.5 gives 64. With red 255
    // and no green or blue, level 0.5 packs to 0x400000FF.
    std::uint32_t a = static_cast<std::uint32_t>(static_cast<int>(level * 128.0f)) & 0xFF;
    platform::hw::Uncached(mBackground)[kBackgroundColourQW].hi = r | g << 8 | b << 16 | a << 24;
    FlushCache(0);
    sceGsSyncPath(0, 0);
    sendGif(mBackground, mBackgroundQWC);
}

// Clears the screen after a movie that was shown and puts back the display settings saved at its
// start. The font texture is loaded again after the clear, as PlayStateUpdate also does. In
// decode-only mode the swap is left to the caller.
void PS2VideoController::ScreenCleanUp() {
    if (mPlaybackMode != JEX_PLAYBACK_SHOW) return;
    clearBackground(0x80000000);
    if (IFontRenderer* font = Manager()->GetFontRenderer()) font->LoadFontTexture();
    RestoreDisplay();
    sceGsSyncPath(0, 0);
    if (mUpdateMode != JEX_UPDATE_DECODE) SwapSynced();
}

// Stops decoder and sound and closes the file, without touching the buffers. A failed CloseFile is
// the one error reported; by then mDecoding is false and the handle is gone, so a later Close goes
// straight on to the memory.
_JEXErrors PS2VideoController::TearDown(JEXToIOCallback* io) {
    sceMpegReset(&mMpeg);
    audioDecReset(&mAudioDec);
    sceMpegDelete(&mMpeg);
    audioDecDelete(&mAudioDec);
    mDecoding = false;
    _JEXErrors e = io ? io->CloseFile(mFileHandle) : JEX_NO_ERROR;
    mFileHandle = -1;
    return e;
}

// ---- stream reading -------------------------------------------------------------

int PS2VideoController::fillBuff(bool blocking) {
    // A new block is read only when the last one is used up, because the demultiplexer may stop in
    // the middle of a block. The rest waits at mReadOffset for the next call.
    if (mPending <= 0) {
        int got = 0;
        // A blocking call tries an empty or failed read once more; a non-blocking one reads a
        // single time.
        for (int attempt = 0; attempt < (blocking ? 2 : 1) && got <= 0; ++attempt) {
            got = 0;
            if (mIO) mIO->ReadFile(mFileHandle, mReadBuffer, kReadBufferSize, &got);
        }
        // Blocking or not, a file that gives nothing ends the filling: a
        // movie without an end code then ends instead of waiting forever.
        if (got <= 0) return 0;
        mPending = got > kReadBufferSize ? kReadBufferSize : got;
        mReadOffset = 0;
    }
    // The demultiplexer stops early when a callback refuses a payload. A result of 0 therefore
    // means either that the file gave nothing or that a ring has no room, and callers use it to
    // stop filling.
    int taken = sceMpegDemuxPss(&mMpeg, mReadBuffer + mReadOffset, mPending);
    if (taken < 0) taken = 0;
    if (taken > mPending) taken = mPending;
    mPending -= taken;
    mReadOffset += taken;
    return taken;
}

// Copies one video payload into the ring at mRingWrite. Returning 0 refuses it, and the
// demultiplexer offers it again later.
int videoCallback(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* c = static_cast<PS2VideoController*>(data);
    // Free space runs from the write position round to the read position. At the start, with write
    // at 16 and read at 0, that is -16 + 0x30000 = 196592 bytes.
    std::int64_t freeBytes = c->mRingRead - c->mRingWrite;
    if (freeBytes < 0) freeBytes += c->mRingSize;
    // Equal read and write positions with no transfer outstanding mean an empty ring, so all of it
    // is free.
    if (freeBytes == 0 && c->mRingRead == c->mRingDmaEnd) freeBytes = c->mRingSize;
    // A payload that fills the ring exactly is refused too: a full ring would
    // look empty.
    if (static_cast<std::int64_t>(cb->len) >= freeBytes) return 0;
    std::uint8_t* ring = platform::hw::Uncached(c->mRingStart);
    std::int64_t at = c->mRingWrite - c->mRingStart;
    // The payload may wrap. At offset 0x2FF00 a payload of 0x200 bytes puts 0x100 at the end and
    // 0x100 at the start, and the next write offset is 0x100. Without a wrap the second copy has
    // length 0.
    std::int64_t first = c->mRingSize - at;
    if (first > cb->len) first = cb->len;
    std::memcpy(ring + at, cb->data, static_cast<std::size_t>(first));
    std::memcpy(ring, cb->data + first, cb->len - static_cast<std::size_t>(first));
    at = (at + cb->len) % c->mRingSize;
    c->mRingWrite = c->mRingStart + at;
    return 1;
}

// Called when the decoder has used up its input. It releases the finished transfer, makes sure
// there is data and starts the next transfer of at most 4096 bytes.
int nodataCallback(sceMpeg*, sceMpegCbData*, void* data) {
    auto* c = static_cast<PS2VideoController*>(data);
    // Until this point mRingRead stayed at the start of the running transfer, which kept
    // videoCallback from overwriting bytes the DMA was still reading.
    c->mRingRead = c->mRingDmaEnd;
    auto available = [c]() {
        std::int64_t a = c->mRingWrite - c->mRingRead;
        if (a < 0) a += c->mRingSize;
        return a;
    };
    std::int64_t avail = available();
    // Refills until a full transfer is ready. It ends early when fillBuff makes no progress, and
    // whatever is there is then sent.
    while (avail < 4096) {
        if (c->fillBuff(true) == 0) {
            // With 100 bytes left, 100 % 16 is 4, so 12 zeros bring it to 112, or 7 quadwords.
            // Without them the last 4 bytes would never reach the decoder.
            if (avail % 16) {
                // Round up to whole quadwords with zeros written behind the
                // data, so the transfer never passes the write position.
                std::int64_t pad = 16 - avail % 16;
                std::int64_t freeBytes = c->mRingSize - avail;
                if (freeBytes > pad) {
                    std::uint8_t* ring = platform::hw::Uncached(c->mRingStart);
                    std::int64_t at = c->mRingWrite - c->mRingStart;
                    for (std::int64_t i = 0; i < pad; ++i) ring[(at + i) % c->mRingSize] = 0;
                    c->mRingWrite = c->mRingStart + (at + pad) % c->mRingSize;
                    avail += pad;
                }
            }
            break;
        }
        avail = available();
    }
    // The DMA moves whole quadwords, so an odd remainder stays in the ring for the next call.
    std::int64_t bytes = avail & ~std::int64_t(15);
    if (bytes > 4096) bytes = 4096;
    std::int64_t toEnd = (c->mRingStart + c->mRingSize) - c->mRingRead;
    // A transfer reads straight through memory, so it stops at the end of the ring; the part that
    // wrapped goes out with the next call.
    if (bytes > toEnd) bytes = toEnd;
    if (bytes > 0) {
        // Count and address have to be in place before the write to D4_CHCR starts the channel. A
        // full transfer of 4096 bytes is 256 quadwords.
        platform::hw::Write32(D4_QWC, static_cast<std::uint32_t>(bytes / 16));
        platform::hw::Write32(D4_MADR, platform::hw::BusAddress(c->mRingRead));
        platform::hw::Write32(D4_CHCR, 0x101);
    }
    // With nothing sent, the end equals the read position, which is how videoCallback recognises
    // an empty ring.
    std::int64_t end = (c->mRingRead - c->mRingStart + bytes) % c->mRingSize;
    c->mRingDmaEnd = c->mRingStart + end;
    return 1;
}

// Uses the time the decoder spends waiting to read more of the file, for mBackgroundBudget timer
// ticks.
int backgroundCallback(sceMpeg*, sceMpegCbData*, void* data) {
    auto* c = static_cast<PS2VideoController*>(data);
    // The mask keeps the difference right when the 16-bit counter wraps: from 0xFFF0 to 0x0010 it
    // gives 32.
    std::uint32_t start = ReadTimer();
    while (((ReadTimer() - start) & 0xFFFF) < static_cast<std::uint32_t>(c->mBackgroundBudget)) c->fillBuff(false);
    return 1;
}

int errorCallback(sceMpeg*, sceMpegCbData* cb, void*) {
    platform::ConsoleError("MPEG decoding error: '%s'\n", cb && cb->errMessage ? cb->errMessage : "");
    return 1;
}

// Puts one sound payload into the sound ring. Its SoundBinding tells which track it belongs to, as
// the same function serves all twenty.
int audioCallback(sceMpeg*, sceMpegCbDataStr* cb, void* data) {
    auto* b = static_cast<SoundBinding*>(data);
    PS2VideoController* c = b->controller;
    // Payloads of inactive tracks are reported as taken. Refusing them would hold up the
    // demultiplexer, and the video with it.
    if (!c->mTrackActive[b->track]) return 1;
    if (cb->len < 4) return 1;
    // The first 4 bytes of the payload are not passed on as sound.
    const std::uint8_t* src = cb->data + 4;
    int len = static_cast<int>(cb->len) - 4;
    unsigned char *p0, *p1;
    int l0, l1;
    // The free space comes as two pieces because it may wrap round the end of the ring. The
    // payload goes in whole or not at all, and audioDecEndPut then makes it count.
    audioDecBeginPut(&c->mAudioDec, &p0, &l0, &p1, &l1);
    if (l0 + l1 < len) return 0;
    int first = len < l0 ? len : l0;
    std::memcpy(p0, src, static_cast<std::size_t>(first));
    if (len > first) std::memcpy(p1, src + first, static_cast<std::size_t>(len - first));
    audioDecEndPut(&c->mAudioDec, len);
    return 1;
}

// ---- state updates ---------------------------------------------------------------

_JEXErrors PS2VideoController::PlayStateUpdate(JEXToEngineCallback* engine, JEXToIOCallback* io) {
    // Runs one step of a playing movie. Phase 0 sets everything up first, phase 2 resumes the
    // sound, and both then go on to decode in the same call unless only a swap was asked for.
    mIO = io;
    const int lines = Lines();
    const int displayHeight = DisplayHeight();
    IFontRenderer* font = Manager()->GetFontRenderer();
    const bool show = mPlaybackMode == JEX_PLAYBACK_SHOW;
    if (mPlayPhase == 0) {
        if (!mOpen) return JEX_VIDEO_NOT_OPENED;
        mFileHandle = io ? io->OpenFile(mPath) : -1;
        if (mFileHandle == -1) return JEX_OPEN_FILE_FAILED;
        if (show) {
            mCurrentDisplay = 1;
            while (sceGsSyncV(0) == 0) {
            }
            // Taking the handler out returns it, and the outer call installs it again, so the
            // handler in place is unchanged.
            sceGsSyncVCallback(sceGsSyncVCallback(nullptr));
            sceGsResetPath();
            mPacketBase = mUploadArea;
        }
        sceMpegInit();
        sceSdRemoteInit();
        sceSdRemote(1, rSdInit, 0);
        audioDecCreate(&mAudioDec, mAudioRing, mAudioRingSize,
                       static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(mIopAudioRing)), mIopAudioRingSize,
                       mZero, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(mIopZero)), kZeroSize);
        mAudioStarted = 0;
        if (show) {
            clearBackground(0x80000000);
            if (font) font->LoadFontTexture();
        }
        sceMpegCreate(&mMpeg, mWork, mWorkSize);
        mWidth = mMpeg.width;
        mHeight = mMpeg.height;
        sceMpegAddStrCallback(&mMpeg, sceMpegStrM2V, 0, &videoCallback, this);
        for (int t = 0; t < 20; ++t) {
            // The decoder keeps the address of the binding, so the bindings are members and live
            // as long as the callbacks do.
            mBindings[t] = {this, t};
            sceMpegAddStrCallback(&mMpeg, sceMpegStrPCM, t, &audioCallback, &mBindings[t]);
        }
        sceMpegAddCallback(&mMpeg, sceMpegCbNodata, &nodataCallback, this);
        sceMpegAddCallback(&mMpeg, sceMpegCbBackground, &backgroundCallback, this);
        sceMpegAddCallback(&mMpeg, sceMpegCbError, &errorCallback, this);
        mDecoding = true;
        mRingStart = mIpuRing;
        mRingSize = mIpuRingSize;
        // The ring starts as if 16 bytes had already been sent. The first nodataCallback moves the
        // read position to 16, where the first payload begins.
        mRingWrite = mRingStart + 16;
        mRingRead = mRingStart;
        mRingDmaEnd = mRingStart + 16;
        mPending = 0;
        mReadOffset = 0;
        mLastTVType = -1;
        // Fills the rings before the first decode. This needs the callbacks and the ring positions
        // above, and it stops when a ring refuses data or the file ends.
        while (fillBuff(true) != 0) {
        }
        if (show) {
            sceGsSetDefDBuff(&mDB, SCE_GS_PSMCT32, 640, static_cast<short>(displayHeight), 1, SCE_GS_PSMZ16S, 0);
            if (mUseOffsets) {
                for (auto& d : mDB.disp) {
                    d.display.DX = static_cast<std::uint64_t>(mDisplayX) & 0xFFF;
                    d.display.DY = static_cast<std::uint64_t>(mDisplayY) & 0x7FF;
                }
            }
            // Has to come before the changes below, since these are the values RestoreDisplay
            // brings back.
            SaveDisplay();
            // A frame buffer is 12 pages wide (768 pixels), and a page holds 32 lines. 480 lines
            // take 15 * 12 = 180 pages, 576 lines take 18 * 12 = 216.
            std::uint64_t pages = static_cast<std::uint64_t>((lines + 31) / 32) * 12;
            for (int b = 0; b < 2; ++b) {
                sceGsDrawEnv1& draw = b == 0 ? mDB.draw0 : mDB.draw1;
                // The 640 visible pixels are centred in the 720 of the picture area: 40 on the
                // left, with the scissor 80 wider to cover both sides. For 480 lines DBY becomes
                // 16 and the scissor grows by 32.
                mDB.disp[b].dispfb.DBX = 40;
                draw.scissor1.SCAX1 = draw.scissor1.SCAX1 + 80;
                mDB.disp[b].dispfb.DBY = static_cast<std::uint64_t>((lines - displayHeight) / 2 / 16 * 16);
                draw.scissor1.SCAY1 = draw.scissor1.SCAY1 + static_cast<std::uint64_t>(lines - displayHeight);
                mDB.disp[b].dispfb.FBW = 12;
                draw.frame1.FBW = 12;
            }
            // Each drawing environment points at the buffer the display of the same index does not
            // show, so drawing stays off screen until the swap.
            mDB.disp[0].dispfb.FBP = 0;
            mDB.draw1.frame1.FBP = 0;
            mDB.disp[1].dispfb.FBP = pages;
            mDB.draw0.frame1.FBP = pages;
            FlushCache(0);
            WaitField0();
        }
        mCurrentFrame = mPreviousFrame = 0;
        if (engine) engine->PlayCallback(mHandle);
    } else if (mPlayPhase == 2) {
        audioDecResume(&mAudioDec);
        if (engine) engine->ResumeCallback(mHandle);
    }
    mPlayPhase = 1;

    // Only shows what an earlier decode update prepared. No picture is decoded, and the time stamp
    // and frame numbers stay as they are.
    if (mUpdateMode == JEX_UPDATE_SWAP) {
        sceGsSyncPath(0, 0);
        SwapSynced();
        return JEX_NO_ERROR;
    }

    // The count starts before decoding, so a slow picture leaves less time for the file reading
    // further down.
    platform::hw::Write32(platform::hw::kT0_MODE, 0x83);
    platform::hw::Write32(platform::hw::kT0_COUNT, 0);

    // The last argument is the room in mPicture in macroblocks of 16 x 16: 30 * 45 = 1350 for 480
    // lines, 1620 for 576.
    int got = sceMpegGetPicture(&mMpeg, reinterpret_cast<sceIpuRGB32*>(mPicture), (lines / 16) * 45);
    // A picture larger than the picture buffer's 720 x lines would overrun
    // the upload packets: a playback error like a failed decode.
    if (got < 0 || mMpeg.width > 720 || mMpeg.height > lines) {
        if (got >= 0) platform::ConsoleError("MPEG decoding error: 'picture of %dx%d too large'\n", mMpeg.width, mMpeg.height);
        ScreenCleanUp();
        TearDown(io);
        mState = 0;
        mPlayPhase = 0;
        return JEX_PLAYBACK_ERROR;
    }
    // Keeping both numbers shows further down whether this update brought a new frame, and so a
    // new subtitle.
    mPreviousFrame = mCurrentFrame;
    mCurrentFrame = mMpeg.frameCount;
    mTimeStamp = mMpeg.pts;
    if (got > 0 && mMpeg.frameCount == 0) {
        mWidth = mMpeg.width;
        mHeight = mMpeg.height;
    }

    if (!show) {
        sceGsSyncPath(0, 0);
        mBackgroundBudget = static_cast<int>(mMpeg.width * mMpeg.height * 0.000151);
    } else {
        int tv = Manager()->GetCurrentTVType();
        // The upload tags depend on picture size and TV type, so they are built for the first
        // frame and again when the type changes.
        if (mMpeg.frameCount == 0 || tv != mLastTVType) {
            // A 640 x 448 picture in 480 lines gets x = 40 + 40 = 80 and y = 16 + 16 = 32.
            int x = (720 - mMpeg.width) / 2 + static_cast<int>(mDB.disp[0].dispfb.DBX);
            int y = (lines - mMpeg.height) / 2 + static_cast<int>(mDB.disp[0].dispfb.DBY);
            float hs = 1.0f, vs = 1.0f;
            if (mVideoType == JEX_VIDEOTYPE_1) {
                if (tv != JEX_TVTYPE_1) vs = 0.6666667f;
            } else if (tv == JEX_TVTYPE_1) {
                hs = 0.75f;
            }
            // Two packets with the same arguments lie one behind the other in the upload area;
            // mCurrentDisplay picks the one that is sent.
            int size = loadImagePacketSize(mMpeg.width, mMpeg.height);
            setLoadImageTags2(reinterpret_cast<QW*>(mPacketBase), mPicture, x, y, mMpeg.width, mMpeg.height, lines,
                              640, hs, vs);
            setLoadImageTags2(reinterpret_cast<QW*>(mPacketBase + size), mPicture, x, y, mMpeg.width, mMpeg.height,
                              lines, 640, hs, vs);
            mLastTVType = tv;
            mBackgroundBudget = static_cast<int>(mMpeg.width * mMpeg.height * 0.000151);
        }
        sceGsSyncPath(0, 0);
        int size = loadImagePacketSize(mMpeg.width, mMpeg.height);
        if (mMpeg.width > 0) loadImage(mPacketBase + (mCurrentDisplay == 0 ? 0 : size));
    }

    audioDecSendToIOP(&mAudioDec);
    // The sound starts once, when enough of it has been buffered, so that it does not run dry at
    // the beginning.
    if (!mAudioStarted && audioDecIsPreset(&mAudioDec)) {
        audioDecStart(&mAudioDec);
        mAudioStarted = 1;
    }

    // The rest of the frame goes into reading ahead, until timer 0 reaches the budget counted from
    // its reset above.
    const std::uint32_t budget = Manager()->GetCurrentVideoMode() == JEX_VIDEOMODE_480 ? 500 : 600;
    while (ReadTimer() < budget) fillBuff(false);

    if (mCurrentFrame != mPreviousFrame && engine) {
        const char* text = engine->GetNextFrameSubtitleCallback(mHandle, mCurrentFrame);
        if (show && font) font->PrintFont(text, engine);
    }

    if (show) {
        // Drawn after the picture and the subtitle, so the fade covers both. The drawing must be
        // finished before the buffers are swapped.
        Fade();
        if (mUpdateMode != JEX_UPDATE_DECODE) {
            sceGsSyncPath(0, 0);
            SwapSynced();
        }
    }

    if (sceMpegIsEnd(&mMpeg)) {
        if (show) {
            clearBackground(0x80000000);
            if (font) font->LoadFontTexture();
            WaitField0();
            RestoreDisplay();
            sceGsSyncPath(0, 0);
            if (mUpdateMode != JEX_UPDATE_DECODE) SwapSynced();
        }
        // The decoder is gone and the state is idle before EndCallback runs, so the engine may
        // close this movie from inside it.
        _JEXErrors e = TearDown(io);
        mState = 0;
        if (engine) engine->EndCallback(mHandle);
        return e;
    }
    return JEX_NO_ERROR;
}

// The sound is paused and the engine told on the first update after the pause; further updates
// find phase 2 and do nothing.
_JEXErrors PS2VideoController::PauseStateUpdate(JEXToEngineCallback* engine) {
    if (mPlayPhase == 1) {
        audioDecPause(&mAudioDec);
        if (engine) engine->PauseCallback(mHandle);
    }
    // A movie paused before its first play update keeps phase 0, so that
    // resuming it sets it up instead of resuming what was never started.
    if (mPlayPhase != 0) mPlayPhase = 2;
    return JEX_NO_ERROR;
}

_JEXErrors PS2VideoController::ErrorStateUpdate(JEXToEngineCallback*) { return JEX_NOT_IMPLEMENTED; }

_JEXErrors PS2VideoController::IdleStateUpdate(JEXToEngineCallback* engine, JEXToIOCallback* io) {
    _JEXErrors e = JEX_NO_ERROR;
    // This is a movie stopped while it was running. After a normal end mDecoding is already false,
    // so the deleted decoder is not asked again and StopCallback does not follow EndCallback.
    if (mPlayPhase == 1 && mDecoding && !sceMpegIsEnd(&mMpeg)) {
        ScreenCleanUp();
        e = TearDown(io);
        mState = 0;
        if (engine) engine->StopCallback(mHandle);
    }
    mPlayPhase = 0;
    return e;
}

// Releases everything, in an order that stops decoder and sound before their buffers go. On an
// error it returns with mOpen still set and released pointers null, so a second Close continues
// where this one stopped. The engine gets no StopCallback.
_JEXErrors PS2VideoController::Close(JEXToIOCallback* io, JEXToMemoryCallback* memory) {
    if (!mOpen) return JEX_NO_ERROR;
    if (mState != 0 || mDecoding) {
        mState = 0;
        if (mDecoding) {
            ScreenCleanUp();
            _JEXErrors e = TearDown(io);
            if (e != JEX_NO_ERROR) return e;
        }
    }
    _JEXErrors e = FreeResources(memory);
    if (e != JEX_NO_ERROR) return e;
    if (mReadBuffer) {
        e = memory->MemRelease(mReadBuffer, JEX_MEMORY_MAIN);
        if (e != JEX_NO_ERROR) return e;
        mReadBuffer = nullptr;
    }
    if (mPath) {
        e = memory->MemRelease(mPath, JEX_MEMORY_MAIN);
        if (e != JEX_NO_ERROR) return e;
        mPath = nullptr;
    }
    if (mBackground) {
        e = memory->MemRelease(mBackground, JEX_MEMORY_MAIN);
        if (e != JEX_NO_ERROR) return e;
        mBackground = nullptr;
    }
    mOpen = false;
    mPlayPhase = 0;
    mState = 0;
    return JEX_NO_ERROR;
}

} // namespace JEX
