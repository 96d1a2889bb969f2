// A private collision manager per test and helpers that build objects with
// sphere trees and interim triangle trees placed by a translation.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/Collision.h"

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

inline std::unique_ptr<BTree> Box(Vec3f lo, Vec3f hi, std::uint16_t surface = 0xffff, std::uint16_t id = 7) {
    auto t = std::make_unique<BTree>();
    t->boxes.push_back({lo, hi, surface, id});
    t->UpdateBounds();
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
    MColObject* Solid(Vec3f lo, Vec3f hi, MCollisionMgr::ObjDisposition d = MCollisionMgr::PASSIVE_TREE,
                      std::uint16_t iAm = 1, std::uint16_t state = COL_AUTO_DISPOSITION) {
        btrees.push_back(Box(lo, hi));
        MColObject* o = mgr->New_MColObject();
        o->btree = btrees.back().get();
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

} // namespace coltest
