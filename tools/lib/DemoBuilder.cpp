// Demo data collection and writing.
#include "tools/lib/DemoBuilder.h"

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tools {

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Replaces the file at path, making its parent folders first. On failure the file may be left
// empty or cut short, as the open already truncates it.
bool WriteFileBytes(const std::string& path, const Bytes& data) {
    std::error_code ec;
    std::filesystem::path p(path);
    // An error here goes unread into ec: if the folder is still missing, the open below fails and
    // reports it.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Buffered bytes reach the file at the close: a full disc shows only there.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& path, Bytes& out) {
    // Read errors (a folder given for a file) are reported, not taken for
    // an empty file.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    Bytes data;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool ok = !std::ferror(in);
    std::fclose(in);
    // The caller's bytes are replaced only after a read without error, so on failure out keeps
    // what it held.
    if (ok) out = std::move(data);
    return ok;
}

// A second add at the same path replaces the first, so a contributor that runs later can override
// an earlier one's file.
void DemoBuilder::AddDiscFile(const std::string& path, Bytes data) {
    disc_[path] = std::move(data);
}

void DemoBuilder::RemoveDiscFile(const std::string& path) {
    disc_.erase(path);
}

void DemoBuilder::AddHostFile(const std::string& path, Bytes data) {
    host_[path] = std::move(data);
}

bool DemoBuilder::Write(const std::string& outDir) const {
    std::error_code ec;
    // Both folders are emptied first, so files of an earlier run that are no longer in the maps
    // don't linger.
    std::filesystem::remove_all(outDir + "/disc", ec);
    std::filesystem::remove_all(outDir + "/host", ec);
    std::filesystem::create_directories(outDir + "/disc", ec);
    std::filesystem::create_directories(outDir + "/host", ec);
    for (const auto& [path, data] : disc_)
        if (!WriteFileBytes(outDir + "/disc/" + path, data)) return false;
    for (const auto& [path, data] : host_)
        if (!WriteFileBytes(outDir + "/host/" + path, data)) return false;
    return true;
}

namespace {
struct Entry {
    int rank;
    std::string name;
    DemoContributor fn;
};
std::vector<Entry>& Contributors() {
    // Built at the first call, so registering works from another file's static initialiser,
    // whatever the order those run in.
    static std::vector<Entry> list;
    return list;
}
} // namespace

void RegisterDemoContributor(int rank, const char* name, DemoContributor fn) {
    Contributors().push_back({rank, name, std::move(fn)});
}

void RunDemoContributors(DemoBuilder& builder) {
    // Works on a copy: the registered list keeps its order, and a contributor that registers
    // another during the run doesn't disturb this loop.
    auto list = Contributors();
    // Equal ranks keep their order of registration: ranks 20, 10, 10 run as second, third, first.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
    for (auto& e : list) e.fn(builder);
}

} // namespace tools
