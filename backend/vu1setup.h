// The VU1 drawing block: the stddraw microprogram's MPG chunks followed by
// the set-up codes that fix the VU1 memory plan. Sent every frame by a REF
// tag at the head of the push buffer.
#pragma once

#include <cstdint>

struct Vu1SetupBlock {
    const std::uint8_t* data;
    std::uint32_t qwords;
};

// The 64-bit signature that the first instruction pair of the block's first
// MPG chunk carries: the vector-unit stand-in binds the C++ program by it.
constexpr std::uint64_t kStddrawSignature = 0x5744445354444453ull; // "SDTSDDW"

// The fog variant's signature: the block is data only, no program is bound
// to it and no code of the program uploads it.
constexpr std::uint64_t kStdfogdrawSignature = 0x474F464453445453ull; // "STSDFOG"

const Vu1SetupBlock& Vu1Setup();
// Setup_DMA_Start_Fog to Setup_DMA_End_Fog.
const Vu1SetupBlock& Vu1FogSetup();

// VU1 memory plan, in quadwords.
constexpr int VIF1_DBUFF_BASE = 2;
constexpr int VIF1_DBUFF_SZ = 469;
constexpr int VU1_STDVIEW_MATRIX = 1019;
