// The host's sound output: per-blank mixing and the WAV file.
#include "platform/host/SoundOut.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/LibraryNoise.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

constexpr const char* kAppendMark = "BRONDELS_AUDIO_CONTINUE";

struct Out {
    bool started = false;
    // The recording's path SoundOutStart last acted on: a run that names
    // another (a child boot forked after the process started its output)
    // records to its own file.
    std::string wavSetting;
    int nextId = 1;
    std::vector<std::pair<int, SoundSource>> sources;
    std::vector<std::int16_t>* capture = nullptr;
    std::FILE* wav = nullptr;
    std::uint32_t dataBytes = 0;
    // Live sound.
    SoundSink* sink = nullptr;
    bool fed = false; // a block went to the sink already
    std::uint64_t underruns = 0;
    std::uint64_t skipped = 0;
    double gain = 1.0; // the limiter's
    bool mono = false;
};

constexpr std::uint32_t kBlockBytes = kSoundOutSamplesPerBlank * 4;

// The sound card through SDL2 audio: a queue the device's thread drains,
// silence when it runs dry. (SDL's own queue runs its thread on a 64 KB
// stack, too small for this program's thread-local storage.)
class CardSink : public SoundSink {
public:
    bool Open(std::string& error) {
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(kSoundOutRate);
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = 512;
        want.callback = &CardSink::Pull;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error = SDL_GetError();
            return false;
        }
        chunk_ = static_cast<std::uint32_t>(have.samples) * 4;
        rate_ = have.freq;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }
    void Queue(const std::uint8_t* bytes, std::uint32_t size) override {
        SDL_LockAudioDevice(device_);
        if (at_ > 0 && at_ == queue_.size()) {
            queue_.clear();
            at_ = 0;
        }
        queue_.insert(queue_.end(), bytes, bytes + size);
        SDL_UnlockAudioDevice(device_);
    }
    std::uint32_t Queued() const override {
        SDL_LockAudioDevice(device_);
        const std::uint32_t n = static_cast<std::uint32_t>(queue_.size() - at_);
        SDL_UnlockAudioDevice(device_);
        return n;
    }
    std::uint32_t Chunk() const override { return chunk_; }
    int Rate() const { return rate_; }
    unsigned Samples() const { return chunk_ / 4; }

private:
    // On SDL's audio thread, with the device locked.
    static void SDLCALL Pull(void* user, Uint8* stream, int len) {
        auto* self = static_cast<CardSink*>(user);
        const std::size_t n = std::min(static_cast<std::size_t>(len), self->queue_.size() - self->at_);
        std::memcpy(stream, self->queue_.data() + self->at_, n);
        std::memset(stream + n, 0, static_cast<std::size_t>(len) - n);
        self->at_ += n;
        if (self->at_ > (1u << 20)) {
            self->queue_.erase(self->queue_.begin(), self->queue_.begin() + static_cast<long>(self->at_));
            self->at_ = 0;
        }
    }

    SDL_AudioDeviceID device_ = 0;
    std::uint32_t chunk_ = 0;
    int rate_ = 0;
    std::vector<std::uint8_t> queue_;
    std::size_t at_ = 0;
};

CardSink* g_card = nullptr;

Out& State() {
    static Out s;
    return s;
}

void Le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void WriteHeader(std::FILE* f, std::uint32_t dataBytes) {
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                          1,   0,   2,   0,   0, 0, 0, 0, 0,   0,   0,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a'};
    Le32(h + 4, 36 + dataBytes);
    Le32(h + 24, kSoundOutRate);
    Le32(h + 28, kSoundOutRate * 4);
    Le32(h + 40, dataBytes);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, f);
    std::fseek(f, 0, SEEK_END);
}

