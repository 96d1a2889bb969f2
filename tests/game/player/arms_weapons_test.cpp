// The first-person weapons the arms rig writes: one model a weapon, each of
// its own shape (the sniper rifle's scope above the bore, the pistol short
// and held out, the submachine gun's magazine reaching low), every muzzle at
// the flare dummy, the arms in the squad's sleeves and gloves through the
// paint texture. The shotgun's animated rig: drawn and read where the plain
// rig is, its fire clip sounding the report through the animation sound
// handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Components/Zuld/TriggerHandlerList.h"
#include "Vorn/ModelResource.h"
#include "Vorn/Renderable.h"
#include "Components/Zuld/Zuld.h"
#include "game/player/Player.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/Vorn/PackageModels.h"
#include "tools/lib/ArmsRig.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/ZuldWriter.h"
#include "world/WorldAudio.h"

namespace {

using tools::ArmsRig;
using Weapon = ArmsRig::Weapon;
using Paint = ArmsRig::Paint;

struct WeaponExtent {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    std::set<int> paints;
};

// The weapon's extent over the vertices painted `paint` (or every vertex
// for a negative paint), and every paint its vertices address.
WeaponExtent ExtentOf(const tools::SkinnedModelContent& c, int paint = -1) {
    WeaponExtent e;
    const float side = float(ArmsRig::kPaintImageSide);
    for (const tools::SkinnedVertex& v : c.triangles) {
        const int col = int(v.v.s * side) / 2, row = int(v.v.t * side) / 2;
        const int p = row * 4 + col;
        e.paints.insert(p);
        if (paint >= 0 && p != paint) continue;
        const float q[3] = {v.v.x, v.v.y, v.v.z};
        for (int a = 0; a < 3; ++a) {
            e.lo[a] = std::min(e.lo[a], q[a]);
            e.hi[a] = std::max(e.hi[a], q[a]);
        }
    }
    return e;
}

// The plain rig's bone of that name.
int PlainBone(const char* name) {
    const std::vector<tools::SkinnedBone> bones = ArmsRig::Bones();
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return int(i);
    return -1;
}

TEST(ArmsWeapons, EachWeaponHasItsOwnShapeAndItsMuzzleAtTheFlare) {
    // The flare dummy the muzzle flash is drawn at, the same on every weapon
    // (its bone and its rest in the model's space kept: Bones() hands back a
    // fresh list).
    const int flareIndex = PlainBone("DummyFlare");
    ASSERT_GE(flareIndex, 0);
    const tools::SkinnedBone flareBone = ArmsRig::Bones()[std::size_t(flareIndex)];
    const tools::Matrix16 flareRest = tools::SkinnedRestMatrices(ArmsRig::Bones())[std::size_t(flareIndex)];
    const float* flare = flareRest.data() + 12;
    // The flash is drawn along the flare's third axis, which the player
    // reads from the bone's second row (a bone found by name has its second
    // and third exchanged): read that way the flare has the weapon's own
    // axes, the third down the bore, so the flash leaves the muzzle along
    // the barrel, not up from it.
    const float kRead[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(kRead[a][c], flareBone.local[std::size_t((a == 0 ? 0 : 3 - a) * 4 + c)]) << a << " " << c;
    const struct {
        Weapon weapon;
        float rearmost; // the gun's back end (its stock, or the pistol's grip held out)
        float highest;  // its top: the sniper's scope stands above the others' sights
        float lowest;   // its bottom: the magazines and grips below the bore
    } cases[] = {
        {Weapon::Pistol, 56.0f, 167.8f, 147.0f},
        {Weapon::AssaultRifle, 4.0f, 170.0f, 144.0f},
        {Weapon::Shotgun, 2.0f, 166.7f, 152.0f},
        {Weapon::SniperRifle, 2.0f, 174.3f, 151.0f},
        {Weapon::MachineGun, 9.0f, 167.5f, 143.0f},
    };
    // The heights are the shapes' figures; the rig stands lower by its drop.
    constexpr float kDrop = ArmsRig::kReadyDrop;
    std::set<std::uint32_t> vertexCounts;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.weapon));
        const tools::SkinnedModelContent m = ArmsRig::PackageModel(c.weapon);
        ASSERT_EQ(ArmsRig::Bones().size(), m.bones.size());
        ASSERT_EQ(0u, m.triangles.size() % 3);
        vertexCounts.insert(std::uint32_t(m.triangles.size()));
        // The gun's parts (metal, dark, polymer, wood, lens), not the arms.
        WeaponExtent gun;
        for (Paint p : {Paint::Metal, Paint::Dark, Paint::Polymer, Paint::Wood, Paint::Lens}) {
            const WeaponExtent e = ExtentOf(m, static_cast<int>(p));
            for (int a = 0; a < 3; ++a) {
                gun.lo[a] = std::min(gun.lo[a], e.lo[a]);
                gun.hi[a] = std::max(gun.hi[a], e.hi[a]);
            }
        }
        EXPECT_NEAR(c.rearmost, gun.lo[2], 0.6f);
        EXPECT_NEAR(c.highest - kDrop, gun.hi[1], 0.6f);
        EXPECT_NEAR(c.lowest - kDrop, gun.lo[1], 0.6f);
        // The muzzle reaches the flare dummy on the bore.
        EXPECT_NEAR(flare[2], gun.hi[2], 0.5f);
        EXPECT_LT(gun.lo[0], flare[0]);
        EXPECT_GT(gun.hi[0], flare[0]);
        // Both hands gloved, both arms sleeved, and nothing addresses a paint
        // the texture does not hold.
        const WeaponExtent all = ExtentOf(m);
        EXPECT_TRUE(all.paints.count(static_cast<int>(Paint::Sleeve)));
        EXPECT_TRUE(all.paints.count(static_cast<int>(Paint::Glove)));
        EXPECT_LT(*all.paints.rbegin(), int(ArmsRig::PaintColours().size()));
    }
    EXPECT_EQ(5u, vertexCounts.size()); // five different meshes
}

