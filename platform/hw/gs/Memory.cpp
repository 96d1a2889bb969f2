// Video-memory arrangement tables and the shared state.
#include "platform/hw/gs/Memory.h"
#include "platform/host/GameWarnings.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace platform::hw::gs::detail {

Layout MakeLayout(int psm) {
    Layout L;
    bool z = psm >= Z32;
    switch (psm) {
    case CT16: case CT16S: case Z16: case Z16S: L.kind = Kind::Bits16; L.pw = 64; L.ph = 64; break;
    case T8: L.kind = Kind::Bits8; L.pw = 128; L.ph = 64; break;
    case T4: L.kind = Kind::Bits4; L.pw = 128; L.ph = 128; break;
    default: L.kind = Kind::Bits32; L.pw = 64; L.ph = 32; break;
    }
    L.pwShift = L.pw == 128 ? 7 : 6;
    L.phShift = L.ph == 128 ? 7 : L.ph == 64 ? 6 : 5;
    L.off.resize(std::size_t(L.pw) * L.ph);
    // The 8- and 4-bit formats share one column arrangement: the column of
    // the block pixel (x, y) lies in, its row in the column and the 32-bit
    // word it falls in.
    auto narrowWord = [](int x, int y, int& col, int& r) {
        col = (y % 16) / 4;
        r = y % 4;
        int shift = ((r >= 2) != (col & 1)) ? 4 : 0;
        return kCol32[r % 2][(x % 8 + shift) % 8];
    };
    for (int y = 0; y < L.ph; ++y)
        for (int x = 0; x < L.pw; ++x) {
            std::uint32_t o = 0;
            switch (L.kind) {
            case Kind::Bits32: {
                int blk = kBlk32[y / 8][x / 8] ^ (z ? 24 : 0);
                o = blk * 256 + ((y % 8) / 2) * 64 + kCol32[y % 2][x % 8] * 4;
                break;
            }
            case Kind::Bits16: {
                int blk = (psm == CT16S || psm == Z16S) ? kBlk16S[y / 8][x / 16] : kBlk16[y / 8][x / 16];
                blk ^= z ? 24 : 0;
                o = blk * 256 + ((y % 8) / 2) * 64 + (2 * kCol32[y % 2][x % 8] + (x % 16) / 8) * 2;
                break;
            }
            case Kind::Bits8: {
                int blk = kBlk32[y / 16][x / 16];
                int col, r;
                int word = narrowWord(x, y, col, r);
                o = blk * 256 + col * 64 + 4 * word + 2 * ((x % 16) / 8) + (r >= 2 ? 1 : 0);
                break;
            }
            case Kind::Bits4: {
                int blk = kBlk16[y / 16][x / 32];
                int col, r;
                int word = narrowWord(x, y, col, r);
                o = (blk * 256 + col * 64) * 2 + 8 * word + 2 * ((x % 32) / 8) + (r >= 2 ? 1 : 0);
                break;
            }
            }
            L.off[std::size_t(y) * L.pw + x] = o;
        }
    if (L.kind != Kind::Bits4) {
        L.separable = true;
        for (int y = 0; y < L.ph; ++y)
            for (int x = 0; x < L.pw; ++x)
                if (L.off[std::size_t(y) * L.pw + x] != L.off[std::size_t(x)] + L.off[std::size_t(y) * L.pw])
                    L.separable = false;
        L.rowOff.resize(std::size_t(L.ph));
        for (int y = 0; y < L.ph; ++y) L.rowOff[std::size_t(y)] = L.off[std::size_t(y) * L.pw];
        L.colPart.resize(2048);
        for (std::uint32_t x = 0; x < 2048; ++x)
            L.colPart[x] = (x >> L.pwShift) * 32 * 256 + L.off[x & std::uint32_t(L.pw - 1)];
        L.unitW = L.kind == Kind::Bits32 ? 8 : 16;
        L.unitH = L.kind == Kind::Bits8 ? 8 : 2; // 8-bit columns alternate in pairs
        auto at = [&](int x, int y) { return L.off[std::size_t(y) * L.pw + x]; };
        L.unitOff.resize(std::size_t(L.unitW) * L.unitH);
        for (int y = 0; y < L.unitH; ++y)
            for (int x = 0; x < L.unitW; ++x) L.unitOff[std::size_t(y * L.unitW + x)] = static_cast<std::uint8_t>(at(x, y) - at(0, 0));
        L.units = true;
        for (int uy = 0; uy < L.ph; uy += L.unitH)
            for (int ux = 0; ux < L.pw; ux += L.unitW) {
                // A unit stays inside one block, so it never crosses the end of memory.
                std::uint32_t base = at(ux, uy), slot = L.kind == Kind::Bits32 ? 4 : L.kind == Kind::Bits16 ? 2 : 1;
                for (std::uint8_t o : L.unitOff)
                    if ((base & 255) + o + slot > 256) L.units = false;
                for (int y = 0; y < L.unitH; ++y)
                    for (int x = 0; x < L.unitW; ++x)
                        if (at(ux + x, uy + y) - base != L.unitOff[std::size_t(y * L.unitW + x)] ||
                            at(ux + x, uy + y) < base)
                            L.units = false;
            }
        L.pairs32 = L.units && L.kind == Kind::Bits32;
        for (int y = 0; y < 2 && L.pairs32; ++y)
            for (int x = 0; x < 8; ++x)
                if (L.unitOff[std::size_t(y * 8 + x)] != ((x >> 1) * 4 + y * 2 + (x & 1)) * 4) L.pairs32 = false;
        L.blocks32 = L.pairs32;
        for (int y = 0; y < L.ph; y += 8)
            for (int x = 0; x < L.pw; ++x)
                for (int k = 0; k < 4; ++k)
                    if (at(x, y + 2 * k) != at(x, y) + 64u * std::uint32_t(k)) L.blocks32 = false;
    }
    return L;
}

