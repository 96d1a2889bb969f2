// Writer of resource archives (".wad") and a plain file reader for reading
// them back by their own path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Vorn/FileManager.h"
#include "tools/lib/DemoBuilder.h"

namespace tools {

struct WadEntry {
    std::string name;
    Bytes data;
    bool cache = false;
};

// Packs the entries in the order given. False with a message in error for
// names of 0 or 1,024+ bytes, names equal ignoring case, names holding tabs
// or line ends, or an archive whose offsets would reach bit 31.
bool PackWad(const std::vector<WadEntry>& entries, Bytes& out, std::string& error);

// An archive reader over a host file opened by its own path.
class PlainWadReader : public Vorn::IWadPlatformSpecific {
public:
    ~PlainWadReader() override { CloseWAD(); }
    bool OpenWAD(const char* name) override;
    void CloseWAD() override;
    int Read(void* buffer, int count) override;
    int Tell() override;
    bool Seek(int position) override;
    int GetSize() override;

private:
    std::FILE* fp_ = nullptr;
};

// A reader over bytes in memory (tests, benchmarks).
class MemoryWadReader : public Vorn::IWadPlatformSpecific {
public:
    explicit MemoryWadReader(Bytes data) : data_(std::move(data)) {}
    bool OpenWAD(const char*) override;
    void CloseWAD() override { open_ = false; }
    int Read(void* buffer, int count) override;
    int Tell() override { return static_cast<int>(pos_); }
    bool Seek(int position) override;
    int GetSize() override { return static_cast<int>(data_.size()); }
    int seeks = 0;

private:
    Bytes data_;
    std::size_t pos_ = 0;
    bool open_ = false;
};

} // namespace tools
