// Recorded frames: the writer (hooked into every call that reaches the
// stand-in) and the replay. The format is described in GsRecord.h.
#include "platform/hw/GsRecord.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs {
namespace detail {

// True only between Recorder::Begin and Recorder::Close. A recording that starts at a later frame
// has its file open while this is still false. The Record functions below don't test the flag, and
// Put looks only at the file, so callers must check it first, or their records would land ahead of
// the state record the replay starts from.
bool gRecording = false;

namespace {

// Eight bytes with no terminating zero, the last being the format's version. Write and compare it
// by length, not as a C string.
constexpr char kMagic[8] = {'B', 'R', 'G', 'S', 'R', 'E', 'C', 1};
// These values are the bytes stored in recordings, running from 1 to 11 (kEnd). Inserting or
// reordering names would change the meaning of existing recordings, so a new kind goes after kEnd.
// A zero byte matches no kind and is refused by Replay.
enum Kind : std::uint8_t {
    kState = 1, kReg, kRgbaq, kSt, kImage, kRead, kPixel, kReset, kResetDraw, kFrame, kEnd,
};
// The largest image record or read the replay takes, and the largest
// recording it loads.
constexpr std::uint32_t kMaxBytes = 64u << 20;
constexpr std::size_t kMaxRecording = 512u << 20;

// Little-endian fields into a buffer.
struct Out {
    std::vector<std::uint8_t> b;
    void U8(std::uint8_t v) { b.push_back(v); }
    // Lowest byte first whatever the host's order: 0x1234 is stored as 34 12. In::Le is the
    // reading side.
    void U16(std::uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    void U32(std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    void U64(std::uint64_t v) { for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
    // A negative number goes out as its two's complement bits (-1 as FF FF FF FF), which In::I32
    // casts back.
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    // Stores the float's bits, not a converted value, so a NaN or a negative zero comes back
    // exactly as it was.
    void F32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Bytes(const std::uint8_t* p, std::size_t n) { b.insert(b.end(), p, p + n); }
};

// Little-endian fields out of a buffer; `ok` turns false at the first field
// past the end, and every later field reads as zero.
struct In {
    const std::uint8_t* p;
    std::size_t n, at = 0;
    bool ok = true;
    // `at` moves only after this succeeds, so it never passes `n` and `n - at` can't wrap.
    // Comparing the remainder, not `at + k`, also keeps a huge length from overflowing the sum.
    // Once `ok` is false it stays false, so a reader may take many fields and test it once at the
    // end.
    bool Have(std::size_t k) {
        if (ok && n - at >= k) return true;
        ok = false;
        return false;
    }
    // A little-endian field of `Bytes` bytes: one load where the host is
    // little-endian (a replay reads some fifty thousand register records a
    // frame), else byte by byte.
    template <int Bytes>
    std::uint64_t Le() {
        if (!Have(Bytes)) return 0;
        std::uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Fills only the low bytes of `v` for a short field; the zero it starts from supplies
            // the rest. Copying, where a pointer cast would not do, allows a field to start at any
            // address.
            std::memcpy(&v, p + at, Bytes);
        } else {
            for (int i = 0; i < Bytes; ++i) v |= std::uint64_t(p[at + static_cast<std::size_t>(i)]) << (8 * i);
        }
        at += Bytes;
        return v;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Le<1>()); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Le<2>()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Le<4>()); }
    std::uint64_t U64() { return Le<8>(); }
    int I32() { return static_cast<int>(U32()); }
    float F32() {
        std::uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // Returns a pointer into the recording itself, not a copy, so it lasts only as long as the
    // caller's buffer. It is null when fewer than `k` bytes are left.
    const std::uint8_t* Bytes(std::size_t k) {
        if (!Have(k)) return nullptr;
        const std::uint8_t* q = p + at;
        at += k;
        return q;
    }
};

// The order of this table is the file's order for the privileged registers, shared by PutPriv,
// GetState and the frame record in Replay. Moving an entry breaks existing recordings, while the
// struct's own layout may change freely. `i` must be 0 to 18; nothing checks it.
std::uint64_t* PrivField(Privileged& p, int i) {
    std::uint64_t* f[19] = {&p.pmode,   &p.smode1,   &p.smode2,  &p.srfsh,    &p.synch1,  &p.synch2, &p.syncv,
                            &p.dispfb1, &p.display1, &p.dispfb2, &p.display2, &p.extbuf,  &p.extdata,
                            &p.extwrite, &p.bgcolor, &p.csr,     &p.imr,      &p.busdir,  &p.siglblid};
    return f[i];
}

// The same arrangement for a drawing context's registers: file order, with `i` from 0 to 12.
std::uint64_t* CtxField(Context& c, int i) {
    std::uint64_t* f[13] = {&c.tex0,    &c.tex1,  &c.tex2, &c.clamp, &c.xyoffset, &c.miptbp1, &c.miptbp2,
                            &c.scissor, &c.alpha, &c.test, &c.fba,   &c.frame,    &c.zbuf};
    return f[i];
}

void PutPriv(Out& o) {
    Privileged& p = S().priv;
    for (int i = 0; i < 19; ++i) o.U64(*PrivField(p, i));
}

void PutVertex(Out& o, const Vertex& v) {
    o.I32(v.x); o.I32(v.y); o.U32(v.z);
    o.U8(v.r); o.U8(v.g); o.U8(v.b); o.U8(v.a); o.U8(v.f);
    o.F32(v.s); o.F32(v.t); o.F32(v.q);
    o.I32(v.u); o.I32(v.v);
}

// Fields carry no tags, so GetState must read exactly this sequence with these widths; a change
// here needs the same change there. The record's kind byte is written by Begin, not here.
void PutState(Out& o) {
    GsState& s = S();
    o.Bytes(s.vram, kVramBytes);
    PutPriv(o);
    for (std::uint64_t r : s.regs) o.U64(r);
    for (Context& c : s.ctx)
        for (int i = 0; i < 13; ++i) o.U64(*CtxField(c, i));
    o.U8(s.r); o.U8(s.g); o.U8(s.b); o.U8(s.a);
    o.F32(s.q); o.F32(s.s); o.F32(s.t);
    o.I32(s.u); o.I32(s.v); o.U8(s.fog);
    o.U64(s.prim); o.U64(s.prmode); o.U8(s.prmodecont);
    // Every slot is written, including those `nverts` doesn't count, so this part of the record
    // has a fixed length.
    for (const Vertex& v : s.verts) PutVertex(o, v);
    o.U8(static_cast<std::uint8_t>(s.nverts));
    for (std::uint64_t r : {s.texclut, s.texa, s.fogcol, s.dimx, s.dthe, s.colclamp, s.pabe, s.scanmsk, s.bitbltbuf,
                            s.trxpos, s.trxreg})
        o.U64(r);
    const Transfer& t = s.in;
    o.U8(t.active); o.U8(static_cast<std::uint8_t>(t.psm)); o.U32(t.bp); o.U32(t.bw);
    for (int v : {t.x0, t.y0, t.w, t.h, t.x, t.y}) o.I32(v);
    // The length has one byte. That is enough because these are the bytes of an incomplete pixel,
    // and GetState accepts fewer of them than one pixel takes.
    o.U8(static_cast<std::uint8_t>(t.pending.size()));
    o.Bytes(t.pending.data(), t.pending.size());
    // Only the part of `out` not yet read is kept: with 100 bytes and `outAt` at 40, 60 bytes are
    // stored. GetState therefore restarts `outAt` at 0.
    o.U32(static_cast<std::uint32_t>(s.out.size() - s.outAt));
    o.Bytes(s.out.data() + s.outAt, s.out.size() - s.outAt);
    for (std::uint16_t e : s.clut) o.U16(e);
    o.U32(s.cbp0); o.U32(s.cbp1);
}

// Reads a STATE record into the stand-in; false (with a message) when a
// field is out of its range.
bool GetState(In& in, std::string& error) {
    FinishQueued();
    GsState& s = S();
    // May be null if the record is short; the test of `in.ok` below comes before the copy that
    // uses it.
    const std::uint8_t* vram = in.Bytes(kVramBytes);
    Privileged priv;
    for (int i = 0; i < 19; ++i) *PrivField(priv, i) = in.U64();
    std::uint64_t regs[256];
    for (std::uint64_t& r : regs) r = in.U64();
    Context ctx[2];
    for (Context& c : ctx)
        for (int i = 0; i < 13; ++i) *CtxField(c, i) = in.U64();
    GsState n; // the drawing fields, checked before any is taken
    n.r = in.U8(); n.g = in.U8(); n.b = in.U8(); n.a = in.U8();
    n.q = in.F32(); n.s = in.F32(); n.t = in.F32();
    n.u = in.I32(); n.v = in.I32(); n.fog = in.U8();
    n.prim = in.U64(); n.prmode = in.U64(); n.prmodecont = in.U8() != 0;
    bool fine = n.u >= 0 && n.u < 16384 && n.v >= 0 && n.v < 16384;
    for (Vertex& v : n.verts) {
        v.x = in.I32(); v.y = in.I32(); v.z = in.U32();
        v.r = in.U8(); v.g = in.U8(); v.b = in.U8(); v.a = in.U8(); v.f = in.U8();
        v.s = in.F32(); v.t = in.F32(); v.q = in.F32();
        v.u = in.I32(); v.v = in.I32();
        // Vertices as a kick makes them: 16-bit positions less the offset, 14-bit UV.
        fine = fine && v.x >= -65535 && v.x <= 65535 && v.y >= -65535 && v.y <= 65535 && v.u >= 0 && v.u < 16384 &&
               v.v >= 0 && v.v < 16384;
    }
    n.nverts = in.U8();
    fine = fine && n.nverts <= 3;
    for (std::uint64_t* r : {&n.texclut, &n.texa, &n.fogcol, &n.dimx, &n.dthe, &n.colclamp, &n.pabe, &n.scanmsk,
                             &n.bitbltbuf, &n.trxpos, &n.trxreg})
        *r = in.U64();
    Transfer& t = n.in;
    t.active = in.U8() != 0;
    t.psm = in.U8();
    t.bp = in.U32();
    t.bw = in.U32();
    for (int* v : {&t.x0, &t.y0, &t.w, &t.h, &t.x, &t.y}) *v = in.I32();
    const std::uint8_t pending = in.U8();
    const std::uint8_t* pb = in.Bytes(pending);
    if (pb) t.pending.assign(pb, pb + pending);
    // The ranges matter only for a transfer under way; an inactive one is replaced by a default
    // Transfer, whatever its fields held. The pending bytes must be fewer than a whole pixel: up
    // to 3 for a 32-bit format, and none for a 4-bit one, where 4 / 8 gives 0 and the maximum
    // raises the limit to 1.
    if (t.active)
        fine = fine && KnownPsm(t.psm) && t.bp < 16384 && t.bw < 64 && t.x0 >= 0 && t.x0 < 2048 && t.y0 >= 0 &&
               t.y0 < 2048 && t.w > 0 && t.w < 4096 && t.h > 0 && t.h < 4096 && t.x >= 0 && t.x < t.w && t.y >= 0 &&
               t.y < t.h && pending < std::max(1, BitsPerPixel(t.psm) / 8);
    else
        t = Transfer{};
    const std::uint32_t outBytes = in.U32();
    fine = fine && outBytes <= kMaxBytes;
    // The bytes are taken only if all checks so far passed. Otherwise the fields after them are
    // read from the wrong place, which doesn't matter as the record is then rejected.
    const std::uint8_t* ob = fine ? in.Bytes(outBytes) : nullptr;
    std::uint16_t clut[512];
    for (std::uint16_t& e : clut) e = in.U16();
    const std::uint32_t cbp0 = in.U32(), cbp1 = in.U32();
    // Tested before `fine`: fields past the end read as zero, so a range check made on them says
    // nothing about the recording.
    if (!in.ok) {
        error = "the recording's state record is cut short";
        return false;
    }
    if (!fine) {
        error = "the recording's state record holds a value out of its range";
        return false;
    }
    FinishQueued();
    std::memcpy(s.vram, vram, kVramBytes);
    s.priv = priv;
    std::copy(std::begin(regs), std::end(regs), s.regs);
    s.ctx[0] = ctx[0];
    s.ctx[1] = ctx[1];
    s.r = n.r; s.g = n.g; s.b = n.b; s.a = n.a; s.q = n.q; s.s = n.s; s.t = n.t; s.u = n.u; s.v = n.v; s.fog = n.fog;
    s.prim = n.prim; s.prmode = n.prmode; s.prmodecont = n.prmodecont;
    std::copy(std::begin(n.verts), std::end(n.verts), s.verts);
    s.nverts = n.nverts;
    s.texclut = n.texclut; s.texa = n.texa; s.fogcol = n.fogcol; s.dimx = n.dimx; s.dthe = n.dthe;
    s.colclamp = n.colclamp; s.pabe = n.pabe; s.scanmsk = n.scanmsk;
    s.bitbltbuf = n.bitbltbuf; s.trxpos = n.trxpos; s.trxreg = n.trxreg;
    s.in = t;
    s.out.assign(ob, ob + outBytes);
    s.outAt = 0;
    SetClutFromHalves(s, clut);
    s.cbp0 = cbp0;
    s.cbp1 = cbp1;
    // The registers above were stored directly, without going through WriteReg, so the drawing
    // state has to be marked as out of date here.
    s.drawStateStale = true;
    return true;
}

// Passes through three stages: no file; a file open but waiting for frame `first`; and recording.
// Frames count from 1 at StartRecording, and a negative `last` means no end frame.
struct Recorder {
    gzFile file = nullptr;
    std::string path;
    long long first = 1, last = -1;
    long long frame = 1; // the frame being drawn
    ~Recorder() { Close(); }
    void Put(const Out& o) {
        if (file && !o.b.empty()) gzwrite(file, o.b.data(), static_cast<unsigned>(o.b.size()));
    }
    // Writes the full snapshot that the later records build on. The flag is raised only after it,
    // and queued work is finished before PutState reads the state.
    void Begin() {
        Out o;
        o.U8(kState);
        FinishQueued();
        PutState(o);
        Put(o);
        gRecording = true;
    }
    // Does nothing without a file, so it can be called repeatedly: by StartRecording,
    // StopRecording, EndOfFrame and the destructor. Closed before `first` is reached, the file
    // holds just its header and end record, which Replay accepts as a recording of no frames.
    void Close() {
        if (!file) return;
        Out o;
        o.U8(kEnd);
        Put(o);
        if (gzclose(file) != Z_OK) std::fprintf(stderr, "GS recording: cannot finish %s\n", path.c_str());
        file = nullptr;
        gRecording = false;
        RecorderOpened(false);
    }
};

Recorder& Rec() {
    static Recorder r;
    return r;
}

void Record(const Out& o) { Rec().Put(o); }

} // namespace

// Constructs the static Recorder now instead of at its first use. Statics are destroyed in the
// reverse order of their construction, so the time of this call decides which of them still exist
// when the destructor closes the file.
void MakeRecorder() {
    Rec();
}

// Ten bytes in all: kind, register, value. ReplayCorners steps over these records by that fixed
// size, so the two must change together.
void RecordReg(std::uint32_t reg, std::uint64_t v) {
    Out o;
    o.U8(kReg);
    o.U8(static_cast<std::uint8_t>(reg));
    o.U64(v);
    Record(o);
}

// `kind` is not a Kind here: 0 stores four words as kRgbaq, anything else stores three as kSt and
// ignores `d`.
void RecordWords(int kind, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    Out o;
    o.U8(static_cast<std::uint8_t>(kind == 0 ? kRgbaq : kSt));
    o.U32(a); o.U32(b); o.U32(c);
    if (kind == 0) o.U32(d);
    Record(o);
}

// The replay refuses a record longer than kMaxBytes (64 MiB), so `len` must stay within it.
void RecordImage(const std::uint8_t* bytes, std::size_t len) {
    Out o;
    o.U8(kImage);
    o.U32(static_cast<std::uint32_t>(len));
    o.Bytes(bytes, len);
    Record(o);
}

// Only the length is kept, as the replay performs the read again. A length over 32 bits saturates,
// where a plain cast would turn 0x100000005 into 5.
void RecordRead(std::size_t len) {
    Out o;
    o.U8(kRead);
    o.U32(static_cast<std::uint32_t>(std::min<std::size_t>(len, 0xFFFFFFFFu)));
    Record(o);
}

void RecordPixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v) {
    Out o;
    o.U8(kPixel);
    o.U8(static_cast<std::uint8_t>(psm)); o.U32(bp); o.U32(bw); o.I32(x); o.I32(y); o.U32(v);
    Record(o);
}

void RecordReset(bool drawingOnly) {
    Out o;
    o.U8(drawingOnly ? kResetDraw : kReset);
    Record(o);
}

} // namespace detail

