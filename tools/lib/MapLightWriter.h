// Writes a static map record's light tables: the directional (80-byte),
// point (96-byte) and spot (112-byte) light records, and a one-node light
// tree whose eight children share one leaf listing every point light. The
// tables are laid out for a given bus address; the record's count and
// address fields are then filled by WriteMapLightFields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct MapLightRecord {
    int kind = 1; // 0 directional, 1 point, 2 spot
    std::string name;
    int colourIndex = 0;
    float intensity = 1.0f;
    // Direction (kind 0) or position (kinds 1, 2; a point light's peak
    // distance in w).
    float vector[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Red, green, blue; a point light's falloff factor in w.
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float range = 0.0f;               // point lights
    float direction[4] = {0.0f, 0.0f, -1.0f, 0.0f}; // spot lights
    float innerRange = 0.0f, outerRange = 0.0f, cosInner = 1.0f, cosOuter = 0.0f;
};

struct MapLightTables {
    std::vector<std::uint8_t> bytes; // to be placed at `base`
    std::uint32_t base = 0;
    int directionalCount = 0, pointCount = 0, spotCount = 0;
    std::uint32_t directional = 0, point = 0, spot = 0, tree = 0;
};

MapLightTables WriteMapLightTables(const std::vector<MapLightRecord>& lights, std::uint32_t base);
// The light fields of a map record (at least 260 bytes).
void WriteMapLightFields(std::uint8_t* record, const MapLightTables& tables);

} // namespace tools
