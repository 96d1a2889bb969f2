// The static map record of a level: field access and the portal settings.
#include "backend/map.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/hw/Bus.h"

namespace {

// A map in a map slot: the bytes its package holds for the record and the
// portal settings last given to it (the flags as the host pointer).
struct KnownMap {
    std::uint32_t address;
    std::uint32_t bytes;
    int count;
    bool* flags;
};

std::vector<KnownMap>& Table() {
    static std::vector<KnownMap> table;
    return table;
}

KnownMap* Find(std::uint32_t address) {
    if (!address) return nullptr;
    for (KnownMap& m : Table())
        if (m.address == address) return &m;
    return nullptr;
}

} // namespace

TMap::TMap(std::uint32_t address) : mAddress(address) {
    const KnownMap* known = Find(address);
    mBytes = known ? known->bytes : kRecordBytes;
}

TMap::TMap(std::uint32_t address, std::uint32_t bytes) : mAddress(address), mBytes(bytes) {}

bool TMap::Has(std::uint32_t offset, std::uint32_t length) const { return Field(offset, length) != nullptr; }

std::uint8_t* TMap::Field(std::uint32_t offset, std::uint32_t length) const {
    if (!mAddress || std::uint64_t(offset) + length > mBytes) return nullptr;
    return platform::hw::BusPointer(mAddress + offset, length);
}

std::uint32_t TMap::Read32(std::uint32_t offset) const {
    const std::uint8_t* p = Field(offset, 4);
    if (!p) return 0;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float TMap::ReadFloat(std::uint32_t offset) const { return std::bit_cast<float>(Read32(offset)); }

std::uint8_t TMap::Read8(std::uint32_t offset) const {
    const std::uint8_t* p = Field(offset, 1);
    return p ? *p : 0;
}

bool TMap::Write32(std::uint32_t offset, std::uint32_t value) {
    std::uint8_t* p = Field(offset, 4);
    if (!p) return false;
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(value >> (8 * i));
    return true;
}

bool TMap::WriteFloat(std::uint32_t offset, float value) { return Write32(offset, std::bit_cast<std::uint32_t>(value)); }

bool TMap::Write8(std::uint32_t offset, std::uint8_t value) {
    std::uint8_t* p = Field(offset, 1);
    if (!p) return false;
    *p = value;
    return true;
}

MathLib::Vec4f TMap::AmbientColour() const {
    MathLib::Vec4f c;
    c.x = ReadFloat(kAmbientColourAt);
    c.y = ReadFloat(kAmbientColourAt + 4);
    c.z = ReadFloat(kAmbientColourAt + 8);
    c.w = ReadFloat(kAmbientColourAt + 12);
    return c;
}

void TMap::SetPortalInfo(int count, bool* flags) {
    if (KnownMap* known = Find(mAddress)) {
        known->count = count;
        known->flags = flags;
    }
    Write32(kPortalCountAt, static_cast<std::uint32_t>(count));
    Write32(kPortalFlagsAt, platform::hw::BusAddress(flags));
}

int TMap::PortalCount() const {
    if (const KnownMap* known = Find(mAddress)) return known->count;
    return static_cast<std::int32_t>(Read32(kPortalCountAt));
}

bool* TMap::PortalFlags() const {
    if (const KnownMap* known = Find(mAddress)) return known->flags;
    std::uint32_t at = Read32(kPortalFlagsAt);
    int count = PortalCount();
    if (!at || count <= 0) return nullptr;
    // An array in bus memory the renderer filled with bools (0 or 1).
    return reinterpret_cast<bool*>(platform::hw::BusPointer(at, std::size_t(count)));
}

bool TMap::PortalOpen(int portal) const {
    if (portal < 0 || portal >= PortalCount()) return true;
    if (const KnownMap* known = Find(mAddress)) return !known->flags || known->flags[portal];
    std::uint32_t at = Read32(kPortalFlagsAt);
    const std::uint8_t* flag = at ? platform::hw::BusPointer(at + std::uint32_t(portal), 1) : nullptr;
    return !flag || *flag != 0;
}

void TMap::Remember(std::uint32_t address, std::uint32_t bytes) {
    if (!address) return;
    bytes = std::min(bytes, kRecordBytes);
    if (KnownMap* known = Find(address)) {
        known->bytes = bytes;
        return;
    }
    Table().push_back({address, bytes, 0, nullptr});
}

void TMap::Forget(std::uint32_t address) {
    std::vector<KnownMap>& t = Table();
    t.erase(std::remove_if(t.begin(), t.end(), [address](const KnownMap& m) { return m.address == address; }),
            t.end());
}

void TMap::ForgetAll() { Table().clear(); }

bool TMap::Remembered(std::uint32_t address) { return Find(address) != nullptr; }

void TMap::DrawMap(TRenderer*, MathLib::Vec4f*, float) {}