using namespace detail;

bool StartRecording(const std::string& path, long long first, long long last, std::string& error) {
    Recorder& r = Rec();
    r.Close();
    // Every call from now on is recorded as it arrives: on the caller's
    // thread.
    FinishQueued();
    r.file = gzopen(path.c_str(), "wb6");
    if (!r.file) {
        error = "cannot write the GS recording " + path;
        return false;
    }
    RecorderOpened(true);
    // zlib takes a new buffer size only before the first write, so this must stay ahead of the
    // header.
    gzbuffer(r.file, 1u << 18);
    r.path = path;
    r.first = std::max(1LL, first);
    r.last = last;
    r.frame = 1;
    Out o;
    o.Bytes(reinterpret_cast<const std::uint8_t*>(kMagic), 8);
    o.U32(static_cast<std::uint32_t>(r.first));
    r.Put(o);
    // A later start is left to EndOfFrame. With `first` 3 and `last` 5, the end of frame 2 writes
    // the state, the ends of 3, 4 and 5 each write a frame record, and the last of them closes the
    // file.
    if (r.first == 1) r.Begin();
    return true;
}

void StopRecording() { Rec().Close(); }

void EndOfFrame() {
    // While Posting() holds, the frame's end is only handed on, and none of the steps below run in
    // this call.
    if (Posting()) {
        PostFrameEnd();
        return;
    }
    FinishQueued();
    FrameDone();
    KeepEndedFrame();
    Recorder& r = Rec();
    if (!r.file) return;
    if (gRecording) {
        Out o;
        o.U8(kFrame);
        PutPriv(o);
        r.Put(o);
        // Tested after the frame's record is written, so `last` is included. A `last` smaller than
        // `first` still records one frame.
        if (r.last >= 0 && r.frame >= r.last) {
            r.Close();
            return;
        }
    }
    ++r.frame;
    if (!gRecording && r.frame == r.first) r.Begin();
}

