// The movie player's video library: its types, the callback interfaces the
// program implements, and the video manager interface.
#pragma once

#include <cstdint>

namespace JEX {

// Declares the contract between a movie player and the program that hosts it. The program
// implements three callback interfaces, covering playback events and glyph metrics, memory, and
// files, and hands them to an IVideoManager. Library code such as the font renderer then asks
// VideoManagerFactory for the manager and fetches the callbacks or the video mode from it. Calls
// that return _JEXErrors report success as zero.
enum _JEXVideoModes : std::int32_t { JEX_VIDEOMODE_576 = 0, JEX_VIDEOMODE_480 = 1 };
enum _JEXTVTypes : std::int32_t { JEX_TVTYPE_0 = 0, JEX_TVTYPE_1 = 1 };
enum _JEXVideoTypes : std::int32_t { JEX_VIDEOTYPE_0 = 0, JEX_VIDEOTYPE_1 = 1 };
enum _JEXPlaybackModes : std::int32_t { JEX_PLAYBACK_SHOW = 0, JEX_PLAYBACK_DECODE_ONLY = 1 };
enum _JEXUpdateModes : std::int32_t { JEX_UPDATE_DECODE_SWAP = 0, JEX_UPDATE_DECODE = 1, JEX_UPDATE_SWAP = 2 };
// Names the heap a block comes from. The default callbacks allocate and free the two kinds with
// different functions, so a block must be released with the type it was requested with.
enum _JEXMemoryTypes : std::int32_t { JEX_MEMORY_MAIN = 0, JEX_MEMORY_IOP = 1 };

enum _JEXErrors : std::int32_t {
    JEX_NO_ERROR = 0,
    JEX_UNDEFINED_ERROR = 1,
    JEX_NOT_IMPLEMENTED = 2,
    JEX_ALLOCATION_FAILED = 3,
    JEX_RELEASE_FAILED = 4,
    JEX_INVALID_PARAMETER = 5,
    JEX_INVALID_VIDEO_HANDLE = 6,
    JEX_INVALID_SOUNDTRACK_HANDLE = 7,
    JEX_ALREADY_INITIALISED = 8,
    JEX_NOT_INITIALISED = 9,
    JEX_INVALID_FILE_HANDLE = 10,
    JEX_OPEN_FILE_FAILED = 11,
    JEX_CLOSE_FILE_FAILED = 12,
    JEX_READ_FILE_FAILED = 13,
    JEX_VIDEO_NOT_OPENED = 14,
    JEX_PLAYBACK_ERROR = 15,
    JEX_ERROR_16 = 16,
    JEX_CALLBACK_ALREADY_SET = 17,
    JEX_NO_FONT_DATA = 18,
    JEX_CHARACTER_MISSING = 19,
    // PrintFont returns this in two cases: the string needs more quadwords than the packet holds,
    // or its centred line would start left of the picture.
    JEX_SUBTITLE_TOO_LONG = 20,
    JEX_LOAD_TEXTURE_FAILED = 21,
};

// The subtitle font's texture.
struct _JEXFontTexture {
    std::int32_t format; // 1: 32-bit colour, 2: 24-bit colour
    // LoadFontTexture refuses a width or a height above 256 with JEX_LOAD_TEXTURE_FAILED.
    std::int32_t width;  // texels, at most 256
    std::int32_t height;
    // Null means there is no font: LoadFontTexture then returns JEX_NO_FONT_DATA, and PrintFont
    // refuses any new non-empty string.
    const void* data;    // texels in main memory
    // The renderer divides this by 64 and drops the remainder, so the texture has to start on a
    // multiple of 64 words; 640 becomes block 10.
    std::int32_t gsAddress; // GS memory address in words
};

// A sound track of a movie (never created by this library).
struct JEXSoundTrack {
    std::int32_t mode;
    float frequency;
    float duration;
    float volume;
};

class JEXToEngineCallback {
public:
    virtual ~JEXToEngineCallback() = default;
    virtual void ErrorCallback(int handle) = 0;
    virtual void PlayCallback(int handle) = 0;
    virtual void StopCallback(int handle) = 0;
    virtual void EndCallback(int handle) = 0;
    virtual void PauseCallback(int handle) = 0;
    virtual void ResumeCallback(int handle) = 0;
    virtual const char* GetNextFrameSubtitleCallback(int handle, int frame) = 0;
    // PrintFont calls this once for each character of a new string. The four edges are fractions
    // of the texture, so left 0.25 in a 256-texel font is texel 64. The width is a fraction of the
    // 720-unit line, and the height is a fraction of the picture that is doubled when drawn.
    // Colour values are cut to their low 8 bits.
    virtual void GetCharacterParameter(char c, float& left, float& top, float& right, float& bottom, int& red,
                                       int& green, int& blue, int& alpha, float& width, float& height) = 0;
};

class JEXToMemoryCallback {
public:
    virtual ~JEXToMemoryCallback() = default;
    // The block comes back through out and the status as the result; callers here check the status
    // and release the block through MemRelease of the same interface.
    virtual _JEXErrors MemMalloc(void** out, std::int32_t size, _JEXMemoryTypes type) = 0;
    virtual _JEXErrors MemRelease(void* p, _JEXMemoryTypes type) = 0;
};

class JEXToIOCallback {
public:
    virtual ~JEXToIOCallback() = default;
    // In the default implementation the result is a block from the memory callbacks that the
    // caller must release as JEX_MEMORY_MAIN, or null if the name is refused or the allocation
    // fails.
    virtual char* TranslateFilename(const char* name) = 0;
    virtual int OpenFile(const char* path) = 0;
    virtual _JEXErrors CloseFile(int handle) = 0;
    // The byte count comes back through read and can be smaller than size, so a caller must use
    // only that many bytes of the buffer.
    virtual _JEXErrors ReadFile(int handle, void* buffer, int size, int* read) = 0;
};

// Only declared here because PS2FontRenderer.h, which defines it, includes this header. Code that
// uses the result of GetFontRenderer needs that header too.
class IFontRenderer;

class IVideoManager {
public:
    virtual ~IVideoManager() = default;
    virtual bool IsInitialised() = 0;
    virtual _JEXErrors InitialiseManager(_JEXVideoModes mode, JEXToEngineCallback* engine, JEXToMemoryCallback* memory,
                                         JEXToIOCallback* io) = 0;
    // PS2FontRenderer reads the mode in Initialise, for its vertical offset, and again for each
    // new string, for the line count. The mode should therefore be settled before the renderer is
    // initialised.
    virtual _JEXErrors SetVideoMode(_JEXVideoModes mode) = 0;
    virtual _JEXErrors SetTVType(_JEXTVTypes type) = 0;
    virtual _JEXErrors InitialiseFontRendering(_JEXFontTexture texture, float linePosition) = 0;
    virtual void SetFadingParameter(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float level) = 0;
    virtual void GetFadingParameter(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue, float& level) = 0;
    virtual _JEXErrors SetJEXToEngineCallbacks(JEXToEngineCallback* cb) = 0;
    virtual _JEXErrors SetJEXToIOCallbacks(JEXToIOCallback* cb) = 0;
    virtual _JEXErrors SetJEXToMemoryCallbacks(JEXToMemoryCallback* cb) = 0;
    virtual JEXToEngineCallback* GetJEXToEngineCallbacks() = 0;
    virtual JEXToIOCallback* GetJEXToIOCallbacks() = 0;
    // The font renderer's destructor and the default TranslateFilename both fetch the allocator
    // here and test it for null before use.
    virtual JEXToMemoryCallback* GetJEXToMemoryCallbacks() = 0;
    virtual _JEXVideoModes GetCurrentVideoMode() = 0;
    virtual _JEXTVTypes GetCurrentTVType() = 0;
    virtual const char* TranslateError(int error) = 0;
    virtual bool IsPlaying() = 0;
    virtual IFontRenderer* GetFontRenderer() = 0;
    virtual const char* GetVideoFilename(int handle) = 0;
    virtual int GetVideoWidth(int handle) = 0;
    virtual int GetVideoHeight(int handle) = 0;
    virtual float GetVideoFramerate(int handle) = 0;
    virtual float GetVideoVolume(int handle) = 0;
    virtual float GetVideoDuration(int handle) = 0;
    virtual float GetVideoCurrentDate(int handle) = 0;
    virtual int GetVideoNumberOfSoundTrack(int handle) = 0;
    virtual int GetVideoCurrentFrame(int handle) = 0;
    virtual const char* GetVideoCurrentSubtitle(int handle) = 0;
    virtual int GetSoundTrackMode(int handle, int track) = 0;
    virtual float GetSoundTrackFrequency(int handle, int track) = 0;
    virtual float GetSoundTrackDuration(int handle, int track) = 0;
    virtual float GetSoundTrackVolume(int handle, int track) = 0;
    virtual int OpenVideo(const char* name, _JEXVideoTypes type, _JEXPlaybackModes mode) = 0;
    virtual _JEXErrors CloseVideo(int handle) = 0;
    virtual _JEXErrors PlayVideo(int handle) = 0;
    virtual _JEXErrors StopVideo(int handle) = 0;
    virtual _JEXErrors PauseVideo(int handle) = 0;
    virtual _JEXErrors ResumeVideo(int handle) = 0;
    virtual int GetVideoStatus(int handle) = 0;
    virtual _JEXErrors ActivateSoundTrack(int handle, int track) = 0;
    virtual _JEXErrors DeactivateSoundTrack(int handle, int track) = 0;
    virtual bool IsSoundTrackActivated(int handle, int track) = 0;
    virtual _JEXErrors SetSoundTrackVolume(int handle, int track, float volume) = 0;
    virtual _JEXErrors SetVideoVolume(int handle, float volume) = 0;
    virtual _JEXErrors VideoManagerUpdate() = 0;
    virtual _JEXErrors VideoManagerUpdate(std::int32_t x, std::int32_t y, _JEXUpdateModes mode) = 0;
    virtual void* GetTexture(int handle) = 0;
};

// Gives code without a manager pointer of its own a way to reach the shared one. A pointer
// obtained earlier must not be used once DestroyVideoManager has run.
class VideoManagerFactory {
public:
    // The single manager, created on the first call.
    static IVideoManager* GetVideoManagerInterface();
    // Tests: destroys the manager (the next call creates a new one).
    static void DestroyVideoManager();
};

} // namespace JEX
