// Stand-in for the vector-unit interfaces VIF0 and VIF1: decodes VIF codes
// from the DMA stream, unpacks into vector-unit data memory, uploads
// microcode, starts programs and passes DIRECT data to GIF path 2.
#include "platform/hw/Vif.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/hw/Gif.h"
#include "platform/hw/Vu.h"

namespace platform::hw::vif {
namespace {

// What must survive between Feed calls, since a code and its data can be split anywhere. While
// haveCode is set, data holds the words received so far for code.
struct VifState {
    Registers regs;
    bool haveCode = false;
    std::uint32_t code = 0;
    std::uint32_t need = 0; // data words the current code still waits for
    std::vector<std::uint32_t> data;
};

VifState& U(int unit) {
    static VifState s[2];
    return s[unit & 1];
}

// The top bit is masked off, so a code with it set runs like the same code without it.
std::uint32_t CmdOf(std::uint32_t code) { return (code >> 24) & 0x7F; }
std::uint32_t NumOf(std::uint32_t code) { return (code >> 16) & 0xFF; }
std::uint32_t ImmOf(std::uint32_t code) { return code & 0xFFFF; }

// Input vectors an UNPACK of `num` written quadwords reads.
std::uint32_t UnpackInputs(const Registers& r, std::uint32_t num) {
    // A write cycle of 0 counts as 256, here and in Unpack; the two must agree or the data length
    // would not match what is read.
    std::uint32_t cl = r.cl, wl = r.wl ? r.wl : 256;
    if (wl <= cl || cl == 0) return num;
    // When wl exceeds cl, only the first cl of every wl written quadwords take input. With cl 2,
    // wl 4 and num 10, that is 2 * 2 + min(2, 2) = 6 vectors.
    return (num / wl) * cl + std::min(num % wl, cl);
}

std::uint32_t UnpackWords(const Registers& r, std::uint32_t cmd, std::uint32_t num) {
    std::uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
    std::uint32_t bits = (vl == 3) ? 16 : (32u >> vl) * (vn + 1);
    // Rounds up to whole words, because the next code starts on a word boundary. Three vectors of
    // three 8-bit components are 72 bits and take 3 words.
    return static_cast<std::uint32_t>((std::uint64_t(UnpackInputs(r, num)) * bits + 31) / 32);
}

// Words of data the code takes (0: none). Returns false for an unknown code.
bool DataWords(const Registers& r, std::uint32_t code, std::uint32_t* words) {
    // The length of an UNPACK depends on the cl and wl in force when its code is read, so an
    // earlier cycle setting must already have been executed.
    std::uint32_t cmd = CmdOf(code), num = NumOf(code), imm = ImmOf(code);
    *words = 0;
    if (cmd >= 0x60) {
        if (((cmd >> 2) & 3) != 3 && (cmd & 3) == 3) return false; // only V4-5 exists
        *words = UnpackWords(r, cmd, num ? num : 256);
        return true;
    }
    switch (cmd) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
    case 0x10: case 0x11: case 0x13: case 0x14: case 0x15: case 0x17:
        return true;
    case 0x20: *words = 1; return true;
    case 0x30: case 0x31: *words = 4; return true;
    // Counted in 8-byte instructions, two words each; a count of 0 means 256.
    case 0x4A: *words = (num ? num : 256) * 2; return true;
    case 0x50: case 0x51: *words = (imm ? imm : 65536) * 4; return true;
    default: return false;
    }
}

// Bits are numbered from the lowest bit of the first word: position 40 with width 8 takes bits 8
// to 15 of data[1]. The following word is read only when the field crosses into it.
std::uint32_t Extract(const std::uint32_t* data, std::uint32_t bitPos, std::uint32_t bits) {
    std::uint64_t w = data[bitPos / 32];
    if ((bitPos % 32) + bits > 32) w |= std::uint64_t(data[bitPos / 32 + 1]) << 32;
    std::uint64_t v = w >> (bitPos % 32);
    return bits == 32 ? static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v & ((1ull << bits) - 1));
}

void StartProgram(int unit, std::uint32_t entry, bool resume) {
    Registers& r = U(unit).regs;
    vu::Unit& vu = vu::GetUnit(unit);
    if (unit == 1) {
        // The program gets the half just unpacked, and TOPS moves to the other half for the
        // unpacks that follow, so TOP must be copied before the flip. With base 0 and ofst 256,
        // successive starts see 0, 256, 0.
        r.top = r.tops;
        vu.top = r.top;
        r.dbf ^= 1;
        r.tops = r.base + (r.dbf ? r.ofst : 0);
    }
    r.itop = r.itops;
    vu.itop = r.itop;
    // The program runs inside this call, so top and itop have to be in place by now.
    if (resume)
        vu::Continue(unit);
    else
        vu::Call(unit, entry);
}

