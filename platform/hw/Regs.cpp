// Stand-in for the console's device registers: one accessor by console
// address, dispatching to the DMA controller, the GS privileged registers and
// whatever ranges other stand-ins map.
#include "platform/hw/Regs.h"

#include <array>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/hw/Dmac.h"
#include "platform/hw/Gs.h"

namespace platform::hw {
namespace {

struct Mapping {
    std::uint32_t first, last;
    RegRead read;
    RegWrite write;
};

std::vector<Mapping>& Maps() {
    static std::vector<Mapping> m;
    return m;
}

void Unknown(std::uint32_t address) {
    static std::set<std::uint32_t> told;
    if (told.insert(address).second)
        std::fprintf(stderr, "registers: nothing answers address 0x%08x\n", address);
}

// The DMA channel register at an address: its block and the field offset.
std::uint32_t* ChannelField(std::uint32_t address, int* channel) {
    // The blocks start on 1 KB steps from 0x10008000: which block a step
    // holds, or -1.
    static const auto kBlockAt = [] {
        std::array<int, 22> at{};
        at.fill(-1);
        for (int ch = 0; ch < dmac::kChannels; ++ch) at[(dmac::kChannelBase[ch] - 0x10008000u) >> 10] = ch;
        return at;
    }();
    if (address < 0x10008000u || address >= 0x10008000u + (kBlockAt.size() << 10)) return nullptr;
    const int ch = kBlockAt[(address - 0x10008000u) >> 10];
    if (ch < 0) return nullptr;
    const std::uint32_t off = address - dmac::kChannelBase[ch];
    if (off >= 0x90 || (off & 15)) return nullptr;
    *channel = ch;
    auto* words = reinterpret_cast<std::uint32_t*>(&dmac::Channel(ch));
    return words + off / 4;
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

bool WriteAny(std::uint32_t address, std::uint64_t value) {
    for (const Mapping& m : Maps())
        if (address >= m.first && address <= m.last) {
            if (m.write) m.write(address, value);
            return true;
        }
    int ch = -1;
    if (std::uint32_t* f = ChannelField(address, &ch)) {
        *f = static_cast<std::uint32_t>(value);
        if (address == dmac::kChannelBase[ch]) dmac::OnChcrWritten(ch);
        return true;
    }
    if (address == dmac::kD_STAT) {
        dmac::WriteStat(static_cast<std::uint32_t>(value));
        return true;
    }
    if (address == dmac::kD_PCR) {
        dmac::WritePcr(static_cast<std::uint32_t>(value));
        return true;
    }
    if (address == dmac::kD_CTRL) return true;
    if (std::uint64_t* p = PrivField(address)) {
        *p = value;
        return true;
    }
    Unknown(address);
    return false;
}

std::uint64_t ReadAny(std::uint32_t address) {
    for (const Mapping& m : Maps())
        if (address >= m.first && address <= m.last) return m.read ? m.read(address) : 0;
    int ch = -1;
    if (std::uint32_t* f = ChannelField(address, &ch)) return *f;
    if (address == dmac::kD_STAT) return dmac::ReadStat();
    if (address == dmac::kD_PCR) return dmac::ReadPcr();
    if (address == dmac::kD_CTRL) return 1;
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
}

} // namespace platform::hw
