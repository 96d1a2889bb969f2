// Model instances: file names, collision registration and its per-frame
// placement, bone-driven shapes, controllers; bone modifiers turning a head
// toward a target and the death twitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "Components/EntityLibs/BoneModifiers.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/Zuld/Zuld.h"
#include "EntitySandbox.h"
#include "PhysicsScene.h"
#include "Vorn/ModelResource.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "collision/CollisionInstance.h"
#include "collision/RayCast.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/DeviceRigs.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/MissionProps.h"
#include "tools/lib/PropCollision.h"
#include "tools/lib/SceneryRigs.h"
#include "tools/lib/WadWriter.h"

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;
using namespace Collision;

namespace {

bool Same(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        if (!(a.row[i] == b.row[i])) return false;
    return true;
}

Matrix At(float x, float y, float z) {
    Matrix m = Matrix::_identity;
    m.row[3] = Vec4f{x, y, z, 1};
    return m;
}

TEST(ModelFiles, NamesSplitAtTheLastDot) {
    struct {
        const char *model, *collision, *support;
    } cases[] = {
        {"models\\guard.amf", "models\\guard.mdlcol", "models\\guard.ENTSupp"},
        {"models\\guard.AMF", "models\\guard.mdlcol", "models\\guard.ENTSupp"},
        {"a.b\\crate.mtxt", "a.b\\crate.mtxtcol", "a.b\\crate.MTxtENTSupp"},
        {"crate.MTXT", "crate.MTXTcol", "crate.MTxtENTSupp"},
        {"rock.obj", "rock.objcol", "rock.ENTSupp"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ModelInstance::CollisionFileName(c.model), c.collision);
        EXPECT_EQ(ModelInstance::SupportFileName(c.model), c.support);
    }
}

// A skeleton: root, neck 50 up, head 10 above the neck; the six bones of the
// death twitch hang off the root.
Vorn::ModelDesc Skeleton() {
    Vorn::ModelDesc d;
    d.bones = {{"Bip01", -1, Matrix::_identity}, {"Bip01 Neck", 0, At(0, 50, 0)}, {"Bip01 Head", 1, At(0, 10, 0)}};
    for (const char* n :
         {"Bip01 Spine1", "Bip01 Spine2", "Bip01 L Thigh", "Bip01 R Thigh", "Bip01 L UpperArm", "Bip01 R UpperArm"})
        d.bones.push_back({n, 0, At(1, 2, 3)});
    return d;
}

// Its template: nine bones and a walk at priority 3.
tools::ZSkeleton ManRig() {
    tools::ZSkeleton s;
    s.boneNames.assign(9, "bone");
    s.usage.assign(9, 1);
    tools::ZAnimation walk = tools::ZAnimation::Rest(9, 2);
    walk.defaultPriority = 3;
    s.animations.emplace_back("walk", walk);
    return s;
}

struct Models : PhysicsWorld {
    PrintCapture prints;
    std::unique_ptr<rigtest::MemoryArchive> files;
    void SetUp() override {
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add("man.skt", tools::WriteSkeleton(ManRig()));
        PhysicsWorld::SetUp();
        Vorn::RegisterModel("static.amf", Vorn::ModelDesc{});
        Vorn::RegisterModel("man.amf", Skeleton());
        Vorn::ModelDesc skinned = Skeleton(); // the same bones, animated by "man.skt"
        skinned.skeletonName = "man.skt";
        Vorn::RegisterModel("skinned.amf", skinned);
        STree s{};
        auto node = [&s](int i, MathLib::Vec4f sphere, std::uint16_t id, std::int16_t bone) {
            s.nodes[i].sphere.v = sphere;
            s.nodes[i].id = id;
            s.nodes[i].lookFor = 0xffff;
            s.nodes[i].iAm = 0x28;
            s.nodes[i].bone = bone;
        };
        node(0, {0, 0, 0, 40}, 7, -1);
        node(1, {0, 0, 60, 5}, 8, 2); // (x, z, y) of the head: (0, 60, 0)
        node(2, {0, 0, 0, 5}, 9, 99); // a bone the skeleton lacks
        s.enabled = 0x5;               // node 1 is off: the enclosing sphere is node 0's
        s.lastIndex = 2;
        tools::ColEntryDesc man;
        man.sphere = tools::SphereRecOf(s);
        man.boxes.emplace();
        for (std::int16_t bone : {-1, 1, 77}) man.boxes->push_back({bone, {}});
        tools::ColEntryDesc boxesOnly;
        boxesOnly.boxes.emplace();
        boxesOnly.boxes->push_back({-1, {}});
        for (auto [name, entry] : {std::pair{"man.mdlcol", &man}, std::pair{"static.mdlcol", &boxesOnly}}) {
            tools::Bytes file;
            std::string err;
            ASSERT_TRUE(tools::WriteCollisionFile({{*entry}}, file, err)) << err;
            ASSERT_TRUE(LoadCollisionFileBytes(name, file.data(), file.size()));
        }
    }
    void TearDown() override {
        PhysicsWorld::TearDown();
        ClearCollisionData();
        Vorn::ClearModels();
        ZULD::gSACPool.Empty();
        ZULD::gCACPool.Empty();
        files.reset();
    }
};

TEST_F(Models, WithoutFilesOrShapesNothingRegisters) {
    ModelInstance missing("nothing.amf", nullptr);
    EXPECT_EQ(missing.renderable, nullptr);
    EXPECT_EQ(missing.GetSubModel(), -1);
    EXPECT_EQ(missing.NumFootPoints(), 0);
    EXPECT_EQ(missing.FindNamedBoneMatrix("Bip01"), -1);
    EXPECT_TRUE(Same(missing.GetModelSpaceMatrix(0), Matrix::_identity));
    MathLib::BSphere s{{1, 2, 3}, 0, 0};
    EXPECT_FALSE(missing.MyCollisionSphere(s));
    EXPECT_EQ(s.radius, 100.0f);
    EXPECT_EQ(s.radiusSqd, 10000.0f);
    EXPECT_EQ(s.centre, (Vec3f{1, 2, 3}));

    const int before = WorldCollisionMgr().NumObjects();
    missing.RegisterCollision(true, true, true, true, true, 8, 1, nullptr, 1, Matrix::_identity, true);
    EXPECT_EQ(prints.Count("Warning - no collision detected on an object, ignoring RegisterCollision"), 1);
    EXPECT_EQ(WorldCollisionMgr().NumObjects(), before);

    // Only anim boxes: only the box objects, with I-am | 0x10.
    ModelInstance boxes("static.amf", "crate01");
    boxes.RegisterCollision(true, true, true, false, true, 8, 1, nullptr, 1, At(5, 0, 0), false);
    EXPECT_EQ(WorldCollisionMgr().NumObjects(), before + 1);
    EXPECT_EQ(boxes.mainObject, nullptr);
    MColObject* box = boxes.MyAnimBoxList()->elements[0].object;
    EXPECT_EQ(box->iAm, 0x18);
    EXPECT_EQ(box->disposition, 3);
    EXPECT_EQ(box->world.row[3].x, 5.0f) << "a box fixed to the model is placed at registration";
    boxes.UnregisterCollision();
    EXPECT_EQ(WorldCollisionMgr().NumObjects(), before);
}

// The props' collision files as the demo's writers make them: a registry
// that turns the triangle tree on meets the triangle form's tree, one that
// turns none of the shapes on meets the boxed form's box, placed with the
// prop. Neither registration is ignored.
TEST_F(Models, PropCollisionFilesRegisterAsTheirPropsAsk) {
    const tools::PropBox box{{-10, 0, -10}, {10, 20, 10}};
    const struct {
        const char* model;
        tools::PropCollisionKind kind;
        bool triangleTree;
    } cases[] = {{"tri.amf", tools::PropCollisionKind::Triangles, true},
                 {"boxed.amf", tools::PropCollisionKind::AnimatedBoxes, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Vorn::RegisterModel(c.model, Vorn::ModelDesc{});
        tools::Bytes file;
        std::string err;
        ASSERT_TRUE(tools::PropCollisionFile({{box}, {box}}, c.kind, tools::kPropMetal, file, err)) << err;
        const std::string name = ModelInstance::CollisionFileName(c.model);
        ASSERT_TRUE(LoadCollisionFileBytes(name.c_str(), file.data(), file.size()));
        const int before = WorldCollisionMgr().NumObjects();
        ModelInstance m(c.model, "prop");
        m.SetSubModel(1);
        m.RegisterCollision(false, false, c.triangleTree, false, true, 8, 1, nullptr, 1, At(5, 0, 0), false);
        EXPECT_EQ(prints.Count("ignoring RegisterCollision"), 0);
        EXPECT_EQ(WorldCollisionMgr().NumObjects(), before + 1);
        if (c.triangleTree) {
            ASSERT_NE(m.mainObject, nullptr);
            EXPECT_NE(m.mainObject->btree, nullptr);
            EXPECT_EQ(m.MyAnimBoxList(), nullptr);
        } else {
            EXPECT_EQ(m.mainObject, nullptr);
            ASSERT_NE(m.MyAnimBoxList(), nullptr);
            MColObject* b = m.MyAnimBoxList()->elements[0].object;
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->world.row[3].x, 5.0f);
        }
        m.UnregisterCollision();
        EXPECT_EQ(WorldCollisionMgr().NumObjects(), before);
    }
}

TEST_F(Models, PerFrameUpdateKeepsToItsThresholdAndChecksBones) {
    ModelInstance m("man.amf", "guard");
    ASSERT_NE(m.renderable, nullptr);
    EXPECT_EQ(m.GetNumBones(), 9);
    m.RegisterCollision(false, true, false, false, true, 0x28, 4, nullptr, 1, At(0, 0, 0), true);
    ASSERT_NE(m.mainObject, nullptr);
    EXPECT_EQ(m.mainObject->collideWith, 9);
    EXPECT_EQ(m.mainObject->ownerId, 4u);
    MathLib::BSphere s;
    EXPECT_TRUE(m.MyCollisionSphere(s));
    EXPECT_EQ(s.radius, 40.0f);

    WorldCollisionMgr().UpdateAllInList();
    m.UpdateCollisionInfo(At(0.0005f, 0, 0));
    EXPECT_FALSE(m.mainObject->state & COL_IN_UPDATE_LIST) << "below the threshold";
    EXPECT_EQ(m.mainObject->world.row[3].x, 0.0f);
    m.UpdateCollisionInfo(At(0.01f, 0, 0));
    EXPECT_TRUE(m.mainObject->state & COL_IN_UPDATE_LIST);
    EXPECT_FLOAT_EQ(m.mainObject->inverse.row[3].x, -0.01f);

    // The neck-driven box follows the neck (axes swapped); the box whose bone
    // the skeleton lacks stays where registration put it.
    VEXACollision::SC_AnimBox* boxes = m.MyAnimBoxList()->elements;
    m.UpdateCollisionInfo(At(100, 0, 0));
    EXPECT_FLOAT_EQ(boxes[1].object->world.row[3].x, 100.0f);
    EXPECT_FLOAT_EQ(boxes[1].object->world.row[3].y, 50.0f);
    EXPECT_FLOAT_EQ(boxes[2].object->world.row[3].x, 0.0f);
    EXPECT_FLOAT_EQ(boxes[0].object->world.row[3].x, 0.0f);

    // Posing moves bone-driven sphere nodes from the base tree; a node whose
    // bone is not in the skeleton stays.
    m.ApplyAnimations();
    EXPECT_FLOAT_EQ(m.MySTree()->nodes[1].sphere.v.y, 60.0f);
    EXPECT_FLOAT_EQ(m.MySTree()->nodes[2].sphere.v.y, 0.0f);

    EXPECT_EQ(m.GetSTreeNodeByID(8), 1);
    EXPECT_EQ(m.GetSTreeNodeByID(55), -1);
    EXPECT_FALSE(m.DisableStree(55, 0));
    EXPECT_TRUE(m.DisableStree(8, 0));
    EXPECT_EQ(m.MySTree()->nodes[1].iAm, 0);
    EXPECT_EQ(m.MySTree()->nodes[1].lookFor, 0);
    EXPECT_EQ(m.GetCollisionInfo(7), (Vec4f{0, 0, 0, 40}));
    EXPECT_EQ(m.GetCollisionInfo(55), (Vec4f{0, 0, 0, 0}));

    m.SetPassiveCollision();
    EXPECT_EQ(m.mainObject->state & 0x200, 0x200);
    EXPECT_EQ(m.mainObject->collideWith, 0);
    m.SetSubModel(0);
    EXPECT_EQ(m.mainObject, nullptr) << "changing the sub-model drops the collision";
}

TEST_F(Models, ControllersComeFromPoolsGrownByBlocks) {
    ModelInstance m("skinned.amf", nullptr);
    EXPECT_TRUE(m.HasAnimation("walk"));
    EXPECT_EQ(m.GetSimpleController("run"), nullptr);
    ZULD::SimpleAnimationController* c = m.GetSimpleController("walk");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->priority, 3);
    EXPECT_EQ(ZULD::gSACPool.NumBlocks(), 1);
    for (int i = 0; i < 63; ++i) m.GetSimpleController("walk", 1);
    EXPECT_EQ(ZULD::gSACPool.NumBlocks(), 1);
    m.GetSimpleController("walk", 1);
    EXPECT_EQ(ZULD::gSACPool.NumBlocks(), 2) << "64 served from a block of 65";
    m.AddAnimationController(c);
    EXPECT_TRUE(c->IsPlaying());
    m.UpdateAnimations(1.5f);
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_EQ(m.GetSkeleton()->GetFirstController(), nullptr);
    ZULD::CycleAnimationController* cycle = ModelInstance::GetCycleController();
    cycle->Initialise(2);
    EXPECT_EQ(cycle->loopCount, -1);
    EXPECT_EQ(ModelInstance("static.amf", nullptr).GetSimpleController("walk"), nullptr);
}

