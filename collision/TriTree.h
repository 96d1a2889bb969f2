// Triangle trees: static triangles stored as short strips of 16-bit
// quantised vertices, reached through a binary tree of axis-aligned splits.
// This header holds the stream form, its checked reader and the ray, swept
// sphere and sphere tests that run on a tree's leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"
#include "collision/ShapeMath.h"

namespace Collision {

// Bounds-checked little-endian reader over one file's bytes. The first
// failed read sets the fault and every later read fails too.
class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : p(data), n(size) {}
    bool U8(std::uint8_t& v);
    bool U16(std::uint16_t& v);
    bool I16(std::int16_t& v);
    bool U32(std::uint32_t& v);
    bool F32(float& v);
    bool Bytes(std::vector<std::uint8_t>& out, std::size_t count);
    std::size_t Left() const { return n - at; }
    std::size_t Offset() const { return at; }
    bool Failed() const { return failed; }
    // Marks the cursor failed with a fault text (the first one is kept).
    bool Fail(const std::string& why);
    const std::string& Fault() const { return fault; }

private:
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    bool failed = false;
    std::string fault;
};

// Node kinds in the low two bits of a node word.
enum : std::uint32_t { kNodeSplitX = 0, kNodeSplitY = 1, kNodeSplitZ = 2, kNodeLeaf = 3 };
inline constexpr std::uint16_t kNoChild = 0xFFFF;
// Surface word bits.
enum : std::uint16_t {
    kEdgeAB = 1,
    kEdgeBC = 2,
    kEdgeCA = 4,
    kSurfaceTested = 8,
    kSurfaceReversed = 16,
};
// Step of the fixed-point split values of tree nodes, whatever the scale.
inline constexpr float kSplitConversion = 1.0f / 1024.0f;

// Data made from a tree for ray casts (its triangles carried into a cast's
// world frame, laid out for four tests at a time); built on first need and
// made again when the tree's blocks, its world matrix or the grid change.
struct RayAccel;
struct RayAccelSlot {
    RayAccelSlot();
    ~RayAccelSlot();
    RayAccelSlot(const RayAccelSlot&) = delete;
    RayAccelSlot& operator=(const RayAccelSlot&) = delete;
    std::unique_ptr<RayAccel> accel;
};

// A triangle tree's blocks as the tests read them: a view over either its
// own storage (a tree read by the checked reader) or a BTree's heap blocks.
struct TriTree {
    float boxMin[4] = {0, 0, 0, 0};
    float boxMax[4] = {0, 0, 0, 0};
    std::uint32_t spare[3] = {0, 0, 0};
    std::uint16_t surfaceUnion = 0;
    const std::uint8_t* nodes = nullptr;
    const std::uint8_t* tris = nullptr;
    const std::uint8_t* verts = nullptr;
    std::uint32_t nodeBytes = 0, triBytes = 0, vertBytes = 0;
    // Longest root-to-leaf path, in nodes; sizes the traversal stacks.
    unsigned depth = 0;
    // Storage of a tree read from a stream; the views point into it.
    std::vector<std::uint8_t> ownNodes, ownTris, ownVerts;
    // Where ray data made from these blocks is kept (the tree's own slot, or
    // its BTree's); none: rays test the strips directly.
    RayAccelSlot* accel = nullptr;
    std::shared_ptr<RayAccelSlot> ownAccel;

    TriTree() = default;
    TriTree(const TriTree& o) { *this = o; }
    TriTree& operator=(const TriTree& o);
    // Points the views at the tree's own storage.
    void BindOwn();

