// Stand-in for the vector-unit interfaces VIF0 and VIF1: the VIF codes that
// set up, unpack into vector-unit data memory, upload microcode, start
// programs and (VIF1) pass data straight to the GIF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::hw::vif {

struct Registers {
    std::uint32_t row[4] = {};
    std::uint32_t col[4] = {};
    std::uint32_t mask = 0;
    std::uint32_t cl = 0, wl = 0; // STCYCL
    std::uint32_t mode = 0;       // STMOD
    std::uint32_t base = 0, ofst = 0, tops = 0, top = 0; // VIF1 double buffer
    std::uint32_t itops = 0, itop = 0;
    std::uint32_t mark = 0;
    std::uint32_t dbf = 0;    // which half TOPS names
    std::uint32_t resume = 0; // MSCNT entry the program left
};

Registers& Regs(int unit);

// One DMA quadword slice for the VIF: `words` 32-bit words, in order. A DMA
// tag's upper half (with TTE) comes in as two words first. Codes and their
// data may span calls. Returns false when the transfer must end (a message
// was printed naming the unit and the fault).
bool Feed(int unit, const std::uint32_t* words, std::size_t count);

// Back to power-on (registers zero, no code half read).
void Reset(int unit);

} // namespace platform::hw::vif
