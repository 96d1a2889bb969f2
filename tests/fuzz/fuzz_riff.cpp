// RIFF sound files: the audio library's reader, then registration and play
// of whatever it accepted.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/KAV.h"
#include "audio/KAVRiff.h"
#include "tools/lib/SoundWriter.h"

namespace {

struct Timer : KAV::ISndTimer {
    std::int64_t GetTime() const override { return 0; }
};

// Serves the input bytes as a sound file that can only be read forwards. The object lives on the
// caller's stack, so AddRef and Release count nothing and free nothing.
class Bytes : public KAV::ISndFile {
public:
    Bytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    unsigned AddRef() override { return 1; }
    unsigned Release() override { return 1; }
    bool eof() override { return pos >= size; }
    unsigned fsize() override { return static_cast<unsigned>(size); }
    unsigned ftell() override { return static_cast<unsigned>(pos); }
    int fseek(int, unsigned) override { return -1; }
    unsigned fread(void* buffer, unsigned s, unsigned count) override {
        size_t n = static_cast<size_t>(s) * count;
        // Clamping to what is left keeps pos at or below size, so the subtraction cannot wrap.
        if (n > size - pos) n = size - pos;
        if (n) std::memcpy(buffer, data + pos, n);
        pos += n;
        // Counts whole items only, though pos also passes a partial one: with 10 bytes left, three
        // items of 4 copy 10 bytes and return 2. An item size of zero returns 0 instead of
        // dividing by it.
        return static_cast<unsigned>(s ? n / s : 0);
    }
    const char* name() override { return "fuzz"; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KAV::RiffSound sound;
    std::string error;
    // The parser runs first on the raw bytes and its result is dropped, so the load through the
    // engine below is tried even for input it rejects.
    KAV::ParseRiffSound(data, size, sound, error);
    // Static, so the timer outlives the engine that is handed its address.
    static Timer timer;
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &timer;
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(&desc);
    if (!engine) return 0;
    auto* manager = static_cast<KAV::ISndRsrcManager*>(engine->GetInterface(KAV::IID_ISndResource));
    Bytes file(data, size);
    KAV::_OBJECTDESC object;
    object.flags = KAV::OBJDESC_NAMED | KAV::OBJDESC_FILE;
    std::strcpy(object.name, "fuzz.wav");
    object.file = &file;
    // A null result means the bytes were refused; only an accepted sound is played and rendered.
    if (KAV::ISndResource* r = manager->Load(&object)) {
        KAV::EmitterDesc e;
        auto* player = static_cast<KAV::ISndPlayer*>(engine->CreateInterface(KAV::IID_ISndPlayer, const_cast<char*>("p")));
        auto* emitter = static_cast<KAV::ISndEmitter*>(player->CreateInterface(KAV::IID_ISndEmitter, &e));
        emitter->Play(r);
        engine->Render(nullptr);
        r->Release();
    }
    // The engine is released at the end of each run that created one, after the resource it
    // loaded.
    engine->Release();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::WaveDesc looped = tools::ToneWave(0.01, 8000);
    // The loop fields and the name are set only on this copy; the first seed is the same tone
    // without them.
    looped.loop = true;
    looped.loopLength = 10;
    looped.name = "seed";
    seeds.push_back(tools::WriteWave(tools::ToneWave(0.01, 8000)));
    seeds.push_back(tools::WriteWave(looped));
    seeds.push_back(tools::WriteReverb());
}
