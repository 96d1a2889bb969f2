// Stand-in for the console's memory-mapped device registers: one accessor by
// console address for the registers the game writes directly (the DMA
// channels, D_STAT, D_PCR, the GS privileged registers, timer 0).
#pragma once

#include <cstdint>

namespace platform::hw {

// The GS privileged registers.
constexpr std::uint32_t kGS_PMODE = 0x12000000;
constexpr std::uint32_t kGS_SMODE2 = 0x12000020;
constexpr std::uint32_t kGS_DISPFB1 = 0x12000070;
constexpr std::uint32_t kGS_DISPLAY1 = 0x12000080;
constexpr std::uint32_t kGS_DISPFB2 = 0x12000090;
constexpr std::uint32_t kGS_DISPLAY2 = 0x120000A0;
constexpr std::uint32_t kGS_BGCOLOR = 0x120000E0;
constexpr std::uint32_t kGS_CSR = 0x12001000;

// Writes and reads a register. An address no stand-in answers prints a
// message once and reads 0.
void Write32(std::uint32_t address, std::uint32_t value);
std::uint32_t Read32(std::uint32_t address);
void Write64(std::uint32_t address, std::uint64_t value);
std::uint64_t Read64(std::uint32_t address);

// Another stand-in answers a range of addresses (timer 0, the IPU, ...).
using RegRead = std::uint64_t (*)(std::uint32_t address);
using RegWrite = void (*)(std::uint32_t address, std::uint64_t value);
void MapRegisters(std::uint32_t first, std::uint32_t last, RegRead read, RegWrite write);

} // namespace platform::hw
