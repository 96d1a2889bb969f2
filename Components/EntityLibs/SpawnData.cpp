/*
 * Packs typed values into one block of 32-bit words and unpacks them through a second cursor.
 * MakeSpawnData must succeed first; after that the setters and readers convert their values to or
 * from words and leave bounds checks and cursor movement to Write and Read. No type tags are
 * stored, so a reader of the wrong type silently misreads the words and shifts what follows.
 */
#include "Components/EntityLibs/SpawnData.h"

#include <cstring>

#include "core/DbgPrint.h"

namespace {
// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, not 1.
unsigned int FloatBits(float f) {
    unsigned int u;
    std::memcpy(&u, &f, 4);
    return u;
}
float BitsFloat(unsigned int u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace

SpawnData::~SpawnData() {
    if (data) EntityMemory::Free(data);
}

bool SpawnData::MakeSpawnData(int bytes) {
    if (bytes < 0) {
        DbgPrint("ERROR: SpawnData: refused a block of negative size %d\n", bytes);
        return false;
    }
    if (data) EntityMemory::Free(data);
    // Cleared before allocating, so a failed allocation leaves no pointer into the freed block.
    data = readCursor = writeCursor = nullptr;
    size = bytes;
    overrun = false;
    data = static_cast<unsigned char*>(EntityMemory::Allocate(static_cast<unsigned int>(bytes)));
    if (!data) {
        size = 0;
        return false;
    }
    readCursor = writeCursor = data;
    return true;
}

// Words are stored little-endian, one after another.
bool SpawnData::Write(const unsigned int* words, int count) {
    // All or nothing: a vector needs 12 bytes, so with 8 left no component is stored and the
    // cursor stays put.
    if (!data || (data + size) - writeCursor < count * 4) {
        DbgPrint("ERROR: SpawnData: write of %d bytes does not fit the block\n", count * 4);
        return false;
    }
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) *writeCursor++ = static_cast<unsigned char>(words[i] >> (8 * b));
    return true;
}

bool SpawnData::Read(unsigned int* words, int count) {
    // The limit is what has been written, not the block size: 4 bytes written into a 16-byte block
    // allow one word.
    if (!data || writeCursor - readCursor < count * 4) {
        DbgPrint("ERROR: SpawnData: read of %d bytes past the end of the block\n", count * 4);
        overrun = true;
        // The typed readers ignore the result and return these words, so they must be set even on
        // failure. The read cursor does not move.
        for (int i = 0; i < count; ++i) words[i] = 0;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        unsigned int w = 0;
        for (int b = 0; b < 4; ++b) w |= static_cast<unsigned int>(*readCursor++) << (8 * b);
        words[i] = w;
    }
    return true;
}

bool SpawnData::SetSpawnBlockINT(int v) {
    unsigned int w = static_cast<unsigned int>(v);
    return Write(&w, 1);
}
bool SpawnData::SetSpawnBlockBOOL(unsigned int v) {
    return Write(&v, 1);
}
bool SpawnData::SetSpawnBlockFLOAT(float v) {
    unsigned int w = FloatBits(v);
    return Write(&w, 1);
}
bool SpawnData::SetSpawnBlockVECTOR(const MathLib::Vec3f& v) {
    unsigned int w[3] = {FloatBits(v.x), FloatBits(v.y), FloatBits(v.z)};
    return Write(w, 3);
}
bool SpawnData::SetSpawnBlockEFFECT(const effect& v) {
    // A script of -1 is stored as 0xFFFFFFFF and becomes -1 again when read.
    unsigned int w[2] = {static_cast<unsigned int>(v.kind), static_cast<unsigned int>(v.script)};
    return Write(w, 2);
}

int SpawnData::ReadSpawnBlockINT() {
    unsigned int w;
    Read(&w, 1);
    return static_cast<int>(w);
}
unsigned int SpawnData::ReadSpawnBlockBOOL() {
    unsigned int w;
    Read(&w, 1);
    return w;
}
float SpawnData::ReadSpawnBlockFLOAT() {
    unsigned int w;
    Read(&w, 1);
    return BitsFloat(w);
}
MathLib::Vec3f SpawnData::ReadSpawnBlockVECTOR() {
    unsigned int w[3];
    Read(w, 3);
    return MathLib::Vec3f{BitsFloat(w[0]), BitsFloat(w[1]), BitsFloat(w[2])};
}
effect SpawnData::ReadSpawnBlockEFFECT() {
    unsigned int w[2];
    Read(w, 2);
    return effect{static_cast<int>(w[0]), static_cast<int>(w[1])};
}
