// A private collision manager per test and helpers that build objects with
// sphere trees and triangle trees (closed boxes written by the collision
// writer) placed by a translation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collision/Collision.h"
#include "tools/lib/CollisionWriter.h"

namespace coltest {

using namespace Collision;
using MathLib::Vec3f;
using MathLib::Vec4f;

inline MathLib::Matrix At(float x, float y, float z, float scale = 1.0f) {
    MathLib::Matrix m(Vec4f{scale, 0, 0, 0}, Vec4f{0, scale, 0, 0}, Vec4f{0, 0, scale, 0}, Vec4f{x, y, z, 1});
    return m;
}

inline void Place(MColObject* o, const MathLib::Matrix& m) {
    o->world = m;
    MathLib::Matrix inv = m;
    o->inverse = inv.SelfInvert();
    o->SignalStateHasChanged();
}

// One node of radius r at the model origin, looking for and being `bits`.
inline std::unique_ptr<STree> Ball(float r, std::uint16_t bits = 0x28, std::uint16_t id = 1) {
    auto t = std::make_unique<STree>();
    t->nodes[0].sphere.v = Vec4f{0, 0, 0, r};
    t->nodes[0].id = id;
    t->nodes[0].lookFor = bits;
    t->nodes[0].iAm = bits;
    t->nodes[0].bone = -1;
    t->enabled = 1;
    return t;
}

inline std::unique_ptr<BTree> Box(Vec3f lo, Vec3f hi, std::uint16_t surface = 0xffef, std::uint16_t id = 7) {
    // Closed box of outward triangles; by default every surface bit but
    // bit 16 (reversed winding).
    auto t = std::make_unique<BTree>();
    std::vector<tools::ColTri> tris;
    const float mn[3] = {lo.x, lo.y, lo.z}, mx[3] = {hi.x, hi.y, hi.z};
    tools::AddSolidBox(tris, mn, mx, id, surface);
    std::string err;
    EXPECT_TRUE(tools::MakeBTree(tris, *t, err)) << err;
    return t;
}

struct Mgr : ::testing::Test {
    std::unique_ptr<MCollisionMgr> mgr = std::make_unique<MCollisionMgr>(nullptr, nullptr);
    std::vector<std::unique_ptr<STree>> strees;
    std::vector<std::unique_ptr<BTree>> btrees;
    std::uint32_t lastOwner = 1000000;

    void SetUp() override { SetCollisionScale(1.0); }
    void TearDown() override { SetCollisionScale(1.0); }

    MColObject* Sphere(float r, Vec3f at, MCollisionMgr::ObjDisposition d = MCollisionMgr::ACTIVE,
                       std::uint16_t collideWith = 9, std::uint16_t iAm = 8, std::uint32_t owner = 0) {
        // Objects of one owner never pair: each gets its own unless asked.
        if (owner == 0) owner = ++lastOwner;
        strees.push_back(Ball(r));
        MColObject* o = mgr->New_MColObject();
        o->stree = strees.back().get();
        o->iAm = iAm;
        o->collideWith = collideWith;
        o->ownerId = owner;
        Place(o, At(at.x, at.y, at.z));
        mgr->SetObjDisposition(o, d);
        return o;
    }
    // Trees are built once per box and shared. A box wider than 32 units is
    // built at a power-of-two fraction of its size and placed with that
    // uniform scale, which keeps its triangle count small at scale 1.
    std::map<std::array<float, 6>, std::pair<BTree*, float>> boxCache;
    MColObject* Solid(Vec3f lo, Vec3f hi, MCollisionMgr::ObjDisposition d = MCollisionMgr::PASSIVE_TREE,
                      std::uint16_t iAm = 1, std::uint16_t state = COL_AUTO_DISPOSITION) {
        auto& cached = boxCache[{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}];
        if (!cached.first) {
            float s = 1.0f;
            while (std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) / s > 32.0f) s *= 2.0f;
            btrees.push_back(Box(lo * (1.0f / s), hi * (1.0f / s)));
            cached = {btrees.back().get(), s};
        }
        MColObject* o = mgr->New_MColObject();
        o->btree = cached.first;
        if (cached.second != 1.0f) Place(o, At(0, 0, 0, cached.second));
        o->iAm = iAm;
        o->ownerId = ++lastOwner;
        o->state = static_cast<std::uint16_t>((o->state & ~COL_AUTO_DISPOSITION) | state);
        mgr->SetObjDisposition(o, d);
        return o;
    }
    static int Count(const MColObjRec* r) {
        int n = 0;
        for (; r; r = r->next) ++n;
        return n;
    }
};

// A triangle tree written by the collision writer (`leaf` triangles a leaf at
// most) and read back.
inline TriTree BuildTriTree(const std::vector<tools::ColTri>& tris, unsigned leaf = 8) {
    tools::Bytes b;
    std::string err;
    tools::TriTreeOptions opt;
    opt.leafTriangles = leaf;
    EXPECT_TRUE(tools::WriteTriTree(tris, b, err, opt)) << err;
    ByteCursor in(b.data(), b.size());
    TriTree t;
    EXPECT_TRUE(ReadTriTree(in, t)) << in.Fault();
    return t;
}

// A floor at y = 0 over [-half, half] in x and z, in tiles of `tile` (id 1,
// shared edges and vertices), and a wall `height` high facing -x at x = wallX
// (id 2).
inline std::vector<tools::ColTri> FloorAndWall(float half, float tile, float wallX, float height) {
    std::vector<tools::ColTri> t;
    const float a[3] = {-half, 0, -half}, b[3] = {-half, 0, half}, c[3] = {half, 0, half}, d[3] = {half, 0, -half};
    tools::AddQuadTris(t, a, b, c, d, 1, 8, tile);
    const float w0[3] = {wallX, 0, -half}, w1[3] = {wallX, 0, half}, w2[3] = {wallX, height, half},
                w3[3] = {wallX, height, -half};
    tools::AddQuadTris(t, w0, w1, w2, w3, 2, 8, tile);
    return t;
}

// Tests in collision units of 100 (the game's scale); the scale goes back to
// 1 after each.
struct Scale100 : ::testing::Test {
    void SetUp() override { SetCollisionScale(100.0); }
    void TearDown() override { SetCollisionScale(1.0); }
};

} // namespace coltest