    static std::uint32_t Le32(const std::uint8_t* b) {
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    static std::uint16_t Le16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

    std::uint32_t NodeCount() const { return nodeBytes / 8; }
    std::uint32_t NodeWord(std::uint32_t i) const { return Le32(nodes + i * 8u); }
    std::uint16_t Upper(std::uint32_t i) const { return Le16(nodes + i * 8u + 4); }
    std::uint16_t Lower(std::uint32_t i) const { return Le16(nodes + i * 8u + 6); }
    // Split coordinate of a split node, in the tree's frame.
    float SplitValue(std::uint32_t i) const {
        return static_cast<float>(static_cast<std::int32_t>(NodeWord(i)) >> 3) * kSplitConversion;
    }
    // Leaf: strip length n and first strip entry.
    std::uint32_t StripCount(std::uint32_t i) const { return Le32(nodes + i * 8u + 4) & 0xFFu; }
    std::uint32_t StripFirst(std::uint32_t i) const { return Le32(nodes + i * 8u + 4) >> 8; }
    // Strip entry e (absolute index in the triangle block).
    std::uint8_t EntryByte(std::uint32_t e, int b) const { return tris[e * 8 + static_cast<unsigned>(b)]; }
    std::uint32_t EntryWord(std::uint32_t e) const { return Le32(tris + e * 8u + 4); }
    std::uint16_t TriId(std::uint32_t e) const { return Le16(tris + e * 8u + 4); }
    std::uint16_t Surface(std::uint32_t e) const { return Le16(tris + e * 8u + 6); }
    // Vertex record r of the vertex block: three int16 coordinates and a 16-bit word.
    std::int16_t VertCoord(std::uint32_t r, int c) const {
        return static_cast<std::int16_t>(Le16(verts + r * 8u + 2u * static_cast<unsigned>(c)));
    }
    std::uint16_t VertWord(std::uint32_t r) const { return Le16(verts + r * 8u + 6); }
};

// Reads a triangle-tree stream and checks it: node block a multiple of 8,
// children in range and each node reached once from the root, strips inside
// the triangle block, vertices, neighbours and group bases inside the vertex
// block. False with the cursor's fault set on the first problem.
bool ReadTriTree(ByteCursor& in, TriTree& tree);
// The checks of ReadTriTree on a tree already in memory; fills depth.
bool CheckTriTree(TriTree& tree, std::string& fault);

// The strip's vertex-group matrix into a frame: quantised coordinates to the
// tree frame (grid step and group origin) followed by toFrame.
MathLib::Matrix GroupMatrix(const TriTree& tree, std::uint32_t groupBase, const MathLib::Matrix& toFrame);
// Quantised coordinates of vertex v of the group at groupBase.
inline V3 EntryVertexQ(const TriTree& t, std::uint32_t groupBase, std::uint32_t v) {
    const std::uint32_t r = groupBase + 1 + v;
    return {static_cast<float>(t.VertCoord(r, 0)), static_cast<float>(t.VertCoord(r, 1)),
            static_cast<float>(t.VertCoord(r, 2))};
}

// Input and output of the ray-triangle test, in the order the vector-unit
// program takes them: start, unit direction, the three vertices (quantised
// coordinates, w = 1), the length in w of the length word and the matrix to
// world space; results: flag, u, v, distance, normal, point.
struct VU0RayToTriangleTestData {
    MathLib::Vec4f start, dir, p0, p1, p2, length;
    MathLib::Matrix matrix;
    MathLib::Vec4f resultFlag, resultU, resultV, resultDistance, resultNormal, resultPoint;
    std::uint32_t stripEntry = 0;
    std::uint16_t surface = 0;
    std::int32_t stripCounter = 0;
};
// The ray-triangle test in single precision, step for step.
void RunRayToTriangleTest(VU0RayToTriangleTestData& d);

// One hit on a tree; the point is in world space.
struct TriHit {
    V3 point, normal;
    float distance = 0;
    std::uint16_t triId = 0;
    std::uint16_t surface = 0;
    std::uint32_t leaf = 0;      // tree node index of the leaf
    std::uint32_t groupBase = 0; // the strip's vertex-group header
    std::uint32_t entry = 0;     // triangle-block index of the third vertex
};

// Ray traversal: appends every leaf the segment start-end (tree frame) may
// meet, in visiting order. onPlane is the one-sided widening per axis and
// overlap the overlap of the two parts of a crossing (negative: the ray's
// gRCEps_btree).
void CollectRayLeaves(const TriTree& tree, V3 start, V3 end, const float onPlane[3], std::vector<std::uint32_t>& leaves,
                      float overlap = -1.0f);

// Plain ray against the given leaves: start/end in world space, the tree's
// local-to-world matrix. Hits are appended in leaf and strip order; with
// anyHit the first hit ends the test.
void RayTestLeaves(const TriTree& tree, const MathLib::Matrix& localToWorld, const std::uint32_t* leaves,
                   std::size_t count, V3 start, V3 end, std::uint16_t surfaceMask, bool anyHit,
                   std::vector<TriHit>& hits);
// Whole plain-ray cast (traversal and test) of one tree object.
void RayCastTriTree(const TriTree& tree, const MathLib::Matrix& localToWorld, const MathLib::Matrix& worldToLocal,
                    V3 start, V3 end, std::uint16_t surfaceMask, bool anyHit, std::vector<TriHit>& hits);

// Swept sphere of radius r from start to end (world space) against the
// leaves; every vertex, edge and face feature that is touched adds a hit
// whose point is the sphere's centre at contact.
void SweptTestLeaves(const TriTree& tree, const MathLib::Matrix& localToWorld, const std::uint32_t* leaves,
                     std::size_t count, V3 start, V3 end, float radius, std::uint16_t surfaceMask, bool anyHit,
                     std::vector<TriHit>& hits);
void SweptCastTriTree(const TriTree& tree, const MathLib::Matrix& localToWorld, const MathLib::Matrix& worldToLocal,
                      V3 start, V3 end, float radius, std::uint16_t surfaceMask, bool anyHit,
                      std::vector<TriHit>& hits);

// Nearest of a hit list, the first winning ties; null when empty.
const TriHit* NearestHit(const std::vector<TriHit>& hits);

// One contact of a sphere with a tree's triangle, world space.
struct TriContact {
    V3 spherePoint, sphereNormal; // on the sphere, its outward normal
    V3 triPoint, triNormal;
    float depth = 0;
    std::uint16_t triId = 0, surface = 0;
    std::uint32_t leaf = 0;
};
// Sphere (centre and radius in frame S, previous centre in S's frame) against
// the triangles of one leaf; toS maps the tree frame into S, sToWorld maps S
// to world. Appends the contacts.
void SphereTestLeaf(const TriTree& tree, std::uint32_t leaf, const MathLib::Matrix& treeToS,
                    const MathLib::Matrix& sToWorld, V3 centre, float radius, V3 prevCentre, std::uint16_t lookFor,
                    std::vector<TriContact>& out);
// Sphere traversal of a tree: the leaves whose cells a sphere (tree frame,
// radius already grown) may reach, each with the mask of spheres reaching it.
struct LeafMask {
    std::uint32_t leaf;
    std::uint16_t mask;
};
// Capsule (ends A, B and radius in the capsule's frame) against one leaf's
// triangles; treeToCap maps the tree frame into the capsule frame, capToWorld
// the capsule frame to world. Face contacts at either end and edge contacts.
void CapsuleTestLeaf(const TriTree& tree, std::uint32_t leaf, const MathLib::Matrix& treeToCap,
                     const MathLib::Matrix& capToWorld, V3 a, V3 b, float radius, std::uint16_t lookFor,
                     std::vector<TriContact>& out);
// Capsule walk: the leaves a capsule (ends in the tree frame) may touch;
// margin is its reach per axis in tree units. A capsule shorter than
// sqrt(1e-7) is not walked.
void CollectCapsuleLeaves(const TriTree& tree, V3 a, V3 b, const float margin[3], std::vector<std::uint32_t>& leaves);
void CollectSphereLeaves(const TriTree& tree, const V3* centres, const float* radii, std::uint16_t present, unsigned n,
                         V3 enclosingCentre, float enclosingRadius, const float k[3], std::vector<LeafMask>& out);

} // namespace Collision

namespace Collision {
class BTree;
// Copies a checked tree into a BTree's heap blocks; false (tree left empty)
// when the heap cannot supply a block.
bool LoadBTree(const TriTree& from, BTree& to);
// A view of a BTree's blocks for the shape tests.
TriTree TriTreeOf(const BTree& tree);
} // namespace Collision

// The ray-triangle program's registration with vector unit 0's manager
// (once, from the renderer's platform start-up) and its id.
void InitialiseVU0RayToTriangleTest();
extern int gVU0RayToTriangleTestMicrocodeID;
