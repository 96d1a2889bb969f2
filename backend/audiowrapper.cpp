// Sounds in packages.
#include "backend/audiowrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/Common/SndResourceCtrl.h"
#include "backend/streammanager.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"

// Ties the sounds of packages to layers and gives back what a layer took. SetMemoryLayer picks the
// side of sound memory to allocate from and records the memory state; PatchResource then loads
// RIFF forms from bus memory and leaves their references in the layer's list. AddPackageDataBank
// has to follow the PatchResource calls of its package, because it consumes the bank containers
// and the control-table mark they left pending. MemFree unregisters and releases the layer's list,
// then rolls sound memory back to the recorded state. MemFileWrapper is the file through which the
// library reads a form during the load.
AudioWrapper& AudioWrapper::GetInstance() {
    static AudioWrapper instance;
    return instance;
}

// Maps layers -16 to 16 onto the 33 array entries: -16 gives 0, 0 gives 16, 16 gives 32. On false
// the index is not set, so callers must leave.
static bool LayerIndex(int layer, int& index) {
    if (layer < -16 || layer > 16) return false;
    index = layer + 16;
    return true;
}

void AudioWrapper::SetMemoryLayer(int layer) {
    int i;
    if (!LayerIndex(layer, i) || !KAV::ISndSystem::GetInstance(nullptr)) return;
    KAV::ISndMemory* m = KAV::ISndMemory::GetManager();
    if (!m) return;
    // Layers from 0 up allocate at the low end, negative ones at the high end.
    const auto direction = layer >= 0 ? KAV::ISndMemory::DIRECTION_LOW : KAV::ISndMemory::DIRECTION_HIGH;
    if (m->GetDirection() != direction) m->SetDirection(direction);
    // This is the mark MemFree goes back to. A second call for the same layer replaces it, so it
    // belongs before the layer's first allocation.
    mLayerStates[i] = m->GetState();
}

// The side of memory comes from the manager's current direction, not from the first argument. 0
// means nothing was allocated.
std::uint32_t AudioWrapper::MemAlloc(int, std::uint32_t size) {
    if (!KAV::ISndSystem::GetInstance(nullptr) || size == 0) return 0;
    KAV::ISndMemory* m = KAV::ISndMemory::GetManager();
    // Sound memory: the address is the pointer's value.
    return m ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m->MemAlloc(size, 1))) : 0;
}

void AudioWrapper::MemFree(int layer) {
    int i;
    if (!LayerIndex(layer, i)) return;
    if (KAV::ISndSystem* system = KAV::ISndSystem::GetInstance(nullptr)) {
        // The library settles the group; a library that never does must not
        // hang the removal.
        int tries = 0;
        // Stops at the first non-zero answer, or after 1000 calls.
        while (!system->FlushPendingAllocations(layer) && ++tries < 1000) {
        }
    }
    if (KAV::ISndSystem* system = KAV::ISndSystem::GetInstance(nullptr)) {
        auto* manager = static_cast<KAV::ISndRsrcManager*>(system->GetInterface(KAV::IID_ISndResource));
        // Each entry stands for one reference held by the layer. Unregistering comes first,
        // because after Release the pointer may no longer be used.
        for (KAV::ISndResource* resource : mLayerResources[i]) {
            unsigned cursor = 0;
            KAV::ISndInterface* voice = nullptr;
            // A voice still playing the sound only causes a warning; the removal goes on. The
            // cursor starts at 0 for each resource, so each is compared with the whole voice list.
            while (system->Enumerate(KAV::IID_ISndVoice, &cursor, &voice))
                if (voice && voice->GetInterface(KAV::IID_ISndResource) == resource)
                    platform::ConsoleError("Warning: Tried to remove playing sound resource\n");
            if (manager) manager->UnRegister(resource);
            resource->Release();
        }
    }
    mLayerResources[i].clear();
    KAV::ISndMemory::CState& rec = mLayerStates[i];
    // A zero end is taken as "no state recorded": the resources are gone by now, but sound memory
    // is left as it is.
    if (!rec.mLow || !rec.mHigh) return;
    KAV::ISndMemory* m = KAV::ISndMemory::GetManager();
    KAV::ISndMemory::CState now = m->GetState();
    // Restores only while both ends still lie at or beyond the mark. With a mark of low 100 and
    // high 900, a current 300 and 900 is rolled back; a current low of 60 is not, since restoring
    // would raise the low end again over space already given back.
    if (!(now.mLow < rec.mLow || rec.mHigh < now.mHigh)) {
        m->SetDirection(layer > 0 ? KAV::ISndMemory::DIRECTION_LOW
                        : layer == 0 ? KAV::ISndMemory::DIRECTION_BOTH
                                     : KAV::ISndMemory::DIRECTION_HIGH);
        m->RestoreState(rec);
    }
    // Cleared whether or not memory was restored, so a mark is used once at most.
    rec = {};
}