void Unpack(int unit, std::uint32_t code, const std::uint32_t* data) {
    Registers& r = U(unit).regs;
    std::uint32_t cmd = CmdOf(code), imm = ImmOf(code);
    std::uint32_t num = NumOf(code) ? NumOf(code) : 256;
    std::uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
    bool masked = (cmd & 0x10) != 0;
    bool usn = (imm >> 14) & 1;
    std::uint32_t addr = imm & 0x3FF;
    // The address is relative to the current buffer half only on VIF1 and only when the code asks
    // for it.
    if (unit == 1 && ((imm >> 15) & 1)) addr += r.tops;
    vu::Unit& vu = vu::GetUnit(unit);
    std::uint32_t cl = r.cl, wl = r.wl ? r.wl : 256;
    bool filling = wl > cl && cl != 0;
    std::uint32_t comps = vn + 1;
    std::uint32_t bits = vl == 3 ? 16 : 32u >> vl;
    // The common forms straight into memory, word by word as below: no
    // mask, no row added, every cycle's vectors from the data (no filling);
    // 32-bit components of 2, 3 or 4, or 8-bit ones of 4 (colours).
    if (!masked && r.mode == 0 && !filling && (vl == 0 ? vn >= 1 : vl == 2 && vn == 3)) {
        for (std::uint32_t i = 0; i < num; ++i) {
            // With cl above wl, quadwords are skipped: cl 4 and wl 2 write offsets 0, 1, 4, 5. A
            // cl of 0 writes consecutively.
            const std::uint32_t qw = cl == 0 ? addr + i : addr + (i / wl) * cl + i % wl;
            // Built in registers: four narrow stores read back as one
            // quadword would wait for them.
            __m128i v;
            if (vl == 2) {
                // Bytes to words to doublewords, each doubled; the top byte's
                // sign shifted down, or the doubled bytes cleared above it.
                const __m128i b = _mm_cvtsi32_si128(static_cast<int>(data[i]));
                // Each byte ends up filling its own 32-bit lane: 0x80 becomes 0x80808080, which
                // shifts down to 0xFFFFFF80 signed or 0x80 unsigned.
                const __m128i d = _mm_unpacklo_epi16(_mm_unpacklo_epi8(b, b), _mm_unpacklo_epi8(b, b));
                v = usn ? _mm_srli_epi32(d, 24) : _mm_srai_epi32(d, 24);
            } else if (vn == 3) {
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + std::size_t(i) * 4));
            } else if (vn == 2) {
                const std::uint32_t* e = data + std::size_t(i) * 3;
                // Loading 8 bytes and then 4 stays within the three words of this vector and
                // leaves w zero, as the general path does.
                v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e)),
                                       _mm_cvtsi32_si128(static_cast<int>(e[2])));
            } else {
                const __m128i xy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + std::size_t(i) * 2));
                // Two components repeat as x y x y, matching the general path.
                v = _mm_unpacklo_epi64(xy, xy);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(vu.Qword(qw)), v);
        }
        return;
    }
    // Kept apart from i because filled cycles write a quadword without consuming input.
    std::uint32_t in = 0; // input vectors read
    for (std::uint32_t i = 0; i < num; ++i) {
        std::uint32_t pos = i % wl;
        // Filling writes consecutive quadwords; stepping by cl there would make the cycles
        // overlap.
        std::uint32_t qw = filling || cl == 0 ? addr + i : addr + (i / wl) * cl + pos;
        bool fromData = !filling || pos < cl;
        std::uint32_t v[4] = {0, 0, 0, 0};
        if (fromData) {
            if (vl == 3) {
                std::uint32_t p = Extract(data, in * 16, 16);
                // Five-bit colours move to the top of a byte, so 0x1F becomes 0xF8, and the single
                // alpha bit becomes 0x80.
                v[0] = (p & 0x1F) << 3;
                v[1] = ((p >> 5) & 0x1F) << 3;
                v[2] = ((p >> 10) & 0x1F) << 3;
                v[3] = ((p >> 15) & 1) << 7;
            } else {
                std::uint32_t e[4] = {0, 0, 0, 0};
                for (std::uint32_t c = 0; c < comps; ++c) {
                    std::uint32_t x = Extract(data, (in * comps + c) * bits, bits);
                    // Sign-extends narrow components unless the code asks for unsigned: 16-bit
                    // 0x8000 becomes 0xFFFF8000. The width test comes first because shifting a
                    // 32-bit value by 32 is undefined.
                    if (bits < 32 && !usn && (x >> (bits - 1)) & 1) x |= ~((1u << bits) - 1);
                    e[c] = x;
                }
                if (vn == 0) v[0] = v[1] = v[2] = v[3] = e[0];
                else if (vn == 1) { v[0] = e[0]; v[1] = e[1]; v[2] = e[0]; v[3] = e[1]; }
                else { v[0] = e[0]; v[1] = e[1]; v[2] = e[2]; v[3] = vn == 3 ? e[3] : 0; }
            }
            ++in;
        }
        std::uint8_t* q = vu.Qword(qw);
        // The mask has four rows, one per write of the cycle; the fourth row serves all later
        // writes.
        std::uint32_t row = pos < 3 ? pos : 3;
        for (int c = 0; c < 4; ++c) {
            // Two bits per component: 0 takes data, 1 the row register, 2 the column register of
            // this write, 3 leaves memory as it is. Row 1, component 2 uses bits 12 and 13.
            std::uint32_t m = masked ? (r.mask >> ((row * 4 + c) * 2)) & 3 : 0;
            if (!fromData && m == 0) continue; // a filled cycle takes no data
            // The mode applies only where the mask gives 0. Mode 1 adds a fixed row; mode 2 also
            // keeps the sum, so a row of 10 with data 1, 2, 3 writes 11, 13, 16.
            std::uint32_t out;
            if (m == 1) out = r.row[c];
            else if (m == 2) out = r.col[row];
            else if (m == 3) continue;
            else if (r.mode == 1) out = v[c] + r.row[c];
            else if (r.mode == 2) out = r.row[c] = r.row[c] + v[c];
            else out = v[c];
            std::memcpy(q + c * 4, &out, 4);
        }
    }
}

