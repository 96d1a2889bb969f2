// Writer of "GAME.DIR" and "GAME.WAD".
#include "tools/lib/DiscWriter.h"

#include <cstring>

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {
constexpr std::size_t kSector = 2048;
constexpr std::size_t kField = 32;

// The resize zero-fills the whole field before the copy, so a short name ends in zeros: "a.bin"
// takes 5 bytes and leaves 27. The length isn't checked here, so callers must pass at most 31
// characters.
void PutField(Bytes& b, const std::string& s) {
    std::size_t at = b.size();
    b.resize(at + kField, 0);
    std::memcpy(b.data() + at, s.data(), s.size());
}
} // namespace

bool BuildDiscArchive(const std::map<std::string, Bytes>& files, Bytes& dir, Bytes& wad, std::string& error) {
    dir.clear();
    wad.clear();
    PutLe32(dir, static_cast<std::uint32_t>(files.size()));
    for (const auto& [path, data] : files) {
        std::size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
        // A path ending in '/' gives an empty name and fails, while an empty directory is accepted
        // for files at the root.
        if (name.empty() || name.size() >= kField || directory.size() >= kField) {
            error = "disc path parts must be 1 to 31 characters: " + path;
            return false;
        }
        if (wad.size() + data.size() > 0xffffffffu) {
            error = "GAME.WAD would exceed 4 GB";
            return false;
        }
        PutField(dir, name);
        PutField(dir, directory);
        PutLe32(dir, static_cast<std::uint32_t>(data.size()));
        PutLe32(dir, static_cast<std::uint32_t>(wad.size()));
        wad.insert(wad.end(), data.begin(), data.end());
        // Pads to the next sector so the following file's offset is aligned: 5000 bytes grow to
        // 6144, and 4096 stay as they are.
        wad.resize((wad.size() + kSector - 1) / kSector * kSector, 0);
    }
    return true;
}

} // namespace tools
