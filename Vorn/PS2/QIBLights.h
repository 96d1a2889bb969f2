// The bridge's map lights: the light tables of the map in the first map slot
// (directional, point and spot lights, numbered together in that order), the
// four dynamic light slots, the light-colour table entries the map drawing
// applies, and the light arriving at a point.
#pragma once

#include <cstdint>
#include <string>

#include "Components/MathLib/vector.h"
#include "Vorn/Render.h"

namespace Vorn {

// Light record layouts (bytes from the record's start).
namespace MapLightLayout {
constexpr std::uint32_t kDirectionalBytes = 80;
constexpr std::uint32_t kPointBytes = 96;
constexpr std::uint32_t kSpotBytes = 112;
// Directional and point lights share their first fields.
constexpr std::uint32_t kVectorAt = 0;        // direction or position
constexpr std::uint32_t kColourAt = 16;       // red, green, blue; the point light's falloff in w
constexpr std::uint32_t kIntensityAt = 32;
constexpr std::uint32_t kColourIndexAt = 36;
constexpr std::uint32_t kNameAt = 40;
constexpr std::uint32_t kDirectionalNameBytes = 40;
constexpr std::uint32_t kPointNameBytes = 36;
constexpr std::uint32_t kPointRangeAt = 76;   // the point light's second parameter
// Spot lights.
constexpr std::uint32_t kSpotPositionAt = 0;
constexpr std::uint32_t kSpotDirectionAt = 16;
constexpr std::uint32_t kSpotColourAt = 32;
constexpr std::uint32_t kSpotInnerRangeAt = 48;
constexpr std::uint32_t kSpotOuterRangeAt = 52;
constexpr std::uint32_t kSpotInnerCosAt = 56;
constexpr std::uint32_t kSpotOuterCosAt = 60;
constexpr std::uint32_t kSpotIntensityAt = 64;
constexpr std::uint32_t kSpotColourIndexAt = 68;
constexpr std::uint32_t kSpotNameAt = 72;
constexpr std::uint32_t kSpotNameBytes = 40;
// Octree node: split point (three floats), then eight child links. A link
// with bit 0 set is a leaf {count, address of count 16-bit point-light
// indices} at the link with the bit cleared.
constexpr std::uint32_t kNodeBytes = 44;
constexpr std::uint32_t kNodeLinksAt = 12;
constexpr std::uint32_t kLeafBytes = 8;
// Deeper trees are taken as broken.
constexpr int kMaxTreeDepth = 32;
} // namespace MapLightLayout

// One map light as the light manager takes it.
struct MapLight {
    int colourIndex = 0;
    // The record's name, read within its field and always terminated.
    std::string name;
    float intensity = 0.0f;
    // 0 for directional lights, the point light's range, the spot light's
    // outer range.
    float second = 0.0f;
    Colour colour;
    int kind = 0; // 0 directional, 1 point, 2 spot
    // Bus addresses of the point or spot record (its first vector is the
    // position) and of the directional record (its first vector is the
    // direction); 0 when the light is not of that kind.
    std::uint32_t pointRecord = 0;
    std::uint32_t directionalRecord = 0;
    // The record's first vector (position or direction).
    MathLib::Vec4f vector{0.0f, 0.0f, 0.0f, 0.0f};
};

int QIBGetNumLights();
// Leaves out untouched without a map or for a number outside the tables.
void QIBGetLight(int n, MapLight& out);
// Colour-table entry colourIndex = colour x 0.25; light n's colour vector =
// colour. An index outside 0 to 255 or a light outside the tables is ignored.
void QIBSetLightColour(int colourIndex, int n, const MathLib::Vec4f& colour);
// Slots 0 to 3 of the first map: in-use byte, position (range in w), colour.
void QIBSetDynamicLightStatus(int slot, bool inUse, const MathLib::Vec4f& first, const MathLib::Vec4f& second);
// The first free slot; -1 when all are in use or no map is loaded.
int QIBFindSpareDynamicLight();
// The light arriving at a point from both map slots' lights; black when the
// engine has no collision manager.
MathLib::Vec4f QIBBrightnessAtPoint(const MathLib::Vec4f& point, float radius);

} // namespace Vorn
