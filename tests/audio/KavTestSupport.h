// Test support for the audio library: a hand-driven timer, sound files in
// memory, and registration of sounds made by our own writer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "audio/Common/SndFx.h"
#include "audio/Common/SndPool.h"
#include "audio/Common/SndWave.h"
#include "audio/KAV.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "platform/ee/sif.h"
#include "platform/host/SoundLog.h"
#include "platform/iop/kavsd.h"
#include "tools/lib/SoundWriter.h"

namespace kavtest {

struct ManualTimer : KAV::ISndTimer {
    std::int64_t ms = 0;
    std::int64_t GetTime() const override { return ms; }
};

// An ordinary file (method 0) over bytes: positions are offsets. It counts
// the references it is given back.
class MemoryFile : public KAV::ISndFile {
public:
    explicit MemoryFile(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    unsigned int AddRef() override { return ++refs; }
    unsigned int Release() override { return refs ? --refs : 0; }
    int eof() const override { return pos >= bytes.size(); }
    unsigned int fsize() const override { return static_cast<unsigned>(bytes.size()); }
    unsigned int ftell() const override { return static_cast<unsigned>(pos); }
    void fseek(int offset, unsigned int whence) override {
        const long long base = whence == 0 ? 0 : whence == 1 ? static_cast<long long>(pos)
                                                             : static_cast<long long>(bytes.size());
        const long long to = whence == 2 ? base + offset : base + offset;
        if (whence <= 2 && to >= 0) pos = static_cast<std::size_t>(to);
    }
    unsigned int fread(void* buffer, unsigned int size, unsigned int count) override {
        const std::size_t want = static_cast<std::size_t>(size) * count;
        const std::size_t left = pos < bytes.size() ? bytes.size() - pos : 0;
        const std::size_t n = want < left ? want : left;
        if (n) std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n == want ? 1u : 0u;
    }
    const char* name() const override { return "memory"; }
    unsigned int refs = 1;

private:
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
};

// A resource of class T loaded straight from a form through an ordinary
// file (no manager needed); null when its Load refused the form.
template <class T> T* LoadForm(const std::vector<std::uint8_t>& bytes) {
    MemoryFile file(bytes);
    std::uint8_t h[12] = {};
    if (!file.fread(h, 12, 1)) return nullptr;
    KAV::_RIFFHEADER header;
    header.id = KAV::Riff::Le32(h);
    header.size = KAV::Riff::Le32(h + 4);
    header.type = KAV::Riff::Le32(h + 8);
    T* t = new T;
    if (!t) return nullptr;
    if (!t->Load(&file, header)) {
        t->Release();
        return nullptr;
    }
    return t;
}

// The sound module loaded, with fresh state, and the driver unbound; the
// module's server goes and everything is fresh again afterwards.
struct SoundModule {
    SoundModule() {
        Fresh();
        platform::iop::StartKavsd();
    }
    ~SoundModule() {
        Fresh();
        platform::SifRegisterServer(platform::iop::kKavsdServer, nullptr);
    }
    static void Fresh() {
        platform::SifHoldCalls(0);
        platform::SifServePending();
        platform::iop::ResetKavsd();
        KAV::CSndDriver::ResetStatics();
        KAV::CSndMemAllocator::SafeDeleteInstance();
    }
};

inline KAV::ISndDriver* Driver(KAV::ISndSystem* engine) {
    return static_cast<KAV::ISndDriver*>(engine->GetInterface(KAV::IID_ISndDriver));
}
// Binds the engine's driver to the module.
inline bool Bind(KAV::ISndSystem* engine) {
    KAV::ISndDriver* d = Driver(engine);
    return d && d->DownloadImage(nullptr);
}

inline KAV::ISndRsrcManager* Resources(KAV::ISndSystem* engine) {
    return static_cast<KAV::ISndRsrcManager*>(engine->GetInterface(KAV::IID_ISndResource));
}

// Registers the file under the name; the registered resource (no reference
// kept for the caller), or null when the library refused it.
inline KAV::ISndResource* Register(KAV::ISndSystem* engine, const char* name, const std::vector<std::uint8_t>& bytes,
                                   std::uint32_t extraFlags = 0) {
    MemoryFile file(bytes);
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_FILE | extraFlags;
    std::snprintf(desc.name, sizeof desc.name, "%s", name);
    desc.file = &file;
    KAV::ISndResource* r = Resources(engine)->Load(&desc);
    if (r) {
        // The file ends with this call: the resource lets it go.
        KAV::_OBJECTDESC noFile;
        noFile.flags = KAV::OBJDESC_FILE;
        r->SetDescriptor(&noFile);
        r->Release();
    }
    return r;
}

inline KAV::ISndResource* RegisterTone(KAV::ISndSystem* engine, const char* name, double seconds,
                                       std::uint32_t extraFlags = 0) {
    return Register(engine, name, tools::WriteWave(tools::ToneWave(seconds, 8000)), extraFlags);
}

inline KAV::ISndPlayer* Player(KAV::ISndSystem* engine, const char* name) {
    KAV::ISndPlayer::_INTERFACE_DESC desc;
    desc.name = name;
    auto* p = static_cast<KAV::ISndPlayer*>(engine->GetInterface(KAV::IID_ISndPlayer, &desc));
    return p ? p : static_cast<KAV::ISndPlayer*>(engine->CreateInterface(KAV::IID_ISndPlayer, &desc));
}

inline KAV::ISndEmitter* Emitter(KAV::ISndSystem* engine, const char* player, std::uint32_t flags = 2) {
    KAV::ISndEmitter::_INTERFACE_DESC desc;
    desc.flags = flags;
    return static_cast<KAV::ISndEmitter*>(Player(engine, player)->CreateInterface(KAV::IID_ISndEmitter, &desc));
}

inline bool LogHas(const std::string& text) {
    for (const std::string& line : platform::SoundLogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

} // namespace kavtest
