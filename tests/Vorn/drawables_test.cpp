// The instance factories and their manager, model resources, and model
// instances: switches, depth range, colours, bones, sub-models, modifiers,
// the movement matrix and the blob shadow.
#include <gtest/gtest.h>

#include "backend/baseobj.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "Vorn/InstanceFactory.h"
#include "Vorn/ModelResource.h"
#include "Vorn/ObjectLightInfo.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "tests/Vorn/FrameCount.h"
#include "Vorn/DecalManager.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "Vorn/Glass.h"
#include "Vorn/ZUVEffect.h"
#include "core/ResourceManager.h"
#include "tests/Components/Zuld/RigFiles.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

// A factory that records that it was asked and deleted.
struct Probe : Vorn::InstanceFactory {
    explicit Probe(int* deleted, const char* ext = ".probe") : deleted(deleted), ext(ext) {}
    ~Probe() override { ++*deleted; }
    bool InstanceSupported(const char* extension, int length) const override {
        return Vorn::ExtensionMatches(extension, length, ext);
    }
    Vorn::IRenderable* CreateInstance(const RsrcManager::ResourceHandle&) override { return nullptr; }
    int* deleted;
    const char* ext;
};

TEST(InstanceFactories, ExtensionsSelectTheirFactory) {
    Vorn::ModelInstanceFactory models;
    Vorn::ShaderFactory shaders;
    struct Case {
        const char* name;
        bool model, shader;
        int length;
    } cases[] = {
        {"hud.SHADER", false, true, 7}, {"hud.Csf", false, true, 4},   {"x.skcsf", false, true, 6},
        {"thing.m", true, false, 2},    {"thing.mdlx", false, false, 5}, {"car.mdl=1", true, false, 4},
        {"walker.AMF", true, false, 4}, {"set.mtxt", true, false, 5},   {"a.b.sha", false, true, 4},
    };
    for (const Case& c : cases) {
        int length = -1;
        const char* ext = Vorn::GetTypeString(c.name, length);
        ASSERT_NE(nullptr, ext) << c.name;
        EXPECT_EQ(c.length, length) << c.name;
        EXPECT_EQ(c.model, models.InstanceSupported(ext, length)) << c.name;
        EXPECT_EQ(c.shader, shaders.InstanceSupported(ext, length)) << c.name;
    }
    int length = -1;
    EXPECT_EQ(nullptr, Vorn::GetTypeString("nodot", length));
    EXPECT_EQ(0, length);
}

TEST(InstanceFactories, ManagerKeepsAddingOrderWithoutDuplicatesAndOwnsThem) {
    int deleted = 0;
    {
        Vorn::InstanceManager manager;
        auto* second = new Probe(&deleted, ".probe");
        auto* first = new Probe(&deleted, ".pro");
        manager.Add(first);
        manager.Add(second);
        manager.Add(first);
        ASSERT_EQ(2u, manager.Factories().size());
        EXPECT_EQ(first, manager.Factories()[0]);
        EXPECT_EQ(second, manager.Factories()[1]);
        EXPECT_EQ(nullptr, manager.CreateInstance(RsrcManager::ResourceHandle("no-extension", nullptr)));
        EXPECT_EQ(nullptr, manager.CreateInstance(RsrcManager::ResourceHandle("x.none", nullptr)));
        manager.Clear();
        EXPECT_EQ(2, deleted);
        EXPECT_TRUE(manager.Factories().empty());
        manager.Add(new Probe(&deleted));
    }
    EXPECT_EQ(3, deleted);
}

TEST(InstanceFactories, EngineResetRegistersTheFourInOrder) {
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    Vorn::theVornInternal.Reset();
    Vorn::theVornInternal.Reset();
    const auto& f = Vorn::theVornInternal.GetInstanceManager()->Factories();
    ASSERT_EQ(4u, f.size());
    EXPECT_NE(nullptr, dynamic_cast<Vorn::ModelInstanceFactory*>(f[0]));
    EXPECT_NE(nullptr, dynamic_cast<Vorn::ShaderFactory*>(f[1]));
    EXPECT_NE(nullptr, dynamic_cast<Vorn::ZUVEffectFactory*>(f[2]));
    EXPECT_NE(nullptr, dynamic_cast<Vorn::GlassFactory*>(f[3]));
    Vorn::FinaliseVorn();
}

