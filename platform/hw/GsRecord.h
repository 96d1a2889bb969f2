// Recorded frames of the GS stand-in: everything that reaches it over a range
// of frames, written to a file and replayed later (tools/gsreplay, the tests,
// the benchmarks).
//
// File format. A recording is a gzip stream; inside it, little-endian fields:
//   header   "BRGSREC" and the byte 1 (version), u32 the first frame's number
//   records  each a u8 kind and its fields:
//     1 STATE   video memory (4 MB), the privileged registers (19 x u64, in
//               the order of Privileged), then the drawing state: the 256
//               general registers (u64), both contexts (13 x u64 each:
//               TEX0 TEX1 TEX2 CLAMP XYOFFSET MIPTBP1 MIPTBP2 SCISSOR ALPHA
//               TEST FBA FRAME ZBUF), the current vertex (u8 r g b a,
//               f32 q s t, i32 u v, u8 fog), u64 PRIM, u64 PRMODE,
//               u8 PRMODECONT, three queued vertices (i32 x y, u32 z,
//               u8 r g b a f, f32 s t q, i32 u v), u8 vertices queued,
//               u64 TEXCLUT TEXA FOGCOL DIMX DTHE COLCLAMP PABE SCANMSK
//               BITBLTBUF TRXPOS TRXREG, the open host-to-local transfer
//               (u8 active, u8 psm, u32 bp bw, i32 x0 y0 w h x y, u8 n and n
//               bytes short of a pixel), u32 n and n bytes of a local-to-host
//               transfer not yet taken, the CLUT buffer (512 x u16),
//               u32 CBP0 CBP1. Written once, at the first frame's start.
//     2 REG     u8 register, u64 value (a general register write)
//     3 RGBAQ   u32 r g b a (a PACKED RGBAQ write)
//     4 ST      u32 s t q bits (a PACKED ST write)
//     5 IMAGE   u32 n, n bytes (host-to-local image data)
//     6 READ    u32 n (local-to-host image data taken, up to n bytes)
//     7 PIXEL   u8 psm, u32 bp bw, i32 x y, u32 value (a pixel written
//               directly)
//     8 RESET   back to power-on
//     9 RESETDRAW  the drawing registers reset, memory kept
//    10 FRAME   the privileged registers (19 x u64): the vertical blank
//               ending a frame
//    11 END     the recording's last record
// GIF packets are recorded as the register writes and image data they
// carry into the GS.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hw/Gs.h"

namespace platform::hw::gs {

// Records frames first-last (counted from 1 by EndOfFrame) into `path`;
// last < 0 records until StopRecording or the end of the process. False
// with a message when the file cannot be written.
bool StartRecording(const std::string& path, long long first, long long last, std::string& error);
// Closes the recording (writes END).
void StopRecording();

// The vertical blank: waits for the queued primitives, and counts frames
// for a recording.
void EndOfFrame();

// Reads a recording file into its records (the decompressed stream). False
// with a message when the file cannot be read or is not a gzip stream.
bool LoadRecording(const std::string& path, std::vector<std::uint8_t>& body, std::string& error);

struct ReplayedFrame {
    long long frame = 0;         // its number in the recorded run
    int pass = 0;                // which replay of the frame's records (from 0)
    FrameStats stats;            // primitives by kind, pixels by path, time drawing
    std::uint64_t wallNs = 0;    // the frame's replay, the queue's end included
    std::uint64_t cpuNs = 0;     // the same in processor time of every thread of the process
    std::uint64_t vramHash = 0;  // of video memory at its end (VramHash)
};

// Replays records through the stand-in (from power-on), calling `onFrame`
// at every frame's end (with the video-memory hash when `hashVram`). False
// with a message at the first malformed record (what came before is
// replayed). A frame's time starts after the state record is loaded.
// With `passes` > 1 each frame's records are replayed that many times in a
// row over the memory the last pass left, as a game draws frame after frame
// (the first pass starts from what the state record or the frame before
// left), and `onFrame` is called after every pass. Without `timeDraw` the
// drawing time (FrameStats::drawNs) is not measured and stays 0: timing
// every primitive reads the clock twice each, which a frame of tens of
// thousands of small sprites feels in its processor time.
bool Replay(const std::uint8_t* body, std::size_t size, const std::function<void(const ReplayedFrame&)>& onFrame,
            std::string& error, bool hashVram = true, int passes = 1, bool timeDraw = true);

// FNV-1a over the whole of video memory.
std::uint64_t VramHash();

} // namespace platform::hw::gs