namespace {

// Puts the value together from little-endian bytes, so neither alignment nor host byte order
// matters: 10 02 00 00 gives 0x210.
bool Word(std::uint32_t address, std::uint32_t& value) {
    const std::uint8_t* p = platform::hw::BusPointer(address, 4);
    if (!p) return false;
    value = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return true;
}

// A RIFF form at a bus address: its bytes (size field + 8) in host memory.
const std::uint8_t* Form(std::uint32_t address, std::uint32_t& size) {
    std::uint32_t field;
    // The limit keeps field + 8 at or below 0x7FFFFFFF, so a damaged size cannot wrap to a small
    // one. A field of 36 gives 44 bytes. The form's tag is not checked here.
    if (!Word(address + 4, field) || field > 0x7FFFFFF7u) return nullptr;
    size = field + 8;
    return platform::hw::BusPointer(address, size);
}

KAV::ISndRsrcManager* Manager() {
    KAV::ISndSystem* system = KAV::ISndSystem::GetInstance(nullptr);
    return system ? static_cast<KAV::ISndRsrcManager*>(system->GetInterface(KAV::IID_ISndResource)) : nullptr;
}

} // namespace

void AudioWrapper::AddCatalogResources(std::uint32_t catalog, int layer) {
    KAV::ISndRsrcManager* manager = Manager();
    if (!manager) return;
    std::uint32_t count = 0, entries = 0;
    if (!Word(catalog + 4, count) || !Word(catalog + 8, entries)) return;
    for (std::uint32_t e = 0; e < count; ++e) {
        std::uint32_t namePtr = 0, object = 0, size = 0;
        // Entries are 8 bytes, name address then form address: entry 2 is read at +16 and +20. An
        // unreadable entry ends the walk, while a bad form below skips just its own entry.
        if (!Word(entries + 8 * e, namePtr) || !Word(entries + 8 * e + 4, object)) return;
        const std::uint8_t* form = Form(object, size);
        if (!form) continue;
        KAV::_OBJECTDESC find;
        // Only looks for a sound already loaded from this memory under this layer, so
        // PatchResource has to come before the catalog that names it.
        find.flags = KAV::OBJDESC_MEMORY | KAV::OBJDESC_FIND_ONLY | KAV::OBJDESC_GROUP; // 0x128
        find.memory = const_cast<std::uint8_t*>(form);
        find.memorySize = size;
        find.group = static_cast<std::uint32_t>(layer);
        KAV::ISndResource* resource = manager->Load(&find);
        if (!resource) continue;
        // The entry's name, bounded by the descriptor and by bus memory.
        char raw[KAV::_OBJECTDESC::kNameSize] = {};
        // Stops one short of the array, whose zero fill then serves as terminator. Each byte is
        // looked up by itself, so a name running out of bus memory is cut there.
        for (std::size_t n = 0; n + 1 < sizeof raw; ++n) {
            const std::uint8_t* c = platform::hw::BusPointer(namePtr + static_cast<std::uint32_t>(n), 1);
            if (!c || !*c) break;
            raw[n] = static_cast<char>(*c);
        }
        KAV::_OBJECTDESC named;
        named.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_MEMORY; // 10: the name, with the memory fields cleared
        MakeSensibleName(raw, named.name);
        resource->SetDescriptor(&named);
        resource->Release();
    }
}

