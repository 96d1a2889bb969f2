// Sound forms: each form type through ISndResource::Load, from a memory file
// and from an ordinary file over the same bytes, then the getters and the
// effects image's enumeration.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Common/SndFx.h"
#include "audio/Common/SndWave.h"
#include "audio/KAV.h"
#include "platform/hw/Bus.h"
#include "tools/lib/SoundWriter.h"

namespace {

// Advanced by hand: one frame a tick of the play step.
struct FuzzTimer : KAV::ISndTimer {
    std::int64_t ms = 0;
    std::int64_t GetTime() const override { return ms; }
};
// One clock for the whole run: the engine reads it through its descriptor and PlayStep advances
// it. It is never set back, so time rises across loads and inputs.
FuzzTimer fuzzTimer;

// An ordinary file (method 0) over the bytes.
class FuzzFile : public KAV::ISndFile {
public:
    // Keeps the pointer and copies nothing, so the bytes must outlive the file.
    FuzzFile(const uint8_t* d, size_t n) : data(d), size(n) {}
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    // The counts are constant because the object lives on LoadBoth's stack: a Release that deleted
    // it would free memory that was never allocated.
    unsigned int AddRef() override { return 1; }
    unsigned int Release() override { return 1; }
    int eof() const override { return pos >= size; }
    unsigned int fsize() const override { return static_cast<unsigned>(size); }
    unsigned int ftell() const override { return static_cast<unsigned>(pos); }
    // Offsets count from the start for 0, from the position for 1 and from the end for 2. With 100
    // bytes, an offset of -4 from the end gives 96. The sum is made in 64 bits so that a negative
    // offset does not wrap; a target below zero or another whence leaves the position alone. A
    // target past the end is accepted, and eof is then true.
    void fseek(int offset, unsigned int whence) override {
        const long long base = whence == 0 ? 0 : whence == 1 ? static_cast<long long>(pos) : static_cast<long long>(size);
        const long long to = base + offset;
        if (whence <= 2 && to >= 0) pos = static_cast<size_t>(to);
    }
    // Returns 1 if every wanted byte was copied and 0 if not, rather than a count of items. With
    // 10 bytes left, a request for 4 items of 4 copies 10, moves to the end and returns 0. A
    // request for no bytes returns 1.
    unsigned int fread(void* buffer, unsigned int s, unsigned int count) override {
        const size_t want = static_cast<size_t>(s) * count;
        // A seek may have put the position past the end, where the plain subtraction would wrap to
        // a huge unsigned value.
        const size_t left = pos < size ? size - pos : 0;
        const size_t n = want < left ? want : left;
        // Skipped for zero bytes, since memcpy needs valid pointers even then and an empty input
        // may have none.
        if (n) std::memcpy(buffer, data + pos, n);
        pos += n;
        return n == want ? 1u : 0u;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Chooses the getters by resource ID; a null resource or another ID is accepted and nothing more
// is read from it. The results go into volatile variables so that the reads are not optimised
// away.
void Probe(KAV::ISndResource* r) {
    if (!r) return;
    KAV::_OBJECTDESC desc;
    desc.flags = 0x1FF;
    r->GetDescriptor(&desc);
    switch (r->GetResourceID().value) {
    case KAV::IID_ISndPrivateWave.value: {
        auto* w = static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave));
        volatile unsigned sink = w->GetDataStart() + w->GetDataLength() + w->GetPlayStart() + w->GetPlayLength();
        // Loops 0 to 3 are asked for whatever number the wave has, so the getters also meet
        // indices past its last loop.
        for (unsigned i = 0; i < 4; ++i) sink = sink + w->GetLoopStart(i) + w->GetLoopLength(i);
        if (const KAV::tWAVEFORMATEX* f = w->GetWaveFormat()) sink = sink + f->nSamplesPerSec;
        (void)sink;
        break;
    }
    case KAV::IID_ISndPrivateWaveStream.value: {
        auto* w = static_cast<KAV::ISndWaveStream*>(r->GetInterface(KAV::IID_ISndPrivateWaveStream));
        volatile unsigned sink = w->GetPlayStart() + w->GetPlayLength() + w->GetLoopLength(0) +
                                 w->GetWaveFormat()->wfx.nChannels;
        (void)sink;
        (void)r->GetInterface(KAV::IID_ISndFile);
        break;
    }
    case KAV::IID_ISndPrivateReverb.value: {
        auto* p = static_cast<KAV::ISndReverbParam*>(r->GetInterface(KAV::IID_ISndPrivateReverb));
        if (const KAV::_SNDREVERBINFO* info = p->GetInfo()) {
            volatile int sink = info->depthLeft + info->depthRight;
            (void)sink;
        }
        break;
    }
    case KAV::IID_ISndPrivateFxImage.value: {
        unsigned cursor = 0;
        KAV::ISndResource* fx = nullptr;
        // The cursor carries the place from call to call and must start at 0; the walk lasts until
        // Enumerate returns false.
        while (r->Enumerate(KAV::IID_ISndPrivateFx, &cursor, &fx))
            if (auto* f = static_cast<KAV::ISndFx*>(fx->GetInterface(KAV::IID_ISndPrivateFx))) {
                volatile unsigned sink = f->GetIndex();
                (void)sink;
            }
        break;
    }
    default: break;
    }
}

// Every wave or stream plays on a 3D emitter for 30 ticks, then stops.
void PlayStep(KAV::ISndSystem* engine, KAV::ISndResource* r) {
    // Other kinds leave here, before a player or an emitter is made for them.
    const KAV::IInterface& kind = r->GetResourceID();
    if (kind != KAV::IID_ISndPrivateWave && kind != KAV::IID_ISndPrivateWaveStream) return;
    KAV::ISndPlayer::_INTERFACE_DESC pd;
    pd.name = "Game3D";
    // Looks the player up by name and creates it only if there is none, so later loads on the same
    // engine can share it.
    auto* player = static_cast<KAV::ISndPlayer*>(engine->GetInterface(KAV::IID_ISndPlayer, &pd));
    if (!player) player = static_cast<KAV::ISndPlayer*>(engine->CreateInterface(KAV::IID_ISndPlayer, &pd));
    if (!player) return;
    KAV::ISndEmitter::_INTERFACE_DESC ed;
    ed.flags = 2;
    auto* emitter = static_cast<KAV::ISndEmitter*>(player->CreateInterface(KAV::IID_ISndEmitter, &ed));
    if (!emitter) return;
    const float at[3] = {300.0f, 0.0f, 200.0f};
    // Set before Play so that the emitter has its place by the first Render.
    emitter->Set(KAV::AUDIOCMD_POSITION, at);
    emitter->Play(r);
    // 30 ticks of 17 ms make 510 ms of timer time, so a longer sound is still playing when the
    // stop comes.
    for (int i = 0; i < 30; ++i) {
        fuzzTimer.ms += 17;
        engine->Render(nullptr);
    }
    // The typed null picks the overload that takes a resource; a bare nullptr does not name one.
    emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
    // One more tick gives the engine a Render after the stop while the emitter still exists.
    fuzzTimer.ms += 17;
    engine->Render(nullptr);
    emitter->Release();
}

// The two halves differ on purpose: the ordinary file's resource is registered, probed and played,
// the memory file's is neither registered nor played. The bytes must stay unchanged during the
// call, because the first file reads them in place.
void LoadBoth(KAV::ISndSystem* engine, KAV::ISndRsrcManager* manager, const std::vector<uint8_t>& bytes) {
    // From an ordinary file.
    FuzzFile file(bytes.data(), bytes.size());
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_FILE;
    desc.file = &file;
    if (KAV::ISndResource* r = manager->Load(&desc)) {
        Probe(r);
        PlayStep(engine, r);
        // This load did not ask for OBJDESC_NO_REGISTER, so the resource is taken out of the
        // manager before its reference is dropped. The file behind it is a local and goes when
        // this function returns.
        manager->UnRegister(r);
        r->Release();
    }
    // From a memory file over a copy in bus memory.
    if (bytes.empty()) return;
    void* block = platform::hw::BusAlloc(bytes.size(), 64);
    if (!block) return;
    std::memcpy(block, bytes.data(), bytes.size());
    auto* mem = new KAV::CSndMemFile(block, static_cast<unsigned>(bytes.size()));
    if (mem) {
        KAV::_OBJECTDESC m;
        m.flags = KAV::OBJDESC_FILE | KAV::OBJDESC_NO_REGISTER;
        m.file = mem;
        if (KAV::ISndResource* r = manager->Load(&m)) {
            Probe(r);
            r->Release();
        }
        // Drops the reference held since new, after the resource has gone. The block is freed only
        // once the manager has let go of everything too, because the memory file was built over it
        // without a length of its own to fall back on.
        mem->Release();
    }
    manager->ReleaseAll(true);
    platform::hw::BusFree(block);
}

} // namespace

