// The audio library's file, system and sound-memory interfaces as the
// package loader uses them: files the library reads sounds through, the
// audio system's presence, and the two-ended sound-memory manager.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KAV {

// A file the audio library reads sounds through. Every operation has a
// default; files override what they support.
class ISndFile {
public:
    virtual void* GetInterface(int) { return nullptr; }
    virtual ~ISndFile() {}
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual bool eof() { return true; }
    virtual std::uint32_t fsize() { return 0; }
    virtual std::uintptr_t ftell() { return 0; }
    virtual void fseek(std::int32_t, int) {}
    virtual bool fread(void*, std::size_t, std::size_t) { return false; }
    virtual std::size_t fwrite(const void*, std::size_t, std::size_t) { return 0; }
    // 1: read through the CD arbiter; 2: memory.
    virtual int GetMethod() { return 0; }
    virtual int GetHandle() { return -1; }
    virtual std::uint32_t GetHandleOffset() { return 0; }
    virtual void SetAsyncCallback(void (*)(void*), void*) {}
    virtual const char* name() { return nullptr; }
};

// Sound memory, handed out from two ends in 64-byte steps: direction 1 from
// the low end, 0 from the high end. The low end never starts at 0, so a
// recorded state is never all zero.
class ISndMemory {
public:
    struct CState {
        std::uint32_t mLow = 0;
        std::uint32_t mHigh = 0;
    };
    static ISndMemory* GetManager();
    // kind 1: sound memory. Returns the address, 0 when it does not fit.
    std::uint32_t MemAlloc(std::uint32_t size, int kind);
    int GetDirection() const { return mDirection; }
    void SetDirection(int direction) { mDirection = direction; }
    CState GetState() const { return {mLow, mHigh}; }
    // Ends 0 (high), 1 (low), 2 (both).
    void RestoreState(const CState& state);
    void Reset();

    static constexpr std::uint32_t kFirst = 0x5000; // above the sound processor's reserved areas
    static constexpr std::uint32_t kSize = 2u << 20;

private:
    std::uint32_t mLow = kFirst;
    std::uint32_t mHigh = kSize;
    int mDirection = 1;
};

// The audio system. Until the sound module and its library run on this
// host none registers: GetInstance returns null and the package loader's
// sound side does nothing, as it would on a console without audio.
class ISndSystem {
public:
    static ISndSystem* GetInstance();
    // The library registers its system when it starts (null: none).
    static void SetInstance(ISndSystem* system);
    virtual ~ISndSystem() {}
    // The system's interfaces (the resource manager, ...); null when it has
    // none of that id.
    virtual void* GetInterface(int) { return nullptr; }
    // Stops the group's voices and settles its allocations; non-zero when done.
    virtual int FlushPendingAllocations(int) { return 1; }
};

} // namespace KAV