void AudioWrapper::PatchResource(std::uint32_t address, std::uint32_t soundMemory, int layer,
                                 std::uint32_t streamSector, AsyncFileWrapper* streamFile, std::uint64_t* streamEnd) {
    // Cleared before the checks, so each early return also reports 0.
    if (streamEnd) *streamEnd = 0;
    int i;
    KAV::ISndRsrcManager* manager = Manager();
    if (!LayerIndex(layer, i) || !manager) return;
    std::uint32_t size = 0;
    const std::uint8_t* form = Form(address, size);
    if (!form) {
        platform::ConsoleError("Failed to load sound from memory\n");
        return;
    }
    auto* file = new MemFileWrapper(form, size, address);
    KAV::_OBJECTDESC desc;
    // 0x198: the memory block (package memory, its owner's), the memory
    // file, no search, the layer as group.
    desc.flags = KAV::OBJDESC_MEMORY | KAV::OBJDESC_FILE | KAV::OBJDESC_NO_SEARCH | KAV::OBJDESC_GROUP;
    desc.memory = const_cast<std::uint8_t*>(form);
    desc.memorySize = size;
    desc.file = file;
    desc.group = static_cast<std::uint32_t>(layer);
    KAV::ISndResource* resource = manager->Load(&desc);
    // Drops the creation reference before the result is tested, so a failed load does not leave
    // the file behind.
    file->Release();
    if (!resource) {
        platform::ConsoleError("Failed to load sound from memory\n");
        return;
    }
    // The memory file ends with this call.
    KAV::_OBJECTDESC noFile;
    noFile.flags = KAV::OBJDESC_FILE; // 16
    resource->SetDescriptor(&noFile);
    const KAV::IInterface& kind = resource->GetResourceID();
    // With no sound block the data start stays as loaded. Otherwise an offset of 0x200 in a block
    // at 0x5000 becomes 0x5200.
    if (kind == KAV::IID_ISndPrivateWave && soundMemory) {
        // The data start is an offset into the package's sound block.
        if (auto* wave = static_cast<KAV::ISndWave*>(resource->GetInterface(KAV::IID_ISndPrivateWave)))
            wave->SetDataStart(wave->GetDataStart() + soundMemory);
    } else if (kind == KAV::IID_ISndPrivateWaveStream) {
        // The play start counts from the package's streamed area.
        if (auto* stream = static_cast<KAV::ISndWaveStream*>(resource->GetInterface(KAV::IID_ISndPrivateWaveStream))) {
            // Sectors are 2048 bytes: a start of 4096 with streamSector 10 becomes 24576, and a
            // length of 1000 then puts the end at 25576. The end is taken after the move, so it
            // includes the package's offset.
            stream->SetPlayStart(stream->GetPlayStart() + streamSector * 2048u);
            if (streamEnd) *streamEnd = std::uint64_t(stream->GetPlayStart()) + stream->GetPlayLength();
        }
        KAV::_OBJECTDESC withFile;
        withFile.flags = KAV::OBJDESC_FILE; // 16
        withFile.file = streamFile;
        // The stream file is attached after the start has been moved, so the two agree from the
        // beginning.
        resource->SetDescriptor(&withFile);
    }
    // The reference from Load passes to the layer here; MemFree releases it.
    mLayerResources[i].push_back(resource);
    if (kind == KAV::IID_ISndPrivateControl) mPendingTables = true;
    if (kind == KAV::IID_ISndPrivateBankContainer) {
        mPendingContainers.push_back(resource);
        // What the container loaded stays registered after the container
        // goes, pointing into this package's memory: it leaves with the
        // layer too.
        auto* container = static_cast<KAV::CSndBankContainer*>(resource);
        for (KAV::ISndResource* inner : container->Contents()) {
            // The layer needs a reference of its own, since MemFree releases once per entry.
            inner->AddRef();
            mLayerResources[i].push_back(inner);
        }
    }
}