// The input is loaded once as it came and then, if it has 12 bytes or more, once for each of the
// six types, so one input makes up to seven LoadBoth calls on a single engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &fuzzTimer;
    desc.buffers2 = 44;
    desc.buffers4 = 60;
    desc.streams = 4;
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(&desc);
    if (!engine) return 0;
    auto* manager = static_cast<KAV::ISndRsrcManager*>(engine->GetInterface(KAV::IID_ISndResource));
    std::vector<uint8_t> bytes(data, data + size);
    LoadBoth(engine, manager, bytes);
    // The same bytes as each form type the library makes.
    static const char* const kTypes[] = {"WAVE", "WAVS", "data", "XSSR", "DSPF", "XFXI"};
    if (size >= 12)
        for (const char* type : kTypes) {
            // Overwrites the type in place, so each turn replaces the last one's four bytes and
            // the rest of the input stays the same.
            std::memcpy(bytes.data() + 8, type, 4);
            LoadBoth(engine, manager, bytes);
        }
    engine->Release();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::WaveDesc looped = tools::ToneWave(0.01, 8000);
    // This wave fills in loops, name, GUID and play region, while the plain tone written first
    // leaves them at their defaults.
    looped.loops = {{0, 10}, {20, 30}};
    looped.name = "seed";
    looped.guid = tools::Bytes(16, 7);
    looped.hasPlayRegion = true;
    looped.playStart = 4;
    seeds.push_back(tools::WriteWave(tools::ToneWave(0.01, 8000)));
    seeds.push_back(tools::WriteWave(looped));
    tools::StreamDesc stream;
    stream.samples.assign(64, 100);
    stream.loop = true;
    stream.loopLength = 16;
    stream.pdatBytes = 8;
    seeds.push_back(tools::WriteStream(stream));
    seeds.push_back(tools::WriteReverb(3, -600, -600));
    tools::FxDesc fx;
    fx.name = "echo";
    fx.index = 2;
    fx.blocks[0] = tools::Bytes(12, 1);
    seeds.push_back(tools::WriteFx(fx));
    // The same effect twice, so that Probe's enumeration has more than one step to take.
    seeds.push_back(tools::WriteFxImage(tools::Bytes(32, 3), tools::Bytes(8, 4), {fx, fx}));
}
