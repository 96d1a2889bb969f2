// The GS stand-in's drawing: a primitive's state decoded once, and the
// rasteriser's entry points.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hw/gs/Memory.h"

namespace platform::hw::gs::detail {


// DrawState::smallKernel of a state no decoding planned.
constexpr int kSmallUnplanned = -2;

// Everything a primitive's pixels need, decoded once per primitive.
struct DrawState {
    const Context* c = nullptr;
    // Frame and depth buffers.
    int fpsm = 0, zpsm = 0;
    std::uint32_t fbp = 0, fbw = 0, fbmsk = 0, zbp = 0;
    bool zmsk = false;
    std::uint32_t zmax = 0xFFFFFFFF;
    // Scissor (window pixels, inclusive).
    int sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
    // Tests.
    bool ate = false, zte = false;
    int atst = 1, aref = 0, afail = 0, ztst = 1;
    // Blending.
    bool abe = false, pabe = false, fba = false, clampCol = true;
    int ba = 0, bb = 0, bc = 0, bd = 0, fix = 0;
    bool dither = false;
    int dm[4][4] = {};
    // Shading and texturing.
    bool gouraud = false, tme = false, fge = false, fst = false;
    int fogR = 0, fogG = 0, fogB = 0;
    // Texture.
    int tpsm = 0, tw = 0, th = 0, tcc = 0, tfx = 0, cpsm = 0, csa = 0;
    std::uint32_t tbp[7] = {}, tbw[7] = {};
    int wms = 0, wmt = 0, minu = 0, maxu = 0, minv = 0, maxv = 0;
    int lcm = 0, mxl = 0, mmag = 0, mmin = 0, l = 0;
    float k = 0;
    int ta0 = 0, ta1 = 0x80;
    bool aem = false;
    const Layout* fl = nullptr;
    const Layout* zl = nullptr;
    const Layout* tl = nullptr;
    // No texture, fog, blend, alpha test, dither or mask on a 32-bit frame.
    bool simple = false;
    // A 32-bit texture of one level with repeat or clamp, no fog, alpha
    // test or mask, on a 32-bit frame.
    bool texFast = false;
    // As texFast for a texture of any format (the triangle span path).
    bool texSpan = false;
    // The small indexed sprites' drawing in this state (PlanSmallIndexed):
    // kSmallUnplanned where no decoding planned it (each sprite works it
    // out), -1 where the state takes none, else its kernel; smallApart: every
    // texel such a sprite can reach lies apart from every frame row and
    // column the scissor lets it write.
    int smallKernel = kSmallUnplanned;
    bool smallApart = false;
    bool operator==(const DrawState&) const = default;
};

struct Colour {
    int r, g, b, a;
};

inline std::uint64_t& Reg64(std::uint32_t r) { return S().regs[r & 0xFF]; }

inline bool Is16(int psm) { return psm == CT16 || psm == CT16S || psm == Z16 || psm == Z16S; }

// One pixel's attributes: colour and alpha 0-255, depth, fog, and texture
// coordinates in 1/16 texels (u, v) or STQ.
struct Frag {
    int r, g, b, a;
    std::uint32_t z;
    int fog;
    float s, t, q;
    int u, v;
};

inline Frag FragOf(const Vertex& v) {
    return {v.r, v.g, v.b, v.a, v.z, v.f, v.s, v.t, v.q, v.u, v.v};
}

// The current primitive's state, decoded from the registers.
DrawState Decode();
// Fills d's smallKernel and smallApart from the rest of it (Raster.cpp).
void PlanSmallIndexed(DrawState& d);

void DrawPoint(const DrawState& d, int x, int y, const Frag& f);
void DrawLine(const DrawState& d, const Vertex& A, const Vertex& B);
void DrawTriangle(const DrawState& d, const Vertex& A, const Vertex& B, const Vertex& C);
void DrawSprite(const DrawState& d, const Vertex& A, const Vertex& B);

// A sprite's pixel and texture extent as DrawSprite works it out: pixels
// px0-px1, py0-py1 (clipped); its first corner and size in 1/16 pixels; UV
// and ST from the first to the second corner; Q.
struct SpriteSpan {
    int px0, px1, py0, py1, xa, ya;
    double wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q;
};
// A sprite's pixels inside the scissor and its texture extent as DrawSprite
// works them out (every path draws exactly these pixels); false when no
// pixel lies inside.
bool SpanOf(const DrawState& d, const Vertex& A, const Vertex& B, SpriteSpan& sp);
// A sprite worked out once for all its pixels inside the scissor
// (PrepareSprite), then drawn a range of its rows at a time
// (DrawSpriteRows): band workers each draw their bands' rows of one
// set-up. It holds everything it reads, and drawing leaves it unchanged,
// so several threads may draw from it at once.
struct SpriteSetup {
    enum Path {
        kNothing, // no pixel inside the scissor
        kFill,    // a flat fill of a 32-bit frame (DrawState::simple)
        kQuick,   // the quick span path (its own set-up in `quick`)
        kWhole,   // any other path: set up again for each range of rows
    };
    Path path = kNothing;
    SpriteSpan sp{};
    Frag f{};
    // kFill: whole 8 x 8 blocks bx0-bx1, by0-by1 (exclusive) of `value`
    // (none when bx0 == bx1).
    struct Fill {
        int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
        std::uint32_t value = 0;
        // A depth written with the colour (the test always passes): the
        // frame drawn as without depth, then the depth, one value `zi` of
        // `zbytes` bytes (FillOf takes 16-bit depths), in whole blocks
        // zbx0-zbx1, zby0-zby1 (exclusive; `zbw` pixels wide, 8 rows) as the
        // 32-bit word `zword`, the rest pixel by pixel. Only where the
        // frame's memory and the depth's lie apart, so the order of their
        // writes leaves the same bytes.
        bool depth = false;
        int zbx0 = 0, zbx1 = 0, zby0 = 0, zby1 = 0, zbw = 16, zbytes = 2;
        std::uint32_t zi = 0, zword = 0;
    } fill;
    struct Quick;
    std::unique_ptr<Quick> quick; // kept from one sprite to the next
    SpriteSetup();
    ~SpriteSetup();
    SpriteSetup(SpriteSetup&&) noexcept;
    SpriteSetup& operator=(SpriteSetup&&) noexcept;
};
void PrepareSprite(const DrawState& d, const Vertex& A, const Vertex& B, SpriteSetup& s);
// Rows y0-y1 of a prepared sprite (rows outside its own are left).
void DrawSpriteRows(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSetup& s, int y0, int y1);

// Draws a textured sprite whose pixels all take one textured colour (they
// reach one texel after the wrap mode, or the texture function ignores the
// texel) as an untextured sprite of that colour; false, drawing nothing,
// otherwise (Fill.cpp).
bool DrawConstantSprite(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSpan& sp);
// DrawConstantSprite's choice alone: the untextured state and vertices such
// a sprite is drawn as (`nothing`: its alpha test fails and keeps every
// pixel); false when it is not such a sprite.
bool ConstantSpriteOf(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSpan& sp, DrawState& e,
                      Vertex& a2, Vertex& b2, bool& nothing);
// A pass: sprites of one state sent together (a REGLIST loop of their
// corners), each drawn as DrawSprite draws it, where the state takes the
// small indexed sprites from a plan with no check of their own (PassState:
// the passes converting a buffer page by page). Made once from the
// corners (two quadwords a sprite: UV in the low half, XYZF2 or XYZ2 as
// `withFog` says in the high half), the context's offset ox, oy taken from
// XY, the rest of every vertex f; kept per thread and found again for the
// same corners and state (any buffer bases); immutable once made, so any
// thread may draw from it (RasterSprite.cpp).
struct SpritePass {
    struct Sprite {
        SpriteSpan sp;
        int n, rows, stride;
        std::size_t at; // its rows' first entry in `frame` and `texel`
    };
    std::vector<Sprite> sprites; // those with pixels inside the scissor, in order
    std::vector<std::uint32_t> frame, texel;
    // The pixels its sprites cover (empty when x0 > x1), their UV bounds
    // (in 1/16 texels) and their pixel count.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    int minu = INT_MAX, maxu = INT_MIN, minv = INT_MAX, maxv = INT_MIN;
    std::uint64_t pixels = 0;
};
bool PassState(const DrawState& d);
// The pass of `count` sprites in state d; null where the state or one of
// its sprites takes another path (then they are drawn one by one).
std::shared_ptr<const SpritePass> SpritePassOf(const DrawState& d, const Frag& f, const std::uint8_t* corners,
                                               std::size_t count, bool withFog, int ox, int oy);
// Draws the pass's sprites lying within rows y0-y1, in order, in state d
// (whose bases may differ from the state it was made in); returns the
// pixels written.
std::uint64_t DrawSpritePass(const DrawState& d, const Frag& f, const SpritePass& pass, int y0, int y1);

// Texturing pieces of the per-pixel path (Raster.cpp): the level-0 texel at
// x, y; the texture function of texel t on colour r, g, b, a; a texture
// coordinate in 1/16 texels; a texel column or row after the wrap mode;
// the alpha test.
Colour TexelOf(const DrawState& d, int x, int y);
void TexFunction(const DrawState& d, const Colour& t, int& r, int& g, int& b, int& a);
int TexCoord(bool fst, int uv, float st, float q, int log2size);
int WrapTexel(int c, int size, int mode, int mn, int mx);
bool AlphaTestPasses(const DrawState& d, int a);

// The 32-bit colour (R, G, B, A bytes) every index of the primitive's
// indexed texture decodes to through the CLUT (DecodeTexel), 256 words;
// kept per drawing thread and remade only when the CLUT or its settings
// change, so it stays valid on this thread until the next primitive.
const std::uint32_t* IndexedPalette(const DrawState& d);

// A one-level 32-bit texture's addressing through the split (column part +
// row part) form of its layout, with its size and repeat or clamp per axis:
// what the per-pixel texel fetches and the eight-pixel spans both work from.
struct TexAddressing {
    std::uint8_t* vram;
    const std::uint32_t* colPart;
    const std::uint32_t* rowOff;
    std::uint32_t base, pprBytes;
    int phShift, phMask;
    int w, h;
    bool clampU, clampV;
    explicit TexAddressing(const DrawState& d) {
        const Layout& L = *d.tl;
        vram = S().vram;
        colPart = L.colPart.data();
        rowOff = L.rowOff.data();
        base = d.tbp[0] * 256u;
        pprBytes = std::max<std::uint32_t>((d.tbw[0] * 64) >> L.pwShift, 1) * 32 * 256;
        phShift = L.phShift;
        phMask = L.ph - 1;
        w = 1 << d.tw;
        h = 1 << d.th;
        clampU = d.wms == 1;
        clampV = d.wmt == 1;
    }
};

// Draws one primitive of PRIM type `type` (0 point to 6 sprite) from its
// vertices; other types draw nothing.
void DrawPrimitive(int type, const DrawState& d, const Vertex* v);

// Pixels written, counted by the thread that draws them: the calling
// thread adds its counts to the state after each primitive, a band worker
// when the queue is finished.
struct DrawCounts {
    std::uint64_t pixels = 0, plain = 0, block = 0;
};
extern thread_local DrawCounts tCounts;
// Adds the counts to the state's and zeroes them.
void FoldCounts(DrawCounts& c);

// ---- band workers (Bands.cpp) ----------------------------------------------------

// Draws a decoded primitive on this thread now, adding its counts (and its
// time while it is measured) to the state's.
void DrawHere(int type, const DrawState& d, const Vertex* v);
// Whether primitives go to the band workers (more than one drawing thread).
bool BandsOn();
// Queues a decoded primitive for the band workers: a large one split into
// bands, a small one into the run being filled (drawn whole by one worker);
// or draws it here after the queue when its memory cannot be told apart or
// its bands could not be drawn apart (it samples memory it draws into, or
// rows of its buffers share memory).
void Submit(int type, const DrawState& d, const Vertex* v);
// Queues a pass (SpritePassOf) in state d, its sprites' colour f's, as the
// sprites one by one would go: into the run being filled, drawn whole by one
// band; false, queueing nothing, where they would not all go there (then
// they are sent one by one).
bool SubmitPass(const DrawState& d, const Frag& f, std::shared_ptr<const SpritePass> pass);
// Whether a queued primitive (or one of the run being filled) may draw into
// blocks [lo, hi) of video memory.
bool QueuedDrawInto(std::uint32_t lo, std::uint32_t hi);
// Decodings of the drawing state so far (Setup.cpp): a primitive whose count
// is the last one's has the last one's state.
extern std::uint64_t gDecodeCount;
// Waits until every queued primitive is drawn and takes the workers' counts.
// Anything that reads or writes video memory outside the queue calls it
// first; it costs a comparison when nothing is queued.
void FinishQueued();
// Before the CLUT buffer changes: the run being filled is handed out (its
// primitives draw with the buffer as it was; the next ones start another).
void ClutChanging();
// A frame's end, its queue finished (the GS's end of frame, a replayed
// frame): where the thread count is chosen as the program runs
// (SetThreads(0)), times the frame and may change the count for the next.
void FrameDone();
// The drawing threads of the frame FrameDone last ended (of the frame being
// drawn where the count is set).
int FrameThreads();

// ---- the GS thread (Thread.cpp) ---------------------------------------------------

// True on the GS thread.
extern thread_local bool tGsThread;
// Commands go to the GS thread (it runs and no recording is open); read and
// written by the thread that started it only.
extern bool gPosting;
// Whether a call from outside goes to the GS thread as a command.
inline bool Posting() { return !tGsThread && gPosting; }
// Waits until the GS thread has carried out every command posted and lets
// go of the state (no-op where it does not run, or on it). FinishQueued
// calls it first.
void Drain();
// A recording opened or closed: while one is open the GS draws on the
// caller's thread (every call is recorded as it arrives).
void RecorderOpened(bool open);
// SkipPixels changed (after FinishQueued): while pixels are skipped the GS
// draws on the caller's thread.
void SkippingPixelsChanged();
// Makes the recorder (Record.cpp), so that it outlives a GS thread started
// after it.
void MakeRecorder();
// The commands. The ones carrying data return false, posting nothing, for
// data too large to copy (the caller then draws it itself after Drain).
void PostReg(std::uint32_t reg, std::uint64_t v);
void PostRgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);
void PostSt(std::uint32_t s, std::uint32_t t, std::uint32_t q);
void PostUvXyz(std::uint64_t uv, std::uint32_t xyzReg, std::uint64_t xyz);
bool PostUvXyzRun(const std::uint8_t* quadwords, std::size_t count, std::uint32_t xyzReg);
bool PostImage(const std::uint8_t* bytes, std::size_t len);
bool PostTransfer(std::uint64_t trxpos, std::uint64_t trxdir, const std::uint8_t* bytes, std::size_t len);
void PostFrameEnd();
void PostReadLater(std::uint8_t* out, std::size_t len);
// At a frame's end (EndOfFrame, on whichever thread draws): keeps the
// frame's statistics where KeepFrameStats asks for them.
void KeepEndedFrame();
void WaitForPostedReads();
void PostMeasure(bool on);
// The queue owner with nothing to set up (the GS thread between commands):
// draws the bands it may draw that are free, without waiting; the run being
// filled stays open (Bands.cpp).
void HelpQueue();

// ---- start, exit and fork (Thread.cpp's head tells the order) -------------------

// The calling thread is the one that calls the GS (SetThreads, SetGsThread).
void NoteCaller();
// Once the GS thread or the band workers first start: makes everything the
// drawing threads read that exit would destroy, then registers the exit and
// fork handlers (Thread.cpp), so that exit stops the threads before it
// destroys any of it.
void WatchExitAndFork();
// Makes the band pool and the thread-count chooser (Bands.cpp).
void MakeBandStatics();
// At exit, on the caller with the GS thread stopped: hands out the run being
// filled, lets the workers draw every queued item and ends them; the caller
// draws nothing (Bands.cpp).
void StopWorkersAtExit();
// In a forked child: the workers are gone; the queue (drawn before the fork)
// is dropped and the forking thread draws alone (Bands.cpp).
void ForgetWorkersInChild();

} // namespace platform::hw::gs::detail
