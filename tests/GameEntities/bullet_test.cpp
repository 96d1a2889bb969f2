// Bullets against level 8-01's range (its seven material panels), the impact
// table, the bullet shooter, the muzzle flare, the glow stick and shell
// casings, on the hand-driven clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletShooter.h"
#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "GameEntities/HEADERS/Hazards.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/Shell.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/DemoLevel801.h"
#include "world/SceneView.h"

namespace {

using aitest::AIScene;
using MathLib::Vec3f;

struct BulletRange : AIScene {
    WorldCamera listener; // put in a scene view by the tests that listen
    std::vector<std::string> props;
    std::vector<std::string> bursts;
    void SetUp() override {
        AIScene::SetUp();
        theEntityList.AddFactoryList([] { return 8; }, [](int i) -> EntityFactory* {
            EntityFactory* f[] = {&BULLETFactoryBase,   &BulletShooterFactoryBase, &ShellFactoryBase,
                                  &GunFlareFactoryBase, &GlowstickFactoryBase,      &GasLeakFactoryBase,
                                  &PolynomialParticleSystemFactoryBase, &GunFactoryBase};
            return f[i];
        });
        platform::GetSettings().trace = {"props"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            // The bursts' own lines (built, finished) are kept apart.
            if (s.rfind("props: particles ", 0) == 0)
                bursts.push_back(s.substr(7, s.size() - 8));
            else if (s.rfind("props: ", 0) == 0)
                props.push_back(s.substr(7, s.size() - 8));
        });
        LoadDemoCollision(tools::kLevel801);
    }
    void TearDown() override {
        world->UnregisterCollisionInformation();
        AIScene::TearDown();
    }
    // A firer standing far behind the range (its collision is not met).
    Entity* Firer() {
        const int i = AddPlaced("BulletShooter", "firer", {800, 0, 5000});
        LoadMap();
        return Make(i);
    }
    BULLET* Shoot(Entity& firer, Vec3f from, Vec3f dir, int weaponType = 23, int kind = 1, int firerKind = 4) {
        const int id = SpawnBulletFrom(firer, from, dir, weaponType, kind, firerKind);
        return dynamic_cast<BULLET*>(world->GetEntityFromWorld(id));
    }
    // At panel i's middle, 150 in front of it.
    static Vec3f AtPanel(int i) { return {tools::Range801PanelX(i), 200, 150}; }
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const std::string& l : props) n += l.find(needle) != std::string::npos;
        return n;
    }
};

TEST_F(BulletRange, ABulletMeetingNothingLeavesAfterThreeSeconds) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    BULLET* b = Shoot(*f, {800, 5000, 5000}, {0, 1, 0});
    ASSERT_NE(nullptr, b);
    const int id = b->id;
    // Frames of 0.125 s, which sum exactly: the wait ends in the frame that
    // reaches 3 s, the 24th.
    Frames(23, 0.125f);
    EXPECT_NE(nullptr, world->GetEntityFromWorld(id));
    Frames(1, 0.125f);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));
    EXPECT_TRUE(props.empty());
}

// Every surface id from 0 to 26: its row's decal and sound list sizes, or
// none for ids the table lacks.
TEST_F(BulletRange, TheImpactTableByEverySurfaceId) {
    struct Row {
        int surface, sounds;
        const char* decal;
    };
    const Row rows[] = {{0, 4, "default_1"},  {1, 4, "concrete_1"}, {2, 5, "metal_1"},     {3, 6, "wood_1"},
                        {4, 4, "concrete_soft_1"}, {5, 4, "brick_1"}, {6, 4, "tile_1"},    {7, 6, "metal_1"},
                        {8, 5, "glass_1"},    {9, 5, nullptr},      {10, -1, nullptr},     {11, 4, "carpet_1"},
                        {12, 4, "cloth_1"},   {13, 4, nullptr},     {14, 5, nullptr},      {15, 5, nullptr},
                        {16, 5, nullptr},     {17, 5, nullptr},     {18, 5, nullptr},      {19, 4, "snow_1"},
                        {20, -1, nullptr},    {21, -1, nullptr},    {22, 5, "thinmetal_1"}, {23, 5, "thinmetal_1"},
                        {24, 4, "leather_1"}, {25, -1, nullptr},    {26, 0, "paper_1"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.surface);
        const BulletImpactRecord* row = FindBulletImpact(r.surface);
        if (r.sounds < 0) {
            EXPECT_EQ(nullptr, row);
            continue;
        }
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(r.sounds, BulletImpactListCount(row->sounds));
        if (!r.decal) {
            EXPECT_EQ(0, BulletImpactListCount(row->decals));
        } else {
            ASSERT_EQ(1, BulletImpactListCount(row->decals));
            EXPECT_NE(std::string::npos, std::string(row->decals[0]).find(r.decal));
        }
    }
}