// The "clips" trace names a clip asked of a model without a skeleton (or
// of a model not on the disc) once per model, as not on the disc, however
// it is asked (a controller, a probe); a model with a skeleton is named by
// its template. With the trace off nothing is named or kept.
TEST_F(Models, ClipsTraceNamesClipsAskedOfAModelWithoutASkeleton) {
    std::string console;
    platform::SetConsoleHook([&console](int, const std::string& s) { console += s; });
    ModelInstance("static.amf", nullptr).GetAnimation("untraced");
    setenv("BRONDELS_TRACE", "clips", 1);
    platform::ReloadSettings();
    {
        ModelInstance a("static.amf", nullptr), b("static.amf", nullptr), none("nowhere.amf", nullptr),
            skinned("skinned.amf", nullptr);
        EXPECT_EQ(nullptr, a.GetSimpleController("wave"));
        EXPECT_FALSE(b.HasAnimation("wave"));
        EXPECT_EQ(nullptr, a.GetSimpleController("wave", 1));
        EXPECT_EQ(nullptr, none.GetAnimation("wave"));
        EXPECT_TRUE(skinned.HasAnimation("walk"));
        a.GetAnimation("untraced");
    }
    unsetenv("BRONDELS_TRACE");
    platform::ReloadSettings();
    platform::SetConsoleHook(nullptr);
    auto count = [&console](const std::string& what) {
        int n = 0;
        for (size_t at = console.find(what); at != std::string::npos; at = console.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1, count("clips: static.amf \"wave\" is not on the disc (the model has no skeleton)\n"));
    EXPECT_EQ(1, count("clips: nowhere.amf \"wave\" is not on the disc (no such model)\n"));
    EXPECT_EQ(1, count("clips: man.skt \"walk\"\n"));
    EXPECT_EQ(1, count("clips: static.amf \"untraced\" is not on the disc"));
    EXPECT_EQ(4, count("clips: ")) << console;
}

// ---- bone modifiers ----------------------------------------------------------------

TEST_F(Models, TargetModifierTurnsTheHeadTowardTheTarget) {
    MovingBody* e = Body({0, 0, 0});
    ASSERT_TRUE(e->ENTITYLoadModel("skinned.amf", nullptr)); // modifiers run on a skinned model
    e->model->ApplyAnimations();
    const Matrix rest = e->model->GetModelSpaceMatrix(2), root = e->model->GetModelSpaceMatrix(0);
    int bones[] = {2, 0, 42}; // the head; a root and an unknown bone are skipped
    float weights[] = {1.0f, 1.0f, 1.0f};
    TargetModifier* look = new TargetModifier(3, bones, weights);
    look->enabled = true;
    look->blendSpeed = 0.0f;
    look->targetDirection = Vec3f{1, 0, 0};
    e->model->AddModifier(look);
    for (int frame = 0; frame < 100; ++frame) e->model->ApplyAnimations();
    Matrix head = e->model->GetModelSpaceMatrix(2);
    // The skeleton's root stands the rig up by exchanging y and z: a bone's
    // second row is the direction it faces in model space. That exchange is a
    // reflection, so the turn, made about the axis carried into the parent's
    // frame, comes out mirrored: the head turns a quarter onto the x axis.
    EXPECT_GT(std::fabs(head.row[1].x), 0.99f) << "the head turns onto the x axis";
    EXPECT_NEAR(head.row[3].x, rest.row[3].x, 1e-3f) << "its position is kept";
    EXPECT_NEAR(head.row[3].y, rest.row[3].y, 1e-3f);
    EXPECT_NEAR(head.row[3].z, rest.row[3].z, 1e-3f);
    EXPECT_TRUE(Same(e->model->GetModelSpaceMatrix(0), root)) << "the root is untouched";
    Matrix byName;
    ASSERT_TRUE(e->GetBoneWorldTransform("Bip01 Head", byName));
    EXPECT_EQ(byName.row[1], head.row[2]) << "by name: second and third rows exchanged";
    Matrix byIndex;
    EXPECT_TRUE(e->GetBoneWorldTransform(2, byIndex));
    EXPECT_FALSE(e->GetBoneWorldTransform(9, byIndex)) << "outside the skeleton";
    EXPECT_FALSE(e->GetBoneWorldTransform(-5, byIndex));
    EXPECT_TRUE(e->GetBoneWorldTransform(-1, byIndex)) << "the model's position";

    // Looking straight back turns about some axis instead of failing.
    look->currentDirection = look->targetDirection = Vec3f{0, 0, -1};
    e->model->ApplyAnimations();
    EXPECT_FALSE(std::isnan(e->model->GetModelSpaceMatrix(2).row[1].z));
    EXPECT_LT(e->model->GetModelSpaceMatrix(2).row[1].z, -0.99f);
    e->model->RemoveModifier(look);
    delete look;
}

TEST(BoneLook, UpdateBlendsWeightAndDirection) {
    TargetModifier m(0, nullptr, nullptr);
    m.enabled = true;
    m.blendSpeed = 0.0f;
    m.targetDirection = Vec3f{1, 0, 0};
    m.Update(0.5f);
    EXPECT_EQ(m.weight, 1.0f);
    m.Update(0.5f);
    EXPECT_NEAR(m.currentDirection.x, 0.9f, 1e-5f) << "90% closed per second, whatever the steps";
    m.enabled = false;
    m.Update(0.1f);
    EXPECT_EQ(m.weight, 0.0f);
    m.blendSpeed = 2.0f;
    m.enabled = true;
    m.Update(1.0f);
    EXPECT_EQ(m.weight, 0.5f);
    m.enabled = false;
    m.Update(0.1f);
    EXPECT_FLOAT_EQ(m.weight, 0.3f);
    Matrix local = Matrix::_identity, parent = Matrix::_identity;
    m.currentDirection = m.baseDirection;
    EXPECT_FALSE(m.ApplyToBone(local, parent, 1.0f)) << "no turn below 0.001 rad";
}

TEST_F(Models, DeathTwitchBendsThenResets) {
    MovingBody* e = Body({0, 0, 0});
    ASSERT_TRUE(e->ENTITYLoadModel("man.amf", nullptr));
    NPCBoneModifier twitch;
    twitch.ownerId = e->id;
    std::vector<Matrix> local(9, At(1, 2, 3));
    EXPECT_FALSE(twitch.Apply(local.data(), nullptr, nullptr)) << "idle";
    world.gameTime = 10.0f;
    EXPECT_TRUE(twitch.StartDeathTwitch());
    world.gameTime = 10.01f;
    EXPECT_TRUE(twitch.Apply(local.data(), nullptr, nullptr));
    EXPECT_NE(local[4].row[0].y, 0.0f) << "Spine2 bent";
    EXPECT_EQ(local[4].row[3], (Vec4f{1, 2, 3, 1})) << "translation kept";
    EXPECT_EQ(local[3].row[0], (Vec4f{1, 0, 0, 0})) << "Spine1 not bent";
    world.gameTime = 10.06f;
    EXPECT_FALSE(twitch.Apply(local.data(), nullptr, nullptr));
    EXPECT_EQ(twitch.twitchState, 0);
    EXPECT_FLOAT_EQ(local[3].row[3].x, 11.297504f);
    EXPECT_FLOAT_EQ(local[6].row[3].z, -10.185288f);

    // A body without the named bones ends the twitch untouched.
    MovingBody* plain = Body({0, 0, 0});
    ASSERT_TRUE(plain->ENTITYLoadModel("static.amf", nullptr));
    twitch.ownerId = plain->id;
    twitch.StartDeathTwitch();
    EXPECT_FALSE(twitch.Apply(local.data(), nullptr, nullptr));
    EXPECT_EQ(twitch.twitchState, 0);
}

} // namespace

