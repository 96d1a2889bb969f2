// Test stand-ins for the engine's file interfaces: files held in memory,
// found by name.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Vorn/FileManager.h"

namespace testfiles {

// One file's bytes, read from the start.
class MemoryFile : public Vorn::IFile {
public:
    explicit MemoryFile(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    bool Read(void* buffer, int count) override {
        if (count < 0 || static_cast<size_t>(count) > bytes.size() - pos) return false;
        std::memcpy(buffer, bytes.data() + pos, static_cast<size_t>(count));
        pos += static_cast<size_t>(count);
        return true;
    }
    void Skip(int count) override { pos += static_cast<size_t>(count); }
    bool AtEOF() override { return pos >= bytes.size(); }
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes.size()); }
    std::vector<std::uint8_t> bytes;
    size_t pos = 0;
};

// A file manager without archives: OpenFile hands out a copy of the named
// file, or null, and counts the calls.
class MemoryFiles : public Vorn::IFileManager {
public:
    Vorn::IWad* OpenWAD(const char*, Vorn::ResourceType, Vorn::OpenWadFlag) override { return nullptr; }
    Vorn::IWad* GetCurWAD() override { return nullptr; }
    void CloseWAD() override {}
    Vorn::IFile* OpenFile(const char* name, Vorn::ResourceType) override {
        ++opens;
        auto it = files.find(name);
        return it == files.end() ? nullptr : new MemoryFile(it->second);
    }
    std::map<std::string, std::vector<std::uint8_t>> files;
    int opens = 0;
};

} // namespace testfiles
