// Stand-in for the DMA controller: ten channels, source chains, the status
// and priority registers, and the completion interrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/ee/libdma.h"

namespace platform::hw::dmac {

constexpr int kChannels = 10;

// Register addresses of the controller.
constexpr std::uint32_t kChannelBase[kChannels] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                                   0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
constexpr std::uint32_t kD_CTRL = 0x1000E000;
constexpr std::uint32_t kD_STAT = 0x1000E010;
constexpr std::uint32_t kD_PCR = 0x1000E020;

// The channel's register block (what sceDmaGetChan hands out).
sceDmaChan& Channel(int ch);

// A channel register was written: starts the channel when CHCR's STR was set.
void OnChcrWritten(int ch);

// D_STAT: bits 0-9 the channels' completion flags (cleared by writing 1),
// bits 16-25 their interrupt masks (toggled by writing 1).
std::uint32_t ReadStat();
void WriteStat(std::uint32_t v);
std::uint32_t ReadPcr();
void WritePcr(std::uint32_t v);
// The COP0 condition: every channel selected in D_PCR bits 0-9 has ended.
bool Cpcond0();

// The device behind a channel in normal or chain mode: takes `qwc` quadwords
// (to-device channels). Returns false to stop the channel (a message was
// printed). VIF0, VIF1, GIF and scratchpad are built in; others (the IPU)
// are set by their stand-ins.
using Sink = std::function<bool(const std::uint8_t* data, std::size_t qwc)>;
void SetSink(int ch, Sink sink);

// Test mode: transfers started while held run only at the next wait point
// (sceDmaSync, sceGsSyncPath, sceGsSyncV, platform::WaitPoint()).
void SetHeld(bool held);
bool Held();
// Runs every queued transfer (and those their handlers start).
void RunQueued();
// True while the channel has a transfer started and not yet ended.
bool Busy(int ch);

// Runs whenever a transfer on a channel ends, before its handlers: tests.
void SetCompletionObserver(std::function<void(int ch)> observer);

// Completion handlers (the kernel's AddDmacHandler chain).
int AddHandler(int ch, int (*handler)(int), int next);
int RemoveHandler(int ch, int id);
int SetInterruptEnabled(int ch, bool on);

// Back to power-on: registers zero, nothing queued, handlers kept.
void Reset();

} // namespace platform::hw::dmac