// Single shots at each panel: the decal and sound of its material, the
// bursts of concrete and metal, the pipe's gas leak and steam once within
// 2 s while its decal and sound come twice; wood stops every bullet.
TEST_F(BulletRange, ShotsAtThePanelsLeaveTheirMaterialsMarks) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    const struct {
        int panel;
        const char* decal;
        const char* effect;
    } cases[] = {{0, "concrete_1", "sparks dust chips"}, {1, "metal_1", "sparks ("}, {2, "wood_1", nullptr},
                 {3, "brick_1", nullptr},                {4, "tile_1", nullptr},   {6, "snow_1", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        props.clear();
        BULLET* b = Shoot(*f, AtPanel(c.panel), {0, 0, -1});
        ASSERT_NE(nullptr, b);
        b->ricochetsLeft = 0;
        Frames(1);
        ASSERT_EQ(1u, props.size());
        EXPECT_NE(std::string::npos, props[0].find(c.decal)) << props[0];
        EXPECT_NE(std::string::npos, props[0].find("hits surface " + std::to_string(tools::kRange801Panels[c.panel])));
        if (c.effect) {
            EXPECT_NE(std::string::npos, props[0].find(c.effect)) << props[0];
        }
        EXPECT_NE(std::string::npos, props[0].find("; stop")) << props[0];
    }
    // The pipe twice within 2 s.
    props.clear();
    BULLET* first = Shoot(*f, AtPanel(5), {0, 0, -1});
    ASSERT_NE(nullptr, first);
    Frames(1);
    const int firstLeaks = first->gasLeaksSpawned; // it is gone once stopped
    Frames(4);
    BULLET* second = Shoot(*f, AtPanel(5), {0, 0, -1});
    ASSERT_NE(nullptr, second);
    Frames(1);
    EXPECT_EQ(2, Lines("hits surface 7"));
    EXPECT_EQ(2, Lines("metal_1.shader, sound Sfx\\Weapons\\bullet-impacts\\pipes"));
    EXPECT_EQ(1, Lines("gas leak steam"));
    EXPECT_EQ(1, firstLeaks + second->gasLeaksSpawned);
}

// A run of rounds at the concrete panel: each impact's three bursts
// (sparks, dust, chips) are all built, the sparks' draws of 0 among them.
TEST_F(BulletRange, EveryConcreteImpactBuildsItsThreeBursts) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    int emptySparks = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        props.clear();
        bursts.clear();
        BULLET* b = Shoot(*f, AtPanel(0), {0, 0, -1});
        ASSERT_NE(nullptr, b);
        b->ricochetsLeft = 0;
        Frames(2);
        ASSERT_EQ(1, Lines("sparks dust chips (3)"));
        int built = 0, refused = 0;
        for (const std::string& l : bursts) {
            built += l.find(": built: ") != std::string::npos;
            refused += l.find(": refused") != std::string::npos;
            emptySparks += l.find(": built: 0 particles") != std::string::npos;
        }
        EXPECT_EQ(3, built);
        EXPECT_EQ(0, refused);
        Frames(30);
    }
    EXPECT_GT(emptySparks, 0) << "no spark draw of 0 in the run";
}