TEST(BridgeTags, AddressPlusDataTagIsFixed) {
    // No loops, end of packet (bit 15), one descriptor (bits 60-63), A+D.
    EXPECT_EQ((std::uint64_t(1) << 15) | (std::uint64_t(1) << 60), Vorn::gAPlusDGifTag.lo);
    EXPECT_EQ(0xEu, Vorn::gAPlusDGifTag.hi);
}

Matrix Translation(float x, float y, float z) {
    Matrix m = Matrix::_identity;
    m.row[3] = Vec4f{x, y, z, 1};
    return m;
}

bool Near(const Matrix& a, const Matrix& b, float eps) {
    for (int r = 0; r < 4; ++r) {
        const Vec4f d = a.row[r] - b.row[r];
        if (std::fabs(d.x) > eps || std::fabs(d.y) > eps || std::fabs(d.z) > eps || std::fabs(d.w) > eps)
            return false;
    }
    return true;
}

// A three-bone chain (root, spine, head) with two sub-models, made afresh
// for each test and its instances deleted after it.
struct Instances : ::testing::Test {
    static Vorn::ModelDesc Chain() {
        Vorn::ModelDesc chain;
        chain.bones = {{"Root", -1, Matrix::_identity},
                       {"Spine", 0, Translation(0, 10, 0)},
                       {"Head", 1, Translation(0, 5, 0)}};
        chain.numSubModels = 2;
        chain.bounds = MathLib::BBox3(Vec3f{-1, 0, -1}, Vec3f{1, 15, 1});
        return chain;
    }
    void SetUp() override {
        Vorn::RegisterModel("chain.mdl", Chain());
        Vorn::RegisterModel("box.mdl", Vorn::ModelDesc{});
    }
    void TearDown() override {
        made.clear();
        Vorn::ClearModels();
    }
    Vorn::ModelInstance* Make(const char* model, const char* name) {
        made.emplace_back(Vorn::CreateInstance(model, Matrix::_identity, name));
        return dynamic_cast<Vorn::ModelInstance*>(made.back().get());
    }
    std::vector<std::unique_ptr<Vorn::IRenderable>> made;
};

