// The host's microphone: SDL2 capture, a WAV file or silence.
#include "platform/host/Microphone.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/Console.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

struct MicState {
    bool started = false;
    MicSource source = MicSource::Off;
    bool attached = false;
    bool listening = false;
    SDL_AudioDeviceID device = 0;
    std::vector<std::int16_t> wav;
    std::size_t wavPos = 0;
};

MicState& Mic() {
    static MicState state;
    return state;
}

// What SDL's capture thread recorded and the game has not taken yet. SDL's
// own queue is not used: its capture thread would get a 64 KB stack, less
// than this program's thread-local storage needs (the thread is refused), so
// a callback on a thread of the default size fills this one instead.
struct MicCaptureQueue {
    std::mutex lock;
    std::vector<std::int16_t> samples;
};

MicCaptureQueue& MicQueue() {
    static MicCaptureQueue queue;
    return queue;
}

// At most ten seconds are kept: older samples are dropped.
constexpr std::size_t kMicQueueLimit = 10 * kMicRate;

void SDLCALL MicCaptured(void*, Uint8* stream, int length) {
    MicCaptureQueue& q = MicQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    const std::size_t n = static_cast<std::size_t>(length > 0 ? length : 0) / 2;
    const std::size_t at = q.samples.size();
    q.samples.resize(at + n);
    std::memcpy(q.samples.data() + at, stream, n * 2);
    if (q.samples.size() > kMicQueueLimit)
        q.samples.erase(q.samples.begin(), q.samples.end() - static_cast<std::ptrdiff_t>(kMicQueueLimit));
}

// Reads a whole host file; false when it cannot be read.
bool MicReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer) break;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void MicOpenCapture(const std::string& name) {
    MicState& m = Mic();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ConsoleError("BRONDELS_MIC: no audio capture (%s); the microphone hears silence\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kMicRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = MicCaptured;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the device records.
    m.device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (m.device == 0) {
        ConsoleError("BRONDELS_MIC: capture device %s%s%s did not open (%s); the microphone hears silence\n",
                     name.empty() ? "" : "\"", name.empty() ? "(default)" : name.c_str(), name.empty() ? "" : "\"",
                     SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(m.device, 0);
    if (TraceOn("voice"))
        ConsolePrintf(0, "voice: microphone: %s capture%s%s\n", SDL_GetCurrentAudioDriver(), name.empty() ? "" : " ",
                      name.c_str());
}

} // namespace

bool MicrophoneDecodeWav(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>& out,
                         std::string& error) {
    out.clear();
    if (!data || size == 0 || size > 0x7fffffff) {
        error = "not a WAV file";
        return false;
    }
    // The RIFF chunks are walked first: SDL's loader sizes its buffers from
    // the chunk headers, so a chunk that claims more than the file holds, or
    // a compressed format that expands by its own header, is refused here.
    auto word32 = [data](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    bool pcm = false;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t length = word32(at + 4);
        if (length > size - at - 8) {
            error = "a WAV file whose chunk runs past its end";
            return false;
        }
        if (std::memcmp(data + at, "fmt ", 4) == 0 && length >= 2) {
            const unsigned tag = unsigned(data[at + 8]) | unsigned(data[at + 9]) << 8;
            pcm = tag == 1 || tag == 3 || tag == 0xFFFE; // integer PCM, float, extensible
        }
        at += 8 + std::size_t(length) + (length & 1);
    }
    if (!pcm) {
        error = "a WAV file that is not PCM";
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    SDL_AudioSpec wavFormat{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &wavFormat, &samples, &length)) {
        error = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        return false;
    }
    bool ok = wavFormat.freq > 0 && wavFormat.freq <= 384000 && wavFormat.channels > 0 && wavFormat.channels <= 32;
    if (!ok) error = "a WAV file without a rate of 1-384000 Hz and 1-32 channels";
    SDL_AudioStream* stream =
        ok ? SDL_NewAudioStream(wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS, 1, static_cast<int>(kMicRate))
           : nullptr;
    if (ok && !stream) {
        error = std::string("a WAV format that cannot be converted (") + SDL_GetError() + ")";
        ok = false;
    }
    // The resampler keeps back the last few milliseconds even when flushed: a
    // tenth of a second of silence behind the samples brings them out, and the
    // output is cut back to the samples' own length.
    const std::size_t frameBytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(wavFormat.format) / 8) * wavFormat.channels;
    const std::size_t frames = frameBytes ? length / frameBytes : 0;
    const std::size_t wanted = static_cast<std::size_t>(static_cast<unsigned long long>(frames) * kMicRate /
                                                        static_cast<unsigned>(wavFormat.freq > 0 ? wavFormat.freq : 1));
    std::vector<Uint8> tail(ok ? frameBytes * static_cast<std::size_t>(wavFormat.freq / 10) : 0, wavFormat.silence);
    if (ok && (SDL_AudioStreamPut(stream, samples, static_cast<int>(length)) != 0 ||
               (!tail.empty() && SDL_AudioStreamPut(stream, tail.data(), static_cast<int>(tail.size())) != 0) ||
               SDL_AudioStreamFlush(stream) != 0)) {
        error = std::string("a WAV file that cannot be converted (") + SDL_GetError() + ")";
        ok = false;
    }
    if (ok) {
        const int available = SDL_AudioStreamAvailable(stream);
        out.resize(static_cast<std::size_t>(available > 0 ? available : 0) / 2);
        const int got = out.empty() ? 0 : SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size() * 2));
        out.resize(static_cast<std::size_t>(got > 0 ? got : 0) / 2);
        if (out.size() > wanted) out.resize(wanted);
    }
    if (stream) SDL_FreeAudioStream(stream);
    SDL_FreeWAV(samples);
    return ok;
}

