// The first-person weapons the arms rig writes: one model a weapon, each of
// its own shape (the sniper rifle's scope above the bore, the pistol short
// and held out, the submachine gun's magazine reaching low), every muzzle at
// the flare dummy, the arms in the squad's sleeves and gloves through the
// paint texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "tools/lib/ArmsRig.h"
#include "tools/lib/QibWriter.h"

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

TEST(ArmsWeapons, EachWeaponHasItsOwnShapeAndItsMuzzleAtTheFlare) {
    // The flare dummy the muzzle flash is drawn at, the same on every weapon
    // (its bone kept: Bones() hands back a fresh list).
    const tools::SkinnedBone flareBone = ArmsRig::Bones()[2];
    const float* flare = flareBone.local.data() + 12;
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
        EXPECT_NEAR(c.highest, gun.hi[1], 0.6f);
        EXPECT_NEAR(c.lowest, gun.lo[1], 0.6f);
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

} // namespace
