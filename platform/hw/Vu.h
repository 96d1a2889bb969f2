// Stand-in for the vector units VU0 and VU1: their data and micro memories,
// and microprograms written in C++ that run in place of the microcode.
//
// A program set is registered under a 64-bit signature. An MPG whose code
// lands at micro address 0 with the signature in its first eight bytes binds
// that set to the unit; MSCAL/MSCALF/MSCNT call it with the entry address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace platform::hw::vu {

constexpr std::size_t kDataBytes[2] = {4096, 16384};
constexpr std::size_t kMicroBytes[2] = {4096, 16384};
static_assert((kDataBytes[0] & (kDataBytes[0] - 1)) == 0 && (kDataBytes[1] & (kDataBytes[1] - 1)) == 0);

struct Unit {
    int index = 0;
    std::uint8_t* data = nullptr;  // data memory
    std::uint8_t* micro = nullptr; // micro memory
    std::uint32_t top = 0, itop = 0;
    // Registers that persist between calls of a program.
    float vf[32][4] = {};
    std::uint16_t vi[16] = {};

    std::size_t Quadwords() const { return kDataBytes[index] / 16; }
    // The quadword at an address (wrapped to data memory, as the unit does;
    // both memories are a power of two quadwords, so the wrap is a mask).
    std::uint8_t* Qword(std::uint32_t qw) { return data + (qw & (Quadwords() - 1)) * 16; }
    void LoadQ(std::uint32_t qw, void* out) { std::memcpy(out, Qword(qw), 16); }
    void StoreQ(std::uint32_t qw, const void* in) { std::memcpy(Qword(qw), in, 16); }
    // VU1: sends the GIF packet at quadword `qw` on path 1 (wraps).
    void XgKick(std::uint32_t qw);
};

// A program set: runs from `entry`; returns the entry MSCNT resumes at.
using Program = std::function<std::uint32_t(Unit& unit, std::uint32_t entry)>;

void RegisterProgram(std::uint64_t signature, Program program);
void UnregisterProgram(std::uint64_t signature);

Unit& GetUnit(int index);

// Micro memory was written at [addr, addr + bytes) (in bytes): binds the set
// whose signature the first eight bytes hold when address 0 was written.
void OnMicroWritten(int index, std::uint32_t addr, std::uint32_t bytes);
// The signature of the bound set, 0 when none.
std::uint64_t Bound(int index);

// Runs the bound set from `entry` (MSCAL, MSCALF) or from where it left off
// (MSCNT). Returns false with a message when no set is bound.
bool Call(int index, std::uint32_t entry);
bool Continue(int index);

// How many program runs the unit has made (tests).
std::uint64_t Runs(int index);

void Reset(int index);
// Micro memory zero and no set bound, as at power-on (tests: a test's
// packets then run only microcode the test itself uploads).
void ResetMicro(int index);

} // namespace platform::hw::vu