// A stopped bullet stays until its impact sound has been heard out (its
// removal would stop the voice), and meanwhile does nothing more: no second
// hit, no move. A stop with no sound (a pellet) leaves at once.
TEST_F(BulletRange, AStoppedBulletStaysUntilItsImpactIsHeardAndDoesNothingMore) {
    // The sounds are played only within earshot of a camera.
    listener.matrix.row[3] = {AtPanel(0).x, 200, 600, 1};
    world->WORLDGiveMeASceneView(-1)->cameras.push_back(&listener);
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    for (const int kind : {1, 5}) {
        SCOPED_TRACE(kind);
        props.clear();
        const std::size_t emitters = audio.emitters.size();
        BULLET* b = Shoot(*f, AtPanel(0), {0, 0, -1}, 23, kind);
        ASSERT_NE(nullptr, b);
        b->ricochetsLeft = 0;
        const int id = b->id;
        Frames(1);
        ASSERT_TRUE(b->Stopped());
        const MathLib::Vec4f at = b->matrix.row[3];
        int stayed = 0;
        for (; stayed < 10 && world->GetEntityFromWorld(id); ++stayed) {
            EXPECT_EQ(at.x, b->matrix.row[3].x);
            EXPECT_EQ(at.z, b->matrix.row[3].z);
            Frames(1);
        }
        EXPECT_EQ(1, Lines("hits surface")); // one hit, however long it stayed
        if (kind == 5) {
            EXPECT_EQ(1, stayed) << "a silent stop waits for nothing";
            continue;
        }
        ASSERT_EQ(emitters + 1, audio.emitters.size());
        ASSERT_EQ(1u, audio.emitters.back()->voices.size());
        EXPECT_LE(audio.emitters.back()->voices[0]->framesLeft, 0) << "the impact was cut off";
        EXPECT_GE(stayed, 2);
        EXPECT_LT(stayed, 10);
    }
}

// An impact within earshot is heard wherever its bullet struck before, and
// is placed where it strikes (the bullet itself is still where its frame's
// move began). The bullet leaves 1,950 from the listener, strikes panel 0
// (concrete, one ricochet left) 2,100 from it, flies back and strikes the
// range's south wall 800 from it: the panel's impact starts no voice,
// the wall's starts one where it struck and plays it out.
TEST_F(BulletRange, ARicochetsImpactWithinEarshotIsHeardWhereItStrikes) {
    listener.matrix.row[3] = {AtPanel(0).x, 200, 2100, 1};
    world->WORLDGiveMeASceneView(-1)->cameras.push_back(&listener);
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    const std::size_t emitters = audio.emitters.size();
    BULLET* b = Shoot(*f, AtPanel(0), {0, 0, -1});
    ASSERT_NE(nullptr, b);
    b->ricochetsLeft = 1;
    const int id = b->id;
    Frames(1);
    ASSERT_EQ(1, Lines("; ricochet"));
    EXPECT_EQ(emitters, audio.emitters.size()) << "the panel's impact was played out of earshot";
    for (int i = 0; i < 5 && !b->Stopped(); ++i) Frames(1);
    ASSERT_TRUE(b->Stopped());
    ASSERT_EQ(2, Lines("hits surface"));
    const Vec3f wall = b->lastHitPoint;
    EXPECT_GT(wall.z, 900.0f) << "the ricochet struck the south wall";
    ASSERT_EQ(emitters + 1, audio.emitters.size()) << "the wall's impact is not heard";
    const FakeEmitter& heard = *audio.emitters.back();
    ASSERT_EQ(1u, heard.voices.size());
    EXPECT_LT((heard.position - wall).Magnitude(), 2.0f);
    for (int i = 0; i < 10 && world->GetEntityFromWorld(id); ++i) Frames(1);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));
    EXPECT_LE(heard.voices[0]->framesLeft, 0) << "the wall's impact was cut off";
}

// One ricochet left on concrete: damage 0, the velocity mirrored about the
// panel and turned by at most 5 degrees about each axis; the same on wood
// stops.
TEST_F(BulletRange, ARicochetOffConcreteAndAStopOnWood) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    BULLET* b = Shoot(*f, AtPanel(0), {0, 0, -1});
    ASSERT_NE(nullptr, b);
    b->ricochetsLeft = 1;
    Frames(1);
    EXPECT_FALSE(b->Stopped());
    EXPECT_EQ(0, b->ricochetsLeft);
    EXPECT_FLOAT_EQ(0.0f, b->MyDamage());
    const Vec3f v = b->velocityAfterCollision;
    EXPECT_NEAR(BULLET::kFlightSpeed, v.Magnitude(), 1.0f);
    // Within sqrt(3) x 5 degrees of straight back out.
    EXPECT_GT(v.z / v.Magnitude(), std::cos(8.7f * 0.0174533f));
    EXPECT_EQ(1, Lines("; ricochet"));
    BULLET* w = Shoot(*f, AtPanel(2), {0, 0, -1});
    ASSERT_NE(nullptr, w);
    w->ricochetsLeft = 1;
    Frames(1);
    EXPECT_TRUE(w->Stopped());
}