// The shell ejection dummy, the same on every weapon, sits at the drawn
// receiver's ejection port: just off the right face of the gun's cross-
// section at the dummy's station down the bore, within the height of the
// part that face belongs to. The dummy rides as low as the weapon is drawn,
// so a case leaves from the port, not from above the gun. The pistol is
// left out: its slide begins in front of the dummy's station.
TEST(ArmsWeapons, TheShellsLeaveFromTheDrawnEjectionPort) {
    const int ejectIndex = PlainBone("DummyShellEject");
    ASSERT_GE(ejectIndex, 0);
    const tools::Matrix16 rest = tools::SkinnedRestMatrices(ArmsRig::Bones())[std::size_t(ejectIndex)];
    const float* eject = rest.data() + 12;
    const float side = float(ArmsRig::kPaintImageSide);
    for (Weapon weapon : {Weapon::AssaultRifle, Weapon::Shotgun, Weapon::SniperRifle, Weapon::MachineGun}) {
        SCOPED_TRACE(static_cast<int>(weapon));
        const tools::SkinnedModelContent m = ArmsRig::PackageModel(weapon);
        // The gun's triangles (not the arms') that span the dummy's station,
        // and of those, the ones on the rightmost face.
        struct Span {
            float xHi, yLo, yHi;
        };
        std::vector<Span> spans;
        for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
            const tools::SkinnedVertex* v = &m.triangles[t];
            const int p = (int(v[0].v.t * side) / 2) * 4 + int(v[0].v.s * side) / 2;
            if (p == static_cast<int>(Paint::Sleeve) || p == static_cast<int>(Paint::Glove)) continue;
            const float zLo = std::min({v[0].v.z, v[1].v.z, v[2].v.z}), zHi = std::max({v[0].v.z, v[1].v.z, v[2].v.z});
            if (zLo > eject[2] || zHi < eject[2]) continue;
            spans.push_back({std::max({v[0].v.x, v[1].v.x, v[2].v.x}), std::min({v[0].v.y, v[1].v.y, v[2].v.y}),
                             std::max({v[0].v.y, v[1].v.y, v[2].v.y})});
        }
        ASSERT_FALSE(spans.empty()) << "nothing of the gun at the dummy's station";
        float right = -1e9f;
        for (const Span& s : spans) right = std::max(right, s.xHi);
        float lo = 1e9f, hi = -1e9f;
        for (const Span& s : spans)
            if (s.xHi > right - 0.01f) {
                lo = std::min(lo, s.yLo);
                hi = std::max(hi, s.yHi);
            }
        EXPECT_GT(eject[0], right) << "the case starts outside the receiver";
        EXPECT_LE(eject[0], right + 2.5f);
        EXPECT_GE(eject[1], lo) << "port face " << lo << "-" << hi;
        EXPECT_LE(eject[1], hi) << "port face " << lo << "-" << hi;
    }
}

