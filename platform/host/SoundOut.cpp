// The host's sound output: per-blank mixing and the WAV file.
#include "platform/host/SoundOut.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

constexpr const char* kAppendMark = "BRONDELS_AUDIO_CONTINUE";

struct Out {
    bool started = false;
    int nextId = 1;
    std::vector<std::pair<int, SoundSource>> sources;
    std::vector<std::int16_t>* capture = nullptr;
    std::FILE* wav = nullptr;
    std::uint32_t dataBytes = 0;
};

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

void Blank() {
    Out& s = State();
    std::int32_t mix[kSoundOutSamplesPerBlank * 2] = {};
    auto sources = s.sources;
    for (auto& [id, fn] : sources) fn(mix, kSoundOutSamplesPerBlank);
    std::uint8_t bytes[kSoundOutSamplesPerBlank * 4];
    for (unsigned i = 0; i < kSoundOutSamplesPerBlank * 2; ++i) {
        std::int32_t v = mix[i] < -32768 ? -32768 : mix[i] > 32767 ? 32767 : mix[i];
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
}

} // namespace

void SoundOutStart() {
    Out& s = State();
    if (s.started) return;
    s.started = true;
    AddVBlankHandler(&Blank);
    std::atexit(&SoundOutCloseWav);
    const std::string& path = GetSettings().audioOut;
    if (!path.empty()) {
        if (!SoundOutOpenWav(path, path == GetSettings().audioContinue))
            std::fprintf(stderr, "BRONDELS_AUDIO_OUT: cannot write '%s'; no sound file\n", path.c_str());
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

void SoundOutCapture(std::vector<std::int16_t>* sink) {
    SoundOutStart();
    State().capture = sink;
}

bool SoundOutOpenWav(const std::string& path, bool append) {
    SoundOutCloseWav();
    Out& s = State();
    s.dataBytes = 0;
    if (append) {
        s.wav = std::fopen(path.c_str(), "r+b");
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
    s.wav = std::fopen(path.c_str(), "w+b");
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