void MicrophoneStart() {
    MicState& m = Mic();
    if (m.started) return;
    m.started = true;
    const std::string& setting = GetSettings().mic;
    if (setting == "off") return;
    m.attached = true;
    if (setting == "sdl" || setting.rfind("sdl:", 0) == 0) {
        m.source = MicSource::Sdl;
        MicOpenCapture(setting.size() > 4 ? setting.substr(4) : std::string());
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!MicReadFile(setting, bytes)) {
        std::fprintf(stderr, "BRONDELS_MIC=%s: the WAV file cannot be read\n", setting.c_str());
        std::exit(1);
    }
    if (!MicrophoneDecodeWav(bytes.data(), bytes.size(), m.wav, error)) {
        std::fprintf(stderr, "BRONDELS_MIC=%s: %s\n", setting.c_str(), error.c_str());
        std::exit(1);
    }
    m.source = MicSource::Wav;
    if (TraceOn("voice"))
        ConsolePrintf(0, "voice: microphone: %s, %zu samples\n", setting.c_str(), m.wav.size());
}

MicSource MicrophoneSource() { return Mic().source; }

bool MicrophoneAttached() {
    MicrophoneStart();
    return Mic().attached;
}

void MicrophoneListen(bool listening) {
    MicState& m = Mic();
    if (listening && !m.listening) MicrophoneIdle();
    m.listening = listening;
}

void MicrophoneRead(std::vector<std::int16_t>& out, unsigned want) {
    MicState& m = Mic();
    if (m.source == MicSource::Sdl && m.device != 0) {
        MicCaptureQueue& q = MicQueue();
        std::lock_guard<std::mutex> hold(q.lock);
        out.insert(out.end(), q.samples.begin(), q.samples.end());
        q.samples.clear();
        return;
    }
    // Off, or a capture device that did not open: silence.
    for (unsigned i = 0; i < want; ++i) {
        if (m.source == MicSource::Wav && m.wavPos < m.wav.size())
            out.push_back(m.wav[m.wavPos++]);
        else
            out.push_back(0);
    }
}

void MicrophoneIdle() {
    MicState& m = Mic();
    if (m.source == MicSource::Sdl && m.device != 0) {
        MicCaptureQueue& q = MicQueue();
        std::lock_guard<std::mutex> hold(q.lock);
        q.samples.clear();
    }
}

void MicrophoneReset() {
    MicState& m = Mic();
    if (m.device != 0) {
        SDL_CloseAudioDevice(m.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    {
        MicCaptureQueue& q = MicQueue();
        std::lock_guard<std::mutex> hold(q.lock);
        q.samples.clear();
    }
    m = MicState();
}

std::size_t MicrophoneWavPosition() { return Mic().wavPos; }

} // namespace platform