bool LoadRecording(const std::string& path, std::vector<std::uint8_t>& body, std::string& error) {
    body.clear();
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    std::uint8_t chunk[1 << 16];
    for (;;) {
        // gzread passes a file that isn't compressed through unchanged, so a plain recording loads
        // too.
        const int n = gzread(f, chunk, sizeof chunk);
        if (n < 0) {
            int code = 0;
            // The message belongs to the open file, so it is copied into `error` before gzclose.
            error = path + ": not a readable recording (" + gzerror(f, &code) + ")";
            gzclose(f);
            return false;
        }
        if (n == 0) break;
        // Counts the bytes after decompression, so a small file that expands enormously stops
        // here. On a failure `body` keeps what was read so far.
        if (body.size() + static_cast<std::size_t>(n) > kMaxRecording) {
            error = path + ": larger than a recording can be";
            gzclose(f);
            return false;
        }
        body.insert(body.end(), chunk, chunk + n);
    }
    gzclose(f);
    return true;
}

std::uint64_t VramHash() {
    const std::uint8_t* m = Vram();
    std::uint64_t h = 14695981039346656037ull;
    // FNV-1a: XOR first, then multiply, wrapping at 64 bits. Each byte depends on the hash before
    // it, so the order of memory counts.
    for (std::size_t i = 0; i < kVramBytes; ++i) h = (h ^ m[i]) * 1099511628211ull;
    return h;
}