// Scatter pellets (kind 5) mark and make no sound or effect; non-lethal and
// bean-bag shots (12, 13) leave no marks at all.
TEST_F(BulletRange, PelletsAndNonLethalShotsByKind) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    const struct {
        int kind;
        const char* expect;
    } cases[] = {{5, "decal Fx\\bullet-holes\\concrete_1.shader, sound none;"}, {12, "no impact marks;"},
                 {13, "no impact marks;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        props.clear();
        BULLET* b = Shoot(*f, AtPanel(0), {0, 0, -1}, 23, c.kind);
        ASSERT_NE(nullptr, b);
        b->ricochetsLeft = 0;
        for (int i = 0; i < 10 && props.empty(); ++i) Frames(1);
        ASSERT_EQ(1u, props.size());
        EXPECT_NE(std::string::npos, props[0].find(c.expect)) << props[0];
    }
}

// The bean-bag bounces off walls with a tenth of its velocity, five times
// at most.
TEST_F(BulletRange, TheBeanBagBouncesFiveTimesAtATenth) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    BULLET* b = Shoot(*f, AtPanel(0), {0, 0, -1}, 23, 13);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(5, b->ricochetsLeft);
    for (int i = 0; i < 10 && !b->collided; ++i) Frames(1, 0.05f);
    ASSERT_TRUE(b->collided);
    EXPECT_EQ(4, b->ricochetsLeft);
    EXPECT_NEAR(0.1f * b->velocityAfterCollision.Magnitude(), b->beanbagVelocity.Magnitude(), 1.0f);
    EXPECT_GT(b->beanbagVelocity.z, 0.0f);
}

// A zero aim vector: a message, no flight.
TEST_F(BulletRange, AZeroAimVectorFliesNowhere) {
    Entity* f = Firer();
    ASSERT_NE(nullptr, f);
    BULLET* b = Shoot(*f, AtPanel(0), {0, 0, 0});
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, std::count_if(prints.begin(), prints.end(),
                               [](const std::string& s) { return s.find("zero or invalid aim vector") != s.npos; }));
    const Vec3f at = AtPanel(0);
    Frames(2);
    EXPECT_FALSE(std::isnan(b->matrix.row[3].x));
    EXPECT_NEAR(at.z, b->matrix.row[3].z, 0.01f);
}

// ---- the bullet shooter ------------------------------------------------------------

TEST_F(BulletRange, TheShooterFiresItsSeriesAtItsTargetOrStraightUp) {
    const float spread[3] = {20, 20, 20};
    const int target = AddPlaced("BulletShooter", "target", {2100, 0, 300});
    const int shooterRecord = AddPlaced("BulletShooter", "shooter", {1300, 100, 300},
                                        tools::BulletShooterMapData(3, 0.5f, 1, spread, {target}));
    const int lost = AddPlaced("BulletShooter", "lost", {1300, 100, 600},
                               tools::BulletShooterMapData(1, 0.5f, 1, spread, {99}));
    // A count above its entries keeps the entries; a negative count: none.
    const int shortList = AddPlaced("BulletShooter", "short", {1300, 100, 700},
                                    tools::BulletShooterMapData(3, 0.5f, 4, spread, {target}));
    const int negative = AddPlaced("BulletShooter", "negative", {1300, 100, 800},
                                   tools::BulletShooterMapData(3, 0.5f, -2, spread, {}));
    LoadMap();
    ASSERT_NE(nullptr, Make(target));
    auto* s = dynamic_cast<BulletShooter*>(Make(shooterRecord));
    auto* l = dynamic_cast<BulletShooter*>(Make(lost));
    auto* sh = dynamic_cast<BulletShooter*>(Make(shortList));
    auto* neg = dynamic_cast<BulletShooter*>(Make(negative));
    ASSERT_TRUE(s && l && sh && neg);
    EXPECT_EQ(std::vector<int>{target}, sh->targets);
    EXPECT_TRUE(neg->targets.empty());
    Frames(1);
    // A missing target: the warning, straight up with no spread.
    EXPECT_TRUE(l->ShotDirection() == (Vec3f{0, 1, 0}));
    EXPECT_EQ(1, std::count_if(prints.begin(), prints.end(), [](const std::string& p) {
                  return p.find("Couldn't find BulletShooter target.") != p.npos;
              }));
    world->WORLDSendMessage(7, BulletShooter::MSG_ACTIVATE, s->id, {0, 0, 0}, 7, nullptr);
    std::vector<int> shotFrames;
    for (int frame = 0; frame < 14; ++frame) {
        const int before = s->shotsFired;
        Frames(1);
        if (s->shotsFired != before) shotFrames.push_back(frame);
    }
    // 0.1 s frames: the shots 0.5 s apart. The interval's wait goes on in
    // the frame that reaches it (four sleeps), then the state yields the
    // one frame it yields before every shot but the first.
    ASSERT_EQ(3u, shotFrames.size());
    EXPECT_EQ(5, shotFrames[1] - shotFrames[0]);
    EXPECT_EQ(5, shotFrames[2] - shotFrames[1]);
    EXPECT_EQ(1, s->seriesFired);
}