// The demo props' own collision files, as mkdemo packs them: each prop
// registers with its entity's registry at a place in the world, and a
// round's ray meets it where its model draws a solid part (a blade, the
// cloth, a spoke on its bone) and passes beside it. Every look of a prop
// of several looks has its boxes.
TEST_F(Models, DemoPropsMeetRoundsWhereTheirModelsStand) {
    std::vector<tools::WadEntry> entries;
    std::string err;
    ASSERT_TRUE(tools::SceneryRigs::CollisionEntries(entries, err)) << err;
    ASSERT_TRUE(tools::FittingCollisionEntries(entries, err)) << err;
    ASSERT_TRUE(tools::FurnitureCollisionEntries(entries, err)) << err;
    ASSERT_TRUE(tools::DeviceRigs::CollisionEntries(entries, err)) << err;
    ASSERT_TRUE(tools::MultiplayerPropCollisionEntries(entries, err)) << err;
    for (const tools::WadEntry& e : entries)
        ASSERT_TRUE(LoadCollisionFileBytes(e.name.c_str(), e.data.data(), e.data.size())) << e.name;
    // The models with bones carry them over their skeletons as their
    // writers do: the root and a second bone at rest on it.
    std::map<std::string, tools::ZSkeleton> skeletons = {{"AnimSkins\\SceneItems\\Scenery\\flag.amf",
                                                          tools::SceneryRigs::FlagSkeleton()},
                                                         {"AnimSkins\\SceneItems\\Scenery\\pump.amf",
                                                          tools::SceneryRigs::PumpSkeleton()}};
    for (const tools::DeviceRig& r : tools::DeviceRigs::All()) skeletons[r.modelName] = r.skeleton;
    auto describe = [&](const std::string& model, bool bones, int looks) {
        Vorn::ModelDesc d;
        d.numSubModels = looks > 1 ? looks : 0;
        if (!bones) return d;
        const tools::ZSkeleton& s = skeletons.at(model);
        const std::string name = model + ".skt";
        files->Add(name, tools::WriteSkeleton(s));
        d.bones = {{s.boneNames[0], -1, Matrix::_identity}, {s.boneNames[1], 0, Matrix::_identity}};
        d.skeletonName = name;
        return d;
    };
    enum Registry { kTriangles, kNone }; // the entity's registry: 0x16 or 6, or 16 (no shape)
    const struct {
        const char* model;
        bool bones;
        Registry registry;
        int looks, look;
        Vec3f hitFrom, hitTo;   // in the model's space, y up
        Vec3f missFrom, missTo; // beside the prop
    } cases[] = {
        // A blade 90 out along x, 35 below the fan's origin; between the blades.
        {"SceneItems\\Scenery\\ceiling-fan.amf", false, kTriangles, 1, 0, {120, -35, -200}, {120, -35, 200},
         {120, -50, -200}, {120, -50, 200}},
        // The sign's board, 60 to 120 below its origin.
        {"SceneItems\\Scenery\\hanging-sign.amf", false, kTriangles, 1, 0, {0, -90, -100}, {0, -90, 100},
         {0, -130, -100}, {0, -130, 100}},
        // The flag's cloth on its bone, right of the pole; above the cloth.
        {"AnimSkins\\SceneItems\\Scenery\\flag.amf", true, kTriangles, 1, 0, {100, 310, -100}, {100, 310, 100},
         {100, 380, -100}, {100, 380, 100}},
        // The pump's spoke on its bone, beyond the base; below the spoke.
        {"AnimSkins\\SceneItems\\Scenery\\pump.amf", true, kTriangles, 1, 0, {60, 130, -100}, {60, 130, 100},
         {60, 110, -100}, {60, 110, 100}},
        // Each fitting's last look (the broken shade hangs 20 down).
        {"SceneItems\\LightFittings\\lamp-triple.mtxt", false, kTriangles, 3, 1, {0, -16, -100}, {0, -16, 100},
         {0, -30, -100}, {0, -30, 100}},
        {"SceneItems\\LightFittings\\lamp-single.mtxt", false, kTriangles, 1, 0, {0, -6, -100}, {0, -6, 100},
         {60, -6, -100}, {60, -6, 100}},
        // The saloon's front left wheel (flat), at the body's corner.
        {"SceneItems\\Cars\\Saloon\\Generic\\wheel-f-l.mtxt", false, kTriangles, 2, 1, {154, 30, -300}, {154, 30, -50},
         {220, 30, -300}, {220, 30, -50}},
        // The devices: the bridge's deck, a bomb, the button's operated look
        // and the lit console; the mine's disc and the camera's head on its
        // bone (their entities register no shape).
        {"SceneItems\\UndergroundTrainBridge\\underground-train-bridge.amf", true, kTriangles, 1, 0, {-100, 270, 0},
         {100, 270, 0}, {-100, 200, 0}, {100, 200, 0}},
        {"SceneItems\\Bombs\\Carpark-bomb01.amf", false, kTriangles, 1, 0, {-100, 20, 0}, {100, 20, 0}, {-100, 50, 0},
         {100, 50, 0}},
        {"SceneItems\\GenericButton\\Consoles\\console01.mtxt", false, kTriangles, 3, 2, {0, 40, -100}, {0, 40, 100},
         {30, 40, -100}, {30, 40, 100}},
        {"SceneItems\\CCTV-console\\cctv-control-console.mtxt", false, kTriangles, 2, 1, {0, 150, -100}, {0, 150, 100},
         {0, 200, -100}, {0, 200, 100}},
        {"AnimSkins\\SceneItems\\Motion-tracker\\MOTRAK-02.AMF", true, kNone, 1, 0, {-100, 3, 10}, {100, 3, 10},
         {-100, 3, 30}, {100, 3, 30}},
        {"SceneItems\\cctv-camera\\am-cctv-cam01.amf", true, kNone, 1, 0, {-100, 0, 20}, {100, 0, 20}, {-100, 0, 45},
         {100, 0, 45}},
        // The match levels' health station.
        {"SCENEITEMS\\MULTIPLAYER\\HEALTH-POINT.AMF", false, kTriangles, 1, 0, {-100, 150, 0}, {100, 150, 0},
         {-100, 210, 0}, {100, 210, 0}},
    };
    const Vec3f at{1000, 0, 500};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Vorn::RegisterModel(c.model, describe(c.model, c.bones, c.looks));
        ModelInstance m(c.model, "prop");
        if (c.look) m.SetSubModel(c.look);
        m.ApplyAnimations();
        m.RegisterCollision(false, false, c.registry == kTriangles, c.registry == kTriangles, true, 0x28, 7, nullptr,
                            1, At(at.x, at.y, at.z), false);
        m.UpdateCollisionInfo(At(at.x, at.y, at.z));
        EXPECT_EQ(prints.Count("ignoring RegisterCollision"), 0);
        EXPECT_NE(RayCast(at + c.hitFrom, at + c.hitTo, 9, 0, 0, nullptr), nullptr) << "the round meets it";
        EXPECT_EQ(RayCast(at + c.missFrom, at + c.missTo, 9, 0, 0, nullptr), nullptr) << "the round passes beside";
        m.UnregisterCollision();
    }
}
