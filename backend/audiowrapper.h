// Sounds in packages: the bridge that registers a package's sounds with the
// audio library per layer and rolls sound memory back when a layer goes,
// and the memory file the library parses a sound from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/KAV.h"
#include "audio/Common/SndPool.h"

class AsyncFileWrapper;

class AudioWrapper {
public:
    static AudioWrapper& GetInstance();
    void SetMemoryLayer(int layer);
    std::uint32_t MemAlloc(int direction, std::uint32_t size);
    void MemFree(int layer);
    // Catalog header at a bus address; its entries are RIFF forms.
    void AddCatalogResources(std::uint32_t catalog, int layer);
    // A streamed sound's play start counts from the package's streamed area
    // (streamSector); `streamEnd`, when given, receives the byte in the file
    // where its samples end (0 for a sound that is not streamed).
    void PatchResource(std::uint32_t form, std::uint32_t soundMemory, int layer, std::uint32_t streamSector,
                       AsyncFileWrapper* streamFile, std::uint64_t* streamEnd = nullptr);
    static char* MakeSensibleName(const char* source, char* destination);
    // After a package's sounds: when it brought control tables or bank
    // containers and has a sound block, one data bank over that block
    // (named "PACKAGE.sounds", lower case, grouped with the layer) is
    // registered and handed to every bank container of the package. It goes
    // with the layer's other sounds.
    void AddPackageDataBank(const char* package, std::uint32_t soundMemory, std::uint32_t size, int layer);

    KAV::ISndMemory::CState mLayerStates[33];
    std::vector<KAV::ISndResource*> mLayerResources[33];

private:
    AudioWrapper() = default;
    // The package being added: its bank containers, and whether it holds a
    // control table.
    std::vector<KAV::ISndResource*> mPendingContainers;
    bool mPendingTables = false;
};

class MemFileWrapper : public KAV::ISndFile {
public:
    // data: the form in host memory; address: the same bytes' bus address.
    MemFileWrapper(const std::uint8_t* data, std::uint32_t size, std::uint32_t address)
        : mData(data), mSize(size), mAddress(address) {}
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    unsigned int AddRef() override { return static_cast<unsigned>(++mRefCount); }
    unsigned int Release() override;
    int eof() const override { return mPosition >= mSize; }
    unsigned int fsize() const override { return mSize; }
    // The bus address of the position, as the library expects of memory files.
    unsigned int ftell() const override { return mAddress + mPosition; }
    // Origin 0 from the start, 1 from the position, 2 back from the end;
    // any other origin does nothing.
    void fseek(int offset, unsigned int origin) override;
    // Copies size x count bytes; a read past the end copies what is left
    // and answers 0 (1 for a whole read).
    unsigned int fread(void* destination, unsigned int size, unsigned int count) override;
    int GetMethod() const override { return 2; }
    unsigned int GetHandle() const override { return 0xFFFFFFFFu; }

    std::int32_t mRefCount = 1;
    const std::uint8_t* mData;
    std::uint32_t mSize;
    std::uint32_t mAddress;
    std::uint32_t mPosition = 0;
};
