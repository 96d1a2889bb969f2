// What an NPC hears and how it takes hits: the world-message reactions by
// code, distance and kind of NPC, the stare, gas and comply checks, and the
// hit records (parts, damage, head shots, darts, beanbags, unauthorised
// force, medals, blood on walls).
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/MessagePacket.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "tests/GameEntities/BlastEvents.h"
#include "FrontEnd/GameInfo.h"

#include <memory>
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "game/ai/NPCSoundManager.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/NPCBodyCollision.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "game/ai/NPCKind.h"
#include "game/ai/NPC_DrugGang1.h"

using namespace aitest;

namespace {

constexpr MathLib::Vec3f kNPCAt{0, 0, 1000};

struct Reactions : AIScene {
    TestNPC* npc = nullptr;
    ENTITYVEXAPlayer* player = nullptr;
    Collision::MColObject* gas = nullptr;

    void SetUp() override {
        AIScene::SetUp();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &BULLETFactoryBase; });
    }
    void TearDown() override {
        if (gas) blasttest::RemoveGas(gas);
        gas = nullptr;
        AIScene::TearDown();
    }
    // The player at the origin facing the NPC (+z); the NPC at kNPCAt
    // facing +z (away from the player) unless told.
    // More NPCs stand 3000 apart along x (out of one another's way).
    std::vector<TestNPC*> npcs;
    void Place(bool enemy = true) { PlaceAll({enemy}); }
    void PlaceAll(std::vector<bool> enemies) {
        AddPlayer({0, 0, 0});
        for (std::size_t i = 0; i < enemies.size(); ++i)
            AddNPC(kNPCAt + MathLib::Vec3f{3000.0f * static_cast<float>(i), 0, 0});
        LoadMap();
        player = dynamic_cast<ENTITYVEXAPlayer*>(Make(0));
        ASSERT_NE(player, nullptr);
        for (std::size_t i = 0; i < enemies.size(); ++i) {
            TestNPC::nextIsEnemy = enemies[i];
            npcs.push_back(MakeNPC(static_cast<int>(i) + 1));
            ASSERT_NE(npcs.back(), nullptr);
            npcs.back()->SetGravity(false); // no floor here
        }
        npc = npcs[0];
        Frames(1);
        ASSERT_EQ(ThePlayer[0], player);
        for (std::size_t i = 0; i < npcs.size(); ++i) {
            npcs[i]->SetHealth(1000.0f);
            const MathLib::Vec3f at = kNPCAt + MathLib::Vec3f{3000.0f * static_cast<float>(i), 0, 0};
            npcs[i]->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        }
        trace.clear();
    }
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const auto& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
    // Registers a world event for this frame and runs the frame.
    void Event(int code, MathLib::Vec3f at, int id, std::function<void()> supplement = nullptr, int words = 0) {
        packet* s = nullptr;
        if (supplement) {
            ASSERT_TRUE(MESSAGEPACKET::OpenMessageData(&s, words));
            supplement();
        }
        ASSERT_TRUE(world->WORLDRegisterWorldEvent(id, code, at, id, s));
        if (s) MESSAGEPACKET::CloseMessageData(s);
        Frames(1);
    }
    static void Comply(int shouter, int addressed, int strength) {
        MESSAGEPACKET::AddMessagePacketBlockINT(shouter);
        MESSAGEPACKET::AddMessagePacketBlockINT(addressed);
        MESSAGEPACKET::AddMessagePacketBlockINT(strength);
    }
};

