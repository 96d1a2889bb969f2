// Writer of collision files: the container of sets and entries, triangle
// trees built from plain triangles, sphere trees, capsule lists and animated
// boxes. Quantisation follows the game's collision scale (100 by default).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collision/BTree.h"
#include "collision/CollFile.h"
#include "collision/STree.h"
#include "tools/lib/DemoBuilder.h"

namespace tools {

struct ColTri {
    float v[3][3] = {};
    std::uint16_t id = 0;
    // Surface bits other than the three edge bits, which the builder sets
    // (bit 3 makes the triangle take part in tests).
    std::uint16_t surface = 8;
};

struct TriTreeOptions {
    double scale = 100.0;
    unsigned leafTriangles = 8; // a leaf holds at most this many, unless no split separates them
};

// Builds a triangle-tree stream: median splits on the longest axis, one strip
// per leaf (unrelated triangles joined by triangles that take no part in
// tests), one vertex group per leaf around an origin on the group grid,
// neighbour vertices across every edge (a boundary edge names the triangle's
// own far vertex) and active edges where the surface bends or ends.
bool WriteTriTree(const std::vector<ColTri>& tris, Bytes& out, std::string& error, const TriTreeOptions& opt = {});

// A tree stream from blocks given as they stand (no checks): for tests of
// the reader's checks.
void WriteTriTreeRaw(const Bytes& nodes, const Bytes& tris, const Bytes& verts, std::uint16_t surfaceUnion, Bytes& out);

void WriteSphereTree(const Collision::SphereTreeRec& rec, Bytes& out);
// The file form of a sphere-tree record built in code.
Collision::SphereTreeRec SphereRecOf(const Collision::STree& tree);
void WriteCapsuleList(const std::vector<Collision::CapsuleRec>& list, Bytes& out);

struct ColEntryDesc {
    std::optional<std::vector<ColTri>> tris;
    std::optional<Collision::SphereTreeRec> sphere;
    std::optional<std::vector<Collision::CapsuleRec>> capsules;
    std::optional<std::vector<std::pair<std::int16_t, std::vector<ColTri>>>> boxes;
};
using ColSetDesc = std::vector<ColEntryDesc>;

bool WriteCollisionFile(const std::vector<ColSetDesc>& sets, Bytes& out, std::string& error,
                        const TriTreeOptions& opt = {});

// The most triangles one tree is written with, and the largest coordinate
// a vertex may have: the tree's split planes are the coordinates times 1024
// as 32-bit integers.
inline constexpr std::size_t kMaxColTriangles = 1u << 20;
inline constexpr float kMaxColCoordinate = 2097151.0f;

// The triangles AddBoxTris would make (counted without making them, and
// without overflow for any tile).
std::uint64_t BoxTriCount(const float mn[3], const float mx[3], float tile);

// Triangles of an axis-aligned box, faces outward, split into tiles of at
// most tile units (0: one quad per face).
void AddBoxTris(std::vector<ColTri>& out, const float mn[3], const float mx[3], std::uint16_t id,
                std::uint16_t surface = 8, float tile = 0.0f);
// A quad p0 p1 p2 p3 (counter-clockwise seen from its front) as two triangles,
// tiled into tiles of at most tile units per side (0: one tile).
void AddQuadTris(std::vector<ColTri>& out, const float p0[3], const float p1[3], const float p2[3], const float p3[3],
                 std::uint16_t id, std::uint16_t surface = 8, float tile = 0.0f);

// Tile size (in world units) that keeps a leaf's vertex group inside the
// quantised range at the current collision scale.
float FixtureTile();
// A closed box (faces outward) tiled at FixtureTile().
void AddSolidBox(std::vector<ColTri>& out, const float mn[3], const float mx[3], std::uint16_t id,
                 std::uint16_t surface = 8);
// Builds a tree from triangles straight into a BTree's heap blocks, quantised
// at the current collision scale: the in-memory form of a level for tests
// and tools. False with the error set when the tree cannot be built.
bool MakeBTree(const std::vector<ColTri>& tris, Collision::BTree& out, std::string& error, unsigned leafTriangles = 8);

// Triangles decoded back from a tree stream (tested triangles, world order).
std::vector<ColTri> DecodeTriTree(const Collision::TriTree& tree, double scale = 100.0);

} // namespace tools
