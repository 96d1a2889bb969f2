// The typed parameter block a spawner hands to the child it spawns: the
// placement first, then the values of the child's classes, read back in the
// order they were written.
#pragma once

#include "Components/MathLib/MathLib"
#include "Components/EntityLibs/EntityMemory.h"

// How Entity::FromSpawn places a child.
enum SpawnFlagTypes : int {
    SPAWN_NO_PLACEMENT = 0,
    SPAWN_PARENT_MATRIX = 1,   // the spawner's matrix
    SPAWN_RELATIVE = 2,        // position and rotation relative to the spawner
    SPAWN_WORLD = 3,           // position and rotation in world space
    SPAWN_RELATIVE_TO_BONE = 4 // position, rotation and a bone of the spawner
};

// An effect value: two words, the second the map script to start (-1 none).
struct effect {
    int kind;
    int script;
};

class SpawnData : public EntityPoolAllocated {
public:
    SpawnData() = default;
    ~SpawnData() override;
    SpawnData(const SpawnData&) = delete;
    SpawnData& operator=(const SpawnData&) = delete;

    // Allocates the data area from entity memory. False (and no data area)
    // when memory is short or the size is negative.
    bool MakeSpawnData(int size);

    // Writers store at the write cursor; a value that does not fit in what is
    // left of the block is refused with a message (false).
    bool SetSpawnBlockINT(int v);
    bool SetSpawnBlockBOOL(unsigned int v);
    bool SetSpawnBlockFLOAT(float v);
    bool SetSpawnBlockVECTOR(const MathLib::Vec3f& v);
    bool SetSpawnBlockEFFECT(const effect& v);

    // Readers take from the read cursor. A read past the end of the written
    // block gives zeros, prints a message and marks the block as overrun.
    int ReadSpawnBlockINT();
    unsigned int ReadSpawnBlockBOOL();
    float ReadSpawnBlockFLOAT();
    MathLib::Vec3f ReadSpawnBlockVECTOR();
    effect ReadSpawnBlockEFFECT();

    SpawnFlagTypes type = SPAWN_NO_PLACEMENT;

    int GetSize() const { return size; }
    bool HasData() const { return data != nullptr; }
    bool ReadOverrun() const { return overrun; }
    int BytesRead() const { return static_cast<int>(readCursor - data); }
    int BytesWritten() const { return static_cast<int>(writeCursor - data); }

private:
    bool Write(const unsigned int* words, int count);
    bool Read(unsigned int* words, int count);

    int size = 0;
    unsigned char* data = nullptr;
    unsigned char* readCursor = nullptr;
    unsigned char* writeCursor = nullptr;
    bool overrun = false;
};