TEST_F(Reactions, HeardByCodeAndDistance) {
    Place();
    struct Case {
        int code;
        float dx; // from the NPC along x
        bool other;
        const char* what;
        const char* heard; // null: nothing heard
    } cases[] = {
        {0xa0200, 199, true, "door opened", nullptr},
        {0xa0200, 200, true, "door opened", "at 200 (audio 4, brain 8)"},
        {0xa0200, 500, true, "door opened", "at 500 (audio 4, brain 8)"},
        {0xa0200, 800, true, "door opened", nullptr},
        {0xb0200, 700, true, "door kicked", "at 700 (audio 4, brain 9)"},
        {0x200, 349, true, "covert fire", "at 349 (audio 10, brain 15)"},
        {0x200, 350, true, "covert fire", nullptr},
        {0x10200, 3999, true, "gunfire", "at 3999 (audio 8, brain 15)"},
        {0x34000, 1400, true, "light out", "at 1400 (audio 8, brain 15)"},
        {0x160200, 800, false, "grunt", nullptr}, // its own
        {0x160200, 800, true, "grunt", "at 800 (audio 0, brain 11)"},
        {0x160200, 400, true, "grunt", "at 400 (audio 6, brain -1)"},
        {0x44000, 150, true, "glass", nullptr}, // no range given: 100
        {0x170200, 1100, true, "yell", "at 1100 (audio 6, brain -1)"},
        {0x170200, 500, false, "yell", nullptr}, // its own
    };
    for (const Case& c : cases) {
        trace.clear();
        Event(c.code, kNPCAt + MathLib::Vec3f{c.dx, 0, 0}, c.other ? player->id : npc->id);
        const std::string line = std::string("heard ") + c.what + " ";
        if (c.heard)
            EXPECT_EQ(Lines(line + c.heard), 1) << c.what << " " << c.dx;
        else
            EXPECT_EQ(Lines(line), 0) << c.what << " " << c.dx;
    }
    // Glass carries its hearing range; a bouncing grenade is heard in 3D.
    trace.clear();
    Event(0x44000, kNPCAt + MathLib::Vec3f{250, 0, 0}, player->id,
          [] { MESSAGEPACKET::AddMessagePacketBlockFLOAT(300.0f); }, 1);
    EXPECT_EQ(Lines("heard glass at 250 (audio 0, brain 22)"), 1);
    trace.clear();
    Event(0x24000, kNPCAt + MathLib::Vec3f{0, 999, 0}, player->id);
    Event(0x24000, kNPCAt + MathLib::Vec3f{0, 1000, 0}, player->id);
    EXPECT_EQ(Lines("heard grenade"), 1);
    // A dead body hears nothing, dying or lying dead.
    for (int state : {1, 0}) {
        npc->bodyState = state;
        trace.clear();
        Event(0x10200, kNPCAt + MathLib::Vec3f{100, 0, 0}, player->id);
        EXPECT_EQ(Lines("heard gunfire"), 0) << "body state " << state;
    }
}

TEST_F(Reactions, ABreachKillsInFrontOnlyAndAlertsBehind) {
    Place();
    auto breach = [&](MathLib::Vec3f facing) {
        Event(0xc0200, kNPCAt + MathLib::Vec3f{-600, 0, 0}, -1,
              [facing] { MESSAGEPACKET::AddMessagePacketBlockVECTOR(facing); }, 3);
    };
    Event(0xc0200, kNPCAt + MathLib::Vec3f{-600, 0, 0}, -1); // no supplement: ignored
    EXPECT_EQ(Lines("breach"), 0);
    breach({-1, 0, 0}); // the NPC is behind the door
    EXPECT_EQ(Lines("heard breach at 600 (audio 2, brain 10)"), 1);
    EXPECT_GT(npc->MyHealth(), 0.0f);
    breach({1, 0.5f, 0}); // in front, in clear sight
    EXPECT_EQ(Lines("killed by the breach"), 1);
    EXPECT_LE(npc->MyHealth(), 0.0f);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_KILLED_BY_BLAST));
    EXPECT_FLOAT_EQ(npc->hitDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(npc->hitDirection.y, 0.0f);
}

TEST_F(Reactions, ComplyOrdersByKindAndAddressee) {
    // An enemy addressed in a compliant state, an enemy addressed in no such
    // state (more intimidated instead), an enemy and a civilian both
    // addressed to someone else: only the first and the civilian comply.
    PlaceAll({true, true, true, false});
    npcs[0]->bodyState = 4;
    // The player looks along +z; each order comes from straight behind each
    // NPC's own line (the player stands on it).
    struct Case {
        int index;
        bool addressed;
        bool complies;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, true}};
    for (const Case& c : cases) {
        TestNPC* n = npcs[static_cast<std::size_t>(c.index)];
        player->matrix.row[3] = MathLib::Vec4f{n->matrix.row[3].x, 0, 0, 1};
        Event(0x280200, player->matrix.row[3].Xyz(), player->id,
              [&] { Comply(player->id, c.addressed ? n->id : 4242, 0); }, 3);
        EXPECT_EQ(n->flags.IsFlagSet(NPCF_COMPLY), c.complies) << c.index;
    }
}