// ---- the flare, the glow stick and shells ---------------------------------------------

TEST_F(BulletRange, TheFlareRollsOnEveryRenderMatrixAndDropsItsModelForType21) {
    const int i = AddPlaced("GunFlare", "flare", {0, 100, 0});
    LoadMap();
    auto* flare = dynamic_cast<GunFlare*>(Make(i));
    ASSERT_NE(nullptr, flare);
    const MathLib::Matrix a = flare->GetRenderMatrix();
    const MathLib::Matrix b = flare->GetRenderMatrix();
    EXPECT_EQ(a.row[3].Xyz(), b.row[3].Xyz());
    EXPECT_NE(a.row[0].Xyz(), b.row[0].Xyz());
    // The barrel axis stays.
    EXPECT_NEAR(a.row[2].z, b.row[2].z, 1e-5f);
    EXPECT_EQ(nullptr, GunFlare::FlashModelName(21, false));
    flare->ChangeTo(21, false);
    EXPECT_EQ(nullptr, flare->model);
    EXPECT_STREQ("Fx\\muzzleflash\\tp_assault_rifle.mtxt", GunFlare::FlashModelName(40, true));
}

TEST_F(BulletRange, AGlowStickPlacedAtRestStaysAndTheRetireMessageEndsIt) {
    tools::Bytes data;
    for (std::uint32_t w : {0u, 0u, 0u, 0u, 0u, 0u}) tools::AppendWord(data, w);
    for (int k = 0; k < 3; ++k) tools::AppendFloat(data, k == 1 ? 500.0f : 0.0f);
    const int i = AddPlaced("Glowstick", "stick", {800, 300, 500}, data);
    LoadMap();
    auto* stick = dynamic_cast<Glowstick*>(Make(i));
    ASSERT_NE(nullptr, stick);
    EXPECT_EQ(0, stick->thrown);
    Frames(5);
    EXPECT_FLOAT_EQ(300.0f, stick->matrix.row[3].y);
    const int id = stick->id;
    world->WORLDSendMessage(7, Glowstick::MSG_GLOWSTICK_RETIRE, id, {0, 0, 0}, 7, nullptr);
    Frames(1);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));
}

TEST_F(BulletRange, ShellsByTypeAndTheirBounce) {
    const struct {
        int weapon, type;
        const char* model;
    } cases[] = {{21, 0, "Props\\ShellPistol.amf"}, {27, 1, "Props\\ShellAssault.amf"},
                 {25, 2, "Props\\ShellShotgun.amf"}, {28, -1, nullptr}};
    for (const auto& c : cases) {
        Shell s;
        s.weaponType = c.weapon;
        EXPECT_EQ(c.type, s.GetShellType()) << c.weapon;
        if (c.model)
            EXPECT_STREQ(c.model, Shell::ModelFor(c.type));
        else
            EXPECT_EQ(nullptr, Shell::ModelFor(c.type));
    }
    // Mirrored about the floor and scaled by 0.3; a movement of 0.001 or
    // less gives none.
    const Vec3f b = Shell::BounceOf({3, -4, 0}, {0, 1, 0});
    EXPECT_NEAR(0.9f, b.x, 1e-5f);
    EXPECT_NEAR(1.2f, b.y, 1e-5f);
    EXPECT_TRUE(Shell::BounceOf({0.001f, 0, 0}, {0, 1, 0}) == (Vec3f{0, 0, 0}));
    // A shell of type 28 that may not bounce: no model, it still falls,
    // stops at the floor with no sound and leaves about a second later.
    Entity* f = nullptr;
    {
        const int i = AddPlaced("BulletShooter", "firer", {800, 0, 5000});
        LoadMap();
        f = Make(i);
    }
    ASSERT_NE(nullptr, f);
    ASSERT_TRUE(Entity::SetUpSpawnBlock(f->id, SPAWN_WORLD, 24 + 20));
    SpawnData* blk = Entity::EntitySpawnBlock;
    blk->SetSpawnBlockVECTOR({800, 100, 500});
    blk->SetSpawnBlockVECTOR({0, 0, 0});
    blk->SetSpawnBlockINT(28);
    blk->SetSpawnBlockVECTOR({0, 0, 0});
    blk->SetSpawnBlockINT(-1);
    const int id = f->SpawnEntity(ShellFactoryBase.GetEntityID(), SPAWN_WORLD);
    Entity::DeleteSpawnBlock();
    auto* shell = dynamic_cast<Shell*>(world->GetEntityFromWorld(id));
    ASSERT_NE(nullptr, shell);
    shell->bounce = 0;
    int frames = 0;
    while (world->GetEntityFromWorld(id) && frames < 100) {
        Frames(1, 0.05f);
        ++frames;
    }
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));
    EXPECT_EQ(1, Lines("type -1 rests"));
    EXPECT_EQ(0, Lines("bounces"));
    EXPECT_GT(frames, 20); // fell, then a second of rest
}

} // namespace

