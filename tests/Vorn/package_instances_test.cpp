// Instances of package models: bones, skeleton and skin from the record's
// bone table, posing through the base object's bone matrices, per-instance
// copies, sub-models switched on the base object, the NPC bodies and guns
// the game loads by name, and a model instance as the sky dome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/SceneProperties.h"
#include "backend/baseobj.h"
#include "backend/models.h"
#include "game/player/PlayerWeapon.h"
#include "platform/hw/Bus.h"
#include "tests/Vorn/PackageModels.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/PropRigs.h"
#include "tools/lib/WeaponModels.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec4f;
using packagetest::PackageModels;

bool Near(const Matrix& a, const Matrix& b, float tol = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs((&a.row[r].x)[c] - (&b.row[r].x)[c]) > tol) return false;
    return true;
}

Vorn::ModelInstance* Instance(const std::unique_ptr<Vorn::IRenderable>& r) {
    auto* internal = dynamic_cast<Vorn::IRenderableInternal*>(r.get());
    return internal ? internal->GetModelInstance() : nullptr;
}

::model* Record(const char* name) {
    void* found = Vorn::QIBFindSingleModel(name, 0xF00);
    return found ? model::At(platform::hw::BusAddress(found)) : nullptr;
}

} // namespace

TEST_F(PackageModels, WalkerPosesItsSkinThroughItsBaseObject) {
    std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance("Walker.amf", Matrix::_identity, "walker"));
    Vorn::ModelInstance* w = Instance(r);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(40, w->GetNumSubObjects());
    EXPECT_EQ(1, w->FindNamedSubObjectID("MovementDummy"));
    EXPECT_EQ(0, w->GetBoneParentID(0)); // the root's parent as the bone table holds it
    EXPECT_EQ(2, w->GetBoneParentID(3));
    EXPECT_EQ(2, w->GetBoneParentID(20));
    EXPECT_NE(nullptr, w->GetSkeleton());
    EXPECT_EQ(w, r->GetAnimatableInterface());
    baseobj* o = w->object;
    ASSERT_NE(nullptr, o->mSkin);
    ASSERT_NE(nullptr, o->mBoneMatrices);
    // At rest every skinning matrix is the identity.
    std::vector<Matrix> rest;
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(Near(Matrix::_identity, o->mBoneMatrices[i])) << i;
        rest.push_back(w->GetSubObjectMatrix(i, true));
    }
    // Bone 2 turned a quarter about its own x: the skinning matrices carry
    // each bone's rest pose to its new one, the bones above stay.
    const Matrix turn(Vec4f{1, 0, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, -1, 0, 0}, Vec4f{0, 0, 0, 1});
    Matrix local = w->GetMatrix(2);
    const Vec4f t = local.row[3];
    local = turn;
    local.row[3] = t;
    w->SetMatrix(local, 2);
    w->UpdateMatrices();
    for (int i = 0; i < 40; ++i) {
        const Matrix posed = w->GetSubObjectMatrix(i, true);
        EXPECT_TRUE(Near(posed, rest[std::size_t(i)] * o->mBoneMatrices[i], 1e-3f)) << i;
        const bool moved = i >= 2;
        EXPECT_EQ(moved, !Near(Matrix::_identity, o->mBoneMatrices[i])) << i;
    }
    // Posing by the skeleton (no animation playing) puts the rest pose back.
    w->ApplyAnimations(0.0f);
    EXPECT_TRUE(Near(Matrix::_identity, o->mBoneMatrices[5]));
}

TEST_F(PackageModels, LaterInstancesDrawTheirOwnCopies) {
    ::model* record = Record("Walker.amf");
    ASSERT_NE(nullptr, record);
    ASSERT_GT(record->CopySize(), 0u);
    std::unique_ptr<Vorn::IRenderable> a(Vorn::CreateInstance("Walker.amf", Matrix::_identity, "a"));
    std::unique_ptr<Vorn::IRenderable> b(Vorn::CreateInstance("Walker.amf", Matrix::_identity, "b"));
    ASSERT_NE(nullptr, Instance(a));
    ASSERT_NE(nullptr, Instance(b));
    EXPECT_EQ(record, Instance(a)->object->mModel);
    ::model* copy = Instance(b)->object->mModel;
    EXPECT_NE(record, copy);
    EXPECT_EQ(model::kInstanceUsed | model::kInstanceCopy, copy->InstanceFlags());
    // A pose given to one leaves the other at rest.
    Matrix local = Instance(b)->GetMatrix(4);
    local.row[3].x += 10.0f;
    Instance(b)->SetMatrix(local, 4);
    Instance(b)->UpdateMatrices();
    EXPECT_FALSE(Near(Matrix::_identity, Instance(b)->object->mBoneMatrices[4]));
    EXPECT_TRUE(Near(Matrix::_identity, Instance(a)->object->mBoneMatrices[4]));
    a.reset();
    EXPECT_EQ(0u, record->InstanceFlags() & model::kInstanceUsed);
}

