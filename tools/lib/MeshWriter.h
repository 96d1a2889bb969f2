// Mesh packets of model records and the procedural shapes of the demo's
// models: a box, a cylinder and a dome, as triangle lists.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriter.h"

namespace tools {

struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float s = 0, t = 0;                 // texture coordinates 0-1
    std::uint8_t r = 128, g = 128, b = 128, a = 128;
    float nx = 0, ny = 0, nz = 1;       // unit normal (lit meshes)
};

// Triangles per batch: 72 vertices fit a VU1 input buffer.
constexpr std::size_t kMeshBatchTriangles = 24;

// The DMA chain of a mesh drawn by the float-vertex programs: one CNT
// packet per batch of at most 24 triangles (its GIF tag, positions, texture
// coordinates with the closing-vertex flags, colours or, lit, signed
// normals x 127, then MSCNT), ending in a RET tag. `prim` is the GS
// primitive of the batch's GIF tag; `alpha` goes in its fourth lane.
Bytes MeshPacket(const std::vector<MeshVertex>& triangles, bool lit, std::uint32_t prim = 0x4B,
                 std::uint32_t alpha = 0x80);

// Shapes centred on the origin (y up), faces wound the same way, one colour.
std::vector<MeshVertex> BoxMesh(float halfX, float halfY, float halfZ, std::uint32_t rgba);
std::vector<MeshVertex> CylinderMesh(float radius, float halfHeight, int segments, std::uint32_t rgba);
// A sphere seen from outside, rings from pole to pole.
std::vector<MeshVertex> SphereMesh(float radius, int rings, int segments, std::uint32_t rgba);
// A dome over the ground (z up in its model space, as a sky dome's model
// is), seen from inside; colours shade from the horizon to the top.
std::vector<MeshVertex> DomeMesh(float radius, int rings, int segments, std::uint32_t horizon, std::uint32_t top);

// A model record's content for one shape: one immediate mesh drawn with
// program entry 24 (lit) or 16, its bounding sphere and box from the
// vertices.
QibWriter::ModelContent ShapeModel(const std::vector<MeshVertex>& triangles, bool lit);

// A sky-dome record (432 bytes, class kind 4) drawing a model, made the
// package's background. Returns the record's offset.
std::uint32_t AddSkydome(QibWriter& w, std::uint32_t model);

} // namespace tools
