// Stand-in for the GS interface: the three paths (1 from VU1, 2 from VIF1's
// DIRECT, 3 from DMA channel 2), GIF tags in PACKED, REGLIST and IMAGE mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::hw::gif {

// Feeds quadwords on a path (1, 2 or 3). A packet may span calls until a tag
// with EOP ends it. Returns false when the data is broken (a message names
// the path); the path is then reset.
bool Feed(int path, const std::uint8_t* qwords, std::size_t qwc);

// Quadwords from several places, fed in order as one stream (a DMA chain's
// blocks): the same as feeding each span in turn.
struct Span {
    const std::uint8_t* qwords;
    std::size_t qwc;
};
bool FeedSpans(int path, const Span* spans, std::size_t count);

// A DMA chain's host-to-local transfer on path 3 in one call: `head` holds
// four quadwords, a PACKED tag of two A+D writes (TRXPOS, then TRXDIR) and
// an IMAGE tag of `qwc` quadwords, whose data is `image`. When the path is
// between packets, has no capture hook and the quadwords are that, they go
// to the GS as feeding them in order would, and the call returns true;
// else nothing is done and it returns false.
bool FeedTransfer(const std::uint8_t* head, const std::uint8_t* image, std::size_t qwc);

// True when the path is between packets.
bool Idle(int path);

void Reset();

// Test hook: sees every quadword a path hands to the GS (tags and data, in
// order, as the GIF consumes them; `tag` is true for a GIF tag), before it is
// unpacked. An empty function removes it. Returns the hook it replaces.
using Capture = std::function<void(const std::uint8_t* qword, bool tag)>;
Capture SetCapture(int path, Capture capture);
// One path back to between packets (a broken packet is dropped).
void ResetPath(int path);

} // namespace platform::hw::gif