namespace {

struct GunRange : BulletRange {
    // A gun of the given type held by a plain entity at the origin.
    Gun* MakeGun(int weaponType, Entity*& holder) {
        const int h = AddPlaced("BulletShooter", "holder", {0, 0, 0});
        LoadMap();
        holder = Make(h);
        return holder ? SpawnGun(*holder, weaponType) : nullptr;
    }
    // A gun spawned by the holder, as its holders spawn it.
    Gun* SpawnGun(Entity& holder, int weaponType) {
        if (!Entity::SetUpSpawnBlock(holder.id, SPAWN_PARENT_MATRIX, 8)) return nullptr;
        Entity::EntitySpawnBlock->SetSpawnBlockINT(weaponType);
        Entity::EntitySpawnBlock->SetSpawnBlockINT(6);
        const int id = holder.SpawnEntityAfterMe(GunFactoryBase.GetEntityID(), SPAWN_PARENT_MATRIX);
        Entity::DeleteSpawnBlock();
        return dynamic_cast<Gun*>(world->GetEntityFromWorld(id));
    }
};

// A gun takes its holder's friendly side and stencil shadow, and runs in
// cutscenes only beside a friendly holder (an enemy's holder runs in none).
// On its first frame it is marked 0x800000.
TEST_F(GunRange, ItsFlagsFollowItsHolder) {
    const struct {
        const char* name;
        unsigned int holderA, holderB;
        bool friendly, casts, inCutscenes;
    } rows[] = {
        {"enemy", 0, 0, false, false, false},
        {"friendly, casting", 0x400000, ENTITYB_CASTS_SHADOW, true, true, true},
    };
    const int placed[2] = {AddPlaced("BulletShooter", "holder0", {0, 0, 0}),
                           AddPlaced("BulletShooter", "holder1", {0, 0, 500})};
    LoadMap();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        Entity* holder = Make(placed[i]);
        ASSERT_NE(nullptr, holder);
        holder->flagsA |= rows[i].holderA;
        holder->flagsB = (holder->flagsB & ~static_cast<unsigned int>(ENTITYB_RUNS_IN_CUTSCENES)) | rows[i].holderB;
        Gun* gun = SpawnGun(*holder, 31);
        ASSERT_NE(nullptr, gun);
        EXPECT_EQ(rows[i].friendly, (gun->flagsA & 0x400000u) != 0);
        EXPECT_EQ(rows[i].casts, (gun->flagsB & ENTITYB_CASTS_SHADOW) != 0);
        EXPECT_EQ(rows[i].inCutscenes, (gun->flagsB & ENTITYB_RUNS_IN_CUTSCENES) != 0);
        EXPECT_FALSE(gun->flagsA & 0x800000u);
        Frames(1);
        EXPECT_TRUE(gun->flagsA & 0x800000u);
    }
}