TEST_F(Reactions, AFriendlyBehindAWallDoesNotComplyAnEnemyDoes) {
    // A wall between the player (origin) and the NPCs (z = 1000).
    tools::ColEntryDesc e;
    const float mn[3] = {-2000, 0, 490}, mx[3] = {2000, 400, 510};
    std::vector<tools::ColTri> tris;
    tools::AddSolidBox(tris, mn, mx, 1, 0x4008); // seen by sight rays
    e.tris = tris;
    tools::Bytes wall;
    std::string error;
    ASSERT_TRUE(tools::WriteCollisionFile({{e}}, wall, error)) << error;
    ASSERT_TRUE(LoadCollisionFileBytes("wall.geocol", wall.data(), wall.size()));
    world->RegisterCollisionInformation("wall.geocol");
    PlaceAll({false, true});
    for (TestNPC* n : npcs) {
        const bool enemy = n->IsEnemy();
        SCOPED_TRACE(enemy ? "enemy" : "friendly");
        n->bodyState = 15;
        player->matrix.row[3] = MathLib::Vec4f{n->matrix.row[3].x, 0, 0, 1};
        player->matrix.row[2] = MathLib::Vec4f{0, 0, 1, 0};
        EXPECT_EQ(n->CheckForComply(player->id), enemy ? 1 : 0);
        // Looked at from 40 degrees aside: no one obeys.
        player->matrix.row[2] = MathLib::Vec4f{std::sin(0.70f), 0, std::cos(0.70f), 0};
        EXPECT_EQ(n->CheckForComply(player->id), 0);
        EXPECT_EQ(n->CheckForComply(-1), 0);
        EXPECT_EQ(n->CheckForComply(12345), 0);
    }
    world->UnregisterCollisionInformation();
    ClearCollisionData();
}

TEST_F(Reactions, ANeverComplyingEnemyRefusesWithASound) {
    Place();
    npc->unrestrainable = 1;
    Event(0x280200, {0, 0, 0}, player->id, [&] { Comply(player->id, npc->id, 1); }, 3);
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_COMPLY));
    EXPECT_EQ(Lines("refuses"), 1);
    EXPECT_EQ(Controller()->GetNPCSoundManager()->Waiting(3), 1);
}

// The player's restrain message carries the id -1: the restrainer word keeps
// it, and the message's sender names who made the arrest.
TEST_F(Reactions, RestrainOrderKeepsItsSender) {
    Place();
    ASSERT_TRUE(world->WORLDSendMessageImmediate(player->id, 0x14000, npc->id, {0, 0, 0}, -1, nullptr));
    Frames(1);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_RESTRAIN_ORDER));
    EXPECT_EQ(npc->restrainer, -1);
    EXPECT_EQ(npc->restrainSender, player->id);
}

TEST_F(Reactions, GasMaskHurtAndStare) {
    Place();
    gas = blasttest::AddGas(kNPCAt + MathLib::Vec3f{0, 130, 100}, 60.0f);
    npc->flags.SetFlag(NPCF_GAS_MASK);
    Frames(1);
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_GASSED));
    npc->flags.ClearFlag(NPCF_GAS_MASK);
    Frames(1);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_GASSED));

    // Hurt below 301, told once.
    npc->SetHealth(301.0f);
    Frames(1);
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_HURT_REPORTED));
    npc->SetHealth(300.5f);
    Frames(1);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HURT_REPORTED));

    // The player walks up facing the NPC's back: stared at only within 120.
    player->matrix.row[3] = MathLib::Vec4f{0, 0, kNPCAt.z - 200, 1};
    Frames(1);
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_STARED_AT_REPORTED));
    player->matrix.row[3] = MathLib::Vec4f{0, 0, kNPCAt.z - 100, 1};
    Frames(1);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_STARED_AT_REPORTED));
    EXPECT_EQ(Lines("stared at"), 1);
}