TEST_F(PackageModels, SubModelSwitchGoesToTheBaseObject) {
    ::model* crate = Record("crate.mdl");
    ::model* barrel = Record("barrel.mdl");
    ASSERT_NE(nullptr, crate);
    ASSERT_NE(nullptr, barrel);
    Matrix placed = Matrix::_identity;
    placed.row[3] = Vec4f{5, 6, 7, 1};
    Vorn::ModelInstance m(Vorn::ModelDesc{}, placed, "props", crate, nullptr, {crate, barrel});
    EXPECT_EQ(2, m.GetNumSubModels());
    EXPECT_EQ(crate, m.object->mModel);
    m.SetSubModel(2); // past the count: refused
    EXPECT_EQ(crate, m.object->mModel);
    m.SetSubModel(1);
    EXPECT_EQ(1, m.GetSubModel());
    EXPECT_EQ(barrel, m.object->mModel);
    EXPECT_TRUE(Near(Matrix::_identity, m.GetMatrix())); // placed again by the caller
    EXPECT_EQ(0, m.GetNumSubObjects());
}

// Every NPC kind's body has the bones the AI and the guns look for, and its
// skeleton; every gun has its muzzle bone 40 units out along z, the guns
// the players' third-person bodies hold (their weapon profiles') among them.
TEST_F(PackageModels, NPCBodiesAndGunsCarryTheBonesTheGameNames) {
    for (const std::string& name : tools::HumanoidRig::NPCModelNames()) {
        SCOPED_TRACE(name);
        std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance(name.c_str(), Matrix::_identity, "npc"));
        Vorn::ModelInstance* m = Instance(r);
        ASSERT_NE(nullptr, m);
        EXPECT_NE(nullptr, m->GetSkeleton());
        EXPECT_EQ(int(tools::HumanoidRig::BoneNames().size()), m->GetNumSubObjects());
        for (const char* bone : {"Bip01", "Bip01 Pelvis", "Bip01 Spine", "Bip01 Head", "Bip01 L Hand", "Bip01 R Hand"})
            EXPECT_GE(m->FindNamedSubObjectID(bone), 0) << bone;
    }
    std::vector<std::string> guns = tools::GunModelNames();
    for (const PlayerWeapon::WeaponProfile& p : PlayerWeapon::Profiles) guns.emplace_back(p.Model);
    for (const std::string& name : guns) {
        SCOPED_TRACE(name);
        std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance(name.c_str(), Matrix::_identity, "gun"));
        Vorn::ModelInstance* m = Instance(r);
        ASSERT_NE(nullptr, m);
        const int muzzle = m->FindNamedSubObjectID("FirePos");
        ASSERT_GE(muzzle, 0);
        const Vec4f at = m->GetSubObjectMatrix(muzzle, true).row[3];
        EXPECT_FLOAT_EQ(40.0f, at.z);
        EXPECT_FLOAT_EQ(0.0f, at.x);
    }
}

// Level 8-01's package, where the range scene throws grenades and drops
// shells.
struct RangePackageModels : PackageModels {
    const char* Package() const override { return "8-01.geo.qib"; }
};

// The picture's looks hang on one skeleton template: a clip playing on one
// look plays on through a change to another (the new look's skeleton takes
// it over); a look over another template (here the walker) stops it.
TEST_F(RangePackageModels, LooksOverOneSkeletonHandTheirClipsOn) {
    for (const auto& [name, skeleton] : tools::FurnitureSkeletons()) files->Add(name, tools::WriteSkeleton(skeleton));
    const std::string picture = tools::kFurniturePictureModel;
    ::model* whole = Record((picture + "#0").c_str());
    ::model* damaged = Record((picture + "#1").c_str());
    ::model* walker = Record("Walker.amf");
    ASSERT_NE(nullptr, whole);
    ASSERT_NE(nullptr, damaged);
    ASSERT_NE(nullptr, walker);
    Vorn::ModelInstance m(Vorn::ModelDesc{}, Matrix::_identity, "picture", whole, nullptr, {whole, damaged, walker});
    ZULD::Skeleton* first = m.GetSkeleton();
    ASSERT_NE(nullptr, first);
    ZULD::SimpleAnimationController idle;
    idle.Initialise(first->GetAnimation("generic_destructable-idle"), 0);
    ASSERT_NE(nullptr, idle.animation);
    idle.loopCount = -1;
    first->AddAnimationController(&idle);
    m.SetSubModel(1);
    ZULD::Skeleton* second = m.GetSkeleton();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(&idle, second->GetFirstController());
    EXPECT_EQ(nullptr, first->GetFirstController());
    EXPECT_TRUE(idle.IsPlaying());
    second->UpdateAnimations(0.5f);
    EXPECT_TRUE(idle.IsPlaying());
    m.SetSubModel(2);
    EXPECT_FALSE(idle.IsPlaying());
    ASSERT_NE(nullptr, m.GetSkeleton());
    EXPECT_EQ(nullptr, m.GetSkeleton()->GetFirstController());
}

