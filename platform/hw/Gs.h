// Stand-in for the Graphics Synthesizer: its general registers in both
// contexts, 4 MB of video memory in the real page/block/column arrangement of
// each pixel format, image transfers both ways, and a software rasteriser
// for every primitive.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::hw::gs {

constexpr std::size_t kVramBytes = 4u << 20;

// The privileged registers (display and control).
struct Privileged {
    std::uint64_t pmode = 0, smode1 = 0, smode2 = 0, srfsh = 0, synch1 = 0, synch2 = 0, syncv = 0;
    std::uint64_t dispfb1 = 0, display1 = 0, dispfb2 = 0, display2 = 0;
    std::uint64_t extbuf = 0, extdata = 0, extwrite = 0, bgcolor = 0;
    std::uint64_t csr = 0, imr = 0, busdir = 0, siglblid = 0;
};
Privileged& Priv();

std::uint8_t* Vram();

// Writes a general register by number (as an A+D write does). Vertex kicks
// draw; TRXDIR starts an image transfer.
void WriteReg(std::uint32_t reg, std::uint64_t value);
// UV, then XYZF2 or XYZ2 (`xyzReg` 0x04 or 0x05): the same as the two
// WriteReg calls (a REGLIST of sprites' corners sends them in one quadword).
void WriteUvXyz(std::uint64_t uv, std::uint32_t xyzReg, std::uint64_t xyz);
// `count` quadwords each holding UV in its low half and XYZF2 or XYZ2
// (`xyzReg`) in its high half: the same as WriteUvXyz on each in turn (a
// REGLIST loop of sprites' corners, a pass of page-sized sprites sent in one
// packet). Sprites of one state drawn from a plan go as one pass.
void WriteUvXyzRun(const std::uint8_t* quadwords, std::size_t count, std::uint32_t xyzReg);
// Host-only register, at an address the console's GS leaves unused: a write
// puts the high byte of each pixel's depth (bits 8-15 of a 16-bit depth,
// 16-23 of a 24-bit one, 24-31 of a 32-bit one) into the alpha byte of the
// 32-bit frame pixel at the same place, over columns 0 to w - 1 and rows 0 to
// h - 1; colour bytes are kept. It stands for a depth-to-alpha conversion
// that relies on how the console's memory interleaves the 16-bit formats,
// which the page layouts here reproduce only in part. The value is made by
// HostDepthIndex: frame base and width (FRAME's FBP, FBW), depth base and
// format (ZBUF's ZBP and PSM's low 4 bits), w and h.
constexpr std::uint32_t kRegHostDepthIndex = 0x7E;
constexpr std::uint64_t HostDepthIndex(std::uint32_t fbp, std::uint32_t fbw, std::uint32_t zbp, std::uint32_t zpsm,
                                       std::uint32_t w, std::uint32_t h) {
    return std::uint64_t(fbp & 0x1FF) | std::uint64_t(fbw & 0x3F) << 9 | std::uint64_t(zbp & 0x1FF) << 15 |
           std::uint64_t(zpsm & 0xF) << 24 | std::uint64_t(w & 0x7FF) << 28 | std::uint64_t(h & 0x7FF) << 39;
}
// The last value written to a general register.
std::uint64_t Reg(std::uint32_t reg);
// GIF PACKED helpers: RGBAQ keeps the Q of the last ST.
void WritePackedRgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);
void WritePackedSt(std::uint32_t s, std::uint32_t t, std::uint32_t q);

// Image data of a host-to-local transfer (IMAGE mode or HWREG): 64-bit
// words. Data past the transfer's end is dropped with one message.
void WriteImage(const std::uint8_t* bytes, std::size_t bytes_len);
// TRXPOS, TRXDIR and the image data of the transfer it starts: the same as
// WriteReg(0x51, trxpos), WriteReg(0x53, trxdir), WriteImage(bytes, len).
void WriteTransfer(std::uint64_t trxpos, std::uint64_t trxdir, const std::uint8_t* bytes, std::size_t len);
// A local-to-host transfer (TRXDIR 1) queued its pixels: takes up to
// `bytes_len` bytes of them; returns the bytes given.
std::size_t ReadImage(std::uint8_t* out, std::size_t bytes_len);
// As ReadImage, without waiting: where the GS draws on its own thread the
// bytes are taken and written into `out` when the GS thread reaches this
// point of what it was handed, while the caller goes on. `out` must stay and
// is not read before WaitForImageReads (or any other wait for the GS).
void ReadImageLater(std::uint8_t* out, std::size_t bytes_len);
void WaitForImageReads();

// Pixel access by format, buffer base (blocks of 256 bytes), buffer width
// (units of 64 pixels). Values are the format's raw bits (CT24/Z24: 24 bits;
// T8H: the 8-bit index in bits 24-31 of a CT32 word is returned as 0-255).
// Addresses wrap inside the 4 MB, as the GS does.
std::uint32_t ReadPixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y);
void WritePixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t value);
// The byte address of a 32- or 16-bit pixel / 8-bit texel; for 4-bit
// formats the nibble address (byte address x 2 + high nibble).
std::uint32_t PixelAddress(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y);

// Pixels written by drawing since the last reset of the count.
std::uint64_t PixelsWritten();
void ResetPixelsWritten();