const Layout& LayoutOf(int psm) {
    // Never destroyed: the drawing threads read them until they stop, which
    // at exit may come after the destructors of statics made after the
    // threads started.
    static const Layout &ct32 = *new Layout(MakeLayout(CT32)), &ct16 = *new Layout(MakeLayout(CT16)),
                        &ct16s = *new Layout(MakeLayout(CT16S)), &t8 = *new Layout(MakeLayout(T8)),
                        &t4 = *new Layout(MakeLayout(T4)), &z32 = *new Layout(MakeLayout(Z32)),
                        &z16 = *new Layout(MakeLayout(Z16)), &z16s = *new Layout(MakeLayout(Z16S));
    switch (psm) {
    case CT16: return ct16;
    case CT16S: return ct16s;
    case T8: return t8;
    case T4: return t4;
    case Z32: case Z24: return z32;
    case Z16: return z16;
    case Z16S: return z16s;
    default: return ct32;
    }
}

bool KnownPsm(int psm) {
    switch (psm) {
    case CT32: case CT24: case CT16: case CT16S: case T8: case T4: case T8H: case T4HL: case T4HH:
    case Z32: case Z24: case Z16: case Z16S: return true;
    default: return false;
    }
}

GsState* gState = nullptr;
bool gPlain = false; // UsePlainPaths
bool gSkipPixels = false; // SkipPixels

[[gnu::noinline]] GsState& InitState() {
    static GsState s = [] {
        GsState g;
        // 64 bytes past the end: the vector paths read whole 32-bit words
        // at 16-bit pixels' addresses; nothing is stored there. Whole 2 MB
        // pages, asked for as huge pages where the system gives them on
        // request: the swizzled layouts spread a sprite's texels and pixels
        // over many 4 KB pages, and each first touch missed the address
        // translation caches.
        constexpr std::size_t kHuge = std::size_t(2) << 20;
        const std::size_t bytes = (kVramBytes + 64 + kHuge - 1) / kHuge * kHuge;
        g.vram = static_cast<std::uint8_t*>(std::aligned_alloc(kHuge, bytes));
        if (!g.vram) {
            std::fprintf(stderr, "GS: no memory for video memory\n");
            std::abort();
        }
        madvise(g.vram, bytes, MADV_HUGEPAGE); // a hint: 4 KB pages work the same
        std::memset(g.vram, 0, kVramBytes + 64);
        return g;
    }();
    gState = &s;
    return s;
}

void WarnOnce(const char* what) {
    GsState& s = S();
    if (s.warned.insert(what).second) ReportToUser(LineKind::Warning, "GS: %s is not served; ignored\n", what);
}

std::uint32_t Read(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    return ReadL(LayoutOf(psm), psm, bp, bw, x, y);
}

void Write(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v) {
    WriteL(LayoutOf(psm), psm, bp, bw, x, y, v);
}

int BitsPerPixel(int psm) {
    switch (psm) {
    case CT24: case Z24: return 24;
    case CT16: case CT16S: case Z16: case Z16S: return 16;
    case T8: return 8;
    case T4: return 4;
    case T4HL: case T4HH: return 4;
    case T8H: return 8;
    default: return 32;
    }
}

const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
int gVectorBytes = 32; // LimitVectorBytes
bool UseAvx2() { return kAvx2 && gVectorBytes >= 32; }

} // namespace platform::hw::gs::detail
