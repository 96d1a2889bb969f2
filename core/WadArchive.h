// Resource archives (".wad"): a catalogue of named entries, each a zlib
// stream preceded by its unpacked size, read through one shared buffered
// stream over a platform reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Vorn/FileManager.h"
#include "core/ZLibReader.h"

namespace Vorn {

struct WadRecord {
    unsigned int offset = 0;
    unsigned int size = 0; // next record's offset minus this one's; 0x7FFFFFFF for the last
    bool cache = false;
    std::string name;
};

class BufferedFile {
public:
    static constexpr int kBufferSize = 32768;
    explicit BufferedFile(IWadPlatformSpecific* source) : source_(source) {}

    int Read(void* destination, int n);
    // Moves the logical position (the source's minus the unread bytes) to an
    // absolute byte offset; false when the source cannot get there.
    bool SeekTo(unsigned int target);
    IWadPlatformSpecific* Source() { return source_; }

private:
    IWadPlatformSpecific* source_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kBufferSize);
    int end_ = 0;
    int pos_ = 0;
};

class WadCatalog {
public:
    bool Read(BufferedFile& file);
    int FindFile(const char* name) const;
    int GetNumFiles() const { return static_cast<int>(records_.size()); }
    const char* GetFile(int i) const { return records_[static_cast<std::size_t>(i)].name.c_str(); }
    const WadRecord& Record(int i) const { return records_[static_cast<std::size_t>(i)]; }

private:
    std::vector<WadRecord> records_;
    // Name, hashed and compared without regard to ASCII case -> index of
    // its first record: look-ups stay case-insensitive first matches without
    // a scan of the catalogue, and a look-up builds no key.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::unordered_map<std::string, int, NameHash, NameEqual> index_;
};

class BufferedFileAdapter : public ZLib::IReadable {
public:
    BufferedFileAdapter(int limit, BufferedFile* file) : limit_(limit), file_(file) {}
    int Read(void* buffer, unsigned int count) override;

private:
    int limit_;
    BufferedFile* file_;
};

class WadInternal;

class WadFileAdapter : public IFile {
public:
    // Reads through the archive's own inflater when `archive` lends it
    // (given back when the entry closes), else through one of its own.
    WadFileAdapter(BufferedFileAdapter* adapter, unsigned int size, WadInternal* archive = nullptr);
    ~WadFileAdapter() override;
    bool Read(void* buffer, int count) override;
    void Skip(int count) override;
    bool AtEOF() override { return remaining_ == 0; }
    unsigned int GetSize() override { return size_; }
    // The archive closes first: the lent inflater becomes the entry's own.
    void KeepInflater() { lender_ = nullptr; }

private:
    BufferedFileAdapter* adapter_;
    ZLib::CompressedReader* reader_;
    WadInternal* lender_; // the archive whose inflater reader_ is, or null
    unsigned int remaining_;
    unsigned int size_;
};

class CatalogWrapper : public IDependantResource {
public:
    explicit CatalogWrapper(const WadRecord* record) : record_(record) {}
    const char* GetFilename() override { return record_->name.c_str(); }
    unsigned int GetPosition() override { return record_->offset; }
    bool ShouldBeCached() override { return record_->cache; }

private:
    const WadRecord* record_;
};

class WadInternal : public IWadInternal {
public:
    explicit WadInternal(IWadPlatformSpecific* reader) : file_(reader) {}
    ~WadInternal() override;
    bool ReadCatalog() { return catalogOk_ = catalog_.Read(file_); }
    // Whether the catalogue read succeeded (the archive opens either way).
    bool CatalogOk() const { return catalogOk_; }

    int GetNumDependantResources() override { return catalog_.GetNumFiles(); }
    void ResetNextDependantResource() override { next_ = 0; }
    const char* GetNextDependantResource() override;
    void RegisterResources(IVorn* engine, RsrcManager::ResourcePool* pool, bool skipLast) override;
    IFile* OpenFile(const char* name) override;
    IDependantResource* GetDependantResource(int index) override;

    // The archive's one inflater, lent to one open entry at a time (entries
    // are read one after another; a second entry open at once gets its own).
    ZLib::CompressedReader* LendInflater(WadFileAdapter* borrower, ZLib::IReadable* source);
    void ReturnInflater(ZLib::CompressedReader* reader);

private:
    WadCatalog catalog_;
    BufferedFile file_;
    int next_ = 0;
    bool catalogOk_ = false;
    // The archive's byte size, asked of the reader once (it stays open and
    // unchanged while this object lives): -2 until asked, -1 when unknown.
    int archiveSize_ = -2;
    ZLib::CompressedReader* inflater_ = nullptr;
    WadFileAdapter* borrower_ = nullptr;
};

// The disc medium's reader over the game's file layer (one file at a time).
class Ps2PlatSpecCD : public IWadPlatformSpecific {
public:
    static constexpr int kNameSize = 256;
    ~Ps2PlatSpecCD() override;
    bool OpenWAD(const char* name) override;
    void CloseWAD() override;
    int Read(void* buffer, int count) override;
    int Tell() override { return static_cast<int>(position_); }
    bool Seek(int position) override;
    int GetSize() override;

private:
    int handle_ = -1;
    unsigned int position_ = 0;
    char name_[kNameSize] = {};
};

extern Ps2PlatSpecCD& ps2PlatSpecCD;

} // namespace Vorn

// Opens a file on the development host: "host0:%s" for names starting with
// '.', else "host0:<title>/ps2/<name>"; the part up to the first ':' is
// dropped first.
int hostOpen(const char* path, unsigned int flags);
// Reads a small development-host file (opened through hostOpen) as text: at
// most 512 bytes, up to its first NUL, since a file server may write its
// answer with the terminator. False when the file does not open.
bool ReadHostText(const char* path, std::string& text);
