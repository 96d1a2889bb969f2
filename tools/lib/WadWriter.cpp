// Writer of resource archives and plain readers for them.
#include "tools/lib/WadWriter.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tools/lib/ByteWriter.h"

namespace tools {

// The archive is an entry count, a catalogue of names and offsets, a marker, then the compressed
// streams. Names are checked, data compressed and offsets settled before out is touched, so a
// false return leaves out as it was.
bool PackWad(const std::vector<WadEntry>& entries, Bytes& out, std::string& error) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& n = entries[i].name;
        if (n.empty() || n.size() >= 1024) {
            error = "entry name must be 1 to 1,023 bytes: '" + n.substr(0, 40) + "'";
            return false;
        }
        if (n.find_first_of("\t\r\n") != std::string::npos) {
            error = "entry name holds a tab or line end: '" + n + "'";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (::strcasecmp(entries[j].name.c_str(), n.c_str()) == 0) {
                error = "entry names equal ignoring case: '" + entries[j].name + "' and '" + n + "'";
                return false;
            }
        }
    }
    std::vector<Bytes> streams;
    for (const WadEntry& e : entries) {
        // size goes in as the buffer's capacity and comes back as the stream's real length, which
        // the resize needs.
        uLongf size = compressBound(static_cast<uLong>(e.data.size()));
        Bytes z(size);
        if (compress2(z.data(), &size, e.data.data(), static_cast<uLong>(e.data.size()), Z_BEST_COMPRESSION) != Z_OK) {
            error = "compression failed for '" + e.name + "'";
            return false;
        }
        z.resize(size);
        streams.push_back(std::move(z));
    }
    // A single entry "a.txt" gives 4 + 2 + 5 + 4 = 15 bytes of count and catalogue; the 4-byte
    // marker then puts its data at offset 19.
    std::uint64_t catalogue = 4;
    for (const WadEntry& e : entries) catalogue += 2 + e.name.size() + 4;
    std::uint64_t offset = catalogue + 4;
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        offsets.push_back(offset);
        offset += 4 + streams[i].size();
    }
    // By now offset is the length of the whole archive. Bit 31 of a stored offset carries the
    // cache flag, so no offset may reach it.
    if (offset > 0x7fffffffu) {
        error = "archive too large: offsets would reach bit 31";
        return false;
    }
    out.clear();
    PutLe32(out, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WadEntry& e = entries[i];
        PutLe16(out, static_cast<unsigned>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        PutLe32(out, static_cast<std::uint32_t>(offsets[i]) | (e.cache ? 0x80000000u : 0u));
    }
    out.insert(out.end(), {'W', 'A', 'D', '>'});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The size before each stream is that of the uncompressed data; these are the 4 bytes
        // added per entry when the offsets were counted.
        PutLe32(out, static_cast<std::uint32_t>(entries[i].data.size()));
        out.insert(out.end(), streams[i].begin(), streams[i].end());
    }
    return true;
}

bool PlainWadReader::OpenWAD(const char* name) {
    if (fp_ || !name) return false;
    fp_ = std::fopen(name, "rb");
    return fp_ != nullptr;
}

void PlainWadReader::CloseWAD() {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
}

int PlainWadReader::Read(void* buffer, int count) {
    if (!fp_ || count <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(count), fp_));
}

int PlainWadReader::Tell() {
    return fp_ ? static_cast<int>(std::ftell(fp_)) : 0;
}

bool PlainWadReader::Seek(int position) {
    return fp_ && std::fseek(fp_, position, SEEK_SET) == 0;
}

// Measures by seeking to the end, then returns to the old position so that reading can go on.
// Gives -1 with no file open.
int PlainWadReader::GetSize() {
    if (!fp_) return -1;
    long here = std::ftell(fp_);
    std::fseek(fp_, 0, SEEK_END);
    long size = std::ftell(fp_);
    std::fseek(fp_, here, SEEK_SET);
    return size > 0x7fffffffL ? -1 : static_cast<int>(size);
}

bool MemoryWadReader::OpenWAD(const char*) {
    if (open_) return false;
    open_ = true;
    pos_ = 0;
    return true;
}

int MemoryWadReader::Read(void* buffer, int count) {
    // The position may lie past the end after a Seek; testing it first keeps the subtraction below
    // from wrapping.
    if (!open_ || count <= 0 || pos_ >= data_.size()) return 0;
    std::size_t n = std::min(static_cast<std::size_t>(count), data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
}

// Counts rejected calls too, and accepts a position past the end, where Read then returns 0.
bool MemoryWadReader::Seek(int position) {
    ++seeks;
    if (position < 0) return false;
    pos_ = static_cast<std::size_t>(position);
    return true;
}

} // namespace tools