TEST_F(Reactions, FlashBangsByThrowerAndCover) {
    Place();
    const int bullet = SpawnBulletFrom(*npc, kNPCAt + MathLib::Vec3f{0, 5000, 0}, {0, 1, 0}, 0, 0, 0);
    ASSERT_GE(bullet, 0);
    auto* grenade = dynamic_cast<ENTITYVEXAProjectile*>(EntityFromWorld(bullet));
    ASSERT_NE(grenade, nullptr);
    grenade->thrownByNPC = true;
    world->WORLDRegisterWorldEvent(bullet, 0x200200, kNPCAt + MathLib::Vec3f{300, 0, 0}, bullet, nullptr);
    npc->PollWorldMessage();
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_HEARD_BLAST)); // an enemy ignores its own side's
    // Any other sender counts as a player's: the flash is seen.
    Event(0x200200, kNPCAt + MathLib::Vec3f{300, 0, 0}, player->id);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HEARD_BLAST));
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_FLASHED));
}

TEST_F(Reactions, AnExplosionByThePlayerKillsAnUnawareEnemyAsUnauthorisedForce) {
    Place();
    npc->aware = 0;
    ASSERT_TRUE(blasttest::PostExplosion(kNPCAt, 800.0f, player->id)); // reaches 2000
    Frames(1);
    EXPECT_LE(npc->MyHealth(), 0.0f);
    EXPECT_EQ(Lines("unauthorised force"), 1);
    // A blast straight under it leaves no NaN in the hit direction.
    EXPECT_FALSE(std::isnan(npc->hitDirection.x));
    EXPECT_FLOAT_EQ(npc->hitDirection.Magnitude(), 0.0f);
}

// ---- hits -----------------------------------------------------------------------

struct Hits : Reactions {
    int bullet = -1;
    // A projectile of the player's (kept out of everyone's way) carrying
    // the fields.
    ENTITYVEXAProjectile* Shot(int weapon, int ammo, int firerClass) {
        bullet = SpawnBulletFrom(*player, {0, 50000, 0}, {0, 1, 0}, weapon, ammo, firerClass);
        auto* p = dynamic_cast<ENTITYVEXAProjectile*>(EntityFromWorld(bullet));
        EXPECT_NE(p, nullptr);
        return p;
    }
    // A projectile hit at a height above the feet on a surface, flying
    // along dir, with damage announced first.
    void Hit(ENTITYVEXAProjectile* p, float damage, int surface = 18, float height = 100.0f,
             MathLib::Vec3f dir = {0, 0, 1}) {
        if (damage > 0.0f) npc->DecrementHealth(damage, nullptr);
        COLLISION_REC r{};
        r.otherId = p ? p->id : 4242;
        r.otherKind = COLLREC_PROJECTILE_HIT;
        r.surfaceBits = static_cast<unsigned short>(surface);
        r.contactPoint = npc->matrix.row[3].Xyz() + MathLib::Vec3f{0, height, 0};
        r.contactNormal = dir;
        npc->EntityCollisionHandler(p, r, false);
    }
};

