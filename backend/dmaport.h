// The back end's narrow door to the console's DMA controller and bus memory:
// every transfer the back end starts by itself goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dmaport {

// Bus memory that DMA reads (16-byte aligned) and its bus address.
void* AllocBus(std::size_t bytes);
void FreeBus(void* p);
std::uintptr_t BusAddress(const void* p);
// The uncached view of a bus address (patches of pre-built packets).
void* Uncached(void* p);

void EnableChannel1();
void DisableChannel1();
int AddChannel1Handler(int (*handler)(int));
void RemoveChannel1Handler(int id);
// Starts a source chain on channel 1 (TTE set) at the tag at p.
void SendChannel1(const void* p);
// The channel-1 MADR register as a bus address.
std::uintptr_t ReadChannel1Madr();
// Whether channel 1 is still transferring (its start bit is set).
bool Channel1Busy();
// Starts channel 1 directly: TADR = p, QWC 0, CHCR 0x145.
void StartChannel1Chain(const void* p);
// Starts channel 2 in normal mode: MADR = p, QWC = qwc, CHCR 0x101.
void StartChannel2Normal(const void* p, std::uint32_t qwc);
// Waits while the channel's STR bit is set (bounded).
void WaitChannelIdle(int channel);

// One wait point of a spin loop: a vertical blank and its completions.
void WaitPoint();
// A spin gave up: prints "push buffer: DMA channel N stalled" and ends.
[[noreturn]] void Stalled(int channel);

// Tests: while held, started transfers wait for a wait point (or
// CompleteHeld, which runs them all and those their handlers start).
void HoldTransfers(bool hold);
bool CompleteHeld();
// Channel 1's MADR at the end of each channel-1 transfer since the first
// HoldTransfers (tests).
const std::vector<std::uintptr_t>& Channel1Log();
void ClearChannel1Log();

} // namespace dmaport
