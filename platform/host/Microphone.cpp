// The host's microphone: SDL2 capture, a WAV file or silence.
#include "platform/host/Microphone.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>

#include "platform/host/Console.h"
#include "platform/host/LibraryNoise.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

struct MicState {
    bool started = false;
    MicSource source = MicSource::Off;
    bool attached = false;
    bool listening = false;
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<MicWavReader> wav;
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
    // What ALSA prints looking for a capture device is kept for the voice
    // trace where the microphone hears silence (said below in one line).
    LibraryNoise noise;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noise.End(false, "voice");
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
        noise.End(false, "voice");
        ConsoleError("BRONDELS_MIC: capture device %s%s%s did not open (%s); the microphone hears silence\n",
                     name.empty() ? "" : "\"", name.empty() ? "(default)" : name.c_str(), name.empty() ? "" : "\"",
                     SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    noise.End(true, "voice");
    SDL_PauseAudioDevice(m.device, 0);
    if (TraceOn("voice"))
        ConsolePrintf(0, "voice: microphone: %s capture%s%s\n", SDL_GetCurrentAudioDriver(), name.empty() ? "" : " ",
                      name.c_str());
}

} // namespace

struct MicWavReader::Impl {
    SDL_AudioSpec wavFormat{};
    Uint8* pcm = nullptr;
    Uint32 length = 0;
    SDL_AudioStream* stream = nullptr;
    std::size_t frameBytes = 0;
    std::size_t feedFrames = 0; // a whole number of the rates' common periods
    std::size_t fed = 0;      // bytes of the file's samples given to the resampler
    bool flushed = false;
    std::size_t total = 0;    // samples the file gives
    std::size_t given = 0;
};

// The file's frames handed to the resampler at a time: at least this many,
// and a whole number of periods of the two rates, so that every piece gives
// a whole number of 16 kHz samples and the pieces join as the whole would.
constexpr std::size_t kMicFeedFrames = 4096;

std::size_t FeedFrames(unsigned rate) {
    const std::size_t period = rate / std::gcd(rate, kMicRate);
    return (kMicFeedFrames + period - 1) / period * period;
}

MicWavReader::MicWavReader() : impl_(std::make_unique<Impl>()) {}
MicWavReader::~MicWavReader() { Close(); }

void MicWavReader::Close() {
    if (impl_->stream) SDL_FreeAudioStream(impl_->stream);
    if (impl_->pcm) SDL_FreeWAV(impl_->pcm);
    *impl_ = Impl{};
}

std::size_t MicWavReader::Length() const { return impl_->total; }
std::size_t MicWavReader::Position() const { return impl_->given; }

bool MicWavReader::Open(const std::uint8_t* data, std::size_t size, std::string& error) {
    Close();
    Impl& w = *impl_;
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
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &w.wavFormat, &w.pcm, &w.length)) {
        error = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        w.pcm = nullptr;
        return false;
    }
    const unsigned rate = w.wavFormat.freq > 0 ? static_cast<unsigned>(w.wavFormat.freq) : 0;
    if (rate < kMicWavMinRate || rate > kMicWavMaxRate || w.wavFormat.channels == 0 || w.wavFormat.channels > 32) {
        error = "a WAV file of " + std::to_string(w.wavFormat.freq) + " Hz and " + std::to_string(w.wavFormat.channels) +
                " channels: the microphone takes 8000-48000 Hz and 1-32 channels";
        Close();
        return false;
    }
    w.stream = SDL_NewAudioStream(w.wavFormat.format, w.wavFormat.channels, w.wavFormat.freq, AUDIO_S16SYS, 1, static_cast<int>(kMicRate));
    if (!w.stream) {
        error = std::string("a WAV format that cannot be converted (") + SDL_GetError() + ")";
        Close();
        return false;
    }
    w.frameBytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(w.wavFormat.format) / 8) * w.wavFormat.channels;
    w.feedFrames = FeedFrames(rate);
    const std::size_t frames = w.frameBytes ? w.length / w.frameBytes : 0;
    w.length = static_cast<Uint32>(frames * w.frameBytes);
    w.total = static_cast<std::size_t>(static_cast<unsigned long long>(frames) * kMicRate / rate);
    return true;
}

std::size_t MicWavReader::Read(std::vector<std::int16_t>& out, std::size_t want) {
    Impl& w = *impl_;
    std::size_t got = 0;
    while (w.stream && got < want && w.given < w.total) {
        const int available = SDL_AudioStreamAvailable(w.stream) / 2;
        if (available <= 0) {
            if (w.fed < w.length) {
                const std::size_t n = std::min<std::size_t>(w.feedFrames * w.frameBytes, w.length - w.fed);
                if (SDL_AudioStreamPut(w.stream, w.pcm + w.fed, static_cast<int>(n)) != 0) break;
                w.fed += n;
                continue;
            }
            if (w.flushed) break;
            // The resampler keeps back the last few milliseconds even when
            // flushed: a tenth of a second of silence behind the samples
            // brings them out (the length stops at the samples' own).
            const std::vector<Uint8> tail(w.frameBytes * static_cast<std::size_t>(w.wavFormat.freq / 10), w.wavFormat.silence);
            w.flushed = true;
            if ((!tail.empty() && SDL_AudioStreamPut(w.stream, tail.data(), static_cast<int>(tail.size())) != 0) ||
                SDL_AudioStreamFlush(w.stream) != 0)
                break;
            continue;
        }
        const std::size_t n = std::min({want - got, w.total - w.given, static_cast<std::size_t>(available)});
        const std::size_t at = out.size();
        out.resize(at + n);
        const int bytes = SDL_AudioStreamGet(w.stream, out.data() + at, static_cast<int>(n * 2));
        const std::size_t taken = bytes > 0 ? static_cast<std::size_t>(bytes) / 2 : 0;
        out.resize(at + taken);
        if (taken == 0) break;
        got += taken;
        w.given += taken;
    }
    // A resampler that gives out early ends the file there.
    if (got < want && w.given < w.total && w.flushed && SDL_AudioStreamAvailable(w.stream) <= 0) w.total = w.given;
    return got;
}

bool MicrophoneDecodeWav(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>& out,
                         std::string& error) {
    out.clear();
    MicWavReader reader;
    if (!reader.Open(data, size, error)) return false;
    out.reserve(reader.Length());
    while (reader.Read(out, 65536) > 0) {
    }
    return true;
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
    m.wav = std::make_unique<MicWavReader>();
    if (!m.wav->Open(bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "BRONDELS_MIC=%s: %s\n", setting.c_str(), error.c_str());
        std::exit(1);
    }
    m.source = MicSource::Wav;
    if (TraceOn("voice"))
        ConsolePrintf(0, "voice: microphone: %s, %zu samples\n", setting.c_str(), m.wav->Length());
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
    // A WAV file's next samples, then silence past its end; off, or a
    // capture device that did not open: silence.
    std::size_t got = m.source == MicSource::Wav && m.wav ? m.wav->Read(out, want) : 0;
    out.insert(out.end(), want - got, 0);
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

std::size_t MicrophoneWavPosition() { return Mic().wav ? Mic().wav->Position() : 0; }

} // namespace platform
