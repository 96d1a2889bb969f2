// Skinning: deforms a skinned model's vertex positions and normals by its
// bone matrices on vector unit 0, batch by batch, with the vertex records
// staged in the scratchpad by DMA channel 9.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"

class model;

class Skin {
public:
    // The most bones a batch may use: their matrices fill VU0's 4 KB.
    static constexpr int kMaxBones = 64;
    // Vertices per scratchpad chunk.
    static constexpr int kChunk = 168;

    static void Init();
    static void Update(model* m, MathLib::Matrix* boneMatrices);
    static int fSkinMicrocodeID;
    // Chunks moved by DMA channel 9 since the start (tests).
    static int sChunks;
    // Eight vertices at a time in AVX2 lanes where the processor has them
    // (the same results bit for bit as the four-lane form; tests compare).
    static bool sEightLanes;
    // The eight-lane code compiled for AVX-512's register file where the
    // processor has it (tests turn it off to check the plain AVX2 build).
    static bool sWideRegisters;
};

// The output cursor over a model's position and normal streams.
class TSkinUpdater {
public:
    explicit TSkinUpdater(model* m);
    // Copies count results (12-byte positions, 3-byte normals) into the
    // runs; false when the run table ended first (the rest is dropped).
    bool Write(const std::uint8_t* positions, const std::uint8_t* normals, int count);
    // Where the next results go: up to `want` positions and normals fit at
    // `positions`, `normals` in the current run (moving on past full runs).
    // Returns how many; 0 when the run table ended. Written() takes them.
    int Next(int want, std::uint8_t*& positions, std::uint8_t*& normals);
    void Written(int count) { mWritten += count; }
    // True when every run's destinations lie inside the model's copy.
    static bool RunsInside(model* m);

    std::uint32_t mEntry = 0;   // current run entry (bus address)
    std::uint32_t mEnd = 0;     // past the last run entry
    std::int32_t mWritten = 0;  // elements written into the current run
    std::uint32_t mPosition = 0;
    std::uint32_t mNormal = 0;
};