TEST_F(Instances, InterfacesAnswerAndNamesKeepSixteenCharacters) {
    Vorn::ModelInstance* m = Make("chain.mdl", "ABCDEFGHIJKLMNOPQRS");
    ASSERT_NE(nullptr, m);
    Vorn::IRenderable* r = m;
    EXPECT_STREQ("ABCDEFGHIJKLMNOP", r->GetInstanceName());
    EXPECT_EQ(m, static_cast<Vorn::IRenderableInternal*>(m)->GetModelInstance());
    EXPECT_NE(nullptr, r->GetMaterialEditableInterface());
    EXPECT_NE(nullptr, r->GetRenderableVisibilityInterface());
    EXPECT_EQ(nullptr, r->GetSpritePlottableInterface());
    EXPECT_EQ(nullptr, r->GetGlassInterface());
    Vorn::IZUVEffectInterface* fx = r->GetZUVEffectInterface();
    ASSERT_NE(nullptr, fx);
    EXPECT_EQ(nullptr, fx->GetRopeInterface());
    ASSERT_NE(nullptr, fx->GetPanelInterface());
    fx->GetPanelInterface()->AttachRenderableToPanel(true);
    EXPECT_TRUE(fx->GetPanelInterface()->IsRenderableAttachedToPanel());
    // The first of two of one name is found; names compare over 16.
    Vorn::ModelInstance* second = Make("box.mdl", "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(m, Vorn::ModelInstance::GetInstance("ABCDEFGHIJKLMNOPxyz"));
    made.erase(made.begin());
    EXPECT_EQ(second, Vorn::ModelInstance::GetInstance("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(nullptr, Vorn::ModelInstance::GetInstance(nullptr));
}

TEST_F(Instances, SwitchesSetAndReport) {
    Vorn::ModelInstance* m = Make("box.mdl", "b");
    EXPECT_TRUE(m->IsLightingEnabled());
    EXPECT_TRUE(m->IsFoggingEnabled());
    m->UseReceiveWorldShadow(true);
    m->UseStencilCastingShadow(true);
    m->UseBlobShadow(true);
    m->SetIgnorePVS(true);
    m->SetLightingState(false);
    m->SetFoggingState(false);
    m->SetFrontmost();
    m->SetBackmost();
    EXPECT_EQ(0xFFu, m->switches);
    EXPECT_TRUE(m->IsReceiveWorldShadow() && m->IsStencilCastingShadow() && m->IsUsingBlobShadow() &&
                m->IsIgnorePVS());
    EXPECT_FALSE(m->IsLightingEnabled() || m->IsFoggingEnabled());
    m->UseBlobShadow(false);
    m->SetLightingState(true);
    EXPECT_EQ(0xFFu & ~0x40u & ~0x4u, m->switches);
}

TEST_F(Instances, DepthRangeBrightnessAndSelfIllumination) {
    Vorn::ModelInstance* m = Make("box.mdl", "b");
    float n = -1, f = -1;
    // Written into the base object, which the back end draws with.
    ASSERT_NE(nullptr, m->object);
    m->SetDepthRange(0.0f, 1.0f);
    EXPECT_FALSE(m->object->mFlags & baseobj::kDepthRange);
    m->SetDepthRange(0.0f, 0.5f);
    EXPECT_TRUE(m->object->mFlags & baseobj::kDepthRange);
    EXPECT_FLOAT_EQ(0.5f, m->object->mDepthScale);
    EXPECT_FLOAT_EQ(32767.5f, m->object->mDepthOffset);
    m->GetDepthRange(n, f);
    EXPECT_FLOAT_EQ(0.0f, n);
    EXPECT_FLOAT_EQ(0.5f, f);

    m->SetBrightnessMultiplierColour(Vec4f{1, 1, 1, 0.0005f});
    EXPECT_FALSE(m->IsEnabled());
    EXPECT_EQ(0, m->object->mVisible);
    EXPECT_FLOAT_EQ(0.0005f, m->object->mFade);
    m->SetBrightnessMultiplierColour(Vec4f{0, 0, 0, 0.5f});
    EXPECT_TRUE(m->IsEnabled());
    EXPECT_TRUE(m->GetBrightnessMultiplierColour() == (Vec4f{0, 0, 0, 0.5f}));
    m->SetBrightnessMultiplierColour(Vec4f{0, 0, 0, 7.0f});
    EXPECT_FLOAT_EQ(1.0f, m->GetBrightnessMultiplierColour().w);

    // One level is kept: the third component's.
    m->SetSelfIlluminationColour(Vec4f{0.1f, 0.2f, 0.5f, 1.0f});
    const float level = 127.0f / 255.0f;
    EXPECT_TRUE(m->GetSelfIlluminationColour() == (Vec4f{level, level, level, 0.0f}));
    EXPECT_EQ(127, m->object->mSelfIllumination[0]);

    // Placement, visibility and the panel reach the object too.
    m->SetMatrix(Translation(4, 5, 6));
    EXPECT_EQ(5.0f, m->object->mMatrix.row[3].y);
    m->SetPosition(Translation(7, 8, 9));
    EXPECT_EQ(8.0f, m->object->mMatrix.row[3].y);
    m->SetPVSVisibility(false);
    EXPECT_EQ(0, m->object->mPvsVisible);
    EXPECT_FALSE(testframe::DrawnLastFrameOneFrameOn([&] { return m->WasDrawnLastFrame(); }));
}

TEST_F(Instances, BoneIndicesAreChecked) {
    Vorn::ModelInstance* m = Make("chain.mdl", "c");
    const int count = m->GetNumMatrices();
    ASSERT_EQ(3, count);
    EXPECT_EQ(3, m->GetNumSubObjects());
    EXPECT_TRUE(Near(Translation(0, 15, 0), m->GetSubObjectMatrix(2, true), 0.0f));
    for (int bad : {count, -1}) {
        EXPECT_TRUE(Near(Matrix::_identity, m->GetSubObjectMatrix(bad, true), 0.0f)) << bad;
        EXPECT_TRUE(Near(Matrix::_identity, m->GetMatrix(bad), 0.0f)) << bad;
        EXPECT_EQ(nullptr, m->GetMatrixPointer(bad)) << bad;
        EXPECT_EQ(nullptr, m->GetBoneName(bad)) << bad;
        EXPECT_EQ(-1, m->GetBoneParentID(bad)) << bad;
        m->SetMatrix(Translation(1, 2, 3), bad);
        m->SetSubObjectMatrix(bad, Translation(1, 2, 3));
    }
    EXPECT_EQ(1, m->GetBoneParentID(2));
    EXPECT_EQ(2, m->FindNamedSubObjectID("Head"));
    m->SetSubObjectMatrix(1, Translation(0, 20, 0));
    m->UpdateMatrices();
    EXPECT_TRUE(Near(Translation(0, 25, 0), m->GetSubObjectMatrix(2, true), 0.0f));
}

TEST_F(Instances, SubModelSwitchPlacesAgainAndRefusesOutOfRange) {
    Vorn::ModelInstance* m = Make("chain.mdl", "c");
    ASSERT_EQ(2, m->GetNumSubModels());
    m->SetMatrix(Translation(5, 0, 0));
    m->SetSubModel(0); // the current one: nothing happens
    EXPECT_TRUE(Near(Translation(5, 0, 0), m->GetMatrix(), 0.0f));
    for (int bad : {2, -1}) {
        m->SetSubModel(bad);
        EXPECT_EQ(0, m->GetSubModel()) << bad;
    }
    m->SetSubModel(1);
    EXPECT_EQ(1, m->GetSubModel());
    EXPECT_TRUE(Near(Matrix::_identity, m->GetMatrix(), 0.0f));
    Vorn::ModelInstance* single = Make("box.mdl", "b");
    EXPECT_EQ(0, single->GetNumSubModels());
    single->SetSubModel(0);
    EXPECT_EQ(0, single->GetSubModel());
}

// A modifier that counts its calls and reports a change when asked.
struct Counting : Vorn::ModelPostModifier {
    explicit Counting(std::vector<std::string>* log, const char* tag, int result = 0)
        : log(log), tag(tag), result(result) {}
    int Apply(Matrix* animated, Matrix*, Vorn::IAnimatable*) override {
        log->push_back(std::string(tag) + ".apply");
        if (result > 0) animated[1] = Translation(0, 30, 0);
        return result;
    }
    void Update(float) override { log->push_back(std::string(tag) + ".update"); }
    std::vector<std::string>* log;
    const char* tag;
    int result;
};

TEST(PostModifiers, ListLinksAtTheFrontAndUnlinksAnywhere) {
    std::vector<std::string> log;
    Counting a(&log, "a"), b(&log, "b"), c(&log, "c");
    Vorn::ModelModifier* modifiers = nullptr;
    Vorn::ModelModifier* post = nullptr;
    a.Add(modifiers, post);
    b.Add(modifiers, post);
    c.Add(modifiers, post);
    EXPECT_EQ(nullptr, modifiers);
    ASSERT_EQ(&c, post);
    EXPECT_EQ(&b, c.next);
    EXPECT_EQ(&a, b.next);
    b.Remove(modifiers, post);
    EXPECT_EQ(&a, c.next);
    EXPECT_EQ(&c, a.prev);
    c.Remove(modifiers, post);
    EXPECT_EQ(&a, post);
    EXPECT_EQ(nullptr, a.prev);
    a.Remove(modifiers, post);
    EXPECT_EQ(nullptr, post);
}

TEST_F(Instances, PostModifiersRunAfterPosingAndAChangeIsAccumulated) {
    // The chain animated by a three-bone skeleton of its own.
    rigtest::MemoryArchive files;
    tools::ZSkeleton rig;
    rig.boneNames = {"Root", "Spine", "Head"};
    rig.usage.assign(3, 1);
    rig.animations.emplace_back("rest", tools::ZAnimation::Rest(3, 2));
    files.Add("chain.skt", tools::WriteSkeleton(rig));
    Vorn::ModelDesc skinned = Chain();
    skinned.skeletonName = "chain.skt";
    Vorn::RegisterModel("chainskinned.mdl", skinned);
    Vorn::ModelInstance* m = Make("chainskinned.mdl", "c");
    ASSERT_NE(nullptr, m->GetSkeleton());
    std::vector<std::string> log;
    Counting quiet(&log, "q"), bend(&log, "b", 1);
    m->AddModifier(&quiet);
    m->AddModifier(&bend);
    m->ApplyAnimations(0.1f);
    EXPECT_EQ((std::vector<std::string>{"b.update", "b.apply", "q.update", "q.apply"}), log);
    // The skeleton's root turns the chain up; the bent spine carries the head.
    EXPECT_TRUE(Near(Translation(0, 35, 0) * m->GetSubObjectMatrix(0, true), m->GetSubObjectMatrix(2, true), 1e-5f));
    m->RemoveModifier(&bend);
    m->RemoveModifier(&quiet);
    made.clear(); // the skeleton goes before its template's archive
}

// Without a skeleton the instance is not posed: a bone set by hand keeps its
// matrix and the modifier lists do not run.
TEST_F(Instances, WithoutASkeletonHandSetBonesStayAndModifiersDoNotRun) {
    Vorn::ModelInstance* m = Make("chain.mdl", "c");
    ASSERT_EQ(nullptr, m->GetSkeleton());
    std::vector<std::string> log;
    Counting bend(&log, "b", 1);
    m->AddModifier(&bend);
    m->SetSubObjectMatrix(1, Translation(0, 20, 0));
    m->ApplyAnimations(0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(Near(Translation(0, 20, 0), m->GetSubObjectMatrix(1, false), 0.0f));
    m->RemoveModifier(&bend);
}

TEST(MovementMatrix, WholeStepGivesThePose) {
    const Matrix pose(Vec4f{0, 1, 0, 0}, 3.14159265f / 2, Vec4f{10, 0, 4, 1});
    EXPECT_TRUE(Near(pose, Vorn::FractionOfPose(pose, 1.0f), 1e-5f));
    const Matrix none = Vorn::FractionOfPose(Matrix::_identity, 0.5f);
    EXPECT_TRUE(Near(Matrix::_identity, none, 1e-6f));
}

// A fraction of the step turns by that fraction of the pose's angle: no
// turn at f = 0 (scaling w alone gave half a turn there).
TEST(MovementMatrix, FractionTurnsByThatFractionOfTheAngle) {
    const float quarter = 3.14159265f / 2;
    const Matrix pose(Vec4f{0, 1, 0, 0}, quarter, Vec4f{10, 0, 4, 1});
    const struct {
        float f;
        float angle;
    } cases[] = {{0.0f, 0.0f}, {0.25f, quarter / 4}, {0.5f, quarter / 2}, {0.9f, quarter * 0.9f}};
    for (const auto& c : cases) {
        const Matrix want(Vec4f{0, 1, 0, 0}, c.angle, Vec4f{10 * c.f, 0, 4 * c.f, 1});
        EXPECT_TRUE(Near(want, Vorn::FractionOfPose(pose, c.f), 1e-3f)) << c.f; // table sines
    }
}

TEST_F(Instances, BlobShadowIsDrawnWhenPlacedNotWhenMoved) {
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    auto* triangles = dynamic_cast<Vorn::TriangleRenderer*>(Vorn::theVornInternal.GetTriangleRenderer());
    ASSERT_NE(nullptr, triangles);
    // The renderer outlives start-ups with the pool of the first; this test
    // lends it a pool of its own for the time it runs.
    Vorn::QIBTriInfo savedPool;
    std::swap(savedPool, triangles->info);
    triangles->info.capacity = 8;
    triangles->info.triangles.resize(8);
    triangles->Reset();
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    std::string key;
    ASSERT_TRUE(RsrcManager::ResourcePool::NormaliseName("VornShadows\\Blob-shadow.shader", key));
    ASSERT_EQ(0u, pool->resources.count(key));
    pool->resources[key] = new Vorn::ShaderResource("VornShadows\\Blob-shadow.shader", "");
    Vorn::ModelInstance* m = Make("box.mdl", "b");
    m->UseBlobShadow(true);
    m->SetPosition(Translation(100, 0, 50));
    EXPECT_EQ(0, triangles->info.worldCount);
    m->SetMatrix(Translation(100, 0, 50));
    // The four-corner strip gives two world triangles of the blob's material
    // with the strip's winding.
    ASSERT_EQ(2, triangles->info.worldCount);
    const Vec3f want[4] = {{165, 5, 115}, {165, 5, -15}, {35, 5, 115}, {35, 5, -15}};
    const int order[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int t = 0; t < 2; ++t) {
        const Vorn::Triangle& tri = triangles->info.triangles[static_cast<size_t>(t)];
        EXPECT_STREQ("VornShadows\\Blob-shadow.shader", triangles->GetMaterial(static_cast<int>(tri.material))->GetName()) << t;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(tri.v[i].position == want[order[t][i]]) << t << " " << i;
    }
    const Vorn::TriangleVertex& last = triangles->info.triangles[1].v[2];
    EXPECT_EQ(1.0f, last.u);
    EXPECT_EQ(1.0f, last.v);
    triangles->Reset();
    std::swap(savedPool, triangles->info);
    Vorn::FinaliseVorn();
    delete pool->resources[key];
    pool->resources.erase(key);
}

// The scene's background model becomes the sky dome the frame draws; a
// second model replaces the first one's dome, null removes it, and a
// renderable that is not a model instance changes nothing.
TEST_F(Instances, SceneBackgroundModelMakesAndReplacesTheDome) {
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    Vorn::ISceneProperties* scene = Vorn::theVornInternal.GetSceneProperties();
    ASSERT_NE(nullptr, scene);
    Vorn::ModelInstance* a = Make("box.mdl", "a");
    Vorn::ModelInstance* b = Make("chain.mdl", "b");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // Each base object is lent an empty model of its own for the test.
    std::uint8_t* blocks[2];
    Vorn::ModelInstance* both[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        blocks[i] = static_cast<std::uint8_t*>(platform::hw::BusAlloc(256, 64));
        std::memset(blocks[i], 0, 256);
        model* m = model::At(platform::hw::BusAddress(blocks[i]));
        const std::uint32_t at = m->Address();
        m->SetLists(at + 144, at + 144, at + 144, at + 144);
        ASSERT_EQ(nullptr, both[i]->object->mModel);
        both[i]->object->mModel = m;
    }
    scene->SetBackgroundModel(a);
    EXPECT_EQ(a, scene->GetBackgroundModel());
    ASSERT_NE(nullptr, Vorn::QIBBackgroundModel());
    EXPECT_EQ(a->object->mModel, Vorn::QIBBackgroundModel()->mModel);
    scene->SetBackgroundModel(b);
    EXPECT_EQ(b, scene->GetBackgroundModel());
    ASSERT_NE(nullptr, Vorn::QIBBackgroundModel());
    EXPECT_EQ(b->object->mModel, Vorn::QIBBackgroundModel()->mModel);
    Vorn::Glass glass; // a renderable without a model instance
    scene->SetBackgroundModel(&glass);
    EXPECT_EQ(b, scene->GetBackgroundModel());
    scene->SetBackgroundModel(nullptr);
    EXPECT_EQ(nullptr, scene->GetBackgroundModel());
    EXPECT_EQ(nullptr, Vorn::QIBBackgroundModel());
    for (int i = 0; i < 2; ++i) {
        both[i]->object->mModel = nullptr;
        platform::hw::BusFree(blocks[i]);
    }
    Vorn::FinaliseVorn();
}

// Adds n decals whose first corner's x counts from `from`.
void AddNumbered(Vorn::DecalManager& m, int n, int from = 0) {
    MathLib::Vec3f q[4] = {};
    for (int i = 0; i < n; ++i) {
        q[0].x = static_cast<float>(from + i);
        m.AddDecal(RsrcManager::ResourceHandle("hole.shader", nullptr), q);
    }
}

// The bridge's decal source, put back after each test.
struct Decals : ::testing::Test {
    void TearDown() override { Vorn::QIBRegisterDecalManager(saved); }
    Vorn::DecalManager* saved = Vorn::QIBGetDecalManager();
};

TEST_F(Decals, RingKeepsOneSlotFreeAndDropsTheOldest) {
    struct Case {
        int bytes, adds, active, oldest;
    } cases[] = {
        {51, 3, 0, -1},        // under one record: nothing is stored
        {52, 1, 0, -1},        // capacity 1: every add leaves the ring empty
        {52 * 5, 4, 4, 0},     // C - 1 adds: C - 1 active
        {52 * 5, 5, 4, 1},     // the C-th drops the first
        {52 * 5 + 51, 11, 4, 7},
    };
    for (const Case& c : cases) {
        Vorn::DecalManager m(c.bytes);
        AddNumbered(m, c.adds);
        EXPECT_EQ(c.active, m.GetNumActiveDecals()) << c.bytes << " " << c.adds;
        for (int i = 0; i < c.active; ++i)
            EXPECT_EQ(static_cast<float>(c.oldest + i), m.GetDecal(i)->corners[0].x) << c.bytes << " " << i;
        EXPECT_EQ(nullptr, m.GetDecal(c.active));
        EXPECT_EQ(nullptr, m.GetDecal(-1));
    }
}

// Each stored decal's serial finds it to move or hide it until the ring
// drops it for a newer one or is emptied; a ring too small to keep one
// gives none.
TEST_F(Decals, SerialsFindTheirDecalsUntilTheRingDropsThem) {
    Vorn::DecalManager m(52 * 4); // three active at most
    const MathLib::Vec3f q[4] = {};
    const RsrcManager::ResourceHandle hole("hole.shader", nullptr);
    const std::uint32_t a = m.AddDecal(hole, q), b = m.AddDecal(hole, q), c = m.AddDecal(hole, q);
    ASSERT_NE(0u, a);
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(b + 1, c);
    const MathLib::Vec3f moved[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    EXPECT_TRUE(m.MoveDecal(b, moved, true));
    EXPECT_EQ(7.0f, m.GetDecal(1)->corners[2].x);
    EXPECT_FALSE(m.GetDecal(1)->hidden);
    EXPECT_TRUE(m.MoveDecal(b, nullptr, false)); // hidden where it is
    EXPECT_TRUE(m.GetDecal(1)->hidden);
    EXPECT_EQ(10.0f, m.GetDecal(1)->corners[3].x);
    m.AddDecal(hole, q); // drops a
    EXPECT_FALSE(m.MoveDecal(a, moved, true));
    EXPECT_TRUE(m.MoveDecal(c, moved, true));
    EXPECT_FALSE(m.MoveDecal(0, moved, true));
    m.Clear();
    const std::uint32_t e = m.AddDecal(hole, q);
    EXPECT_FALSE(m.MoveDecal(c, moved, true));
    EXPECT_TRUE(m.MoveDecal(e, moved, false));
    EXPECT_TRUE(m.GetDecal(0)->hidden);
    m.AddDecal(hole, q);
    EXPECT_FALSE(m.GetDecal(1)->hidden) << "a new decal is shown";
    Vorn::DecalManager one(52);
    EXPECT_EQ(0u, one.AddDecal(hole, q));
}

TEST_F(Decals, ClearThenOneAddAndBridgeRegistration) {
    {
        Vorn::DecalManager m(52 * 4);
        EXPECT_EQ(&m, Vorn::QIBGetDecalManager());
        AddNumbered(m, 2);
        m.Clear();
        EXPECT_EQ(0, m.GetNumActiveDecals());
        AddNumbered(m, 1, 9);
        ASSERT_EQ(1, m.GetNumActiveDecals());
        EXPECT_EQ(9.0f, m.GetDecal(0)->corners[0].x);
        // Without a triangle renderer the texture is not found.
        EXPECT_EQ(Vorn::DecalManager::kNoMaterial, m.GetDecal(0)->material);
    }
    EXPECT_EQ(nullptr, Vorn::QIBGetDecalManager());
}

} // namespace

namespace {

Vorn::TriangleVertex V(float x) {
    return Vorn::TriangleVertex{Vec3f{x, 0, 0}, 0.0f, 0.0f, Vorn::Colour(1.0f, 1.0f, 1.0f, 1.0f)};
}

// The x of each triangle's three vertices: world ones in storing order.
std::vector<std::vector<float>> World(const Vorn::TriangleRenderer& r) {
    std::vector<std::vector<float>> out;
    for (int i = 0; i < r.info.worldCount; ++i) {
        const Vorn::Triangle& t = r.info.triangles[static_cast<size_t>(i)];
        out.push_back({t.v[0].position.x, t.v[1].position.x, t.v[2].position.x});
    }
    return out;
}

void Feed(Vorn::TriangleRenderer& r, bool strip, int n, bool screen = false, unsigned material = 7) {
    if (strip)
        r.BeginTriangleStrip(material, screen);
    else
        r.BeginTriangleList(material, screen);
    for (int i = 0; i < n; ++i) r.RegisterVertex(V(static_cast<float>(i + 1)));
    r.End();
}

using Tris = std::vector<std::vector<float>>;

// Each pool registers itself with the bridge and lets go when destroyed:
// the registration the test found is put back.
class TrianglePool : public ::testing::Test {
protected:
    void TearDown() override { Vorn::QIBTriRendSetInfo(saved); }
    Vorn::QIBTriInfo* saved = Vorn::QIBTriRendGetInfo();
};

TEST_F(TrianglePool, StripsAndListsStoreWholeTriangles) {
    Vorn::TriangleRenderer r(16);
    Feed(r, true, 4); // A B C D -> ABC, CBD
    EXPECT_EQ((Tris{{1, 2, 3}, {3, 2, 4}}), World(r));
    r.Reset();
    Feed(r, true, 6); // A..F: ABC, CBD, CDE, EDF
    EXPECT_EQ((Tris{{1, 2, 3}, {3, 2, 4}, {3, 4, 5}, {5, 4, 6}}), World(r));
    r.Reset();
    r.BeginTriangleList(7, false);
    for (int i = 0; i < 7; ++i) r.RegisterVertex(V(static_cast<float>(i + 1)));
    EXPECT_EQ((Tris{{1, 2, 3}, {4, 5, 6}}), World(r));
    EXPECT_EQ(7.0f, r.info.triangles[2].v[0].position.x); // the seventh waits
    EXPECT_EQ(7u, r.info.triangles[0].material);
    r.Reset();
    EXPECT_EQ(0u, r.material);
}

TEST_F(TrianglePool, CapacityIsSharedAndNoMaterialIsDropped) {
    Vorn::TriangleRenderer two(2);
    Feed(two, false, 9);
    EXPECT_EQ(2, two.info.worldCount); // the third is dropped
    two.Reset();
    Feed(two, false, 3);
    Feed(two, false, 3, true);
    Feed(two, false, 3, true);
    EXPECT_EQ(1, two.info.worldCount);
    EXPECT_EQ(1, two.info.screenCount);
    EXPECT_EQ(1.0f, two.info.triangles[1].v[0].position.x); // screen ones fill from the end
    two.Reset();
    Feed(two, false, 3, false, Vorn::TriangleRenderer::kNoMaterial);
    EXPECT_EQ(0, two.info.worldCount);
    // After Reset without a new Begin the vertices take material 0.
    two.BeginTriangleList(5, false);
    two.Reset();
    for (int i = 0; i < 3; ++i) two.RegisterVertex(V(1));
    ASSERT_EQ(1, two.info.worldCount);
    EXPECT_EQ(0u, two.info.triangles[0].material);
}

TEST_F(TrianglePool, UnendedStripsAndLonelyStripVertices) {
    Vorn::TriangleRenderer r(8);
    // A strip left unended, then a list: the list starts a new triangle.
    r.BeginTriangleStrip(1, false);
    for (int i = 0; i < 4; ++i) r.RegisterVertex(V(static_cast<float>(i + 1)));
    r.BeginTriangleList(1, false);
    for (int i = 0; i < 3; ++i) r.RegisterVertex(V(static_cast<float>(10 + i)));
    EXPECT_EQ((Tris{{1, 2, 3}, {3, 2, 4}, {10, 11, 12}}), World(r));
    r.Reset();
    // A screen strip continued past three with no screen triangle before it.
    r.BeginTriangleStrip(1, true);
    r.vertexIndex = 3;
    r.RegisterVertex(V(1));
    EXPECT_EQ(0, r.info.screenCount);
    r.End();
}

} // namespace

TEST_F(Instances, TheRunningEngineWeighsTheLightsOfEveryModel) {
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    Vorn::IObjectLightInfo* info = Vorn::theVornInternal.GetObjectLightInfo();
    ASSERT_NE(nullptr, info);
    Vorn::ModelInstance* m = Make("box.mdl", "lit");
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, static_cast<Vorn::ObjectLightInfo*>(info)->Find(m->object));
    m->UseReceiveWorldShadow(true);
    EXPECT_TRUE(info->GetObjectShadowFlag(m->object));
    m->UseReceiveWorldShadow(false);
    EXPECT_FALSE(info->GetObjectShadowFlag(m->object));
    baseobj* object = m->object;
    made.clear();
    EXPECT_EQ(nullptr, static_cast<Vorn::ObjectLightInfo*>(info)->Find(object));
    Vorn::FinaliseVorn();
    EXPECT_EQ(nullptr, Vorn::theVornInternal.GetObjectLightInfo());
}