// A gun from the map runs in cutscenes and is no spawned entity (it depends
// on no holder).
TEST(GunFlags, AGunFromTheMapRunsInCutscenes) {
    Gun gun;
    gun.flagsB = 0;
    gun.FromMap(nullptr, 0);
    EXPECT_TRUE(gun.flagsB & ENTITYB_RUNS_IN_CUTSCENES);
    EXPECT_FALSE(gun.flagsA & ENTITY_SPAWNED);
}

// The holder's deletion waits for its gun: removed, it stays in the world
// (flagged removed) while the gun depends on it; in the next frame the gun
// leaves and the holder goes with the frame's deletions.
TEST_F(GunRange, TheHoldersDeletionWaitsForItsGun) {
    Entity* holder = nullptr;
    Gun* gun = MakeGun(23, holder);
    ASSERT_NE(nullptr, gun);
    const int gunId = gun->id, holderId = holder->id;
    Frames(1);
    holder->RemoveMeFromWorld(false);
    ASSERT_EQ(holder, world->GetEntityFromWorld(holderId));
    EXPECT_TRUE(holder->flagsA & ENTITY_REMOVED);
    EXPECT_NE(nullptr, world->GetEntityFromWorld(gunId));
    Frames(1);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(gunId));
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(holderId));
}

// The barrel smoke runs every frame in its own trigger thread, before the
// main state: a shot's heat is first smoked in the frame after the shot.
TEST_F(GunRange, TheSmokeThreadRunsEveryFrameBeforeTheMainState) {
    Entity* holder = nullptr;
    Gun* gun = MakeGun(24, holder);
    ASSERT_NE(nullptr, gun);
    Frames(1);
    int smokeTriggers = 0;
    for (const Trigger* t : gun->GetTriggers())
        smokeTriggers += t->global && t->targetState == Gun::STATE_EMIT_BARREL_SMOKE &&
                         t->condition == TRIGGER_FRAMES && t->threshold == 1.0f;
    EXPECT_EQ(1, smokeTriggers);
    world->WORLDSendMessage(holder->id, Gun::MSG_TRIGGER, gun->id, Vec3f{0, 0, 1}, 0, nullptr);
    Frames(1);
    EXPECT_EQ(1, gun->shotsFired);
    EXPECT_FLOAT_EQ(1.0f, gun->heat); // not smoked in the frame of the shot
    EXPECT_EQ(0, gun->smokePuffs);
    // Each puff cools it by the frame step (0.1), on about six frames in
    // ten, until it is cold.
    int puffs = 0;
    for (float h = 1.0f; h > 0.0f; h -= 0.1f) ++puffs;
    int frames = 0;
    for (; frames < 60 && gun->heat > 0.0f; ++frames) Frames(1);
    EXPECT_LE(gun->heat, 0.0f);
    EXPECT_EQ(puffs, gun->smokePuffs);
    EXPECT_GT(frames, puffs); // not every frame puffs
}

// A dropped gun held 100 above its holder's feet falls, lands 9 above them
// with one rattle, and then stays.
TEST_F(GunRange, ADroppedGunFallsLandsAtNineAndRattlesOnce) {
    Entity* holder = nullptr;
    Gun* gun = MakeGun(31, holder);
    ASSERT_NE(nullptr, gun);
    Frames(1);
    gun->dropped = 1;
    gun->matrix.row[3].y = 100.0f;
    for (int i = 0; i < 30 && !gun->landed; ++i) Frames(1);
    ASSERT_EQ(1, gun->landed);
    EXPECT_FLOAT_EQ(holder->matrix.row[3].y + 9.0f, gun->matrix.row[3].y);
    EXPECT_EQ(1, gun->rattles);
    const MathLib::Vec3f at = gun->matrix.row[3].Xyz();
    Frames(5);
    EXPECT_EQ(1, gun->rattles);
    EXPECT_TRUE(gun->matrix.row[3].Xyz() == at);
    EXPECT_EQ(1, Lines("9 above its holder"));
}

// Three shotgun shots heat the barrel to 3.0; the next smoke step clamps it
// to 1.0 (less the frame time when it puffs).
TEST_F(GunRange, HeatOfThreeShotgunShotsIsClampedAtTheNextSmokeStep) {
    Entity* holder = nullptr;
    Gun* gun = MakeGun(24, holder);
    ASSERT_NE(nullptr, gun);
    for (int i = 0; i < 3; ++i) gun->MakeFlare();
    EXPECT_FLOAT_EQ(3.0f, gun->heat);
    world->frameStep = 0.1f;
    gun->EmitBarrelSmoke();
    EXPECT_LE(gun->heat, 1.0f);
    EXPECT_GE(gun->heat, 0.9f - 1e-6f);
    EXPECT_EQ(gun->heat < 1.0f ? 1 : 0, gun->smokePuffs);
}