namespace {

// Processor time of every thread of the process (the band workers' too).
std::uint64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}

} // namespace

namespace {

// A UV write `uv` just read, and the register records after it that write
// XYZF2 or XYZ2 and UV in turn (one register throughout: sprites' corners,
// as a REGLIST loop sends them): written as the game's GIF writes them, one
// run of corners (WriteUvXyzRun) instead of a call a register. `corners`
// holds them.
void ReplayCorners(In& in, std::uint64_t uv, std::vector<std::uint8_t>& corners) {
    constexpr std::size_t kRecord = 10; // kind, register, value
    // Looks at the next record without consuming it. The size test comes first, so a record cut
    // short is left for Replay to report.
    const auto next = [&](std::uint32_t reg) {
        return in.n - in.at >= kRecord && in.p[in.at] == kReg && in.p[in.at + 1] == reg;
    };
    corners.clear();
    std::uint32_t xyzReg = next(0x04) ? 0x04 : next(0x05) ? 0x05 : 0;
    bool uvLeft = true; // `uv` is written by no corner yet
    // Each turn pairs the waiting UV with one position. For UV a, XYZ, UV b, XYZ, UV c and then
    // another kind, `corners` gets two entries and c is left over. The run is written first and c
    // after it, which keeps the recorded order. With no position after the first UV, it is simply
    // written alone.
    while (xyzReg != 0 && uvLeft && next(xyzReg)) {
        std::uint64_t xyz;
        std::memcpy(&xyz, in.p + in.at + 2, 8);
        in.at += kRecord;
        std::uint8_t q[16];
        std::memcpy(q, &uv, 8);
        std::memcpy(q + 8, &xyz, 8);
        corners.insert(corners.end(), q, q + 16);
        uvLeft = next(0x03);
        if (uvLeft) {
            std::memcpy(&uv, in.p + in.at + 2, 8);
            in.at += kRecord;
        }
    }
    if (!corners.empty()) WriteUvXyzRun(corners.data(), corners.size() / 16, xyzReg);
    if (uvLeft) WriteReg(0x03, uv);
}

} // namespace

