// Sounds in packages: the bridge that registers a package's sounds with the
// audio library per layer and rolls sound memory back when a layer goes,
// and the memory file the library parses a sound from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/KAVSound.h"

namespace KAV {
class ISndResource;
}

class AsyncFileWrapper;

class AudioWrapper {
public:
    static AudioWrapper& GetInstance();
    void SetMemoryLayer(int layer);
    std::uint32_t MemAlloc(int direction, std::uint32_t size);
    void MemFree(int layer);
    // Catalog header at a bus address; its entries are RIFF forms.
    void AddCatalogResources(std::uint32_t catalog, int layer);
    void PatchResource(std::uint32_t form, std::uint32_t soundMemory, int layer, std::uint32_t streamSector,
                       AsyncFileWrapper* streamFile);
    static char* MakeSensibleName(const char* source, char* destination);

    KAV::ISndMemory::CState mLayerStates[33];
    std::vector<KAV::ISndResource*> mLayerResources[33];

private:
    AudioWrapper() = default;
};

class MemFileWrapper : public KAV::ISndFile {
public:
    MemFileWrapper(const std::uint8_t* data, std::uint32_t size) : mData(data), mSize(size) {}
    int AddRef() override { return ++mRefCount; }
    int Release() override;
    bool eof() override { return mPosition >= mSize; }
    std::uint32_t fsize() override { return mSize; }
    // The address of the position, as the library expects of memory files.
    std::uintptr_t ftell() override { return reinterpret_cast<std::uintptr_t>(mData) + mPosition; }
    void fseek(std::int32_t offset, int origin) override;
    // Copies size x count bytes; a read past the end copies what is left
    // and reports a short read.
    bool fread(void* destination, std::size_t size, std::size_t count) override;
    int GetMethod() override { return 2; }
    int GetHandle() override { return -1; }

    std::int32_t mRefCount = 1;
    const std::uint8_t* mData;
    std::uint32_t mSize;
    std::uint32_t mPosition = 0;
};
