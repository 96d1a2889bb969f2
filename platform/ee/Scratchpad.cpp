// Stands in for the scratchpad memory of the main processor.
#include "platform/ee/Scratchpad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::ee {

namespace {
// Holds the work area and, in debug builds, the name of its current user, which claim and release
// check against each other.
alignas(64) std::uint8_t area[kScratchpadSize];
#ifndef NDEBUG
const char* holder = nullptr;
#endif
} // namespace

std::uint8_t* Scratchpad() { return area; }

void ClaimScratchpad([[maybe_unused]] const char* who) {
#ifndef NDEBUG
    if (holder) {
        std::fprintf(stderr, "scratchpad: claimed by %s while held by %s\n", who ? who : "?", holder);
        std::abort();
    }
    // Keeps the pointer, not a copy, so the name must outlive the claim. Release compares the
    // text, so equal names at different addresses match.
    holder = who ? who : "?";
#endif
}

void ReleaseScratchpad([[maybe_unused]] const char* who) {
#ifndef NDEBUG
    const char* name = who ? who : "?";
    if (!holder || std::strcmp(holder, name) != 0) {
        std::fprintf(stderr, "scratchpad: released by %s while held by %s\n", name, holder ? holder : "nobody");
        std::abort();
    }
    holder = nullptr;
#endif
}

} // namespace platform::ee
