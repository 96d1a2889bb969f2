// Debug output: the redirected printf, the stream prints to the console
// channels, the channel manager and two diagnostics (allocator statistics
// probe, VU0 register dump).
#pragma once

#include "platform/ee/devvu0.h"

// Handle for printfRedirector; -1 (the debugger console plus printf) unless
// something sets it.
extern int gPrintfHandle;

// Each formats into a 4,096-byte buffer (longer text is cut at 4,095
// characters).
int printfRedirector(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// To console channel 1.
void StreamPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// To console channel 2.
void DebugStreamPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class CTTYManager {
public:
    // Opens "tty0:" to "tty2:" for writing.
    static void Init();
    // -1 until Init.
    static int mHandle[3];
};

// Takes the allocator's statistics and discards them.
void DebugCMU_P(const char* label);

// Copies VU0's vector and integer registers into the record; returns 1.
int myDevVu0GetCnd(sceDevVu0Cnd* cnd);
// VU0 interrupt handler: dumps the registers through printfRedirector.
int Vu0PrintRegs(int cause);
