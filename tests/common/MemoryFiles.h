// A file manager over archives held in memory (name -> entry -> bytes), for
// tests of readers that go through the renderer's file manager.
#pragma once

#include <strings.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Vorn/FileManager.h"

namespace testing_files {

using Bytes = std::vector<unsigned char>;

// Borrows the entry's bytes instead of copying them, so the entry must stay in its map for as long
// as the file is read.
class MemoryFile : public Vorn::IFile {
public:
    explicit MemoryFile(const Bytes& data) : data(data) {}
    bool Read(void* buffer, int count) override {
        // `at` never passes the size, so the subtraction cannot wrap. A read is all or nothing: at
        // 8 of 10 bytes, a count of 3 fails and leaves the last 2 readable.
        if (count < 0 || std::size_t(count) > data.size() - at) return false;
        if (count) std::memcpy(buffer, data.data() + at, std::size_t(count));
        at += std::size_t(count);
        return true;
    }
    // Stops at the end, which keeps the bound Read relies on; a negative count moves nothing.
    void Skip(int count) override { at = std::min(data.size(), at + std::size_t(count > 0 ? count : 0)); }
    bool AtEOF() override { return at >= data.size(); }
    unsigned int GetSize() override { return unsigned(data.size()); }

private:
    const Bytes& data;
    std::size_t at = 0;
};

class MemoryWad : public Vorn::IWad {
public:
    int GetNumDependantResources() override { return 0; }
    void ResetNextDependantResource() override {}
    const char* GetNextDependantResource() override { return nullptr; }
    void RegisterResources(Vorn::IVorn*, RsrcManager::ResourcePool*, bool) override {}
};

struct NoCase {
    // Names differing only in case are one key.
    bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
};

class MemoryFileManager : public Vorn::IFileManager {
public:
    std::map<std::string, std::map<std::string, Bytes, NoCase>, NoCase> archives;
    std::vector<std::string> opened; // archive names asked for, in order

    // Closes first, so a failed open leaves no archive current; the name is recorded even then, a
    // null one as "".
    Vorn::IWad* OpenWAD(const char* name, Vorn::ResourceType, Vorn::OpenWadFlag) override {
        CloseWAD();
        opened.push_back(name ? name : "");
        auto it = name ? archives.find(name) : archives.end();
        if (it == archives.end()) return nullptr;
        current = &it->second;
        // The same object stands for every archive; `current` alone selects whose entries OpenFile
        // sees.
        return &wad;
    }
    Vorn::IWad* GetCurWAD() override { return current ? &wad : nullptr; }
    void CloseWAD() override { current = nullptr; }
    // The caller owns the returned file, which stays readable after CloseWAD because that only
    // clears `current`.
    Vorn::IFile* OpenFile(const char* name, Vorn::ResourceType) override {
        if (!current || !name) return nullptr;
        auto it = current->find(name);
        return it == current->end() ? nullptr : new MemoryFile(it->second);
    }

private:
    std::map<std::string, Bytes, NoCase>* current = nullptr;
    MemoryWad wad;
};

} // namespace testing_files