// Returns true only on reaching the end record. Each frame's records run `passes` times (once for
// 0 or less), with `onFrame` called after every pass. Nothing is restored between passes: a later
// one starts from the memory and registers the one before left, so its hash may differ.
bool Replay(const std::uint8_t* body, std::size_t size, const std::function<void(const ReplayedFrame&)>& onFrame,
            std::string& error, bool hashVram, int passes, bool timeDraw) {
    In in{body, size};
    const std::uint8_t* magic = in.Bytes(8);
    if (!magic || std::memcmp(magic, kMagic, 8) != 0) {
        error = "not a GS recording (its first bytes are not \"BRGSREC\" and version 1)";
        return false;
    }
    long long frame = in.U32();
    Reset();
    MeasureDrawTime(timeDraw);
    TakeFrameStats();
    std::uint64_t cpuStart = ProcessCpuNs();
    auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> scratch, corners;
    bool ok = true;
    // Where the current frame's records start, and its passes so far.
    std::size_t frameStart = in.at;
    int pass = 0;
    for (;;) {
        const std::size_t at = in.at;
        const std::uint8_t kind = in.U8();
        if (!in.ok) {
            error = "the recording ends without its end record";
            ok = false;
            break;
        }
        bool fine = true;
        switch (kind) {
        case kState:
            if (!GetState(in, error)) {
                error += " (at byte " + std::to_string(at) + ")";
                ok = false;
            }
            // Passes restart after the state record, so it isn't loaded again, and the clocks
            // restart so that its loading isn't counted in the frame's time.
            frameStart = in.at;
            cpuStart = ProcessCpuNs();
            start = std::chrono::steady_clock::now();
            break;
        case kReg: {
            const std::uint32_t reg = in.U8();
            const std::uint64_t v = in.U64();
            // Leaves the switch only; the test below it reports the cut. Without this, the zeros
            // of a short record would be written as a register value.
            if (!in.ok) break;
            if (reg == 0x03) {
                ReplayCorners(in, v, corners);
                break;
            }
            WriteReg(reg, v);
            break;
        }
        case kRgbaq: {
            const std::uint32_t r = in.U32(), g = in.U32(), b = in.U32(), a = in.U32();
            if (in.ok) WritePackedRgbaq(r, g, b, a);
            break;
        }
        case kSt: {
            const std::uint32_t s = in.U32(), t = in.U32(), q = in.U32();
            if (in.ok) WritePackedSt(s, t, q);
            break;
        }
        case kImage: {
            const std::uint32_t n = in.U32();
            // An oversized length is refused without consuming anything, so `in.ok` stays true and
            // the error reported is the size, not a cut.
            const std::uint8_t* p = n <= kMaxBytes ? in.Bytes(n) : nullptr;
            fine = n <= kMaxBytes;
            if (p) WriteImage(p, n);
            break;
        }
        case kRead: {
            const std::uint32_t n = in.U32();
            fine = n <= kMaxBytes;
            if (in.ok && fine) {
                scratch.resize(n);
                ReadImage(scratch.data(), n);
            }
            break;
        }
        case kPixel: {
            const int psm = in.U8();
            const std::uint32_t bp = in.U32(), bw = in.U32();
            const int x = in.I32(), y = in.I32();
            const std::uint32_t v = in.U32();
            if (in.ok) WritePixel(psm, bp, bw, x, y, v);
            break;
        }
        case kReset: Reset(); break;
        case kResetDraw: ResetDrawing(); break;
        case kFrame: {
            Privileged p;
            for (int i = 0; i < 19; ++i) *PrivField(p, i) = in.U64();
            if (!in.ok) break;
            // Stored only once all 19 values have been read, so a short record changes no
            // register.
            Priv() = p;
            Finish();
            FrameDone();
            ReplayedFrame f;
            f.frame = frame;
            f.pass = pass;
            f.stats = TakeFrameStats();
            // Both times are taken before the hash and the callback, which therefore cost the
            // frame nothing.
            f.wallNs = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
            f.cpuNs = ProcessCpuNs() - cpuStart;
            if (hashVram) f.vramHash = VramHash();
            if (onFrame) onFrame(f);
            // With `passes` 3, the counter goes to 1 and 2 and rewinds each time; at 3 it resets
            // and the next frame begins.
            if (++pass < passes) {
                in.at = frameStart;
            } else {
                pass = 0;
                ++frame;
                frameStart = in.at;
            }
            // The processor time's call (a system call) stays outside the
            // wall clock's span.
            cpuStart = ProcessCpuNs();
            start = std::chrono::steady_clock::now();
            break;
        }
        case kEnd: MeasureDrawTime(false); return true;
        // Records don't carry a general length, so an unknown kind can't be skipped and the replay
        // has to stop.
        default:
            error = "unknown record kind " + std::to_string(kind) + " at byte " + std::to_string(at);
            ok = false;
            break;
        }
        // Comes before the other two tests because `error` is already set here, and a short state
        // record also clears `in.ok`, which would replace GetState's message.
        if (!ok) break;
        if (!in.ok) {
            error = "the recording is cut short in a record at byte " + std::to_string(at);
            ok = false;
            break;
        }
        if (!fine) {
            error = "a record at byte " + std::to_string(at) + " is larger than a recording's records can be";
            ok = false;
            break;
        }
    }
    MeasureDrawTime(false);
    Finish();
    return ok;
}

} // namespace platform::hw::gs
