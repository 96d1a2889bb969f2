// Stand-in for the vector units: data and micro memories, and C++ program
// sets bound by the signature a microcode upload carries.
#include "platform/hw/Vu.h"

#include <cstdio>
#include <map>

#include "platform/hw/Gif.h"

namespace platform::hw::vu {
namespace {

using RawProgram = std::uint32_t (*)(Unit&, std::uint32_t);

struct UnitState {
    Unit unit;
    alignas(16) std::uint8_t data[16384] = {};
    alignas(16) std::uint8_t micro[16384] = {};
    std::uint64_t bound = 0;
    std::uint32_t resume = 0;
    std::uint64_t runs = 0;
    // The bound set's program as last looked up, valid while no set was
    // registered or removed since (map entries keep their address).
    const Program* program = nullptr;
    // The same program when it is a plain function, called without the
    // std::function's indirection.
    RawProgram raw = nullptr;
    std::uint64_t programSignature = 0;
    std::uint64_t programGeneration = 0;
};

// Bumped by every registration and removal of a set.
std::uint64_t gGeneration = 1;

std::map<std::uint64_t, Program>& Programs() {
    static std::map<std::uint64_t, Program> p;
    return p;
}

[[gnu::always_inline]] inline UnitState& U(int index) {
    static UnitState s[2];
    static bool init = [] {
        for (int i = 0; i < 2; ++i) {
            s[i].unit.index = i;
            s[i].unit.data = s[i].data;
            s[i].unit.micro = s[i].micro;
        }
        return true;
    }();
    (void)init;
    return s[index & 1];
}

bool Run(int index, std::uint32_t entry) {
    UnitState& s = U(index);
    if (s.bound == 0 || s.programSignature != s.bound || s.programGeneration != gGeneration) {
        auto it = s.bound ? Programs().find(s.bound) : Programs().end();
        if (it == Programs().end()) {
            std::fprintf(stderr, "VU%d: program start at %u with no program bound\n", index, entry);
            return false;
        }
        s.program = &it->second;
        const RawProgram* fn = it->second.target<RawProgram>();
        s.raw = fn ? *fn : nullptr;
        s.programSignature = s.bound;
        s.programGeneration = gGeneration;
    }
    ++s.runs;
    s.resume = s.raw ? s.raw(s.unit, entry) : (*s.program)(s.unit, entry);
    return true;
}

} // namespace

void Unit::XgKick(std::uint32_t qw) {
    // The packet is read quadword by quadword from data memory, wrapping.
    std::size_t n = Quadwords();
    std::uint32_t at = qw % n;
    // Feed up to the end of memory, then wrap; the GIF stops at EOP. A
    // packet that runs through memory this often never ends.
    for (int pass = 0; pass < 64; ++pass) {
        std::size_t run = n - at;
        if (!gif::Feed(1, data + at * 16, run)) return;
        if (gif::Idle(1)) return;
        at = 0;
    }
    std::fprintf(stderr, "VU1: XGKICK packet at %u has no end; GIF path 1 reset\n", qw);
    gif::ResetPath(1);
}

void RegisterProgram(std::uint64_t signature, Program program) {
    Programs()[signature] = std::move(program);
    ++gGeneration;
}
void UnregisterProgram(std::uint64_t signature) {
    Programs().erase(signature);
    ++gGeneration;
}

Unit& GetUnit(int index) { return U(index).unit; }

void OnMicroWritten(int index, std::uint32_t addr, std::uint32_t bytes) {
    if (addr != 0 || bytes < 8) return;
    UnitState& s = U(index);
    std::uint64_t sig;
    std::memcpy(&sig, s.micro, 8);
    if (Programs().count(sig)) {
        s.bound = sig;
        s.resume = 0;
    } else {
        std::fprintf(stderr, "VU%d: microcode with unknown signature 0x%016llx; no program bound\n", index,
                     static_cast<unsigned long long>(sig));
        s.bound = 0;
    }
}

std::uint64_t Bound(int index) { return U(index).bound; }

bool Call(int index, std::uint32_t entry) { return Run(index, entry); }
bool Continue(int index) { return Run(index, U(index).resume); }
std::uint64_t Runs(int index) { return U(index).runs; }

void Reset(int index) {
    UnitState& s = U(index);
    std::memset(s.data, 0, sizeof s.data);
    s.unit.top = s.unit.itop = 0;
    s.resume = 0;
}

void ResetMicro(int index) {
    UnitState& s = U(index);
    std::memset(s.micro, 0, sizeof s.micro);
    s.bound = 0;
    s.resume = 0;
}

} // namespace platform::hw::vu