// One block to the live sink, kept ahead of what it plays.
void Feed(Out& s, const std::uint8_t* bytes) {
    const std::uint32_t queued = s.sink->Queued();
    const std::uint32_t low = kBlockBytes + (s.sink->Chunk() & ~3u);
    if (s.fed && queued == 0) {
        ++s.underruns;
        if (TraceOn("sound"))
            ConsolePrintf(0, "sound: underrun at frame %llu (%llu so far)\n", static_cast<unsigned long long>(FrameCount()),
                          static_cast<unsigned long long>(s.underruns));
    }
    s.fed = true;
    if (queued > low + 2 * kBlockBytes) {
        ++s.skipped;
        return;
    }
    if (queued < low) {
        static const std::uint8_t silence[4096] = {};
        for (std::uint32_t left = (low - queued) & ~3u; left > 0;) {
            const std::uint32_t n = left < sizeof silence ? left : static_cast<std::uint32_t>(sizeof silence);
            s.sink->Queue(silence, n);
            left -= n;
        }
    }
    s.sink->Queue(bytes, kBlockBytes);
}

// With BRONDELS_SOUND on, the sound card plays the output: 48 kHz 16-bit
// stereo, SDL converting when the device wants otherwise.
void OpenCard() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // ALSA says at length why it found no card; the one line below says it
    // for the player.
    LibraryNoise noise;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noise.End(false, "sound");
        ConsoleError("BRONDELS_SOUND: no sound device (%s); running silent\n", SDL_GetError());
        return;
    }
    auto* card = new CardSink;
    std::string error;
    if (!card->Open(error)) {
        noise.End(false, "sound");
        ConsoleError("BRONDELS_SOUND: no sound device (%s); running silent\n", error.c_str());
        delete card;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    noise.End(true, "sound");
    g_card = card;
    State().sink = g_card;
    if (TraceOn("sound"))
        ConsolePrintf(0, "sound: %s device, %d Hz, %u samples at a time\n", SDL_GetCurrentAudioDriver(), card->Rate(),
                      card->Samples());
    std::atexit([] {
        if (TraceOn("sound"))
            ConsolePrintf(0, "sound: %llu underruns, %llu blocks skipped\n",
                          static_cast<unsigned long long>(State().underruns),
                          static_cast<unsigned long long>(State().skipped));
    });
}

// The limiter over one block (see kSoundOutCeiling): the gain each stereo
// sample needs, taken at once when lower than the running gain, which
// otherwise moves back towards 1 by a fixed fraction a sample.
void Limit(double& gain, std::int32_t* mix, unsigned frames) {
    static const double kRecover = 1.0 - std::exp(-1.0 / (kSoundOutLimiterRelease * kSoundOutRate));
    for (unsigned i = 0; i < frames; ++i) {
        std::int32_t* pair = mix + 2 * i;
        const std::int64_t peak = std::max(std::llabs(pair[0]), std::llabs(pair[1]));
        if (gain < 1.0) {
            gain += (1.0 - gain) * kRecover;
            if (gain > 1.0 - 1e-6) gain = 1.0;
        }
        const double needed = peak > kSoundOutCeiling ? double(kSoundOutCeiling) / double(peak) : 1.0;
        if (needed < gain) gain = needed;
        if (gain == 1.0) continue;
        for (int c = 0; c < 2; ++c) {
            // Toward zero, so a sample at the needed gain stays within the ceiling.
            pair[c] = static_cast<std::int32_t>(std::trunc(double(pair[c]) * gain));
        }
    }
}

// Both channels of each sample half their sum (toward zero).
void Mono(std::int32_t* mix, unsigned frames) {
    for (unsigned i = 0; i < frames; ++i) {
        const std::int64_t both = (std::int64_t(mix[2 * i]) + mix[2 * i + 1]) / 2;
        mix[2 * i] = mix[2 * i + 1] = static_cast<std::int32_t>(both);
    }
}

