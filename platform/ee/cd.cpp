// Stand-in for the disc library (libcdvd): the disc folder as an image of
// 2,048-byte sectors.
#include "platform/ee/cd.h"
#include "platform/host/CallLog.h"

#include <string>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/host/Folders.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

// The first sector files are placed at; the sectors before it stand for the
// volume descriptors and hold zeros.
constexpr unsigned kFirstFileSector = 24;

// Lays the files of the disc folder out on a made-up sector map and answers searches, reads and
// streams from it. Build gives the files consecutive runs of sectors from kFirstFileSector; Map
// rebuilds when the configured folder changes, while new files in the same folder show up after
// sceCdInit or CdRefreshMap. sceCdSearchFile turns a name into a start sector, which a caller can
// hand to sceCdRead or sceCdStStart, and both sceCdRead and sceCdStRead fetch their bytes through
// CdReadSectors.
struct MappedFile {
    std::string path;
    unsigned lsn = 0;
    unsigned size = 0;
    unsigned sectors = 0;
};

struct CdState {
    std::string builtFor;
    bool built = false;
    std::vector<MappedFile> files; // in ascending sector order
    int failReads = 0;
    int failSearches = 0;
};

CdState& State() {
    static CdState s;
    return s;
}

void Build() {
    CdState& s = State();
    s.files.clear();
    s.built = true;
    s.builtFor = GetSettings().discDir;
    std::error_code ec;
    std::vector<std::string> paths;
    for (auto it = std::filesystem::recursive_directory_iterator(s.builtFor, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) paths.push_back(it->path().string());
    }
    // Directory order differs between hosts; sorting makes the sector numbers repeatable for the
    // same set of files.
    std::sort(paths.begin(), paths.end());
    unsigned next = kFirstFileSector;
    for (const std::string& p : paths) {
        std::uintmax_t size = std::filesystem::file_size(p, ec);
        if (ec || size > 0x7fffffffu) continue;
        MappedFile f;
        f.path = p;
        f.lsn = next;
        f.size = static_cast<unsigned>(size);
        // Rounds up, and an empty file still takes one sector so that no two files share a start.
        // Sizes 5000, 0 and 2048 start at sectors 24, 27 and 28.
        f.sectors = std::max(1u, static_cast<unsigned>((size + kCdSectorSize - 1) / kCdSectorSize));
        next += f.sectors;
        s.files.push_back(std::move(f));
    }
}

// The reference points into the shared state, and a rebuild replaces what it refers to.
const std::vector<MappedFile>& Map() {
    CdState& s = State();
    if (!s.built || s.builtFor != GetSettings().discDir) Build();
    return s.files;
}

} // namespace

void CdRefreshMap() {
    Build();
}

void CdFailNextReads(int n) {
    State().failReads = n;
}
void CdFailNextSearches(int n) {
    State().failSearches = n;
}

bool CdFindFile(const std::string& hostPath, unsigned& lsn, unsigned& size) {
    for (const MappedFile& f : Map()) {
        if (f.path == hostPath) {
            lsn = f.lsn;
            size = f.size;
            return true;
        }
    }
    return false;
}

void CdReadSectors(unsigned lsn, unsigned sectors, void* dst) {
    unsigned char* out = static_cast<unsigned char*>(dst);
    // Zeroing first covers the gaps, the file tails and files that do not open, since the loop
    // below merely skips those.
    std::memset(out, 0, static_cast<std::size_t>(sectors) * kCdSectorSize);
    const auto& files = Map();
    unsigned end = lsn + sectors;
    for (const MappedFile& f : files) {
        unsigned fEnd = f.lsn + f.sectors;
        if (fEnd <= lsn || f.lsn >= end) continue;
        unsigned from = std::max(lsn, f.lsn);
        unsigned to = std::min(end, fEnd);
        std::uint64_t offset = static_cast<std::uint64_t>(from - f.lsn) * kCdSectorSize;
        if (offset >= f.size) continue;
        // Clips the read to the file's bytes. For a 5000-byte file at sector 24, reading 3 sectors
        // from 25 gives offset 2048 and min(4096, 2952) = 2952 bytes; the rest stays zero.
        std::uint64_t want =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(to - from) * kCdSectorSize, f.size - offset);
        std::FILE* fp = std::fopen(f.path.c_str(), "rb");
        if (!fp) continue;
        if (std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0)
            (void)std::fread(out + static_cast<std::size_t>(from - lsn) * kCdSectorSize, 1,
                             static_cast<std::size_t>(want), fp);
        std::fclose(fp);
    }
}

} // namespace platform