TEST_F(Hits, LimbsHalveDamageAndHalveAgainOutOfAction) {
    Place();
    struct Case {
        int surface;
        int state;
        float left;
    } cases[] = {{18, 15, 200}, {16, 15, 250}, {14, 15, 250}, {17, 10, 275}, {18, 10, 200}};
    for (const Case& c : cases) {
        npc->SetHealth(300.0f);
        npc->bodyState = c.state;
        Hit(Shot(0, 0, 0), 100.0f, c.surface);
        EXPECT_FLOAT_EQ(npc->MyHealth(), c.left) << c.surface << " " << c.state;
    }
    // Damage without a record stays pending until the next record.
    npc->SetHealth(300.0f);
    npc->DecrementHealth(40.0f, nullptr);
    EXPECT_FLOAT_EQ(npc->MyHealth(), 300.0f);
    Hit(Shot(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(npc->MyHealth(), 260.0f);
}

TEST_F(Hits, HeadShotsByAmmunition) {
    Place();
    npc->bodyState = 15;
    // Kind 5 kills on the eighth head hit.
    for (int i = 1; i <= 8; ++i) {
        npc->SetHealth(1000.0f);
        Hit(Shot(0, 5, 0), 0.0f, 18, 170.0f);
        EXPECT_EQ(npc->MyHealth() <= 0.0f, i == 8) << i;
    }
    EXPECT_EQ(npc->headHits, 0);
    // Any other kind kills at once; crouching lowers the head to 100.
    npc->SetHealth(1000.0f);
    npc->flags.SetFlag(NPCF_CROUCHING);
    Hit(Shot(0, 0, 0), 0.0f, 18, 120.0f);
    EXPECT_LE(npc->MyHealth(), 0.0f);
    npc->flags.ClearFlag(NPCF_CROUCHING);
    // Kind 14 leaves 1.
    npc->SetHealth(1000.0f);
    Hit(Shot(0, 14, 0), 5000.0f);
    EXPECT_FLOAT_EQ(npc->MyHealth(), 1.0f);
}

TEST_F(Hits, AGoneOrForeignProjectileReadsAsAnUnknownFirersPlainShot) {
    Place();
    npc->SetHealth(1000.0f);
    Hit(nullptr, 0.0f, 16, 100.0f, {0, -1, 0}); // no entity, straight down
    EXPECT_EQ(npc->lastAttacker, -1);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HIT_LEFT_ARM));
    EXPECT_FALSE(std::isnan(npc->hitDirection.x));
    EXPECT_EQ(Lines("unauthorised"), 0);
    // A record naming the player itself (not a projectile) reads the same.
    COLLISION_REC r{};
    r.otherId = player->id;
    r.otherKind = COLLREC_PROJECTILE_HIT;
    r.contactPoint = kNPCAt;
    npc->EntityCollisionHandler(player, r, false);
    EXPECT_EQ(npc->lastAttacker, -1);
    // The brain hears of the first hit only.
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_SHOT_REPORTED));
}

TEST_F(Hits, DartsDropAfterThirtySecondsAtOnceOnTheHeadAndHalveWhatIsLeft) {
    Place();
    npc->bodyState = 15;
    npc->SetHealth(1000.0f);
    Hit(Shot(32, 12, 0), 0.0f);
    npc->CheckForHits();
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_TRANQUILLISED));
    EXPECT_GT(npc->MyHealth(), 0.0f);
    EXPECT_FLOAT_EQ(npc->bleedOutTimer.duration, 30.0f);
    const float start = npc->bleedOutTimer.start;
    // 10 s later a second dart leaves 10 s (half the 20 s left).
    Frames(100);
    npc->bodyState = 15;
    Hit(Shot(32, 12, 0), 0.0f);
    npc->CheckForHits();
    EXPECT_NEAR(npc->bleedOutTimer.start + npc->bleedOutTimer.duration - BrainTimer::Now(), 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(npc->bleedOutTimer.start, start);
    // Another at 19 s: half of 1 s is under 5: it drops at once.
    Frames(90);
    npc->bodyState = 15;
    Hit(Shot(32, 12, 0), 0.0f);
    npc->CheckForHits();
    EXPECT_EQ(npc->bodyState, 12);
    EXPECT_LT(npc->bleedOutTimer.start, 0.0f);
    // A dart in the head drops it at once.
    npc->bodyState = 15;
    Hit(Shot(32, 12, 0), 0.0f, 18, 170.0f);
    npc->CheckForHits();
    EXPECT_EQ(npc->bodyState, 12);
    EXPECT_GT(npc->MyHealth(), 0.0f);
}

TEST_F(Hits, TheBleedOutRunsOutIntoADrop) {
    Place();
    npc->bodyState = 15;
    Hit(Shot(0, 12, 0), 0.0f);
    npc->CheckForHits();
    Frames(299);
    npc->collisionStatus &= ~COLLSTAT_HIT_BY_ENTITY;
    npc->CheckForHits();
    EXPECT_EQ(npc->bodyState, 15);
    Frames(2);
    npc->CheckForHits();
    EXPECT_EQ(npc->bodyState, 12);
}