// Runs the code with its data complete. Returns false to end the transfer.
bool Execute(int unit, std::uint32_t code, const std::uint32_t* data) {
    VifState& s = U(unit);
    Registers& r = s.regs;
    std::uint32_t cmd = CmdOf(code), imm = ImmOf(code), num = NumOf(code);
    if (cmd >= 0x60) {
        Unpack(unit, code, data);
        return true;
    }
    switch (cmd) {
    case 0x01: r.cl = imm & 0xFF; r.wl = (imm >> 8) & 0xFF; break;
    // Restarts double buffering at the first half. Setting the base alone leaves TOPS unchanged,
    // so the base should be sent before this code.
    case 0x02: r.ofst = imm & 0x3FF; r.dbf = 0; r.tops = r.base; break;
    case 0x03: r.base = imm & 0x3FF; break;
    case 0x04: r.itops = imm & 0x3FF; break;
    case 0x05: r.mode = imm & 3; break;
    case 0x07: r.mark = imm; break;
    case 0x14: case 0x15: StartProgram(unit, imm, false); break;
    case 0x17: StartProgram(unit, 0, true); break;
    case 0x20: r.mask = data[0]; break;
    case 0x30: std::memcpy(r.row, data, 16); break;
    case 0x31: std::memcpy(r.col, data, 16); break;
    case 0x4A: {
        std::uint32_t n = (num ? num : 256) * 8;
        std::uint32_t at = imm * 8;
        std::uint32_t size = static_cast<std::uint32_t>(vu::kMicroBytes[unit]);
        std::uint8_t* micro = vu::GetUnit(unit).micro;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        // Addresses wrap at the end of micro memory, so an upload that runs past it continues at
        // 0.
        for (std::uint32_t i = 0; i < n; ++i) micro[(at + i) % size] = bytes[i];
        // Must follow the copy: it reads the signature back from micro memory, and looks only at
        // uploads that start at address 0.
        vu::OnMicroWritten(unit, at % size, n);
        break;
    }
    case 0x50: case 0x51:
        if (unit != 1) {
            std::fprintf(stderr, "VIF0: DIRECT exists only on VIF1; transfer ended\n");
            return false;
        }
        // The length is in quadwords, and a refusal by the GIF ends this transfer too.
        return gif::Feed(2, reinterpret_cast<const std::uint8_t*>(data), imm ? imm : 65536);
    default: break; // NOP, flushes, MSKPATH3: nothing waits on this host
    }
    return true;
}

} // namespace

Registers& Regs(int unit) { return U(unit).regs; }

bool Feed(int unit, const std::uint32_t* words, std::size_t count) {
    VifState& s = U(unit);
    std::size_t i = 0;
    while (i < count) {
        if (!s.haveCode) {
            std::uint32_t code = words[i++];
            std::uint32_t need = 0;
            // Without a known length the next code cannot be found, so the remaining words are
            // dropped.
            if (!DataWords(s.regs, code, &need)) {
                std::fprintf(stderr, "VIF%d: unknown VIF code 0x%08x; transfer ended\n", unit, code);
                s.haveCode = false;
                s.data.clear();
                return false;
            }
            if (need == 0) {
                if (!Execute(unit, code, nullptr)) return false;
                continue;
            }
            s.haveCode = true;
            s.code = code;
            s.need = need;
            s.data.clear();
            s.data.reserve(need + 1);
        }
        // Takes what this call offers: with 8 words needed and 3 left, it stores 3 and waits for 5
        // in the next call.
        std::size_t take = std::min<std::size_t>(s.need, count - i);
        s.data.insert(s.data.end(), words + i, words + i + take);
        i += take;
        s.need -= static_cast<std::uint32_t>(take);
        if (s.need == 0) {
            // Cleared before the code runs, so after a failure the next Feed starts with a fresh
            // code.
            s.haveCode = false;
            s.data.push_back(0); // room for an unpack reading one word ahead
            if (!Execute(unit, s.code, s.data.data())) {
                s.data.clear();
                return false;
            }
            s.data.clear();
        }
    }
    return true;
}

void Reset(int unit) {
    VifState& s = U(unit);
    // Overwrites the state in place, so references from Regs stay valid. Vector-unit memory is not
    // touched.
    s = VifState{};
}

} // namespace platform::hw::vif
