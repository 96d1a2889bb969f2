/*
 * Turns support blocks into a byte image in a single forward pass, each list preceded by its
 * count. Since no offsets are stored, a reader has to walk the lists in this same order, and an
 * empty list still needs its zero count.
 */
#include "tools/lib/EntSuppWriter.h"

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {
void PutPoint(std::vector<std::uint8_t>& out, const EntSuppPoint& p) {
    PutLeFloat(out, p.x);
    PutLeFloat(out, p.y);
    PutLeFloat(out, p.z);
}
} // namespace

std::vector<std::uint8_t> WriteEntSupp(const std::vector<EntSuppBlock>& blocks) {
    std::vector<std::uint8_t> out;
    PutLe32(out, static_cast<std::uint32_t>(blocks.size()));
    for (const EntSuppBlock& b : blocks) {
        PutLe32(out, static_cast<std::uint32_t>(b.targets.size()));
        for (const EntSuppTarget& t : b.targets) {
            PutPoint(out, t.position);
            // The length is the name's only boundary, as no terminating zero follows it.
            PutLe32(out, static_cast<std::uint32_t>(t.name.size()));
            out.insert(out.end(), t.name.begin(), t.name.end());
        }
        PutLe32(out, static_cast<std::uint32_t>(b.feet.size()));
        for (const EntSuppPoint& f : b.feet) PutPoint(out, f);
        PutLe32(out, static_cast<std::uint32_t>(b.cameras.size()));
        // Camera points go out as raw bytes, so the caller must already have them in file order.
        for (const auto& c : b.cameras) out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

} // namespace tools
