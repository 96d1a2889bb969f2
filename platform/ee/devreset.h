// Stand-in for the device-reset calls of the vector-unit, graphics and DMA
// libraries. The host has no such hardware: each call only counts, so that
// tests can see the reset ran.
#pragma once

extern "C" {
void sceDevVif0Reset(void);
void sceDevVif1Reset(void);
void sceDevVu0Reset(void);
void sceDevVu1Reset(void);
void sceGsResetPath(void);
void sceDmaReset(int mode);
}

namespace platform {
int DeviceResetCount();
}