// The trigger's id word is the bullet's aim-point flag: with it set, the
// message's vector is a world point the bullet turns and flies towards;
// without it, a direction.
TEST_F(GunRange, TheTriggersIdWordMakesItsVectorAnAimPoint) {
    Entity* holder = nullptr;
    Gun* gun = MakeGun(23, holder);
    ASSERT_NE(nullptr, gun);
    Frames(1);
    auto shot = [&](int idWord, Vec3f v) -> BULLET* {
        std::vector<Entity*> before;
        world->GetActiveEntitiesFromWorld(before);
        world->WORLDSendMessage(holder->id, 0x160004, gun->id, v, idWord, nullptr);
        gun->MainLoop();
        std::vector<Entity*> after;
        world->GetActiveEntitiesFromWorld(after);
        for (Entity* e : after)
            if (std::find(before.begin(), before.end(), e) == before.end())
                if (auto* b = dynamic_cast<BULLET*>(e)) return b;
        return nullptr;
    };
    const Vec3f point{gun->Muzzle().x + 300.0f, gun->Muzzle().y + 400.0f, gun->Muzzle().z};
    BULLET* aimed = shot(1, point);
    ASSERT_NE(nullptr, aimed);
    EXPECT_EQ(1, aimed->aimPointFlag);
    EXPECT_TRUE(aimed->aimVector == point);
    // Towards the point from the muzzle: (0.6, 0.8, 0).
    const Vec3f v = aimed->displacement * (1.0f / aimed->displacement.Magnitude());
    EXPECT_NEAR(0.6f, v.x, 1e-4f);
    EXPECT_NEAR(0.8f, v.y, 1e-4f);
    BULLET* along = shot(0, Vec3f{0, 0, 2});
    ASSERT_NE(nullptr, along);
    EXPECT_EQ(0, along->aimPointFlag);
    EXPECT_TRUE(along->aimVector == (Vec3f{0, 0, 1}));
}

// The gun follows its holder's stop flag each frame, and leaves the world
// once its holder is on its way out (removed, waiting for its dependents).
TEST_F(GunRange, TheGunMirrorsItsHoldersStopFlagAndGoesWithAHolderOnItsWayOut) {
    Entity* holder = nullptr;
    Gun* gun = MakeGun(23, holder);
    ASSERT_NE(nullptr, gun);
    const int gunId = gun->id;
    Frames(1);
    EXPECT_FALSE(gun->flagsA & ENTITY_STOPS_CHILDREN);
    holder->flagsA |= ENTITY_STOPS_CHILDREN;
    Frames(1);
    EXPECT_TRUE(gun->flagsA & ENTITY_STOPS_CHILDREN);
    holder->flagsA &= ~static_cast<unsigned int>(ENTITY_STOPS_CHILDREN);
    Frames(1);
    EXPECT_FALSE(gun->flagsA & ENTITY_STOPS_CHILDREN);
    holder->flagsA |= ENTITY_REMOVED;
    Frames(2);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(gunId));
    holder->flagsA &= ~static_cast<unsigned int>(ENTITY_REMOVED);
}

// The weapon table: a later row replaces an earlier one (34 ends on the
// Franchi sounds), an unknown type holds the Glock, 31 loops.
TEST(GunTable, RowsInTestOrder) {
    const struct {
        int type, mode;
        const char* model;
        const char* sound;
    } rows[] = {{34, 1, "weapons\\SPAS12.AMF", "Franchi_SPAS12_01"},
                {33, 0, "WEAPONS\\SPAS12.AMF", "shotgun_blast01"},
                {31, 2, "weapons\\AK47.AMF", "AK47-NewLoop"},
                {99, 1, "weapons\\GLock17.AMF", "glock17\\1.wav"},
                {21, 0, "WEAPONS\\HKMARK23.AMF", "generic-enemy"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        const Gun::WeaponSounds w = Gun::SoundsForWeapon(r.type);
        EXPECT_EQ(r.mode, w.soundMode);
        EXPECT_STREQ(r.model, w.model);
        EXPECT_NE(std::string::npos, std::string(w.sounds[0]).find(r.sound));
    }
}

} // namespace
