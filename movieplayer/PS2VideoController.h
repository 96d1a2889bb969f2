// A video controller plays one PSS movie: it owns the movie's buffers, drives
// the MPEG decoder and its demultiplexer, feeds the decoder by DMA, uploads
// each picture to the GS, keeps the sound running and paces all of it on
// timer 0 so that one movie frame takes one display frame.
#pragma once

#include <cstdint>

#include "movieplayer/JEX.h"
#include "movieplayer/audiodec.h"
#include "movieplayer/ps2packets.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/mpeg.h"

namespace JEX {

class IVideoController {
public:
    virtual ~IVideoController() = default;
    virtual _JEXErrors Open(const char* path, JEXToIOCallback* io, JEXToMemoryCallback* memory, _JEXVideoTypes type,
                            _JEXPlaybackModes mode) = 0;
    virtual _JEXErrors Close(JEXToIOCallback* io, JEXToMemoryCallback* memory) = 0;
    virtual JEXSoundTrack* GetSoundTracks(int track) = 0;
    virtual _JEXErrors PlayStateUpdate(JEXToEngineCallback* engine, JEXToIOCallback* io) = 0;
    virtual _JEXErrors PauseStateUpdate(JEXToEngineCallback* engine) = 0;
    virtual _JEXErrors ErrorStateUpdate(JEXToEngineCallback* engine) = 0;
    virtual _JEXErrors IdleStateUpdate(JEXToEngineCallback* engine, JEXToIOCallback* io) = 0;
};

class CPVideoController : public IVideoController {
public:
    ~CPVideoController() override;
    JEXSoundTrack* GetSoundTracks(int track) override;

    char* mPath = nullptr;
    int mFileHandle = -1;
    std::int32_t mWidth = 0, mHeight = 0;
    float mFrameRate = 0.0f, mDuration = 0.0f;
    JEXSoundTrack* mSoundTracks[20] = {};
    _JEXVideoTypes mVideoType = JEX_VIDEOTYPE_0;
    _JEXPlaybackModes mPlaybackMode = JEX_PLAYBACK_SHOW;
    int mHandle = -1;
    bool mOpen = false;
    std::int32_t mState = 0;     // 0 idle, 1 playing, 2 paused, 3 error
    std::int32_t mPlayPhase = 0; // 0 not started, 1 playing, 2 paused
    std::int32_t mCurrentFrame = 0, mPreviousFrame = 0;
    float mCurrentDate = 0.0f;
    std::int64_t mTimeStamp = 0;
    float mVolume = 1.0f;
    const char* mCurrentSubtitle = nullptr;
    bool mTrackActive[20] = {};
    std::int32_t mUnused = 0;
};

class PS2VideoController;
struct SoundBinding {
    PS2VideoController* controller;
    int track;
};

class PS2VideoController : public CPVideoController {
public:
    ~PS2VideoController() override;
    _JEXErrors Open(const char* path, JEXToIOCallback* io, JEXToMemoryCallback* memory, _JEXVideoTypes type,
                    _JEXPlaybackModes mode) override;
    _JEXErrors Close(JEXToIOCallback* io, JEXToMemoryCallback* memory) override;
    _JEXErrors PlayStateUpdate(JEXToEngineCallback* engine, JEXToIOCallback* io) override;
    _JEXErrors PauseStateUpdate(JEXToEngineCallback* engine) override;
    _JEXErrors ErrorStateUpdate(JEXToEngineCallback* engine) override;
    _JEXErrors IdleStateUpdate(JEXToEngineCallback* engine, JEXToIOCallback* io) override;

    _JEXErrors SetResources(JEXToMemoryCallback* memory);
    _JEXErrors FreeResources(JEXToMemoryCallback* memory);
    int fillBuff(bool blocking);
    void Fade();
    void clearBackground(std::uint32_t colour);

    sceGsDBuff mDB{};
    std::int64_t mDisplayX = 0, mDisplayY = 0;
    std::uint8_t* mWork = nullptr;
    std::int32_t mWorkSize = 0;
    std::uint8_t* mPicture = nullptr;
    std::uint8_t* mUploadArea = nullptr;
    std::uint8_t* mIpuRing = nullptr;
    std::int32_t mIpuRingSize = 0;
    std::uint8_t* mAudioRing = nullptr;
    std::int32_t mAudioRingSize = 0;
    void* mIopAudioRing = nullptr; // IOP address
    std::int32_t mIopAudioRingSize = 0;
    std::uint8_t* mZero = nullptr;
    void* mIopZero = nullptr; // IOP address
    sceMpeg mMpeg{};
    std::int32_t mCurrentDisplay = 0;
    std::int32_t mAudioStarted = 0;
    AudioDec mAudioDec{};
    std::int32_t mBackgroundBudget = 0;
    std::uint8_t* mReadBuffer = nullptr;
    std::int32_t mPending = 0;
    std::int32_t mReadOffset = 0; // where the pending bytes start in the read buffer
    std::uint8_t* mPacketBase = nullptr;
    std::uint8_t* mRingStart = nullptr;
    std::int32_t mRingSize = 0;
    std::uint8_t* mRingWrite = nullptr;
    std::uint8_t* mRingRead = nullptr;
    std::uint8_t* mRingDmaEnd = nullptr;
    QW* mBackground = nullptr;
    std::int32_t mBackgroundQWC = 0;
    SoundBinding mBindings[20] = {};
    std::int32_t mLastTVType = -1;
    std::uint64_t mSavedDisplay[16] = {}; // per buffer: DBX, DBY, FBW, FBP, frame FBW, frame FBP, scissor X1, Y1
    std::int32_t mUpdateMode = 0;
    bool mUseOffsets = false;
    JEXToIOCallback* mIO = nullptr;

private:
    bool mDecoding = false; // the play update set up the decoder, the sound and the file
    void SaveDisplay();
    void RestoreDisplay();
    void SwapSynced();
    void ScreenCleanUp();
    _JEXErrors TearDown(JEXToIOCallback* io);
};

int videoCallback(sceMpeg* mp, sceMpegCbDataStr* cbdata, void* data);
int audioCallback(sceMpeg* mp, sceMpegCbDataStr* cbdata, void* data);
int nodataCallback(sceMpeg* mp, sceMpegCbData* cbdata, void* data);
int backgroundCallback(sceMpeg* mp, sceMpegCbData* cbdata, void* data);
int errorCallback(sceMpeg* mp, sceMpegCbData* cbdata, void* data);

// The 16 x 16 tile of the background colour (bus memory).
extern std::uint32_t* backTile;

} // namespace JEX