TEST(ArmsWeapons, PaintTextureHoldsTheSquadsSleevesAndGloves) {
    const tools::QibImage img = ArmsRig::PaintImage();
    ASSERT_EQ(ArmsRig::kPaintImageSide, img.width);
    ASSERT_EQ(std::size_t(img.width) * img.height * 4, img.texels.size());
    auto texel = [&img](Paint p) {
        const unsigned i = static_cast<unsigned>(p), x = 2 * (i % 4) + 1, y = 2 * (i / 4) + 1;
        const std::uint8_t* t = &img.texels[(std::size_t(y) * img.width + x) * 4];
        return std::uint32_t(t[0]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16 | std::uint32_t(t[3]) << 24;
    };
    const std::uint32_t sleeve = texel(Paint::Sleeve), glove = texel(Paint::Glove);
    // Dark blue sleeves: blue above red and green; black gloves.
    EXPECT_GT((sleeve >> 16) & 0xFF, (sleeve & 0xFF) + 40);
    EXPECT_GT((sleeve >> 16) & 0xFF, ((sleeve >> 8) & 0xFF) + 30);
    for (int k = 0; k < 3; ++k) EXPECT_LT((glove >> (8 * k)) & 0xFF, 0x40u);
}

// A bone as read back by name: its second and third rows exchanged.
tools::Matrix16 ReadBack(const tools::Matrix16& m) {
    tools::Matrix16 r = m;
    for (int c = 0; c < 4; ++c) std::swap(r[std::size_t(4 + c)], r[std::size_t(8 + c)]);
    return r;
}

float Det3(const tools::Matrix16& m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
}

TEST(ArmsWeapons, AnimatedRigDrawsAndReadsWhereThePlainRigDoes) {
    const std::vector<tools::SkinnedBone> plain = ArmsRig::Bones(), rig = ArmsRig::SkeletonBones();
    ASSERT_EQ(plain.size(), rig.size());
    const std::vector<tools::Matrix16> plainRest = tools::SkinnedRestMatrices(plain);
    const std::vector<tools::Matrix16> rest = tools::SkinnedRestMatrices(rig);
    // A skeleton stands its root with y and z exchanged: the rig's root
    // rests so, and the skin on it (its inverse rest times the root) is the
    // identity, so the mesh is drawn where the plain rig's is.
    const tools::Matrix16 exchange = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(exchange, rig[0].local);
    const tools::Matrix16 skin = tools::MultiplyMatrix16(tools::InvertAffine16(rest[0]), exchange);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(k % 5 == 0 ? 1.0f : 0.0f, skin[std::size_t(k)] + 0.0f) << k;
    for (std::size_t i = 1; i < rig.size(); ++i) {
        SCOPED_TRACE(rig[i].name);
        EXPECT_EQ(plain[i].name, rig[i].name);
        // A key holds a turn, never a mirror: every rest under the root is
        // a proper rotation.
        EXPECT_NEAR(1.0f, Det3(rig[i].local), 1e-5f);
        // Read back by name, each dummy is at the plain rig's point, upright
        // (a proper rotation).
        const tools::Matrix16 read = ReadBack(rest[i]), plainRead = ReadBack(plainRest[i]);
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(plainRead[std::size_t(12 + a)], read[std::size_t(12 + a)]);
        EXPECT_NEAR(1.0f, Det3(read), 1e-5f);
        // The flare and the shell ejection read the weapon's axes as the
        // plain rig's do: the flash along the barrel, the shells up and right.
        if (rig[i].name == "DummyFlare" || rig[i].name == "DummyShellEject") {
            for (int k = 0; k < 12; ++k) EXPECT_NEAR(plainRead[std::size_t(k)], read[std::size_t(k)], 1e-6f) << k;
        }
    }
    // The arms' bone rests unturned at the pivot, the dummies riding on it.
    EXPECT_EQ("Arms", rig[ArmsRig::kArmsBone].name);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(ArmsRig::kArmsPivot[a], plainRest[ArmsRig::kArmsBone][std::size_t(12 + a)]);
    for (std::size_t i = ArmsRig::kArmsBone + 1; i < rig.size(); ++i) EXPECT_EQ(ArmsRig::kArmsBone, rig[i].parent);
    // Every weapon is animated over its own template: the whole mesh on the
    // arms' bone, its normals on the 1/127 grid the skin pass keeps.
    std::set<std::string> names;
    for (int i = 0; i < ArmsRig::kWeapons; ++i) {
        const Weapon w = static_cast<Weapon>(i);
        const tools::SkinnedModelContent m = ArmsRig::PackageModel(w);
        EXPECT_EQ(ArmsRig::SkeletonName(w), m.skeleton);
        names.insert(m.skeleton);
        for (const tools::SkinnedVertex& v : m.triangles) {
            EXPECT_EQ((std::array<int, 3>{ArmsRig::kArmsBone, ArmsRig::kArmsBone, ArmsRig::kArmsBone}), v.bones);
            for (float n : {v.v.nx, v.v.ny, v.v.nz}) EXPECT_EQ(std::nearbyint(n * 127.0f), n * 127.0f);
        }
    }
    EXPECT_EQ(std::size_t(ArmsRig::kWeapons), names.size());
    EXPECT_EQ(std::string(ArmsRig::kShotgunSkeletonName), ArmsRig::SkeletonName(Weapon::Shotgun));
}

// What reached the handler before the world's sound handler.
std::vector<std::string> g_shotgunTriggers;
bool RecordShotgunTrigger(const ZULD::AnimationTrigger* t, ZULD::Skeleton*) {
    g_shotgunTriggers.push_back(std::string(t->kind) + " " + (t->parameterCount > 0 ? t->parameters[0].value : ""));
    return false;
}

// Every weapon's template holds a clip for every row of the arms' action
// table, and its fire clip is one fire interval long; the shotgun's fire
// clip alone carries a trigger, its report's, which as the clip starts
// reaches the animation sound handler.
TEST(ArmsWeapons, EveryWeaponHasEveryClipAndTheShotgunsFireSoundsTheReport) {
    rigtest::MemoryArchive files;
    for (int i = 0; i < ArmsRig::kWeapons; ++i) {
        const Weapon weapon = static_cast<Weapon>(i);
        SCOPED_TRACE(ArmsRig::SkeletonName(weapon));
        files.Add(ArmsRig::SkeletonName(weapon), tools::WriteSkeleton(ArmsRig::Skeleton(weapon)));
        ZULD::SkeletonTemplate t(ArmsRig::SkeletonName(weapon).c_str());
        ASSERT_FALSE(t.GetLoadError().failed) << t.GetLoadError().item;
        EXPECT_EQ(int(ArmsRig::Bones().size()), t.boneCount);
        for (const auto& row : VEXAPlayerAnimMap)
            EXPECT_NE(nullptr, t.GetAnimation(row.animationName)) << row.actionName;
        const ZULD::Animation* fire = t.GetAnimation(ArmsRig::kFireClipName);
        ASSERT_NE(nullptr, fire);
        EXPECT_NEAR(1.0f / ArmsRig::FireSeconds(weapon), fire->GetTimeStep(), 1e-3f);
        if (weapon != Weapon::Shotgun) {
            const auto* single = dynamic_cast<const ZULD::SingleAnimation*>(fire);
            ASSERT_NE(nullptr, single);
            EXPECT_TRUE(single->triggers.empty());
            continue;
        }
        // The recorder, then the world's sound handler, in place of the list.
        ZULD::TriggerHandlerList saved = ZULD::globalTriggerHandlerList;
        ZULD::globalTriggerHandlerList.Clear();
        ASSERT_TRUE(ZULD::globalTriggerHandlerList.AddHandler(RecordShotgunTrigger));
        ASSERT_TRUE(ZULD::globalTriggerHandlerList.AddHandler(IWorldAudio::AnimationSoundHandler));
        g_shotgunTriggers.clear();
        {
            ZULD::GeometryInfo g(t.boneCount);
            ZULD::Skeleton sk(t, g, nullptr);
            ZULD::SimpleAnimationController c;
            c.Initialise(fire, 0);
            c.loopCount = 0;
            sk.AddAnimationController(&c);
            // The first step sounds the report, which the sound handler
            // takes; the clip then runs out over the fire interval without
            // another.
            sk.UpdateAnimations(1.0f / 60.0f);
            EXPECT_EQ(std::vector<std::string>{std::string("Sound ") + ArmsRig::kShotgunReportSound}, g_shotgunTriggers);
            EXPECT_EQ(0, sk.numPendingTriggers);
            int steps = 1;
            while (c.IsPlaying() && c.IsUpdating() && steps < 60) {
                sk.UpdateAnimations(1.0f / 60.0f);
                ++steps;
            }
            EXPECT_EQ(1u, g_shotgunTriggers.size());
            EXPECT_NEAR(ArmsRig::FireSeconds(weapon) * 60.0f, float(steps), 1.5f);
            sk.RemoveAllAnimations();
        }
        ZULD::globalTriggerHandlerList = saved;
    }
}

// The level package's arms under the tech's names, their skeleton
// templates in memory files.
struct ArmsPackage : packagetest::PackageModels {
    void SetUp() override {
        packagetest::PackageModels::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (int i = 0; i < ArmsRig::kWeapons; ++i) {
            const Weapon w = static_cast<Weapon>(i);
            files->Add(ArmsRig::SkeletonName(w), tools::WriteSkeleton(ArmsRig::Skeleton(w)));
        }
    }
};

// Where a clip puts the muzzle flash's dummy at a fraction of its length (a
// negative fraction: the rest, no clip): its point and the barrel's
// direction (the dummy's third axis read back by name), in the model's
// space.
struct Muzzle {
    MathLib::Vec4f at, bore;
};
Muzzle MuzzleAt(Vorn::ModelInstance& m, int row, float fraction) {
    ZULD::Skeleton* sk = m.GetSkeleton();
    const ZULD::Animation* clip = fraction >= 0.0f ? sk->GetAnimation(VEXAPlayerAnimMap[row].animationName) : nullptr;
    ZULD::SimpleAnimationController c;
    if (clip) {
        // At full weight at once, held at its end as the game holds a clip
        // that plays once.
        c.Initialise(clip, 0);
        c.blendInSpeed = 0.0f;
        c.blendOutSpeed = -1.0f;
        sk->AddAnimationController(&c);
        sk->UpdateAnimations(std::max(fraction / c.GetTimeStep(), 1e-6f));
    }
    m.ApplyAnimations(0.0f);
    const MathLib::Matrix flare = m.GetSubObjectMatrix(m.FindNamedSubObjectID("DummyFlare"), true);
    sk->RemoveAllAnimations();
    return {flare.row[3], flare.row[1]};
}

// Every weapon's arms move as their cycles say: standing, they breathe a
// little and come back where they began; walking, they bob down at each
// step and sway to the step's side, level between the steps. The dummies
// ride on the arms, so the flash stays at the muzzle.
TEST_F(ArmsPackage, TheArmsBreatheStandingAndBobWalking) {
    for (int i = 0; i < ArmsRig::kWeapons; ++i) {
        SCOPED_TRACE(g_WeaponModelNamesTechnician[i]);
        std::unique_ptr<Vorn::IRenderable> r(
            Vorn::CreateInstance(g_WeaponModelNamesTechnician[i], MathLib::Matrix::_identity, "arms"));
        auto* internal = dynamic_cast<Vorn::IRenderableInternal*>(r.get());
        Vorn::ModelInstance* m = internal ? internal->GetModelInstance() : nullptr;
        ASSERT_NE(nullptr, m);
        ASSERT_NE(nullptr, m->GetSkeleton());
        const Muzzle rest = MuzzleAt(*m, 0, -1.0f);
        EXPECT_NEAR(25.0f, rest.at.x, 0.01f);
        EXPECT_NEAR(164.0f - ArmsRig::kReadyDrop, rest.at.y, 0.01f);
        EXPECT_NEAR(87.0f, rest.at.z, 0.01f);
        EXPECT_NEAR(1.0f, rest.bore.z, 1e-4f);
        auto moved = [&](int row, float t) {
            const Muzzle p = MuzzleAt(*m, row, t);
            return MathLib::Vec4f{p.at.x - rest.at.x, p.at.y - rest.at.y, p.at.z - rest.at.z, p.bore.y};
        };
        auto far = [](const MathLib::Vec4f& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); };
        // Standing: a slight rise over the breath, back where it began.
        const MathLib::Vec4f breath = moved(0, 0.5f);
        EXPECT_GT(breath.y, 0.2f);
        EXPECT_LT(far(breath), 2.0f);
        EXPECT_LT(far(moved(0, 1.0f)), 0.05f);
        // Walking: down at each footfall, to either side, up between.
        const MathLib::Vec4f left = moved(2, 0.25f), right = moved(2, 0.75f);
        EXPECT_LT(left.y, -1.0f);
        EXPECT_LT(right.y, -1.0f);
        EXPECT_LT(left.x * right.x, 0.0f);
        EXPECT_LT(far(moved(2, 0.5f)), 0.05f);
        // The one-shot clips: each moves the weapon on its way (how far the
        // muzzle goes at its furthest key), and ends where the next action
        // takes it on: low for the lowering and the throwing arm, where the
        // raising and the retraction start, at rest for the others.
        struct OneShot {
            int row;
            float midway;   // the fraction at which the move is checked
            float moves;    // at least this far there
            bool endsLow;   // ends lowered (else at rest)
        };
        static constexpr OneShot kOneShots[] = {
            {1, 0.55f, 8.0f, false},  {5, 0.5f, 4.0f, false}, {6, 1.0f, 15.0f, true},
            {7, 0.36f, 15.0f, false},  {8, 0.5f, 1.0f, false}, {9, 1.0f, 20.0f, true},
            {10, 0.0f, 20.0f, false}, {11, 0.4f, 15.0f, false},
        };
        for (const OneShot& o : kOneShots) {
            SCOPED_TRACE(VEXAPlayerAnimMap[o.row].animationName);
            const MathLib::Vec4f mid = moved(o.row, o.midway), end = moved(o.row, 1.0f);
            EXPECT_GT(far(mid), o.moves);
            if (o.endsLow) {
                EXPECT_LT(end.y, -10.0f);
            } else {
                EXPECT_LT(far(end), 0.05f);
            }
        }
        // The lowering ends where the raising starts; the butt stroke drives
        // the muzzle forward.
        const MathLib::Vec4f lowered = moved(6, 1.0f), raising = moved(7, 0.0f);
        EXPECT_LT(far(MathLib::Vec4f{lowered.x - raising.x, lowered.y - raising.y, lowered.z - raising.z, 0}), 0.05f);
        EXPECT_GT(moved(11, 0.4f).z, 10.0f);
    }
}

} // namespace
