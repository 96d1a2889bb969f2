// The demo's models and sounds of the blasts and lights: the pulse's sphere,
// the solid block's box with its triangle tree, the light fittings with
// one, two and three skinned looks (lit, broken, off) carrying the spark
// points a break throws sparks from, and tones under the blast, pulse and
// fitting sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/WadWriter.h"

namespace tools {

inline constexpr const char* kEmpSphereModel = "Fx\\emp_sphere.amf";
// The pulse's sphere: radius 1.25, pale blue (red 0x60, green 0xA0, blue
// 0xFF; the colour word's low byte is red), drawn at the alpha 0x14 of the
// scale where 0x80 is full.
inline constexpr float kEmpSphereRadius = 1.25f;
inline constexpr std::uint32_t kEmpSphereColour = 0x80FFA060u;
inline constexpr std::uint32_t kEmpSphereAlpha = 0x14;
inline constexpr const char* kCollisionBoxModel = "COLLISIONBOXES\\BOX01.AMF";
// The block's half width and height: it closes a passage 300 wide.
inline constexpr float kCollisionBoxHalf = 150.0f;
// Fittings of one, two and three looks: lit; lit and broken; lit, broken
// and off.
inline constexpr const char* kFittingModels[3] = {"SceneItems\\LightFittings\\lamp-single.mtxt",
                                                  "SceneItems\\LightFittings\\lamp-double.mtxt",
                                                  "SceneItems\\LightFittings\\lamp-triple.mtxt"};

// A fitting's lamp: 80 wide, hanging 12 below its origin; its spark points
// lie on a ring of radius 30 under it.
inline constexpr float kFittingHalfWidth = 40.0f, kFittingDepth = 12.0f, kFittingSparkRing = 30.0f;
// The spark points ("sparkpoint", "sparkpoint01", ...) of a fitting of 1, 2
// or 3 looks: 2, 4 and 6.
int FittingSparkPoints(int looks);
// How far the lamp of each look hangs below the origin: the broken look's
// shade hangs 8 lower.
float FittingLookDepth(int look);
// The fittings' collision files: each look's lamp box, in sub-model order
// (the fitting registers its triangle tree again at each change of look).
bool FittingCollisionEntries(std::vector<WadEntry>& out, std::string& error);
// The skinned looks of a fitting of n looks (1 to 3): lit, broken, off, in
// sub-model order, each with the root bone and the fitting's spark points.
std::vector<SkinnedModelContent> FittingLooks(int n);

// The pulse's sphere: one additive, translucent mesh on the deferred list.
QibWriter::ModelContent EmpSphereModel();
// Adds the sphere, the block's box and the fittings to a geometry package
// (the debris' shader is in every level's font package: WorldManagerShaders.h).
void AddBlastModels(QibWriter& w);
// The block's collision file: the box standing on its origin.
bool CollisionBoxFile(Bytes& out, std::string& error);
// The sounds the blasts and fittings load.
std::vector<std::string> DemoBlastSounds();

} // namespace tools