// Drawing counts since the last TakeFrameStats (the `gs` trace channel's
// line per frame): primitives drawn by PRIM's type (0 point to 6 sprite),
// pixels written through the plain per-pixel path, the span paths and the
// block paths, the time spent drawing (measured while MeasureDrawTime is
// on), and the primitives that waited for queued ones to be drawn (their
// memory meets the queue's, or they are drawn whole after it; see
// SetThreads).
struct FrameStats {
    std::uint64_t prims[8] = {};
    std::uint64_t plainPixels = 0, spanPixels = 0, blockPixels = 0;
    std::uint64_t drawNs = 0;
    std::uint64_t queueWaits = 0;
    // Sprites drawn as one pass with the others of their REGLIST loop
    // (WriteUvXyzRun) instead of one by one; the same pixels either way.
    std::uint64_t passSprites = 0;
    // The drawing threads the frame was drawn with (SetThreads; where they
    // are chosen as frames go by, the last frame's choice).
    int threads = 1;
};
FrameStats TakeFrameStats();
void MeasureDrawTime(bool on);
// The statistics of each frame without waiting at its end: while on, every
// frame's end (EndOfFrame) takes them, as TakeFrameStats would there, and
// keeps them in order; TakeEndedFrame returns the oldest kept, waiting for
// its frame's drawing to end where none is kept yet (on the calling thread
// alone that frame has ended: then it takes them now). Off drops what is
// kept.
void KeepFrameStats(bool on);
FrameStats TakeEndedFrame();

// Tests: draw and take image data through the plain per-pixel paths only
// (the span and whole-column paths must leave the same bytes).
void UsePlainPaths(bool on);
// Runs whose picture nobody reads (no window, snapshot, recording or pixel
// count): primitives are set up and counted as before but draw no pixel, so
// video memory keeps only what transfers and copies put there. Everything
// the game computes stays the same; the screen's brightness that it reads
// back only steers the picture's exposure.
void SkipPixels(bool on);
bool SkippingPixels();
// Tests: the widest vector moves (16 or 32 bytes) the block paths may use
// where the processor has them; 32 by default, 16 is what every x86-64 has.
void LimitVectorBytes(int bytes);

// Drawing threads: with N > 1, primitives covering many pixels are queued
// and N - 1 band workers draw the rows of horizontal bands of every queued
// primitive, in queue order, beside the caller (the game goes on building
// its next packets; it draws bands itself when it waits for the queue).
// Small sprites within one page are queued in runs, each drawn whole by
// one worker. Video memory ends up byte for byte as one thread leaves it:
// anything that reads or writes it outside the queue (transfers, the
// functions here; a CLUT load that changes the CLUT or reads memory a
// queued primitive draws into) first waits for the queue, and a primitive
// whose memory or bands could not be told apart is drawn after it. 1 draws
// each primitive on the calling thread as it arrives. 0 chooses as frames
// go by (EndOfFrame) between one thread and half the processors the
// process may run on (2-4), the latter only where it ends frames clearly
// sooner by the wall clock, trying the other now and then. N is held to
// 0-8.
void SetThreads(int n);
// The drawing threads now (with 0 above, the current choice).
int Threads();
// Tests: the fewest pixels a primitive's box must cover for it to be split
// into bands (0: every primitive; below 0: back to the default, a 256 x 256
// square). A smaller one goes into a run: splitting it costs about what
// drawing it on more threads saves.
void SetBandShareMinimum(long long pixels);
// Waits until every queued primitive is drawn (the vertical blank does).
void Finish();

// The GS on its own thread: with it on, register writes, runs of corners,
// image data and the frame's end go to the GS thread as commands, in order,
// and the caller goes on; everything else here (reads of video memory,
// registers and counts, transfers back, resets and switches) first waits
// until the GS thread has carried out every command before it. Video
// memory, counts and recordings are byte for byte what the caller's thread
// alone leaves. Only the thread that turned it on may call the GS while it
// runs. While a recording is open the GS draws on the caller's thread.
void SetGsThread(bool on);
bool GsThreadOn();
// The rule the program follows: the GS thread runs wherever the process
// may use more than one processor; on one, the hand-over would only cost
// (the GS thread and the game's could never run at once), and the GS draws
// on the game's thread as before.
bool GsThreadWanted();
// A wait for the GS thread during which it carries out no command for
// longer than this (30 s by default; 0 restores it) stops the program with
// a message naming the frame: a frame the GS thread cannot finish never
// hangs the game. Time the process is stopped (a debugger, Ctrl-Z) does not
// count.
void SetGsThreadTimeout(std::chrono::milliseconds timeout);
// Tests: a function the GS thread calls before each command (a stall);
// null for none.
void SetGsThreadStall(void (*stall)());
// Tests: the clock, in nanoseconds, that the GS's timing decisions read
// (the wait limit above, the frame times SetThreads(0) chooses by); null
// for the steady clock.
void SetGsClock(std::int64_t (*now)());

// Back to power-on: registers zero, video memory zero.
void Reset();
// The drawing registers zero, video memory kept (a path reset).
void ResetDrawing();

// Messages about fields no caller uses are printed once each; tests read
// how many distinct ones were printed.
int WarningsPrinted();

} // namespace platform::hw::gs
