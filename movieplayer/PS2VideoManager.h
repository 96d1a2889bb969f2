// The video manager: up to 10 open movies, each a video controller addressed
// by its index, and the callbacks between the library and the program.
#pragma once

#include <cstdint>

#include "movieplayer/JEX.h"
#include "movieplayer/PS2FontRenderer.h"
#include "movieplayer/PS2VideoController.h"

namespace JEX {

// Splits the manager in two: the base holds what applies to the program as a whole (display
// settings, fade colour, font renderer, callback pointers), the derived class the table of open
// movies. InitialiseManager comes first and takes the callbacks; OpenVideo then yields the handle
// that the calls for one movie take, and VideoManagerUpdate is run on each pass of the main loop.
// Handles are checked against mCount, either quietly or with a report through the base's
// ReportError.
class CPVideoManager : public IVideoManager {
public:
    bool IsInitialised() override;
    _JEXErrors SetVideoMode(_JEXVideoModes mode) override;
    _JEXErrors SetTVType(_JEXTVTypes type) override;
    _JEXErrors InitialiseFontRendering(_JEXFontTexture texture, float linePosition) override;
    void SetFadingParameter(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float level) override;
    void GetFadingParameter(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue, float& level) override;
    _JEXErrors SetJEXToEngineCallbacks(JEXToEngineCallback* cb) override;
    _JEXErrors SetJEXToIOCallbacks(JEXToIOCallback* cb) override;
    _JEXErrors SetJEXToMemoryCallbacks(JEXToMemoryCallback* cb) override;
    JEXToEngineCallback* GetJEXToEngineCallbacks() override;
    JEXToIOCallback* GetJEXToIOCallbacks() override;
    JEXToMemoryCallback* GetJEXToMemoryCallbacks() override;
    _JEXVideoModes GetCurrentVideoMode() override;
    _JEXTVTypes GetCurrentTVType() override;
    const char* TranslateError(int error) override;
    IFontRenderer* GetFontRenderer() override;

protected:
    void ReportError(int handle);

    // Starting value only; ReelbootMain asks for the 480 mode through InitialiseManager.
    _JEXVideoModes mVideoMode = JEX_VIDEOMODE_576;
    _JEXTVTypes mTVType = JEX_TVTYPE_0;
    bool mInitialised = false;
    JEXToMemoryCallback* mMemory = nullptr;
    JEXToIOCallback* mIO = nullptr;
    JEXToEngineCallback* mEngine = nullptr;
    IFontRenderer* mFont = nullptr;
    std::uint8_t mFadeRed = 0, mFadeGreen = 0, mFadeBlue = 0;
    float mFadeLevel = 0.0f;
};

class PS2VideoManager : public CPVideoManager {
public:
    // Size of the controller table. Valid compares with mCount and not with this, so mCount must
    // never pass 10.
    static constexpr int kMaxVideos = 10;

    ~PS2VideoManager() override;
    // The arguments run engine, memory, I/O, while the fields stand memory, I/O, engine.
    // ReelbootMain passes null for the last two.
    _JEXErrors InitialiseManager(_JEXVideoModes mode, JEXToEngineCallback* engine, JEXToMemoryCallback* memory,
                                 JEXToIOCallback* io) override;
    bool IsPlaying() override;
    const char* GetVideoFilename(int handle) override;
    int GetVideoWidth(int handle) override;
    int GetVideoHeight(int handle) override;
    float GetVideoFramerate(int handle) override;
    float GetVideoVolume(int handle) override;
    float GetVideoDuration(int handle) override;
    float GetVideoCurrentDate(int handle) override;
    int GetVideoNumberOfSoundTrack(int handle) override;
    int GetVideoCurrentFrame(int handle) override;
    const char* GetVideoCurrentSubtitle(int handle) override;
    int GetSoundTrackMode(int handle, int track) override;
    float GetSoundTrackFrequency(int handle, int track) override;
    float GetSoundTrackDuration(int handle, int track) override;
    float GetSoundTrackVolume(int handle, int track) override;
    // Callers test for -1 as the failure result; that value also fails Valid, so Controller turns
    // it into null.
    int OpenVideo(const char* name, _JEXVideoTypes type, _JEXPlaybackModes mode) override;
    _JEXErrors CloseVideo(int handle) override;
    _JEXErrors PlayVideo(int handle) override;
    _JEXErrors StopVideo(int handle) override;
    _JEXErrors PauseVideo(int handle) override;
    _JEXErrors ResumeVideo(int handle) override;
    int GetVideoStatus(int handle) override;
    _JEXErrors ActivateSoundTrack(int handle, int track) override;
    _JEXErrors DeactivateSoundTrack(int handle, int track) override;
    bool IsSoundTrackActivated(int handle, int track) override;
    _JEXErrors SetSoundTrackVolume(int handle, int track, float volume) override;
    _JEXErrors SetVideoVolume(int handle, float volume) override;
    // Has to work from inside an engine callback: EndCallback runs NextMovie, which closes the
    // movie, calls this and opens the next one before it returns.
    _JEXErrors VideoManagerUpdate() override;
    _JEXErrors VideoManagerUpdate(std::int32_t x, std::int32_t y, _JEXUpdateModes mode) override;
    void* GetTexture(int handle) override;

    // Reports nothing on a bad handle, so the caller must test for null.
    PS2VideoController* Controller(int handle) { return Valid(handle) ? mControllers[handle] : nullptr; }

private:
    // With mCount at 2, handles 0 and 1 pass and -1 and 2 fail. Only the range is tested, not
    // whether the slot holds a controller.
    bool Valid(int handle) const { return handle >= 0 && handle < mCount; }
    // Valid, with an invalid handle reported.
    bool ValidOrReported(int handle) {
        if (Valid(handle)) return true;
        ReportError(handle);
        return false;
    }
    // Moves the video from state `from` to state `to`; in any other state it stays.
    _JEXErrors SwitchState(int handle, int from, int to);
    JEXSoundTrack* Track(int handle, int track);
    _JEXErrors Update(bool offsets, std::int32_t x, std::int32_t y, _JEXUpdateModes mode);

    PS2VideoController* mControllers[kMaxVideos] = {};
    std::int32_t mCount = 0;
};

} // namespace JEX