// Every grenade kind, the fragmentation grenade, the three shell casings
// and the bean bag load from 8-01's package by the names the entities ask
// for, each its own record; the grenades' sizes tell them apart.
TEST_F(RangePackageModels, GrenadesShellsAndTheBeanBagLoadByTheirNames) {
    const std::vector<tools::WeaponModel> models = tools::WeaponModels();
    ASSERT_EQ(10u, models.size());
    std::vector<::model*> records;
    for (const tools::WeaponModel& m : models) {
        SCOPED_TRACE(m.name);
        std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance(m.name.c_str(), Matrix::_identity, "weapon"));
        EXPECT_NE(nullptr, Instance(r));
        ::model* rec = Record(m.name.c_str());
        ASSERT_NE(nullptr, rec);
        for (::model* other : records) EXPECT_NE(other, rec);
        records.push_back(rec);
    }
    // The six grenades' heights and widths differ pairwise.
    const auto extent = [](const tools::WeaponModel& m) {
        float lo = 1e9f, hi = -1e9f, wide = 0;
        for (const tools::MeshVertex& v : m.mesh) {
            lo = std::min(lo, v.y);
            hi = std::max(hi, v.y);
            wide = std::max(wide, std::fabs(v.z));
        }
        return std::pair<float, float>(hi - lo, wide);
    };
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = i + 1; j < 6; ++j) EXPECT_NE(extent(models[i]), extent(models[j])) << i << " " << j;
}

TEST_F(PackageModels, SceneBackgroundModelMakesTheSkyDome) {
    std::unique_ptr<Vorn::IRenderable> sky(Vorn::CreateInstance("sky.mdl", Matrix::_identity, "sky"));
    ASSERT_NE(nullptr, Instance(sky));
    {
        Vorn::SceneProperties scene(nullptr, nullptr);
        scene.SetBackgroundModel(sky.get());
        ASSERT_NE(nullptr, Vorn::QIBBackgroundModel());
        EXPECT_EQ(Instance(sky)->object->mModel, Vorn::QIBBackgroundModel()->mModel);
        EXPECT_EQ(sky.get(), scene.GetBackgroundModel());
        scene.SetBackgroundModel(nullptr);
        EXPECT_EQ(nullptr, Vorn::QIBBackgroundModel());
        scene.SetBackgroundModel(sky.get());
    }
    // The scene properties take their dome with them.
    EXPECT_EQ(nullptr, Vorn::QIBBackgroundModel());
}

namespace {

// A modifier that counts its calls.
struct CountingModifier : Vorn::ModelModifier {
    int updates = 0, applies = 0;
    void Add(Vorn::ModelModifier*& modifiers, Vorn::ModelModifier*&) override {
        next = modifiers;
        if (modifiers) modifiers->prev = this;
        modifiers = this;
    }
    void Remove(Vorn::ModelModifier*& modifiers, Vorn::ModelModifier*&) override {
        if (prev) prev->next = next;
        else modifiers = next;
        if (next) next->prev = prev;
        prev = next = nullptr;
    }
    int Apply(Matrix*, Matrix*, Vorn::IAnimatable*) override { return ++applies, 0; }
    void Update(float) override { ++updates; }
};

} // namespace

// The bone queries go through the bridge: names over at most 16 characters
// with case ignored, and the root's parent as the bone table gives it.
TEST_F(PackageModels, BoneQueriesGoThroughTheBridge) {
    std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance("Walker.amf", Matrix::_identity, "walker"));
    Vorn::ModelInstance* w = Instance(r);
    ASSERT_NE(nullptr, w);
    baseobj* o = w->object;
    EXPECT_EQ(Vorn::QIBGetBoneParentID(o, 0), w->GetBoneParentID(0));
    for (int i = 0; i < w->GetNumSubObjects(); ++i) {
        std::string name = Vorn::QIBGetBoneName(o, i);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Vorn::QIBFindNamedSubObjectID(o, name.c_str()), w->FindNamedSubObjectID(upper.c_str())) << name;
        EXPECT_EQ(Vorn::QIBGetBoneParentID(o, i), w->GetBoneParentID(i)) << i;
    }
    EXPECT_EQ(1, w->FindNamedSubObjectID("movementdummy"));
    EXPECT_EQ(-1, w->FindNamedSubObjectID("no such bone"));
}

// A model without bones still answers as an animatable; a skeleton's
// modifiers run when it is posed.
TEST_F(PackageModels, EveryModelIsAnimatableAndASkeletonRunsItsModifiers) {
    std::unique_ptr<Vorn::IRenderable> crate(Vorn::CreateInstance("crate.mdl", Matrix::_identity, "crate"));
    ASSERT_NE(nullptr, crate);
    Vorn::IAnimatable* a = crate->GetAnimatableInterface();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(Instance(crate), a);
    EXPECT_EQ(nullptr, a->GetSkeleton());
    CountingModifier counted;

    std::unique_ptr<Vorn::IRenderable> r(Vorn::CreateInstance("Walker.amf", Matrix::_identity, "walker"));
    Vorn::IAnimatable* walker = r->GetAnimatableInterface();
    ASSERT_NE(nullptr, walker->GetSkeleton());
    walker->AddModifier(&counted);
    walker->ApplyAnimations(0.1f);
    EXPECT_EQ(1, counted.updates);
    EXPECT_EQ(1, counted.applies);
    walker->RemoveModifier(&counted);
}
