#include "tools/lib/EntSuppWriter.h"

#include <cstring>

namespace tools {

namespace {
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}
void PutPoint(std::vector<std::uint8_t>& out, const EntSuppPoint& p) {
    PutFloat(out, p.x);
    PutFloat(out, p.y);
    PutFloat(out, p.z);
}
} // namespace

std::vector<std::uint8_t> WriteEntSupp(const std::vector<EntSuppBlock>& blocks) {
    std::vector<std::uint8_t> out;
    PutU32(out, static_cast<std::uint32_t>(blocks.size()));
    for (const EntSuppBlock& b : blocks) {
        PutU32(out, static_cast<std::uint32_t>(b.targets.size()));
        for (const EntSuppTarget& t : b.targets) {
            PutPoint(out, t.position);
            PutU32(out, static_cast<std::uint32_t>(t.name.size()));
            out.insert(out.end(), t.name.begin(), t.name.end());
        }
        PutU32(out, static_cast<std::uint32_t>(b.feet.size()));
        for (const EntSuppPoint& f : b.feet) PutPoint(out, f);
        PutU32(out, static_cast<std::uint32_t>(b.cameras.size()));
        for (const auto& c : b.cameras) out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

} // namespace tools