void AudioWrapper::AddPackageDataBank(const char* package, std::uint32_t soundMemory, std::uint32_t size,
                                      int layer) {
    std::vector<KAV::ISndResource*> containers;
    // Takes the pending list before any check, so an early return cannot hand this package's
    // containers to the next one.
    containers.swap(mPendingContainers);
    const bool tables = mPendingTables;
    mPendingTables = false;
    int i;
    KAV::ISndRsrcManager* manager = Manager();
    if (!LayerIndex(layer, i) || !manager || !soundMemory || !size || (containers.empty() && !tables)) return;
    KAV::ISndResource* made = manager->CreateObject(KAV::FourCC("data"));
    if (!made) return;
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_MEMORY | KAV::OBJDESC_GROUP;
    char raw[KAV::_OBJECTDESC::kNameSize];
    // Long package names are cut to fit and still terminated; a null one gives ".sounds".
    std::snprintf(raw, sizeof raw, "%s.sounds", package ? package : "");
    KAV::NormaliseSoundName(raw, desc.name, static_cast<int>(sizeof desc.name));
    // The block lies in sound memory: the pointer carries its address.
    desc.memory = reinterpret_cast<void*>(static_cast<std::uintptr_t>(soundMemory));
    desc.memorySize = size;
    desc.group = static_cast<std::uint32_t>(layer);
    made->SetDescriptor(&desc);
    manager->Register(made);
    auto* bank = static_cast<KAV::ISndDataBank*>(made->GetInterface(KAV::IID_ISndPrivateDataBank));
    // With control tables alone there is no container to visit, but the bank is still registered
    // and kept.
    for (KAV::ISndResource* container : containers) container->RegisterDataBank(bank);
    // The creation reference is the layer's.
    mLayerResources[i].push_back(made);
}

char* AudioWrapper::MakeSensibleName(const char* source, char* destination) {
    // The audio library's own name rule; the result is never longer than
    // the source, so the bound is the source's length.
    const std::size_t n = source ? std::strlen(source) : 0;
    // One more than the length, for the terminator: the destination must hold strlen(source) + 1
    // bytes. The cap keeps that sum within an int.
    KAV::NormaliseSoundName(source, destination, static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFE) + 1));
    return destination;
}

unsigned int MemFileWrapper::Release() {
    if (mRefCount <= 0) return 0;
    // The count is copied to a local because the member is gone once the object deletes itself.
    int n = --mRefCount;
    if (n == 0) delete this;
    return static_cast<unsigned>(n);
}

// Origin 2 subtracts, so with 100 bytes an offset of 10 gives 90. A negative offset from the
// position works through unsigned wrap: 50 and -10 give 40. Nothing is limited here; eof and fread
// cope with a position past the end.
void MemFileWrapper::fseek(int offset, unsigned int origin) {
    if (origin == 0) mPosition = static_cast<std::uint32_t>(offset);
    else if (origin == 1) mPosition += static_cast<std::uint32_t>(offset);
    else if (origin == 2) mPosition = mSize - static_cast<std::uint32_t>(offset);
}

unsigned int MemFileWrapper::fread(void* destination, unsigned int size, unsigned int count) {
    std::uint64_t want = std::uint64_t(size) * count;
    std::uint64_t left = mPosition < mSize ? mSize - mPosition : 0;
    std::uint32_t n = static_cast<std::uint32_t>(want < left ? want : left);
    if (n && destination) std::memcpy(destination, mData + mPosition, n);
    mPosition += n;
    // With 100 bytes and the position at 90, a request for 16 copies 10, moves to 100 and answers
    // 0. A request for no bytes answers 1.
    return n == want ? 1u : 0u;
}
