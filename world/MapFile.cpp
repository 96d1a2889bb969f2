/*
 * Reads little-endian fields from a byte buffer through one cursor, which never passes the end;
 * Left depends on that, as its subtraction is unsigned. The field readers rest on Word, and Word
 * on Take, which turns a short read into zeros and a tally. Count and Block also refuse the file
 * when a length cannot fit. After a refusal reads yield nothing, so a caller may finish a record
 * and test Refused afterwards.
 */
#include "world/MapFile.h"

#include <cstdio>
#include <cstring>

MapFile::MapFile(std::string n, std::vector<std::uint8_t> b) : name(std::move(n)), bytes(std::move(b)) {}

MapFile* MapFile::From(Vorn::IFile* file) {
    return dynamic_cast<MapFile*>(file);
}

bool MapFile::Read(void* buffer, int count) {
    // All or nothing: a failed read leaves the cursor and the tally of missing words alone, unlike
    // Take.
    if (refused || count < 0 || static_cast<std::size_t>(count) > Left()) return false;
    if (count) std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(count));
    position += static_cast<std::size_t>(count);
    return true;
}

void MapFile::Skip(int count) {
    if (count <= 0) return;
    position += std::min(static_cast<std::size_t>(count), Left());
}

void MapFile::Refuse(const char* item, const char* why) {
    if (refused) return;
    refused = true;
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s at offset %zu: %s", name.c_str(), item, position, why);
    error = text;
}

bool MapFile::Take(void* out, std::size_t n, const char* item) {
    std::memset(out, 0, n);
    if (refused) return false;
    if (Left() < n) {
        (void)item;
        // Leftover bytes are dropped: with two bytes left a word reads as 0, not as half a value,
        // and later reads are counted as missing too.
        position = bytes.size();
        ++missingWords;
        return false;
    }
    std::memcpy(out, bytes.data() + position, n);
    position += n;
    return true;
}

std::uint32_t MapFile::Word(const char* item) {
    std::uint8_t b[4];
    Take(b, 4, item);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::int32_t MapFile::Int(const char* item) {
    return static_cast<std::int32_t>(Word(item));
}

float MapFile::Float(const char* item) {
    std::uint32_t w = Word(item);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

MathLib::Vec3f MapFile::Vector(const char* item) {
    MathLib::Vec3f v;
    v.x = Float(item);
    v.y = Float(item);
    v.z = Float(item);
    return v;
}

int MapFile::Count(const char* item, int elementSize) {
    const std::size_t at = position;
    std::int32_t n = Int(item);
    if (refused) return 0;
    // The last word of the file may be missing (it reads as 0), so the count
    // may reach four bytes past the end.
    if (n < 0 ||
        (elementSize > 0 && static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(elementSize) > Left() + 4)) {
        // The room left is measured before the cursor goes back to the count, so the message gives
        // the bytes after the count but the offset of the count itself.
        const std::size_t left = Left();
        position = at;
        char why[96];
        std::snprintf(why, sizeof why, "count %d does not fit the %zu bytes left", n, left);
        Refuse(item, why);
        return 0;
    }
    return n;
}

bool MapFile::Block(const char* item, std::vector<std::uint8_t>& out) {
    const std::size_t at = position;
    // A missing length word reads as 0 and gives an empty block, not a refusal.
    std::uint32_t n = Word(item);
    if (refused) return false;
    if (n > Left()) {
        position = at;
        char why[96];
        std::snprintf(why, sizeof why, "block of %u bytes runs past the end of the file", n);
        Refuse(item, why);
        return false;
    }
    out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(position),
               bytes.begin() + static_cast<std::ptrdiff_t>(position + n));
    position += n;
    return true;
}

std::string MapText(const std::vector<std::uint8_t>& block) {
    // A block without a zero is taken whole, and an empty one gives an empty name.
    std::size_t n = 0;
    while (n < block.size() && block[n]) ++n;
    return std::string(reinterpret_cast<const char*>(block.data()), n);
}
