// Stands in for the main processor's 16 KB scratchpad memory: one static,
// 64-byte aligned work area behind one accessor. Users claim it for the span
// of their work; debug builds check that no two claims overlap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ee {

constexpr std::size_t kScratchpadSize = 16384;

// The area: static, 16 KB, 64-byte aligned.
std::uint8_t* Scratchpad();
// Marks the area in use by `who`; in debug builds a claim while another is
// held stops the program naming both users.
void ClaimScratchpad(const char* who);
// Ends the claim of `who`; in debug builds a release by another user, or
// without a claim, stops the program.
void ReleaseScratchpad(const char* who);

} // namespace platform::ee
