// The weapon entities' map records: the first byte picks the class (the
// bullet, the grenade, the gun, the bullet shooter, the glow stick, the
// shell), the rest is the record's instance data, read by that class's
// FromMap.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/BulletShooter.h"
#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/Shell.h"
#include "tests/fuzz/map_record_fuzz.h"
#include "tools/lib/DemoLevel801.h"

namespace {

constexpr int kPropsFuzzClassCount = 6;

Entity* MakePropsEntityForFuzz(int kind) {
    switch (kind) {
    case 0: return new BULLET;
    case 1: return new BulletGrenade;
    case 2: return new Gun;
    case 3: return new BulletShooter;
    case 4: return new Glowstick;
    default: return new Shell;
    }
}

std::vector<uint8_t> Seed(int kind, const tools::Bytes& data) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    seed.insert(seed.end(), data.begin(), data.end());
    return seed;
}

tools::Bytes Words(std::initializer_list<std::uint32_t> words) {
    tools::Bytes b;
    for (std::uint32_t w : words) tools::AppendWord(b, w);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzMapRecord(data, size, kPropsFuzzClassCount, MakePropsEntityForFuzz);
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // The shooter of 8-01 as the demo writes it, with counts above and below
    // its entries and a negative count.
    const float spread[3] = {20, 20, 20};
    for (const tools::EntEntity& e : tools::DemoLevel801().entities)
        if (e.classId == EntityClassIDFromName("BulletShooter")) seeds.push_back(Seed(3, e.instanceData));
    seeds.push_back(Seed(3, tools::BulletShooterMapData(3, 0.5f, 5, spread, {1, 2})));
    seeds.push_back(Seed(3, tools::BulletShooterMapData(3, 0.5f, -4, spread, {})));
    tools::Bytes over = tools::BulletShooterMapData(1, 0.5f, 1, spread, {7, 8, 9});
    seeds.push_back(Seed(3, over));
    over.resize(10);
    seeds.push_back(Seed(3, over)); // short
    // The projectile's record (header, three ints) and the bullet's five
    // values (header, int, vector, int, int, float).
    tools::Bytes bullet = Words({0x5052, 23, 1, 4, 0x4255, 0});
    for (float f : {0.0f, 0.0f, 1.0f}) tools::AppendFloat(bullet, f);
    for (std::uint32_t w : {0xFFFFFFFFu, 2u}) tools::AppendWord(bullet, w);
    tools::AppendFloat(bullet, 1.0f);
    seeds.push_back(Seed(0, bullet));
    bullet.resize(18);
    seeds.push_back(Seed(0, bullet));
    // The glow stick: the projectile's record, a header, thrown, velocity.
    tools::Bytes stick = Words({0x5052, 0, 0, 0, 0x4753, 1});
    for (float f : {10.0f, 200.0f, 0.0f}) tools::AppendFloat(stick, f);
    seeds.push_back(Seed(4, stick));
    // The shell: a header, weapon type, kick, start bone.
    tools::Bytes shell = Words({0x5348, 27});
    for (float f : {1.0f, 2.0f, 3.0f}) tools::AppendFloat(shell, f);
    tools::AppendWord(shell, 3);
    seeds.push_back(Seed(5, shell));
    // The gun's raw block, and the grenade's record.
    seeds.push_back(Seed(2, Words({8, 31, 6})));
    seeds.push_back(Seed(2, Words({0x7FFFFFFF, 1})));
    // The grenade: the projectile's record, a header, type, throw velocity,
    // fuse, beep timer, local flag, door id, enemy flag; then cut short.
    tools::Bytes grenade = Words({0x5052, 0, 0, 0, 0x4247, 2});
    for (float f : {100.0f, 300.0f, 0.0f, 3.0f, 0.5f}) tools::AppendFloat(grenade, f);
    for (std::uint32_t w : {0u, 0xFFFFFFFFu, 1u}) tools::AppendWord(grenade, w);
    seeds.push_back(Seed(1, grenade));
    grenade.resize(30);
    seeds.push_back(Seed(1, grenade));
}