extern "C" int sceCdInit(int mode) {
    platform::LogCall("sceCdInit", std::to_string(mode));
    platform::CdRefreshMap();
    return 1;
}

extern "C" int sceCdMmode(int media) {
    platform::LogCall("sceCdMmode", std::to_string(media));
    return 1;
}

extern "C" int sceCdSearchFile(sceCdlFILE* file, const char* name) {
    platform::LogCall("sceCdSearchFile", name ? name : "");
    platform::CdState& s = platform::State();
    // A forced failure is used up before the arguments are looked at.
    if (s.failSearches > 0) {
        --s.failSearches;
        return 0;
    }
    if (!file || !name) return 0;
    std::string path;
    if (!platform::ResolveInFolder(platform::GetSettings().discDir, name, path)) return 0;
    unsigned lsn = 0, size = 0;
    if (!platform::CdFindFile(path, lsn, size)) return 0;
    file->lsn = lsn;
    file->size = size;
    std::memset(file->name, 0, sizeof file->name);
    std::string base = std::filesystem::path(path).filename().string();
    // Keeps at most 15 characters; the memset above supplies the terminator.
    std::strncpy(file->name, base.c_str(), sizeof file->name - 1);
    std::memset(file->date, 0, sizeof file->date);
    return 1;
}

extern "C" int sceCdRead(unsigned int lsn, unsigned int sectors, void* buf, sceCdRMode*) {
    platform::CdState& s = platform::State();
    if (s.failReads > 0) {
        --s.failReads;
        return 0;
    }
    if (!buf) return 0;
    platform::CdReadSectors(lsn, sectors, buf);
    return 1;
}

// sceCdRead has finished by the time it returns, so nothing is pending here.
extern "C" int sceCdSync(int) {
    return 0;
}

extern "C" int sceCdSeek(unsigned int) {
    return 1;
}

namespace {
// The one stream: pos is the next sector to read, end the first sector past the file.
struct CdStream {
    bool running = false;
    unsigned pos = 0, end = 0;
} gStream;
} // namespace

extern "C" int sceCdStInit(unsigned int, unsigned int, unsigned int) {
    gStream = CdStream{};
    return 1;
}

extern "C" int sceCdStStart(unsigned int lsn, sceCdRMode*) {
    gStream.running = true;
    // A start that is not the first sector of a file leaves end equal to pos, so reads return 0. A
    // 5000-byte file gives end = lsn + 3.
    gStream.pos = gStream.end = lsn;
    for (const auto& f : platform::Map())
        if (f.lsn == lsn) gStream.end = lsn + static_cast<unsigned>((f.size + platform::kCdSectorSize - 1) / platform::kCdSectorSize);
    return 1;
}

extern "C" int sceCdStRead(unsigned int sectors, unsigned int* buf, unsigned int, unsigned int* err) {
    if (err) *err = 0;
    if (!gStream.running || !buf) return 0;
    // pos does not pass end, so the unsigned difference cannot wrap; at the end n is 0.
    unsigned n = std::min(sectors, gStream.end - gStream.pos);
    if (n) platform::CdReadSectors(gStream.pos, n, buf);
    gStream.pos += n;
    return static_cast<int>(n);
}

extern "C" int sceCdStStop(void) {
    gStream.running = false;
    return 1;
}
