// Stand-in for the development library's VU0 register-state record.
#pragma once

// VU0's register state as the debugging dump reads it: 32 vector registers
// (x, y, z, w), the status words, then 16 integer registers of 16 bits.
struct alignas(16) sceDevVu0Cnd {
    float vf[32][4];
    unsigned int status[8];
    unsigned short vi[16];
};

// Debug stops of the vector units: the host runs no microcode, so the
// settings are only recorded.
extern "C" {
void sceDevVu0PutDBit(int bit);
void sceDevVu0PutTBit(int bit);
void sceDevVu1PutDBit(int bit);
}

namespace platform {

// The D and T bit settings last made (tests): VU0 D, VU0 T, VU1 D.
struct VuDebugBits {
    int vu0D = 0, vu0T = 0, vu1D = 0;
};
VuDebugBits& HostVuDebugBits();

// The host has no VU0: this record stands for its registers. Code that
// emulates vector-unit work (the render back end) fills it; the debugging
// dump reads from it.
struct Vu0Registers {
    float vf[32][4];
    unsigned short vi[16];
};
Vu0Registers& HostVu0Registers();

} // namespace platform
