// A world whose engine also has the triangle renderer, the light manager and
// the scene properties, for the world managers' tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "Vorn/HostRender.h"
#include "Vorn/LightManager.h"
#include "Vorn/SceneProperties.h"
#include "core/ResourceManager.h"
#include "WorldScene.h"

namespace worldtest {

// An entity of kind Base standing where its matrix says.
template <class Base> struct PlacedAt : Base {
    explicit PlacedAt(MathLib::Vec3f p) {
        m = MathLib::Matrix::_identity;
        m.row[3] = {p.x, p.y, p.z, 1.0f};
    }
    const MathLib::Matrix* GetMatrix() const override { return &m; }
    MathLib::Matrix m;
};

// Scene properties that keep the glow cut-off and report a brightness the
// test sets, without a back end.
struct RecordingSceneProperties : Vorn::SceneProperties {
    RecordingSceneProperties() : Vorn::SceneProperties(nullptr, nullptr) {}
    void SetGlowCutoff(float c) override { glowCutoff = c; }
    float GetGlowCutoff() const override { return glowCutoff; }
    float GetAveragePixelBrightness() const override { return averageBrightness; }
    float glowCutoff = 0.5f;
    float averageBrightness = -1.0f;
};

class ManagerEngine : public SceneEngine {
public:
    Vorn::ILightManager* GetLightManager() override { return &lights; }
    Vorn::ITriangleRenderer* GetTriangleRenderer() override { return noTriangles ? nullptr : &triangles; }
    void End() override {
        SceneEngine::End();
        triangles.EndFrame();
    }
    Vorn::ISceneProperties* GetSceneProperties() override { return noProperties ? nullptr : &properties; }
    Vorn::LightManager lights;
    RecordingSceneProperties properties;
    RecordingTriangleRenderer triangles;
    bool noTriangles = false;
    bool noProperties = false;
};

struct ManagerScene : EngineWorld<ManagerEngine> {
    std::vector<std::string> shaders;

    void SetUp() override {
        MathLib::gRandKnuth.ReSeed(12345);
        StartWorld(false);
    }
    void TearDown() override {
        StopWorld();
        RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
        for (const std::string& key : shaders) {
            delete pool->resources[key];
            pool->resources.erase(key);
        }
    }
    // Puts a shader of that name into the default pool.
    void AddShader(const char* name) {
        RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
        std::string key;
        ASSERT_TRUE(RsrcManager::ResourcePool::NormaliseName(name, key));
        if (pool->resources.count(key)) return;
        pool->resources[key] = new Vorn::ShaderResource(name, "");
        shaders.push_back(key);
    }
    // The immediate triangle lists of the last finished frame.
    const std::vector<TriangleListRecord>& Lists() const { return engine.triangles.last; }
};

} // namespace worldtest

#include <string>
#include <vector>

#include "collision/BTree.h"
#include "tools/lib/CollisionWriter.h"

// A floor at y = 0 facing up, for rays of any group: a quad of ±64 units
// written as a triangle tree, placed with a power-of-two scale so that it
// reaches ±64 × scale without millions of triangles.
inline bool MakeScaledFloor(Collision::BTree& tree, float scale, MathLib::Matrix& world, MathLib::Matrix& inverse) {
    std::vector<tools::ColTri> tris;
    const float a[3] = {-64, 0, -64}, b[3] = {-64, 0, 64}, c[3] = {64, 0, 64}, d[3] = {64, 0, -64};
    tools::AddQuadTris(tris, a, b, c, d, 7, 0xffef, tools::FixtureTile());
    std::string err;
    if (!tools::MakeBTree(tris, tree, err)) return false;
    world = MathLib::Matrix(MathLib::Vec4f{scale, 0, 0, 0}, MathLib::Vec4f{0, scale, 0, 0},
                            MathLib::Vec4f{0, 0, scale, 0}, MathLib::Vec4f{0, 0, 0, 1});
    const float s = 1.0f / scale;
    inverse = MathLib::Matrix(MathLib::Vec4f{s, 0, 0, 0}, MathLib::Vec4f{0, s, 0, 0}, MathLib::Vec4f{0, 0, s, 0},
                              MathLib::Vec4f{0, 0, 0, 1});
    return true;
}

// Places `tree` at `at` (inverse `back`) as object 999 of group 1, a passive
// tree in the world's collision manager.
inline Collision::MColObject* AddFloorObject(BrondelsWorld& world, Collision::BTree& tree, const MathLib::Matrix& at,
                                             const MathLib::Matrix& back) {
    Collision::MColObject* floor = world.collisionMgr.New_MColObject();
    floor->btree = &tree;
    floor->iAm = 1;
    floor->ownerId = 999;
    floor->world = at;
    floor->inverse = back;
    floor->SignalStateHasChanged();
    world.collisionMgr.SetObjDisposition(floor, Collision::MCollisionMgr::PASSIVE_TREE);
    return floor;
}
