// The VU1 drawing programs (the stddraw set) as they run on this host: the
// jump table of entries that MSCAL/MSCALF/MSCNT start, and the entries of the
// float-vertex programs (Draw_Float, Draw_Float_Clipped, their lit forms
// Draw_Float_LIT and Draw_Float_LIT_Clipped, and the clipper).
//
// Each entry is registered once under its number; the set dispatches on it.
// An entry that has no program prints one message and sends nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/hw/Vu.h"

namespace stddraw {

// VU1 memory plan, in quadwords.
constexpr std::uint32_t kDbuffBase = 2;       // VIF1_DBUFF_BASE
constexpr std::uint32_t kDbuffSize = 469;     // VIF1_DBUFF_SZ
constexpr std::uint32_t kClipBufA = 938;      // CLIP_BUF_A
constexpr std::uint32_t kClipBufB = 981;      // CLIP_BUF_B
constexpr std::uint32_t kClipBufSize = 43;    // CBUF_SIZE
constexpr std::uint32_t kWorkspace = 1008;    // VU1_WORKSPACE
constexpr std::uint32_t kJumpVec = 1018;      // JUMP_VEC
constexpr std::uint32_t kStdViewMatrix = 1019; // VU1_STDVIEW_MATRIX
// Within an input buffer.
constexpr std::uint32_t kRotMat = 4;          // vmRotMat
constexpr std::uint32_t kLightDirections = 8; // the lit programs' light directions (columns 0-2)
constexpr std::uint32_t kLightColours = 12;   // three light colours and the ambient colour
constexpr std::uint32_t kPartition = 233;     // offPartition: output starts here
// Within an output vertex.
constexpr std::uint32_t kOffSTQ = 0, kOffRGBA = 1, kOffXYZF = 2;

// Where a program stops: the jmpvec label (MSCNT then runs the entry held in
// JUMP_VEC's z again) or a plain stop (MSCNT runs nothing).
constexpr std::uint32_t kJmpVec = 0x10000;
constexpr std::uint32_t kStop = 0x10001;

// The guard band around the screen centre and the near limit of the clipper.
constexpr float kScreenCentre = 2048.0f;
constexpr float kGuardBand = 1920.0f;
constexpr float kNearW = 1.0f;

// An entry's program: runs on the unit and returns where the program stopped
// (kJmpVec or kStop).
using Routine = std::function<std::uint32_t(platform::hw::vu::Unit&)>;

// Registers the program of an entry (one registration per entry; a second
// one replaces the first).
void Register(std::uint32_t entry, Routine routine);
// A `_MATRIX` entry: object matrix (TOP + 4) times the view matrix into the
// unit's registers, `follow` into JUMP_VEC's z, then stops at jmpvec.
Routine MatrixEntry(std::uint32_t follow);

// A lit `_MATRIX` entry: as MatrixEntry, and also turns the light
// directions into object space and keeps the light colours for the batches.
Routine LitMatrixEntry(std::uint32_t follow);

// The set's dispatcher, bound to the drawing block's signature.
std::uint32_t Run(platform::hw::vu::Unit& unit, std::uint32_t entry);

// Registers the set with the vector-unit stand-in under the block's
// signature, with the entries built here (idempotent).
void Install();

// Counters of the last batch (tests): triangles flagged by the clip test and
// pieces the clipper sent.
struct ClipStats {
    std::uint32_t flagged = 0;
    std::uint32_t pieces = 0;
};
ClipStats LastClipStats();

// Per-vertex arithmetic shared with tests: the unit's FTOI4 (x 16, then
// truncation that saturates to the 32-bit range; NaN gives 0).
std::int32_t Ftoi4(float v);

} // namespace stddraw
