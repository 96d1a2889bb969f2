// Sounds in packages.
#include "backend/audiowrapper.h"

#include <cstdio>
#include <cstring>

AudioWrapper& AudioWrapper::GetInstance() {
    static AudioWrapper instance;
    return instance;
}

static bool LayerIndex(int layer, int& index) {
    if (layer < -16 || layer > 16) return false;
    index = layer + 16;
    return true;
}

void AudioWrapper::SetMemoryLayer(int layer) {
    int i;
    if (!LayerIndex(layer, i) || !KAV::ISndSystem::GetInstance()) return;
    KAV::ISndMemory* m = KAV::ISndMemory::GetManager();
    if (!m) return;
    int direction = layer >= 0 ? 1 : 0;
    if (m->GetDirection() != direction) m->SetDirection(direction);
    mLayerStates[i] = m->GetState();
}

std::uint32_t AudioWrapper::MemAlloc(int, std::uint32_t size) {
    if (!KAV::ISndSystem::GetInstance() || size == 0) return 0;
    KAV::ISndMemory* m = KAV::ISndMemory::GetManager();
    return m ? m->MemAlloc(size, 1) : 0;
}

void AudioWrapper::MemFree(int layer) {
    int i;
    if (!LayerIndex(layer, i)) return;
    if (KAV::ISndSystem* system = KAV::ISndSystem::GetInstance()) {
        // The library settles the group; a library that never does must not
        // hang the removal.
        int tries = 0;
        while (!system->FlushPendingAllocations(layer) && ++tries < 1000) {
        }
    }
    // Resources are made only through a resource manager; they are
    // released with it (none exists before the library's resources do).
    mLayerResources[i].clear();
    KAV::ISndMemory::CState& rec = mLayerStates[i];
    if (!rec.mLow || !rec.mHigh) return;
    KAV::ISndMemory* m = KAV::ISndMemory::GetManager();
    KAV::ISndMemory::CState now = m->GetState();
    if (!(now.mLow < rec.mLow || rec.mHigh < now.mHigh)) {
        m->SetDirection(layer > 0 ? 1 : layer == 0 ? 2 : 0);
        m->RestoreState(rec);
    }
    rec = {};
}

void AudioWrapper::AddCatalogResources(std::uint32_t, int) {
    // Without an audio system there is no resource manager to load into.
    if (!KAV::ISndSystem::GetInstance()) return;
}

void AudioWrapper::PatchResource(std::uint32_t, std::uint32_t, int, std::uint32_t, AsyncFileWrapper*) {
    if (!KAV::ISndSystem::GetInstance()) return;
}

char* AudioWrapper::MakeSensibleName(const char* source, char* destination) {
    char* out = destination;
    bool lastSlash = false;
    for (const char* p = source; p && *p; ++p) {
        char c = *p;
        if (c == '\\') {
            if (lastSlash) continue;
            lastSlash = true;
        } else {
            lastSlash = false;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        *out++ = c;
    }
    *out = '\0';
    return destination;
}

int MemFileWrapper::Release() {
    int n = --mRefCount;
    if (n == 0) delete this;
    return n;
}

void MemFileWrapper::fseek(std::int32_t offset, int origin) {
    if (origin == 0) mPosition = static_cast<std::uint32_t>(offset);
    else if (origin == 1) mPosition += static_cast<std::uint32_t>(offset);
    else if (origin == 2) mPosition = mSize - static_cast<std::uint32_t>(offset);
}

bool MemFileWrapper::fread(void* destination, std::size_t size, std::size_t count) {
    std::size_t want = size * count;
    std::size_t left = mPosition < mSize ? mSize - mPosition : 0;
    std::size_t n = want < left ? want : left;
    if (n) std::memcpy(destination, mData + mPosition, n);
    mPosition += static_cast<std::uint32_t>(n);
    return n == want;
}
