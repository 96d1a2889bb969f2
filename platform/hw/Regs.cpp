// Stand-in for the console's device registers: one accessor by console
// address, dispatching to the DMA controller, the GS privileged registers and
// whatever ranges other stand-ins map.
#include "platform/hw/Regs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/hw/Dmac.h"
#include "platform/hw/Gs.h"

namespace platform::hw {
namespace {

// Both ends belong to the range. Either callback may be null: a read then gives 0, and a write is
// accepted and dropped.
struct Mapping {
    std::uint32_t first, last;
    RegRead read;
    RegWrite write;
};

// The list is built on first use, so MapRegisters may be called while other files' static objects
// are still being constructed.
std::vector<Mapping>& Maps() {
    static std::vector<Mapping> m;
    return m;
}
// The span every mapping lies in: addresses outside it skip the list.
constinit std::uint32_t gMappedFirst = 0xFFFFFFFFu, gMappedLast = 0;

// With nothing mapped the span runs from 0xFFFFFFFF to 0 and no address passes. A hit is only a
// hint: an address in a gap between two ranges passes too, so callers still search the list.
bool Mapped(std::uint32_t address) { return address >= gMappedFirst && address <= gMappedLast; }

void Unknown(std::uint32_t address) {
    static std::set<std::uint32_t> told;
    // insert reports true only for a new address. Reads and writes share the set, so an address
    // that was read first stays quiet when written.
    if (told.insert(address).second)
        std::fprintf(stderr, "registers: nothing answers address 0x%08x\n", address);
}

// The DMA controller's registers by quadword from the first channel's
// block to D_PCR: a channel number, one of the controller's own registers,
// or nothing.
constexpr std::uint32_t kDmacFirst = 0x10008000u;
// The controller's own registers are numbered on from the channel count, so any value from 0 below
// kCtrl is a channel. The default cases in WriteAny and ReadAny depend on this.
enum : std::int8_t { kNoRegister = -1, kCtrl = dmac::kChannels, kStat, kPcr };
constexpr std::size_t kDmacQwords = ((dmac::kD_PCR - kDmacFirst) >> 4) + 1;
constexpr auto kDmacAt = [] {
    std::array<std::int8_t, kDmacQwords> at{};
    at.fill(kNoRegister);
    // Each channel claims nine quadwords, offsets 0x00 to 0x80 of its block. Entries left at
    // kNoRegister fall through to the GS lookup.
    for (int ch = 0; ch < dmac::kChannels; ++ch)
        for (std::uint32_t off = 0; off < 0x90; off += 16) at[(dmac::kChannelBase[ch] + off - kDmacFirst) >> 4] = std::int8_t(ch);
    at[(dmac::kD_CTRL - kDmacFirst) >> 4] = kCtrl;
    at[(dmac::kD_STAT - kDmacFirst) >> 4] = kStat;
    at[(dmac::kD_PCR - kDmacFirst) >> 4] = kPcr;
    return at;
}();

// Which DMA controller register an address names (channel registers by
// their block, the field at address - block), or kNoRegister.
inline int DmacRegister(std::uint32_t address) {
    // The subtraction is unsigned, so an address below the first block wraps to a huge offset and
    // fails the range test: 0x10007FF0 gives 0xFFFFFFF0. Addresses off a 16-byte boundary are
    // refused as well.
    const std::uint32_t off = address - kDmacFirst;
    if ((off & 15) || (off >> 4) >= kDmacQwords) return kNoRegister;
    return kDmacAt[off >> 4];
}

// Treats the channel structure as a copy of the register block, so its layout must match byte for
// byte: offset 0x10 is word 4. The channel must be the one DmacRegister gave for this address.
std::uint32_t* ChannelField(int ch, std::uint32_t address) {
    auto* words = reinterpret_cast<std::uint32_t*>(&dmac::Channel(ch));
    return words + (address - dmac::kChannelBase[ch]) / 4;
}

std::uint64_t* PrivField(std::uint32_t address) {
    gs::Privileged& p = gs::Priv();
    switch (address) {
    case 0x12000000: return &p.pmode;
    case 0x12000010: return &p.smode1;
    case 0x12000020: return &p.smode2;
    case 0x12000030: return &p.srfsh;
    case 0x12000040: return &p.synch1;
    case 0x12000050: return &p.synch2;
    case 0x12000060: return &p.syncv;
    case 0x12000070: return &p.dispfb1;
    case 0x12000080: return &p.display1;
    case 0x12000090: return &p.dispfb2;
    case 0x120000A0: return &p.display2;
    case 0x120000B0: return &p.extbuf;
    case 0x120000C0: return &p.extdata;
    case 0x120000D0: return &p.extwrite;
    case 0x120000E0: return &p.bgcolor;
    case 0x12001000: return &p.csr;
    case 0x12001010: return &p.imr;
    case 0x12001040: return &p.busdir;
    case 0x12001080: return &p.siglblid;
    default: return nullptr;
    }
}

// Mappings are tried first, in the order they were added, so a mapped range hides the DMA and GS
// registers under it and the earlier of two overlapping ranges wins.
bool WriteAny(std::uint32_t address, std::uint64_t value) {
    if (Mapped(address))
        for (const Mapping& m : Maps())
            if (address >= m.first && address <= m.last) {
                if (m.write) m.write(address, value);
                return true;
            }
    switch (const int r = DmacRegister(address)) {
    case kNoRegister:
        break;
    // A write here is accepted without being stored; ReadAny answers 1 whatever was written.
    case kCtrl:
        return true;
    case kStat:
        dmac::WriteStat(static_cast<std::uint32_t>(value));
        return true;
    case kPcr:
        dmac::WritePcr(static_cast<std::uint32_t>(value));
        return true;
    default:
        *ChannelField(r, address) = static_cast<std::uint32_t>(value);
        // Only the field at the block's start triggers this call. The value is stored before it,
        // and the channel's other fields merely store, so a caller sets those first.
        if (address == dmac::kChannelBase[r]) dmac::OnChcrWritten(r);
        return true;
    }
    // The whole 64-bit register is replaced, so a Write32 clears its upper half.
    if (std::uint64_t* p = PrivField(address)) {
        *p = value;
        return true;
    }
    Unknown(address);
    return false;
}

// Looks addresses up in the same order as WriteAny; keep the two in step, or a register could be
// written in one place and read from another.
std::uint64_t ReadAny(std::uint32_t address) {
    if (Mapped(address))
        for (const Mapping& m : Maps())
            if (address >= m.first && address <= m.last) return m.read ? m.read(address) : 0;
    switch (const int r = DmacRegister(address)) {
    case kNoRegister:
        break;
    case kCtrl:
        return 1;
    case kStat:
        return dmac::ReadStat();
    case kPcr:
        return dmac::ReadPcr();
    default:
        return *ChannelField(r, address);
    }
    if (std::uint64_t* p = PrivField(address)) return *p;
    Unknown(address);
    return 0;
}

} // namespace

void Write32(std::uint32_t address, std::uint32_t value) { WriteAny(address, value); }
std::uint32_t Read32(std::uint32_t address) { return static_cast<std::uint32_t>(ReadAny(address)); }
void Write64(std::uint32_t address, std::uint64_t value) { WriteAny(address, value); }
std::uint64_t Read64(std::uint32_t address) { return ReadAny(address); }

void MapRegisters(std::uint32_t first, std::uint32_t last, RegRead read, RegWrite write) {
    Maps().push_back({first, last, read, write});
    // The span only widens to cover the new range; with no way to unmap, it never has to shrink.
    gMappedFirst = std::min(gMappedFirst, first);
    gMappedLast = std::max(gMappedLast, last);
}

} // namespace platform::hw
