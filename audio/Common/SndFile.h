// The files the audio library reads: the abstract file and file manager the
// game implements, and the library's own file over a block of memory.
#pragma once

#include <cstdint>

#include "audio/Common/SndPool.h"
#include "audio/KAVInterfaceIds.h"

namespace KAV {

struct _OBJECTDESC;

// A file with C-library-style operations. GetMethod tells how it is reached:
// 0 an ordinary file (positions are byte offsets), 1 an asynchronous stream
// file, 2 a file over memory (ftell answers the address of the current
// byte).
class ISndFile {
public:
    virtual void* GetInterface(const IInterface& id, void* desc) = 0;
    virtual ~ISndFile() {}
    virtual unsigned int AddRef() = 0;
    virtual unsigned int Release() = 0;
    virtual int eof() const { return 0; }
    virtual unsigned int fsize() const { return 0; }
    virtual unsigned int ftell() const { return 0; }
    // whence 0 from the start, 1 from the current position, 2 from the end.
    virtual void fseek(int offset, unsigned int whence) {
        (void)offset;
        (void)whence;
    }
    // Non-zero on success.
    virtual unsigned int fread(void* buffer, unsigned int size, unsigned int count) {
        (void)buffer;
        (void)size;
        (void)count;
        return 0;
    }
    virtual unsigned int fwrite(void* buffer, unsigned int size, unsigned int count) {
        (void)buffer;
        (void)size;
        (void)count;
        return 0;
    }
    virtual int GetMethod() const { return 0; }
    virtual unsigned int GetHandle() const { return 0; }
    virtual unsigned int GetHandleOffset() const { return 0; }
    virtual void SetAsyncCallback(void (*callback)(unsigned int, void*), void* user) {
        (void)callback;
        (void)user;
    }
    virtual const char* name() const { return nullptr; }
};

class ISndFileManager {
public:
    virtual void* GetInterface(const IInterface& id, void* desc) = 0;
    virtual ~ISndFileManager() {}
    // A file with one reference for the caller, or null.
    virtual ISndFile* OpenFile(_OBJECTDESC* desc) = 0;
    virtual void SetSearchDirectory(const char*) {}
    virtual const char* GetSearchDirectory() const { return nullptr; }
};

// A file over a block of memory (method 2). Reads and writes move at most
// what lies inside the block and answer 0 for a short transfer.
class CSndMemFile : public ISndFile {
public:
    CSndMemFile() { InitializeListHead(&m_link); }
    CSndMemFile(void* base, unsigned int size) : m_base(static_cast<std::uint8_t*>(base)), m_size(size) {
        InitializeListHead(&m_link);
    }
    void* GetInterface(const IInterface&, void*) override { return nullptr; }
    unsigned int AddRef() override { return ++m_refCount; }
    unsigned int Release() override;
    int eof() const override { return m_position >= m_size; }
    unsigned int fsize() const override { return m_size; }
    // The address of the current byte (the block's bus address + position).
    unsigned int ftell() const override;
    void fseek(int offset, unsigned int whence) override;
    unsigned int fread(void* buffer, unsigned int size, unsigned int count) override;
    unsigned int fwrite(void* buffer, unsigned int size, unsigned int count) override;
    int GetMethod() const override { return 2; }
    unsigned int GetHandle() const override { return 0; }
    const char* name() const override { return nullptr; }

    // Base and size become 0.
    void close() {
        m_base = nullptr;
        m_size = 0;
    }
    // The current byte as a host pointer (null outside the block).
    const std::uint8_t* Current() const { return m_base && m_position <= m_size ? m_base + m_position : nullptr; }
    std::uint32_t Position() const { return m_position; }

    static void* operator new(std::size_t) noexcept { return _pool.Get(); }
    static void operator delete(void* p) { _pool.Release(p); }
    static CSndPool<CSndMemFile> _pool;

    std::uint32_t m_refCount = 1;
    std::uint8_t* m_base = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_position = 0;
    _LIST_ENTRY m_link;
};

} // namespace KAV
