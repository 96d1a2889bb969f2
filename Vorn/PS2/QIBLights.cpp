/*
 * Reads and changes the light records where they lie in bus memory, and works out how much light
 * reaches a point. ReadTables fetches and checks a map's three tables, Locate turns a running
 * light number into a kind and a record address, and the small read helpers decode the fields. The
 * tables are read again on each call, so no table address is kept here across a change of map.
 * Numbered lights and dynamic slots belong to the first map slot, while QIBBrightnessAtPoint goes
 * through all map slots and finds point lights through the map's octree.
 */
#include "Vorn/PS2/QIBLights.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "Vorn/CollisionManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "platform/hw/Bus.h"
#include "platform/host/GameWarnings.h"

namespace Vorn {

namespace L = MapLightLayout;

namespace {

// Builds the value from bytes, lowest first, so alignment and host byte order do not matter: bytes
// 01 02 00 00 give 513. Address 0 or one outside memory gives 0, which a caller cannot tell from a
// stored 0.
std::uint32_t Read32(std::uint32_t address) {
    const std::uint8_t* p = platform::hw::BusPointer(address, 4);
    if (!address || !p) return 0;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A failed read gives 0.0f, because all-zero bits are that float.
float ReadFloat(std::uint32_t address) { return std::bit_cast<float>(Read32(address)); }

// The counterpart of ReadFloat, with the same byte order. A write to address 0 or outside memory
// is dropped silently.
void WriteFloat(std::uint32_t address, float value) {
    std::uint8_t* p = platform::hw::BusPointer(address, 4);
    if (!address || !p) return;
    const std::uint32_t v = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

MathLib::Vec4f ReadVec4(std::uint32_t address) {
    return MathLib::Vec4f{ReadFloat(address), ReadFloat(address + 4), ReadFloat(address + 8),
                          ReadFloat(address + 12)};
}

// The name characters of a record field, up to the first zero or the end of
// the field.
std::string ReadName(std::uint32_t address, std::uint32_t bytes) {
    // The whole field must lie in memory, otherwise the name is empty. The loop's bound ends a
    // name that fills its field and has no zero.
    const std::uint8_t* p = platform::hw::BusPointer(address, bytes);
    std::string name;
    if (!address || !p) return name;
    for (std::uint32_t i = 0; i < bytes && p[i]; ++i) name.push_back(char(p[i]));
    return name;
}

// One light table of a map: the records' bus address and how many of them
// lie wholly in memory (a count that does not is taken as 0).
struct Table {
    std::uint32_t address = 0;
    int count = 0;
};

// Either both members are set or the table stays empty with address 0. Once it is accepted,
// records 0 to count - 1 are known to lie in memory.
Table ReadTable(const TMap& map, std::uint32_t countAt, std::uint32_t tableAt, std::uint32_t recordBytes) {
    Table t;
    // Read as signed, so a stored 0xFFFFFFFF becomes -1 and gives an empty table.
    const auto count = std::int32_t(map.Read32(countAt));
    const std::uint32_t address = map.Read32(tableAt);
    if (count <= 0 || !address) return t;
    // Multiplied in 64 bits so that a damaged count cannot wrap: 44739243 records of 96 bytes
    // would come out as only 32 bytes in 32-bit arithmetic.
    const std::uint64_t bytes = std::uint64_t(count) * recordBytes;
    if (bytes > platform::hw::kBusMemorySize || !platform::hw::BusPointer(address, std::size_t(bytes))) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "map lights: a table of %d records at 0x%08x lies outside memory; it is ignored\n",
                               int(count), unsigned(address));
        return t;
    }
    t.address = address;
    t.count = int(count);
    return t;
}

struct Tables {
    Table directional, point, spot;
    int Total() const { return directional.count + point.count + spot.count; }
};

Tables ReadTables(std::uint32_t mapAddress) {
    Tables t;
    if (!mapAddress) return t;
    const TMap map(mapAddress);
    t.directional = ReadTable(map, TMap::kDirectionalLightCountAt, TMap::kDirectionalLightsAt, L::kDirectionalBytes);
    t.point = ReadTable(map, TMap::kPointLightCountAt, TMap::kPointLightsAt, L::kPointBytes);
    t.spot = ReadTable(map, TMap::kSpotLightCountAt, TMap::kSpotLightsAt, L::kSpotBytes);
    return t;
}

std::uint32_t FirstMap() { return GameData ? GameData->mMaps[0] : 0; }

// The record of light n: its kind and bus address; false outside the tables.
bool Locate(const Tables& t, int n, int& kind, std::uint32_t& record) {
    if (n < 0) return false;
    if (n < t.directional.count) {
        kind = 0;
        record = t.directional.address + std::uint32_t(n) * L::kDirectionalBytes;
        return true;
    }
    n -= t.directional.count;
    if (n < t.point.count) {
        kind = 1;
        record = t.point.address + std::uint32_t(n) * L::kPointBytes;
        return true;
    }
    n -= t.point.count;
    if (n < t.spot.count) {
        kind = 2;
        record = t.spot.address + std::uint32_t(n) * L::kSpotBytes;
        return true;
    }
    return false;
}

// An offset from the map's start for use with TMap's own accessors, not a bus address. The slot's
// range is the caller's to check.
std::uint32_t DynamicSlot(int slot) {
    return TMap::kDynamicLightsAt + std::uint32_t(slot) * TMap::kDynamicLightBytes;
}

MathLib::Vec4f Add(const MathLib::Vec4f& a, const MathLib::Vec4f& b) {
    return MathLib::Vec4f{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// The point-light indices of the octree leaf holding the point; none at a
// null link, past the depth limit or for a leaf that does not fit memory.
struct Leaf {
    std::uint32_t indices = 0;
    int count = 0;
};

// Walks from the root link towards the leaf whose cell holds p. The depth limit also ends the walk
// when damaged links form a loop.
Leaf FindLeaf(std::uint32_t root, const MathLib::Vec4f& p, int pointCount) {
    std::uint32_t link = root;
    for (int depth = 0; depth < L::kMaxTreeDepth; ++depth) {
        if (!link) return {};
        // Bit 0 only marks the link as a leaf, so it is masked off before the address is used.
        if (link & 1u) {
            const std::uint32_t leaf = link & ~1u;
            const std::uint32_t count = Read32(leaf);
            const std::uint32_t indices = Read32(leaf + 4);
            // Reading count and indices before this check does no harm, since Read32 gives 0
            // outside memory. An empty leaf is an ordinary case and is not reported.
            if (!platform::hw::BusPointer(leaf, L::kLeafBytes) || count == 0) return {};
            // A leaf cannot list more lights than the map's accepted point table holds, and its
            // whole list of 16-bit indices must lie in memory.
            if (count > std::uint32_t(pointCount) || !indices ||
                !platform::hw::BusPointer(indices, std::size_t(count) * 2)) {
                platform::ReportToUser(platform::LineKind::RefusedData, "map lights: a light tree leaf at 0x%08x is damaged; it lights nothing\n",
                                       unsigned(leaf));
                return {};
            }
            return {indices, int(count)};
        }
        if (!platform::hw::BusPointer(link, L::kNodeBytes)) return {};
        // Each axis adds one bit, and a coordinate equal to the split counts as the lower side.
        // Split (10, 0, 5) and point (12, -3, 5) give child 1, whose link is at byte 16 of the
        // node.
        const int child = (p.x > ReadFloat(link) ? 1 : 0) + (p.y > ReadFloat(link + 4) ? 2 : 0) +
                          (p.z > ReadFloat(link + 8) ? 4 : 0);
        link = Read32(link + L::kNodeLinksAt + 4 * std::uint32_t(child));
    }
    platform::ReportToUser(platform::LineKind::RefusedData,
                           "map lights: the light tree is deeper than %d levels; the point gets no point lights\n",
                           L::kMaxTreeDepth);
    return {};
}

// Leaves w out, unlike the four-component distance used for spot lights.
float Length3(const MathLib::Vec4f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

// A refused table counts as empty, so the numbers of the lights in later tables move down.
int QIBGetNumLights() { return ReadTables(FirstMap()).Total(); }

void QIBGetLight(int n, MapLight& out) {
    const Tables t = ReadTables(FirstMap());
    int kind = 0;
    std::uint32_t record = 0;
    // Located before anything is written, so a bad number leaves out as it was.
    if (!Locate(t, n, kind, record)) return;
    MathLib::Vec4f colour;
    out.kind = kind;
    out.vector = ReadVec4(record);
    if (kind == 2) {
        colour = ReadVec4(record + L::kSpotColourAt);
        out.colourIndex = int(Read32(record + L::kSpotColourIndexAt));
        out.name = ReadName(record + L::kSpotNameAt, L::kSpotNameBytes);
        out.intensity = ReadFloat(record + L::kSpotIntensityAt);
        out.second = ReadFloat(record + L::kSpotOuterRangeAt);
        // Spot lights share this field with point lights; kind tells them apart.
        out.pointRecord = record;
        out.directionalRecord = 0;
    } else {
        colour = ReadVec4(record + L::kColourAt);
        out.colourIndex = int(Read32(record + L::kColourIndexAt));
        out.name = ReadName(record + L::kNameAt, kind == 0 ? L::kDirectionalNameBytes : L::kPointNameBytes);
        out.intensity = ReadFloat(record + L::kIntensityAt);
        out.second = kind == 0 ? 0.0f : ReadFloat(record + L::kPointRangeAt);
        out.pointRecord = kind == 1 ? record : 0;
        out.directionalRecord = kind == 0 ? record : 0;
    }
    out.colour = Colour(colour);
}

void QIBSetLightColour(int colourIndex, int n, const MathLib::Vec4f& colour) {
    // Guards the array write below, so it comes before everything else.
    if (colourIndex < 0 || colourIndex > 255) return;
    const std::uint32_t map = FirstMap();
    int kind = 0;
    std::uint32_t record = 0;
    // With a map, n must name a light or nothing changes. Without one, n is not looked at and only
    // the colour table entry is set.
    if (map && !Locate(ReadTables(map), n, kind, record)) return;
    // All four components are scaled, w included: 1.0 is stored as 0.25. The light record below
    // gets the unscaled values.
    qibLightColours[colourIndex] =
        MathLib::Vec4f{colour.x * 0.25f, colour.y * 0.25f, colour.z * 0.25f, colour.w * 0.25f};
    if (!map) return;
    const std::uint32_t at = record + (kind == 2 ? L::kSpotColourAt : L::kColourAt);
    WriteFloat(at, colour.x);
    WriteFloat(at + 4, colour.y);
    WriteFloat(at + 8, colour.z);
    // A point light's fourth colour component is its falloff factor: the
    // light's colour does not replace it.
    if (kind != 1) WriteFloat(at + 12, colour.w);
}

void QIBSetDynamicLightStatus(int slot, bool inUse, const MathLib::Vec4f& first, const MathLib::Vec4f& second) {
    const std::uint32_t map = FirstMap();
    // The slot is checked here because DynamicSlot does not check it.
    if (!map || slot < 0 || slot >= TMap::kDynamicLightCount) return;
    TMap m(map);
    const std::uint32_t at = DynamicSlot(slot);
    const float v[8] = {first.x, first.y, first.z, first.w, second.x, second.y, second.z, second.w};
    // The two vectors fill the slot's first 32 bytes, and they are written even when inUse is
    // false.
    for (std::uint32_t i = 0; i < 8; ++i) m.WriteFloat(at + 4 * i, v[i]);
    m.Write8(at + TMap::kLightEnabledAt, inUse ? 1 : 0);
}

// Only looks and reserves nothing: a second call returns the same slot until
// QIBSetDynamicLightStatus marks it in use.
int QIBFindSpareDynamicLight() {
    const std::uint32_t map = FirstMap();
    if (!map) return -1;
    const TMap m(map);
    for (int slot = 0; slot < TMap::kDynamicLightCount; ++slot) {
        const std::uint32_t at = DynamicSlot(slot) + TMap::kLightEnabledAt;
        // A slot whose in-use byte lies outside the map's memory is passed over, not taken as
        // free.
        if (m.Has(at, 1) && m.Read8(at) == 0) return slot;
    }
    return -1;
}

// Adds up the light of each loaded map with no upper limit on the sum. Directional lights count in
// full, point lights come from the leaf around the point, and all spot lights are tried.
MathLib::Vec4f QIBBrightnessAtPoint(const MathLib::Vec4f& point, float radius) {
    const MathLib::Vec4f black{0.0f, 0.0f, 0.0f, 0.0f};
    MathLib::Vec4f sum = black;
    if (!GameData) return sum;
    ICollisionManager* collision = theVornInternal.GetCollisionManager();
    const MathLib::Vec3f from{point.x, point.y, point.z};
    for (std::uint32_t map : GameData->mMaps) {
        if (!map) continue;
        const Tables t = ReadTables(map);
        for (int i = 0; i < t.directional.count; ++i)
            sum = Add(sum, ReadVec4(t.directional.address + std::uint32_t(i) * L::kDirectionalBytes + L::kColourAt));
        const Leaf leaf = FindLeaf(TMap(map).Read32(TMap::kLightTreeAt), point, t.point.count);
        for (int k = 0; k < leaf.count; ++k) {
            // Needs no null check: FindLeaf has already checked the whole index list.
            const std::uint8_t* ip = platform::hw::BusPointer(leaf.indices + 2 * std::uint32_t(k), 2);
            const int index = int(ip[0]) | int(ip[1]) << 8;
            // A leaf's indices are not checked by FindLeaf, so one beyond the point table is
            // skipped here.
            if (index >= t.point.count) continue;
            const std::uint32_t record = t.point.address + std::uint32_t(index) * L::kPointBytes;
            const MathLib::Vec4f position = ReadVec4(record);
            const MathLib::Vec4f colour = ReadVec4(record + L::kColourAt);
            // Tested only when a light needs a ray; whatever was summed before is then dropped.
            if (!collision) return black;
            // A hit on the way to the light shuts it out.
            if (collision->RayCast(from, MathLib::Vec3f{position.x, position.y, position.z})) continue;
            const float dist = Length3(MathLib::Vec4f{position.x - point.x, position.y - point.y,
                                                      position.z - point.z, 0.0f});
            // With dist 10, radius 4 and position.w 5, off is 10 - 3 - 5 = 2. A colour.w of 0.1
            // then gives a = 0.6, and the colour is scaled by a squared, 0.36.
            const float off = dist - 0.75f * radius - position.w;
            float a = 1.0f - colour.w * off * off;
            // The lower clamp matters because a is squared below: -2 would otherwise turn into a
            // factor of 4.
            a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
            // The sum's w gets 0, since a point light's colour.w is its falloff factor and not a
            // colour.
            sum = Add(sum, MathLib::Vec4f{colour.x * a * a, colour.y * a * a, colour.z * a * a, 0.0f});
        }
        for (int i = 0; i < t.spot.count; ++i) {
            const std::uint32_t record = t.spot.address + std::uint32_t(i) * L::kSpotBytes;
            const MathLib::Vec4f position = ReadVec4(record + L::kSpotPositionAt);
            if (!collision) return black;
            if (collision->RayCast(from, MathLib::Vec3f{position.x, position.y, position.z})) continue;
            // The w difference enters both the distance and the cone test, so the caller's point.w
            // affects spot lights.
            const MathLib::Vec4f d{position.x - point.x, position.y - point.y, position.z - point.z,
                                   position.w - point.w};
            const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
            const float inner = ReadFloat(record + L::kSpotInnerRangeAt);
            const float outer = ReadFloat(record + L::kSpotOuterRangeAt);
            // Written as a negation so that a NaN distance is rejected too. A distance of 0 is
            // skipped because dist divides the dot product below.
            if (!(dist < outer) || dist <= 0.0f) continue;
            float att = 1.0f;
            if (dist > inner) {
                // Cannot be 0, because here dist lies above inner and below outer. With inner 4,
                // outer 8 and dist 6, att is 1 - 4/16 = 0.75.
                const float span = outer - inner;
                att = 1.0f - (dist - inner) * (dist - inner) / (span * span);
                att = att < 0.0f ? 0.0f : att > 1.0f ? 1.0f : att;
            }
            const MathLib::Vec4f dir = ReadVec4(record + L::kSpotDirectionAt);
            // d runs from the point to the light, and c is the cosine of its angle to dir when dir
            // has unit length.
            const float c = (dir.x * d.x + dir.y * d.y + dir.z * d.z + dir.w * d.w) / dist;
            const float cosInner = ReadFloat(record + L::kSpotInnerCosAt);
            const float cosOuter = ReadFloat(record + L::kSpotOuterCosAt);
            if (c <= cosOuter) continue;
            // Fades linearly between the two cones: cosOuter 0.5, cosInner 0.9 and c 0.7 halve
            // att. The divisor is above 0, since c lies strictly between the two.
            if (c < cosInner) att *= (c - cosOuter) / (cosInner - cosOuter);
            const MathLib::Vec4f colour = ReadVec4(record + L::kSpotColourAt);
            sum = Add(sum, MathLib::Vec4f{colour.x * att, colour.y * att, colour.z * att, colour.w * att});
        }
    }
    return sum;
}

} // namespace Vorn
