// Host implementation of the game's sound module: voices, sound memory,
// staging memory, downloads, streams, master volume and reverb, driven by
// the audio driver's direct calls and per-frame command batches.
#pragma once

#include <cstdint>

namespace platform::iop {

constexpr unsigned kKavsdServer = 0x01212121;
constexpr unsigned kKavsdVersion = 811;
constexpr std::uint32_t kKavsdStatusBytes = 832;
constexpr std::uint32_t kKavsdFirstAddress = 0x5000; // above the processor's reserved areas
constexpr std::uint32_t kKavsdRingBytes = 64 * 1024;

// Registers the server and the blank work (serve a pending batch, refill
// the streams, then mix); attaches the sound processor to the output once.
void StartKavsd();
// Forgets voices, memory and status (a reboot; tests).
void ResetKavsd();
// The status block as the module last wrote it.
const std::uint8_t* KavsdStatus();
// Sound memory's two ends.
std::uint32_t KavsdLowEnd();
std::uint32_t KavsdHighEnd();

} // namespace platform::iop
