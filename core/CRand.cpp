#include "core/CRand.h"

namespace crand {

namespace {
// Made at compile time, so draws before any seeding (and from other
// objects' constructors) see the sequence of seed 1.
constinit Generator gShared{1};
} // namespace

void Seed(std::uint32_t seed) { gShared.Seed(seed); }

int Rand() { return gShared.Next(); }

Generator& Shared() { return gShared; }

} // namespace crand