TEST_F(Hits, OutOfActionHitsKillUnlessSoft) {
    Place();
    struct Case {
        int state;
        int ammo; // 13 beanbag
        int after;
        bool dead;
    } cases[] = {{4, 13, 12, false}, {4, 0, 1, true}, {10, 0, 1, true}, {12, 0, 12, true}, {10, 13, 10, false}};
    for (const Case& c : cases) {
        npc->SetHealth(1000.0f);
        npc->bodyState = c.state;
        npc->ChangeBodyState(c.state);
        npc->IsNPCStateInitialized();
        Hit(Shot(0, c.ammo, 0), 0.0f);
        npc->CheckForHits();
        EXPECT_EQ(npc->bodyState, c.after) << c.state << " " << c.ammo;
        EXPECT_EQ(npc->MyHealth() <= 0.0f, c.dead) << c.state << " " << c.ammo;
    }
}

TEST_F(Hits, UnauthorisedForceCostsTimeOncePerThreeSeconds) {
    PlaceAll({true, false});
    auto& events = Game::Instance()->notifiedEvents;
    struct Case {
        std::size_t index;
        int state;
        float seconds;
    } cases[] = {{0, 4, -30.0f}, {1, 15, -20.0f}};
    for (const Case& c : cases) {
        npc = npcs[c.index];
        npc->bodyState = c.state;
        events.clear();
        Hit(Shot(0, 0, 4), 10.0f);
        Hit(Shot(0, 0, 4), 10.0f);
        ASSERT_EQ(events.size(), 1u) << c.index;
        float seconds = 0.0f;
        std::memcpy(&seconds, &events[0].value, sizeof seconds);
        EXPECT_FLOAT_EQ(seconds, c.seconds);
        Frames(31);
        Hit(Shot(0, 0, 4), 10.0f);
        EXPECT_EQ(events.size(), 2u) << c.index;
    }
    // The compliant enemy counts statistic 3; the standing civilian not.
    EXPECT_EQ(Controller()->MedalCount(3), 1);
    // A shot by an NPC's firer class is no unauthorised force.
    events.clear();
    Frames(31);
    Hit(Shot(0, 0, 2), 10.0f);
    EXPECT_TRUE(events.empty());
}

TEST_F(Hits, MedalsCountOncePerNPC) {
    Place();
    for (int k = 0; k < 4; ++k) {
        npc->MedalCounter(k);
        npc->MedalCounter(k);
        EXPECT_EQ(Controller()->MedalCount(k), 1) << k;
    }
    npc->MedalCounter(4);
    npc->MedalCounter(-1);
    // They are statistics 10 to 13 of the first player's base block, and
    // the statistics report them with base values 9 to 13.
    Controller()->BaseStats(0)[9] = 5;
    NPCGameStat stats{};
    Controller()->GetStats(&stats, -1);
    EXPECT_EQ(5, stats.values[9]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(1, Controller()->BaseStats(0)[10 + k]) << k;
        EXPECT_EQ(1, stats.values[10 + k]) << k;
    }
    EXPECT_EQ(0, Controller()->BaseStats(1)[10]);
}

TEST_F(Hits, ButtStrikesLeaveTheNPCWounded) {
    Place();
    npc->SetHealth(1000.0f);
    npc->bodyState = 15;
    COLLISION_REC r{};
    r.otherId = player->id;
    r.otherKind = COLLREC_CONTACT;
    r.ownContactNumber = COLLREC_BUTT_STRIKE;
    npc->EntityCollisionHandler(player, r, false);
    EXPECT_FLOAT_EQ(npc->MyHealth(), 200.0f);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HIT_BUTT_STRIKE));
    EXPECT_EQ(Controller()->MedalCount(0), 1);
    // A striker that is gone only tells the brain; other contacts do nothing.
    npc->SetHealth(1000.0f);
    r.otherId = 4242;
    npc->EntityCollisionHandler(nullptr, r, false);
    EXPECT_FLOAT_EQ(npc->MyHealth(), 1000.0f);
    r.ownContactNumber = 3;
    npc->EntityCollisionHandler(player, r, false);
    EXPECT_FLOAT_EQ(npc->MyHealth(), 1000.0f);
}

} // namespace