void Blank() {
    Out& s = State();
    std::int32_t mix[kSoundOutSamplesPerBlank * 2] = {};
    auto sources = s.sources;
    for (auto& [id, fn] : sources) fn(mix, kSoundOutSamplesPerBlank);
    if (s.mono) Mono(mix, kSoundOutSamplesPerBlank);
    Limit(s.gain, mix, kSoundOutSamplesPerBlank);
    std::uint8_t bytes[kSoundOutSamplesPerBlank * 4];
    for (unsigned i = 0; i < kSoundOutSamplesPerBlank * 2; ++i) {
        const std::int32_t v = mix[i];
        if (s.capture) s.capture->push_back(static_cast<std::int16_t>(v));
        bytes[i * 2] = static_cast<std::uint8_t>(v);
        bytes[i * 2 + 1] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> 8);
    }
    if (s.wav) {
        std::fwrite(bytes, 1, sizeof bytes, s.wav);
        s.dataBytes += sizeof bytes;
        // The header follows the data at every blank (its seeks hand the
        // bytes to the system): a run stopped by a signal leaves a whole
        // recording up to its last blank.
        WriteHeader(s.wav, s.dataBytes);
    }
    if (s.sink) Feed(s, bytes);
}

} // namespace

void SoundOutStart() {
    Out& s = State();
    const std::string& path = GetSettings().audioOut;
    if (s.started && path == s.wavSetting) return;
    if (!s.started) {
        s.started = true;
        AddVBlankHandler(&Blank);
        std::atexit(&SoundOutCloseWav);
        if (LiveSoundWanted(GetSettings())) OpenCard();
    }
    const bool recording = !s.wavSetting.empty();
    s.wavSetting = path;
    if (path.empty()) {
        // Settings that name no recording end the one the earlier settings
        // named (a file opened by hand stays), as the sound log follows its
        // own setting.
        if (recording) SoundOutCloseWav();
    } else if (!SoundOutOpenWav(path, path == GetSettings().audioContinue)) {
        ConsoleError("BRONDELS_AUDIO_OUT: cannot write '%s'; no sound file\n", path.c_str());
    }
}

int SoundOutAddSource(SoundSource source) {
    SoundOutStart();
    Out& s = State();
    int id = s.nextId++;
    s.sources.emplace_back(id, std::move(source));
    return id;
}

void SoundOutRemoveSource(int id) {
    auto& v = State().sources;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->first == id) {
            v.erase(it);
            return;
        }
}

void SoundOutSetSink(SoundSink* sink) {
    Out& s = State();
    s.sink = sink;
    s.fed = false;
    s.underruns = 0;
    s.skipped = 0;
}

double SoundOutLimiterGain() { return State().gain; }
void SoundOutResetLimiter() { State().gain = 1.0; }

void SoundOutSetMono(bool mono) {
    Out& s = State();
    if (mono != s.mono && TraceOn("sound")) ConsolePrintf(0, "sound: %s output\n", mono ? "mono" : "stereo");
    s.mono = mono;
}
bool SoundOutMono() { return State().mono; }

std::uint64_t SoundOutUnderruns() { return State().underruns; }
std::uint64_t SoundOutSkipped() { return State().skipped; }
bool SoundOutLive() { return g_card != nullptr && State().sink == g_card; }

void SoundOutCapture(std::vector<std::int16_t>* sink) {
    SoundOutStart();
    State().capture = sink;
}

bool SoundOutOpenWav(const std::string& path, bool append) {
    SoundOutCloseWav();
    Out& s = State();
    s.dataBytes = 0;
    if (append) {
        s.wav = std::fopen(path.c_str(), "r+be"); // close-on-exec: a hand-off reopens it
        if (s.wav) {
            std::fseek(s.wav, 0, SEEK_END);
            long size = std::ftell(s.wav);
            if (size >= 44) {
                s.dataBytes = static_cast<std::uint32_t>(size - 44);
                return true;
            }
            std::fclose(s.wav);
        }
    }
    s.wav = std::fopen(path.c_str(), "w+be");
    if (!s.wav) return false;
    WriteHeader(s.wav, 0);
    return true;
}

void SoundOutCloseWav() {
    Out& s = State();
    if (!s.wav) return;
    WriteHeader(s.wav, s.dataBytes);
    std::fclose(s.wav);
    s.wav = nullptr;
}

void SoundOutHandOff() {
    const std::string& path = GetSettings().audioOut;
    SoundOutCloseWav();
    if (!path.empty()) setenv(kAppendMark, path.c_str(), 1);
}

} // namespace platform
