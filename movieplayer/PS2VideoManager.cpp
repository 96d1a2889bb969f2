// The video manager and its factory.
#include "movieplayer/PS2VideoManager.h"

#include "movieplayer/PS2DefaultCallbacks.h"
#include "platform/ee/sdremote.h"
#include "platform/ee/sifdma.h"

namespace JEX {

namespace {

// Keeps the table of movies behind integer handles and passes the engine's requests on to their
// controllers. Play, pause and resume merely change a controller's state; the work happens in
// Update, which calls the matching state update of each open movie, while stopping and closing run
// such an update themselves. A handle is an index into the table, and a closed controller stays
// there to be used again. The manager also owns the font renderer and the three callback objects,
// which the controllers need until they are closed.
const char* const kErrorTexts[22] = {
    "JEX Error Translator: No error.",
    "JEX Error Translator: Undefined error.",
    "JEX Error Translator: Method not implemented or not supported on the current platform.",
    "JEX Error Translator: Memory allocation failed.",
    "JEX Error Translator: Memory release failed.",
    "JEX Error Translator: Invalid function parameter.",
    "JEX Error Translator: Invalid video handle.",
    "JEX Error Translator: Invalid sound track handle.",
    "JEX Error Translator: The manager already initialised.",
    "JEX Error Translator: The manager is not initialised.",
    "JEX Error Translator: Invalid internal file handle.",
    "JEX Error Translator: Open file failed.",
    "JEX Error Translator: Close file failed.",
    "JEX Error Translator: Read file failed.",
    "JEX Error Translator: Video file not opened.",
    "JEX Error Translator: Error during playback.",
    nullptr,
    "JEX Error Translator: You have to release the callback before to set a new one.",
    "JEX Error Translator: You have to provide a texture and/or a font character linked list.",
    "JEX Error Translator: A character is probably missing in the font character linked list.",
    "JEX Error Translator: The subtitle is too long.",
    "JEX Error Translator: Load texture failed.",
};

PS2VideoManager* gManager = nullptr;

} // namespace

// The manager is created on first use, so calling this after DestroyVideoManager gives a new one
// that is not initialised.
IVideoManager* VideoManagerFactory::GetVideoManagerInterface() {
    if (!gManager) gManager = new PS2VideoManager;
    return gManager;
}

void VideoManagerFactory::DestroyVideoManager() {
    PS2VideoManager* m = gManager;
    if (!m) return;
    // Closing a movie asks the factory for the manager again. If gManager were cleared first, that
    // would create a second one in the middle of the destruction.
    delete m; // the manager is reachable while it tears down
    gManager = nullptr;
}

// ---- CPVideoManager -----------------------------------------------------------------

bool CPVideoManager::IsInitialised() { return mInitialised; }
// To be changed only while no movie is open: Open sizes the buffers by the mode, and the play
// update reads it again. A picture buffer for 480 lines has 1382400 bytes, 576 lines need 1658880.
_JEXErrors CPVideoManager::SetVideoMode(_JEXVideoModes mode) {
    mVideoMode = mode;
    return JEX_NO_ERROR;
}
// A playing movie notices the new type at its next decoded picture and rebuilds its upload
// packets.
_JEXErrors CPVideoManager::SetTVType(_JEXTVTypes type) {
    mTVType = type;
    return JEX_NO_ERROR;
}

_JEXErrors CPVideoManager::InitialiseFontRendering(_JEXFontTexture texture, float linePosition) {
    // The font renderer exists once the manager is initialised.
    if (!mFont) return JEX_NOT_INITIALISED;
    mFont->SetLinePosition(linePosition);
    return mFont->SetFontTexture(texture);
}

// Takes effect with the next frame a movie shows. Level 0 turns fading off, 1.0 covers the frame
// with the colour completely.
void CPVideoManager::SetFadingParameter(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float level) {
    mFadeRed = red, mFadeGreen = green, mFadeBlue = blue, mFadeLevel = level;
}

void CPVideoManager::GetFadingParameter(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue, float& level) {
    red = mFadeRed, green = mFadeGreen, blue = mFadeBlue, level = mFadeLevel;
}

// The object now belongs to the manager, whose destructor deletes it, so it must come from new.
// The same holds for the two setters below. Null is allowed for the engine, as its uses test for
// it.
_JEXErrors CPVideoManager::SetJEXToEngineCallbacks(JEXToEngineCallback* cb) {
    mEngine = cb;
    return JEX_NO_ERROR;
}
_JEXErrors CPVideoManager::SetJEXToIOCallbacks(JEXToIOCallback* cb) {
    mIO = cb;
    return JEX_NO_ERROR;
}
_JEXErrors CPVideoManager::SetJEXToMemoryCallbacks(JEXToMemoryCallback* cb) {
    mMemory = cb;
    return JEX_NO_ERROR;
}
JEXToEngineCallback* CPVideoManager::GetJEXToEngineCallbacks() { return mEngine; }
JEXToIOCallback* CPVideoManager::GetJEXToIOCallbacks() { return mIO; }
JEXToMemoryCallback* CPVideoManager::GetJEXToMemoryCallbacks() { return mMemory; }
_JEXVideoModes CPVideoManager::GetCurrentVideoMode() { return mVideoMode; }
_JEXTVTypes CPVideoManager::GetCurrentTVType() { return mTVType; }

// The number is the index into the table. Numbers outside 0 to 21, and 16, which has no text, give
// the text for no error.
const char* CPVideoManager::TranslateError(int error) {
    if (error < 0 || error > 21 || !kErrorTexts[error]) return kErrorTexts[0];
    return kErrorTexts[error];
}

IFontRenderer* CPVideoManager::GetFontRenderer() { return mFont; }

// Handle -1 stands for an error that belongs to no movie, such as a failed open.
void CPVideoManager::ReportError(int handle) {
    if (mEngine) mEngine->ErrorCallback(handle);
}

// ---- PS2VideoManager -----------------------------------------------------------------

PS2VideoManager::~PS2VideoManager() {
    // The order matters: movies are closed while the callbacks still exist, the font then gives
    // its memory back through mMemory, and the callbacks go last.
    for (int i = 0; i < mCount; ++i) {
        if (mControllers[i]) mControllers[i]->Close(mIO, mMemory);
        delete mControllers[i];
        mControllers[i] = nullptr;
    }
    mCount = 0;
    if (mFont) {
        if (mMemory) mFont->Release(mMemory);
        delete mFont;
        mFont = nullptr;
    }
    delete mMemory;
    mMemory = nullptr;
    delete mIO;
    mIO = nullptr;
    delete mEngine;
    mEngine = nullptr;
}

// Null for memory or io selects the default callbacks. Those passed in are owned by the manager
// from here on, the engine included.
_JEXErrors PS2VideoManager::InitialiseManager(_JEXVideoModes mode, JEXToEngineCallback* engine,
                                              JEXToMemoryCallback* memory, JEXToIOCallback* io) {
    if (mInitialised) {
        ReportError(-1);
        return JEX_ALREADY_INITIALISED;
    }
    mMemory = memory ? memory : new JEXToPS2DefaultMemoryCallback;
    mIO = io ? io : new JEXToPS2DefaultIOCallback;
    mVideoMode = mode;
    mEngine = engine;
    // Has to come before the first movie is opened, because its sound buffers are allocated in
    // I/O-processor memory.
    sceSifInitIopHeap();
    mFont = new PS2FontRenderer;
    mFont->Initialise(mMemory);
    mInitialised = true;
    return JEX_NO_ERROR;
}

// A paused movie counts as playing; one that has ended or been stopped does not.
bool PS2VideoManager::IsPlaying() {
    for (int i = 0; i < mCount; ++i)
        if (mControllers[i]->mState == 1 || mControllers[i]->mState == 2) return true;
    return false;
}

// These getters answer a bad handle with a value that cannot be mistaken for a real one: null for
// texts, 0 for sizes, -1 for the rest.
const char* PS2VideoManager::GetVideoFilename(int h) { return Valid(h) ? mControllers[h]->mPath : nullptr; }
int PS2VideoManager::GetVideoWidth(int h) { return Valid(h) ? mControllers[h]->mWidth : 0; }
int PS2VideoManager::GetVideoHeight(int h) { return Valid(h) ? mControllers[h]->mHeight : 0; }
float PS2VideoManager::GetVideoFramerate(int h) { return Valid(h) ? mControllers[h]->mFrameRate : -1.0f; }
float PS2VideoManager::GetVideoVolume(int h) { return Valid(h) ? mControllers[h]->mVolume : -1.0f; }
float PS2VideoManager::GetVideoDuration(int h) { return Valid(h) ? mControllers[h]->mDuration : -1.0f; }
float PS2VideoManager::GetVideoCurrentDate(int h) { return Valid(h) ? mControllers[h]->mCurrentDate : -1.0f; }
// The number of track slots a controller has, not of the tracks found in the movie.
int PS2VideoManager::GetVideoNumberOfSoundTrack(int h) { return Valid(h) ? 20 : -1; }
int PS2VideoManager::GetVideoCurrentFrame(int h) { return Valid(h) ? mControllers[h]->mCurrentFrame : -1; }
const char* PS2VideoManager::GetVideoCurrentSubtitle(int h) {
    return Valid(h) ? mControllers[h]->mCurrentSubtitle : nullptr;
}

// Null for a bad handle, a track outside 0 to 19 or a slot without a track object. The getters
// below turn it into 3 for the mode and -1 for the other values.
JEXSoundTrack* PS2VideoManager::Track(int h, int track) {
    return Valid(h) ? mControllers[h]->GetSoundTracks(track) : nullptr;
}
int PS2VideoManager::GetSoundTrackMode(int h, int t) {
    JEXSoundTrack* r = Track(h, t);
    return r ? r->mode : 3;
}
float PS2VideoManager::GetSoundTrackFrequency(int h, int t) {
    JEXSoundTrack* r = Track(h, t);
    return r ? r->frequency : -1.0f;
}
float PS2VideoManager::GetSoundTrackDuration(int h, int t) {
    JEXSoundTrack* r = Track(h, t);
    return r ? r->duration : -1.0f;
}
float PS2VideoManager::GetSoundTrackVolume(int h, int t) {
    JEXSoundTrack* r = Track(h, t);
    return r ? r->volume : -1.0f;
}

// Returns a handle, or -1 after reporting the error to the engine. The movie is only prepared;
// PlayVideo starts it.
int PS2VideoManager::OpenVideo(const char* name, _JEXVideoTypes type, _JEXPlaybackModes mode) {
    // A null name is refused with -1 (5 would read as a handle).
    if (!name || !mInitialised) {
        ReportError(-1);
        return -1;
    }
    int handle = -1;
    // The first closed controller is used again before the table grows. With movies 0, 1 and 2 and
    // movie 1 closed, the new one gets handle 1, so an old handle may come to mean another movie.
    for (int i = 0; i < mCount; ++i)
        if (!mControllers[i]->mOpen) {
            handle = i;
            break;
        }
    if (handle < 0) {
        if (mCount >= kMaxVideos) { // the table is full
            ReportError(-1);
            return -1;
        }
        handle = mCount;
        // The controller stays in the table even if opening fails below. It is then a closed one,
        // which the next call finds in the loop above.
        mControllers[mCount++] = new PS2VideoController;
    }
    PS2VideoController* c = mControllers[handle];
    c->mHandle = handle;
    char* path = mIO ? mIO->TranslateFilename(name) : nullptr;
    if (!path) { // not a name a movie can have, or no memory for the path
        ReportError(-1);
        return -1;
    }
    _JEXErrors e = c->Open(path, mIO, mMemory, type, mode);
    // Open has made its own copy, so the translated path is released whether it succeeded or not.
    // TranslateFilename must therefore return memory that mMemory can release.
    mMemory->MemRelease(path, JEX_MEMORY_MAIN);
    if (e != JEX_NO_ERROR) {
        ReportError(-1);
        return -1;
    }
    return handle;
}

_JEXErrors PS2VideoManager::CloseVideo(int handle) {
    if (!mInitialised) {
        ReportError(handle);
        return JEX_NOT_INITIALISED;
    }
    if (!ValidOrReported(handle)) return JEX_INVALID_PARAMETER;
    _JEXErrors e = mControllers[handle]->Close(mIO, mMemory);
    if (e != JEX_NO_ERROR) {
        ReportError(handle);
        return e;
    }
    // Runs one update of all movies still open, so the result may be the error of another movie.
    return VideoManagerUpdate();
}

_JEXErrors PS2VideoManager::PlayVideo(int handle) {
    if (!ValidOrReported(handle)) return JEX_INVALID_PARAMETER;
    PS2VideoController* c = mControllers[handle];
    // A movie that is already playing or paused is left as it is. Phase 0 makes the next update
    // open the file and set up the decoder, so playback starts from the beginning.
    if (c->mState == 0) {
        c->mState = 1;
        c->mPlayPhase = 0;
        if (mFont) mFont->LoadFontTexture();
    }
    return JEX_NO_ERROR;
}

// Acts on a playing movie; a paused one keeps its state and the call still succeeds.
_JEXErrors PS2VideoManager::StopVideo(int handle) {
    if (!ValidOrReported(handle)) return JEX_INVALID_PARAMETER;
    PS2VideoController* c = mControllers[handle];
    if (c->mState == 1) {
        c->mState = 0;
        // The update runs at once, so the idle step shuts the decoder down and calls StopCallback
        // before this returns. The other open movies advance by one step as well.
        return VideoManagerUpdate();
    }
    return JEX_NO_ERROR;
}

// Changes the state only if it is the expected one; otherwise nothing happens and no error is
// returned. Pausing a movie twice is therefore harmless.
_JEXErrors PS2VideoManager::SwitchState(int handle, int from, int to) {
    if (!ValidOrReported(handle)) return JEX_INVALID_PARAMETER;
    if (mControllers[handle]->mState == from) mControllers[handle]->mState = to;
    return JEX_NO_ERROR;
}

// The sound stops with the next update, when PauseStateUpdate runs. Resuming waits for the next
// update in the same way.
_JEXErrors PS2VideoManager::PauseVideo(int handle) {
    return SwitchState(handle, 1, 2);
}

_JEXErrors PS2VideoManager::ResumeVideo(int handle) {
    return SwitchState(handle, 2, 1);
}

// Besides the controller states 0 to 3, the value 4 means a bad handle.
int PS2VideoManager::GetVideoStatus(int handle) { return Valid(handle) ? mControllers[handle]->mState : 4; }

// Switches the other tracks off first, because all active tracks write into the same sound ring
// and would be mixed up in it. Open selects track 0 again, so another track has to be chosen after
// it.
_JEXErrors PS2VideoManager::ActivateSoundTrack(int handle, int track) {
    if (!Valid(handle) || track < 0 || track >= 20) return JEX_INVALID_PARAMETER;
    for (bool& f : mControllers[handle]->mTrackActive) f = false;
    mControllers[handle]->mTrackActive[track] = true;
    return JEX_NO_ERROR;
}

// With no track active the movie plays on without new sound, as audioCallback then drops the
// payloads.
_JEXErrors PS2VideoManager::DeactivateSoundTrack(int handle, int track) {
    if (!Valid(handle) || track < 0 || track >= 20) return JEX_INVALID_PARAMETER;
    mControllers[handle]->mTrackActive[track] = false;
    return JEX_NO_ERROR;
}

bool PS2VideoManager::IsSoundTrackActivated(int handle, int track) {
    return Valid(handle) && track >= 0 && track < 20 && mControllers[handle]->mTrackActive[track];
}

// Changes nothing; the result merely tells a bad handle or track from a valid one.
_JEXErrors PS2VideoManager::SetSoundTrackVolume(int handle, int track, float) {
    return Valid(handle) && track >= 0 && track < 20 ? JEX_NOT_IMPLEMENTED : JEX_INVALID_PARAMETER;
}

_JEXErrors PS2VideoManager::SetVideoVolume(int handle, float volume) {
    if (!Valid(handle)) return JEX_INVALID_PARAMETER;
    // Volume 1.0 becomes 16383 and 0.5 becomes 8191.
    unsigned v = static_cast<unsigned>(static_cast<int>(volume * 16383.0f));
    // Two parameters are set on each of the two cores, with the core number added to the
    // parameter. Nothing here depends on the movie, so the handle is merely checked.
    for (unsigned core = 0; core < 2; ++core) {
        sceSdRemote(1, rSdSetParam, 0x0980 + core, v);
        sceSdRemote(1, rSdSetParam, 0x0A80 + core, v);
    }
    return JEX_NO_ERROR;
}

// Does one step for each open movie, after handing it the display offsets and the update mode that
// its state update reads.
_JEXErrors PS2VideoManager::Update(bool offsets, std::int32_t x, std::int32_t y, _JEXUpdateModes mode) {
    // The table is read afresh at every step: an engine callback may close
    // and open movies in the middle of the loop.
    for (int i = 0; i < mCount; ++i) {
        PS2VideoController* c = mControllers[i];
        if (!c || !c->mOpen) continue;
        if (offsets) {
            c->mUseOffsets = true;
            c->mDisplayX = x;
            c->mDisplayY = y;
            c->mUpdateMode = mode;
        } else {
            c->mDisplayX = c->mDisplayY = 0;
            c->mUpdateMode = 0;
        }
        _JEXErrors e;
        switch (c->mState) {
        case 0: e = c->IdleStateUpdate(mEngine, mIO); break;
        case 1: e = c->PlayStateUpdate(mEngine, mIO); break;
        case 2: e = c->PauseStateUpdate(mEngine); break;
        case 3: e = c->ErrorStateUpdate(mEngine); break;
        default: e = JEX_UNDEFINED_ERROR; break;
        }
        // The first error ends the pass, so movies with higher handles get no step this time. The
        // engine is told which movie failed.
        if (e != JEX_NO_ERROR) {
            ReportError(i);
            return e;
        }
    }
    return JEX_NO_ERROR;
}

// Decodes and swaps with no display offset. Without offsets the mode argument is not used by
// Update.
_JEXErrors PS2VideoManager::VideoManagerUpdate() { return Update(false, 0, 0, JEX_UPDATE_DECODE_SWAP); }

// This form lets the engine split a step, for example decode first, draw something of its own, and
// swap with a second call.
_JEXErrors PS2VideoManager::VideoManagerUpdate(std::int32_t x, std::int32_t y, _JEXUpdateModes mode) {
    return Update(true, x, y, mode);
}

// The buffer the decoder writes its latest picture into, for an engine that draws the movie
// itself. The next decode overwrites it and closing the movie releases it, so the pointer must not
// be kept.
void* PS2VideoManager::GetTexture(int handle) { return Valid(handle) ? mControllers[handle]->mPicture : nullptr; }

} // namespace JEX
