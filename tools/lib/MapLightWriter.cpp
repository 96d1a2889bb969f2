/*
 * Packs map lights into one zero-filled block of tables, then points a map record at it.
 * WriteMapLightTables groups the lights by kind, fixes each table's offset, sizes the block once
 * and only then writes by offset, since the Put helpers don't grow the vector. Stored addresses
 * are base plus offset, so the bytes must be placed at that base. WriteMapLightFields comes second
 * and copies the counts and addresses into the record.
 */
#include "tools/lib/MapLightWriter.h"

#include <bit>
#include <cstring>

namespace tools {

namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void PutFloat(std::vector<std::uint8_t>& b, std::size_t at, float v) { Put32(b, at, std::bit_cast<std::uint32_t>(v)); }

void PutVec(std::vector<std::uint8_t>& b, std::size_t at, const float* v) {
    for (int i = 0; i < 4; ++i) PutFloat(b, at + 4 * std::size_t(i), v[i]);
}

// Cuts the name at field bytes and adds no terminator: a shorter name ends in the block's zero
// fill, one that fills the field has no zero after it.
void PutName(std::vector<std::uint8_t>& b, std::size_t at, const std::string& name, std::size_t field) {
    for (std::size_t i = 0; i < name.size() && i < field; ++i) b[at + i] = std::uint8_t(name[i]);
}

std::size_t Align16(std::size_t n) { return (n + 15) & ~std::size_t(15); }

} // namespace

MapLightTables WriteMapLightTables(const std::vector<MapLightRecord>& lights, std::uint32_t base) {
    MapLightTables t;
    t.base = base;
    // Points into the caller's list and keeps its order within a kind; a light of another kind is
    // dropped.
    std::vector<const MapLightRecord*> kinds[3];
    for (const MapLightRecord& l : lights)
        if (l.kind >= 0 && l.kind <= 2) kinds[l.kind].push_back(&l);
    t.directionalCount = int(kinds[0].size());
    t.pointCount = int(kinds[1].size());
    t.spotCount = int(kinds[2].size());
    const std::size_t dirAt = 0;
    const std::size_t pointAt = Align16(dirAt + kinds[0].size() * 80);
    const std::size_t spotAt = Align16(pointAt + kinds[1].size() * 96);
    const std::size_t nodeAt = Align16(spotAt + kinds[2].size() * 112);
    // The node takes 44 bytes, eight child addresses from byte 12 on. With one directional light
    // and two points: points at 80, node at 272, leaf at 320, indices at 328, 336 bytes in all.
    const std::size_t leafAt = Align16(nodeAt + 44);
    const std::size_t indicesAt = leafAt + 8;
    t.bytes.assign(Align16(indicesAt + kinds[1].size() * 2 + 2), 0);
    for (std::size_t i = 0; i < kinds[0].size(); ++i) {
        const MapLightRecord& l = *kinds[0][i];
        const std::size_t at = dirAt + i * 80;
        PutVec(t.bytes, at, l.vector);
        PutVec(t.bytes, at + 16, l.colour);
        PutFloat(t.bytes, at + 32, l.intensity);
        Put32(t.bytes, at + 36, std::uint32_t(l.colourIndex));
        PutName(t.bytes, at + 40, l.name, 40);
    }
    for (std::size_t i = 0; i < kinds[1].size(); ++i) {
        const MapLightRecord& l = *kinds[1][i];
        const std::size_t at = pointAt + i * 96;
        PutVec(t.bytes, at, l.vector);
        PutVec(t.bytes, at + 16, l.colour);
        PutFloat(t.bytes, at + 32, l.intensity);
        Put32(t.bytes, at + 36, std::uint32_t(l.colourIndex));
        // Four bytes shorter than the other kinds' names, because the range follows at 76.
        PutName(t.bytes, at + 40, l.name, 36);
        PutFloat(t.bytes, at + 76, l.range);
    }
    for (std::size_t i = 0; i < kinds[2].size(); ++i) {
        const MapLightRecord& l = *kinds[2][i];
        const std::size_t at = spotAt + i * 112;
        PutVec(t.bytes, at, l.vector);
        PutVec(t.bytes, at + 16, l.direction);
        PutVec(t.bytes, at + 32, l.colour);
        PutFloat(t.bytes, at + 48, l.innerRange);
        PutFloat(t.bytes, at + 52, l.outerRange);
        PutFloat(t.bytes, at + 56, l.cosInner);
        PutFloat(t.bytes, at + 60, l.cosOuter);
        PutFloat(t.bytes, at + 64, l.intensity);
        Put32(t.bytes, at + 68, std::uint32_t(l.colourIndex));
        PutName(t.bytes, at + 72, l.name, 40);
    }
    // One node at the origin; every child is the one leaf.
    for (int i = 0; i < 8; ++i) Put32(t.bytes, nodeAt + 12 + 4 * std::size_t(i), base + std::uint32_t(leafAt) + 1);
    Put32(t.bytes, leafAt, std::uint32_t(kinds[1].size()));
    Put32(t.bytes, leafAt + 4, base + std::uint32_t(indicesAt));
    // Indices count within the point table, not the caller's list, low byte first: 300 is stored
    // as 0x2C, 0x01.
    for (std::size_t i = 0; i < kinds[1].size(); ++i) {
        t.bytes[indicesAt + 2 * i] = std::uint8_t(i);
        t.bytes[indicesAt + 2 * i + 1] = std::uint8_t(i >> 8);
    }
    // An empty kind gets address 0, as its offset would be that of the next table. The tree is
    // written even without point lights, so its address is set regardless.
    t.directional = kinds[0].empty() ? 0 : base + std::uint32_t(dirAt);
    t.point = kinds[1].empty() ? 0 : base + std::uint32_t(pointAt);
    t.spot = kinds[2].empty() ? 0 : base + std::uint32_t(spotAt);
    t.tree = base + std::uint32_t(nodeAt);
    return t;
}

void WriteMapLightFields(std::uint8_t* record, const MapLightTables& t) {
    auto put = [record](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) record[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put(32, std::uint32_t(t.directionalCount));
    put(36, t.directional);
    put(40, std::uint32_t(t.pointCount));
    put(44, t.point);
    put(48, std::uint32_t(t.spotCount));
    put(52, t.spot);
    put(256, t.tree);
}

} // namespace tools