namespace {

TEST_F(Hits, ThePlayersShotFliesToTheNPCInFrontAndItsShoutOrdersIt) {
    PlaceAll({false});
    // Bullets meet collision shapes only: the NPC stands in the demo's body
    // capsules.
    {
        const char* body = kNPC_DrugGang1Info.model;
        Vorn::RegisterModel(body, tools::HumanoidRig::Model());
        tools::Bytes col;
        std::string error;
        ASSERT_TRUE(tools::NPCBodyCollision::CollisionFile(col, error)) << error;
        ASSERT_TRUE(LoadCollisionFileBytes(ModelInstance::CollisionFileName(body).c_str(), col.data(), col.size()));
        npc->ENTITYLoadModel(body, nullptr);
        npckind::MakeCollidable(*npc);
        npc->flagsA |= 0x800000u;
        npc->bodyState = 15;
        Frames(1);
        trace.clear();
    }
    player->matrix.row[2] = MathLib::Vec4f{0, 0, 1, 0}; // facing the NPC at z = 1000
    EXPECT_EQ(player->NPCInFront(), npc->id);
    // The fire state's first step registers the shot with the world and
    // primes the weapon; one round then flies.
    player->WeaponControlState = 0;
    player->ControlsProcess_WeaponFire();
    player->MakeFireFunc();
    EXPECT_EQ(Lines("heard gunfire"), 0);
    Frames(3);
    EXPECT_EQ(Lines("heard gunfire at 1000"), 1);
    EXPECT_EQ(npc->lastAttacker, player->id);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HIT_TORSO));
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_SHOT_REPORTED));
    player->ShoutComply(player->NPCInFront(), false);
    Frames(1);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_COMPLY));
    // Facing away: no one in front; the shot flies on and hits no one.
    player->matrix.row[2] = MathLib::Vec4f{0, 0, -1, 0};
    EXPECT_EQ(player->NPCInFront(), -1);
    npc->lastAttacker = -1;
    player->MakeFireFunc();
    Frames(6);
    EXPECT_EQ(npc->lastAttacker, -1);
}

} // namespace

namespace {

TEST_F(Hits, BloodOnlyOnListedWallSurfacesWithin500Behind) {
    GameInfo* savedInfo = pGameInfo;
    auto infoOwner = std::make_unique<GameInfo>();
    GameInfo& info = *infoOwner;
    pGameInfo = &info;
    info.ActiveProfile[0]->SetU8(SaveOffset::Blood, 1);
    // Walls behind the NPC (the shot flies along +z), each of one surface id.
    struct Case {
        std::uint16_t surface;
        float gap; // from the NPC to the wall
        bool blood;
    } cases[] = {{5, 300, true}, {22, 300, true}, {10, 300, false}, {0, 300, false}, {5, 600, false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "blood" + std::to_string(n++) + ".geocol";
        std::vector<tools::ColTri> tris;
        const float lo[3] = {-500, 0, kNPCAt.z + c.gap}, hi[3] = {500, 400, kNPCAt.z + c.gap + 50};
        tools::AddSolidBox(tris, lo, hi, c.surface, 0xffef);
        tools::ColEntryDesc e;
        e.tris = tris;
        tools::Bytes bytes;
        std::string error;
        ASSERT_TRUE(tools::WriteCollisionFile({{e}}, bytes, error)) << error;
        ASSERT_TRUE(LoadCollisionFileBytes(name.c_str(), bytes.data(), bytes.size()));
        world->RegisterCollisionInformation(name.c_str());
        if (n == 1) Place();
        trace.clear();
        Hit(Shot(0, 0, 0), 0.0f);
        EXPECT_EQ(Lines("blood on the wall"), c.blood ? 1 : 0) << c.surface << " at " << c.gap;
        world->UnregisterCollisionInformation();
    }
    // A dart leaves no blood.
    trace.clear();
    Hit(Shot(32, 12, 0), 0.0f);
    EXPECT_EQ(Lines("blood"), 0);
    ClearCollisionData();
    pGameInfo = savedInfo;
}

} // namespace
