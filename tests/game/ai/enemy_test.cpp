// The enemy NPC, its gun and bursts, the civilian and the medic, and the
// level kinds that place them: action maps, getters, armour, intimidation
// and compliance, sounds remembered, grenades, the burst cycle on the
// hand-driven clock, where shots go, and what each kind's strat starts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Components/EntityLibs/Behaviour.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "game/ai/NPCAnimation.h"
#include "game/ai/NPCKind.h"
#include "game/ai/NPC_Brondel1.h"
#include "game/ai/NPC_Brondel2.h"
#include "game/ai/NPC_Brondel3.h"
#include "game/ai/NPC_Civilian.h"
#include "game/ai/NPC_DrugGang1.h"
#include "game/ai/NPC_DrugGang2.h"
#include "game/ai/NPC_DrugGang3.h"
#include "game/ai/NPC_Medic.h"
#include "game/ai/NPC_StreetGang1.h"
#include "game/ai/NPC_StreetGang2.h"
#include "game/ai/NPC_StreetGang3.h"
#include "game/ai/NPC_StreetGang4.h"
#include "game/ai/NPC_Wounded.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/HumanoidRig.h"

using namespace aitest;

namespace {

using AS = ENTITYanimatedsentient;

// These are the classes the tests place or expect to find in the world: the NPC kinds, plus the
// gun and the grenade that enemies spawn. SetUp hands the table to theEntityList through a count
// function and an index function, so the order of rows is free but each row must be a real
// factory.
EntityFactory* const kKindFactories[] = {
    &NPC_StreetGang1FactoryBase, &NPC_StreetGang2FactoryBase, &NPC_StreetGang3FactoryBase,
    &NPC_StreetGang4FactoryBase, &NPC_DrugGang1FactoryBase,   &NPC_DrugGang2FactoryBase,
    &NPC_DrugGang3FactoryBase,   &NPC_Brondel1FactoryBase,    &NPC_Brondel2FactoryBase,
    &NPC_Brondel3FactoryBase,    &NPC_CivilianFactoryBase,    &NPC_WoundedFactoryBase,
    &NPC_MedicFactoryBase,       &GunFactoryBase,                 &BulletGrenadeFactoryBase};
constexpr int kNumKindFactories = sizeof kKindFactories / sizeof kKindFactories[0];

// The enemy's block after the AI NPC's: header, two effects, four ints.
tools::Bytes EnemyBlock(int defaultState = 1, int neverComplies = 0, int leader = 0, int passive = 0,
                        std::vector<int> options = {1, 0, 0, 0, 0}) {
    // The words are appended in the order the enemy's loader reads them, after the base block. The
    // options go to NPCBlock: EnemyMapBlockAndInjuredWalk sets the fourth one to get the injured
    // walk, and the default here leaves it 0.
    tools::Bytes b = NPCBlock(19, options);
    tools::AppendWord(b, 0x77);
    // These fixed words come back in EnemyMapBlockAndInjuredWalk: 1 and 7 as the kind and script
    // of alertBySound, and 8 as the script of alertBySight. Change them here and there together.
    for (int w : {1, 7, 2, 8}) tools::AppendWord(b, static_cast<std::uint32_t>(w));
    for (int v : {defaultState, neverComplies, leader, passive}) tools::AppendWord(b, static_cast<std::uint32_t>(v));
    return b;
}

// The civilian's own part is a header word, the default state and the flag that comes back as
// ignoresOrders. The state is passed on unchecked, even -1, which CivilianDefaultStateFromTheMap
// uses to see how the loader treats values outside 20 to 22.
tools::Bytes CivilianBlock(int defaultState, int ignores = 0) {
    tools::Bytes b = NPCBlock();
    tools::AppendWord(b, 0x55);
    tools::AppendWord(b, static_cast<std::uint32_t>(defaultState));
    tools::AppendWord(b, static_cast<std::uint32_t>(ignores));
    return b;
}

// The base fixture for most tests here. It adds models, entity factories and clean particle state
// to AIScene, and gives helpers that put records in the map, make them and find their guns.
// Whatever a test changes in global tables beyond this it must put back itself.
struct EnemyScene : AIScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    void SetUp() override {
        AIScene::SetUp();
        // The humanoid rig stands for two of the kinds' models.
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::HumanoidRig::Skeleton(1.0f)));
        // Just these two paths have a model behind them. A kind whose model has another path ends
        // with a null model, and KindsStartWithKindWeaponGunGroupsAndTriggers counts on that.
        Vorn::RegisterModel("AnimSkins\\Enemies\\StreetGang1\\StreetGang1_A.amf", tools::HumanoidRig::Model());
        Vorn::RegisterModel("AnimSkins\\Enemies\\StreetGang2\\StreetGang2_A.amf", tools::HumanoidRig::Model());
        theEntityList.AddFactoryList([] { return kNumKindFactories; },
                                     [](int i) { return kKindFactories[i]; });
        // Particle systems live in static storage and would carry over from an earlier test.
        // ArmouredTorsoBulletHitsSpark expects exactly one system, so the store must be empty at
        // the start.
        EffectsUtil::Persistent::Reset();
    }
    void TearDown() override {
        // The effects go first, while the world of the base fixture still stands, then the base is
        // torn down, then the models, and the archive last. Keep this reverse order of SetUp when
        // adding to either.
        EffectsUtil::Persistent::Reset();
        EffectsUtil::ClearDependencyHandler();
        AIScene::TearDown();
        Vorn::ClearModels();
        files.reset();
    }
    // Adds a record to the map but makes no entity. The caller runs LoadMap and then Make with the
    // returned index. The index stays good as more records are added, since they are appended at
    // the end.
    int AddKind(const char* className, MathLib::Vec3f at, tools::Bytes block) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName(className), className);
        // Elements 12 to 14 are the translation of the record's placement matrix, so at {0, 0,
        // 300} the entity stands 300 units along z.
        e.placement[12] = at.x;
        e.placement[13] = at.y;
        e.placement[14] = at.z;
        e.deferred = 1;
        e.instanceData = std::move(block);
        map.entities.push_back(std::move(e));
        return static_cast<int>(map.entities.size()) - 1;
    }
    // Gives null when the entity made is not a T, so callers assert on the result before they use
    // it.
    template <class T> T* MakeAs(int index) { return dynamic_cast<T*>(Make(index)); }
    // An enemy of the kind, made and started (its strat's Init has run).
    template <class T = ENTITYVEXAEnemyNPC>
    T* Enemy(const char* className = "NPC_StreetGang1", MathLib::Vec3f at = {0, 0, 0},
             tools::Bytes block = EnemyBlock()) {
        // The record has to be in the map before LoadMap. Records a test added earlier are loaded
        // by the same call, as the punch scene does with its player. Records added after Enemy
        // returns need a LoadMap of their own, as in IntimidatedFromBehindWithin60DegreesAndRange.
        const int i = AddKind(className, at, std::move(block));
        LoadMap();
        T* e = MakeAs<T>(i);
        // One unfrozen frame lets the strat start, which sets the kind and weapon and spawns the
        // gun. Freezing before it would leave the enemy without them.
        Frames(1);
        // Held still from here on (its strat no longer steps it): the
        // tests drive its parts by hand.
        if (e) e->flagsB |= ENTITYB_FROZEN;
        return e;
    }
    // Looks the gun up by id each time instead of keeping a pointer, because an enemy can change
    // guns: after complying it draws a pistol and gunId names another entity. The result is null
    // if the id names no gun.
    Gun* GunOf(ENTITYVEXAEnemyNPC* e) { return dynamic_cast<Gun*>(world->GetEntityFromWorld(e->gunId)); }
    bool InGroup(int id, const char* group) {
        tnode* g = world->FindGroup(group);
        // A group nobody has joined may not exist at all, and that counts as not being a member.
        // Empty slots in the member list are skipped.
        if (!g) return false;
        for (Entity* m : g->Members())
            if (m && m->id == id) return true;
        return false;
    }
};

// ---- action maps ----

TEST(EnemyActionMaps, FourMapsOf131RowsOverTheCommonRows) {
    // The order here is the order of the columns in the rows table below: anim[0] and loops[0]
    // belong to the first map, and so on.
    const AS::animactionmap* maps[4] = {SingleHandedUnaware, SingleHandedAware, DoubleHandedUnaware,
                                        DoubleHandedAware};
    for (const AS::animactionmap* m : maps) {
        for (int r = 0; r < kNumNPCCommonActions; ++r) {
            EXPECT_STREQ(m[r].animationName, NPCCommonActions[r].animationName) << r;
            // This compares pointers, not contents: the common rows of each map must share the
            // very overlay lists of NPCCommonActions. The names are compared as text.
            EXPECT_EQ(m[r].secondaryActions, NPCCommonActions[r].secondaryActions) << r;
        }
        for (int r = 85; r < kNumEnemyActions; ++r) ASSERT_NE(m[r].animationName, nullptr) << r;
    }
    // Rows of the enemy's table: animation in SHU / SHA / DHU / DHA, loops.
    const struct {
        // The index into each map, then one animation name and one loop count for each of the four
        // maps. Walk and run rows hold -1 in all maps, while row 118 holds -1 in the unaware
        // double-handed map and 0 in the others.
        int row;
        const char* anim[4];
        int loops[4];
    } rows[] = {
        {85, {"NPCA_StreetGIdle1_SHU", "NPCA_StreetGIdle1_SHA", "NPCA_StreetGIdle1_SHU", "NPCA_StreetGAim1_DHA"}, {0, 0, 0, 0}},
        {87, {"NPCA_StreetGWalk_SHU", "NPCA_StreetGWalk_SHA", "NPCA_StreetGWalk_DHU", "NPCA_StreetGStealthForward_DHA"}, {-1, -1, -1, -1}},
        {88, {"NPCA_StreetGRun_SHU", "NPCA_StreetGRun_SHU", "NPCA_StreetGRun_DHA", "NPCA_StreetGRun_DHA"}, {-1, -1, -1, -1}},
        {92, {"NPC_SH_LeftTurn", "NPC_SH_LeftTurn", "NPC_DH_LeftTurn", "NPC_DH_LeftTurn"}, {0, 0, 0, 0}},
        {101, {"NPCA_StreetGCrouchRollLeft_SHA", "NPCA_StreetGCrouchRollLeft_SHA", "NPCA_StreetGCrouchRollLeft_SHA", "NPCA_StreetGCrouchRollLeft_SHA"}, {0, 0, 0, 0}},
        {112, {"NPC_DH_QuickHit1", "NPC_DH_QuickHit1", "NPC_DH_QuickHit1", "NPC_DH_QuickHit1"}, {0, 0, 0, 0}},
        {118, {"NPCUA_Ransack1", "NPCUA_Ransack1", "NPCUA_Ransack1", "NPCUA_Ransack1"}, {0, 0, -1, 0}},
        {127, {"NPCA_StreetGDoorKick_DHA", "NPCA_StreetGDoorKick_DHA", "NPCA_StreetGDoorKick_DHA", "NPCA_StreetGDoorKick_DHA"}, {0, 0, 0, 0}},
        {130, {"NPC_CallBackUp_Point_SHA", "NPC_CallBackUp_Point_SHA", "NPC_CallBackUp_Point_DHA", "NPC_CallBackUp_Point_DHA"}, {0, 0, 0, 0}},
    };
    for (const auto& r : rows)
        for (int m = 0; m < 4; ++m) {
            EXPECT_STREQ(maps[m][r.row].animationName, r.anim[m]) << "row " << r.row << " map " << m;
            EXPECT_EQ(maps[m][r.row].loopCount, r.loops[m]) << "row " << r.row << " map " << m;
        }
    // A row's action name is separate from its animation name. Row 85 is the action
    // NPCSU_StreetGIdle1 but plays NPCA_StreetGIdle1_SHU, so one can't be derived from the other.
    EXPECT_STREQ(SingleHandedUnaware[85].actionName, "NPCSU_StreetGIdle1");
    EXPECT_STREQ(SingleHandedUnaware[127].actionName, "NPCA_DoorKick");

    // Overlay lists: which maps carry them on rows 87 (walk), 89 (back
    // walk) and 110 (aim), and their two rows.
    EXPECT_EQ(SingleHandedUnaware[87].secondaryActions, nullptr);
    EXPECT_EQ(DoubleHandedUnaware[87].secondaryActions, nullptr);
    // The two double-handed maps share one list for the back walk, so a change to that list shows
    // in both.
    EXPECT_EQ(DoubleHandedUnaware[89].secondaryActions, DoubleHandedAware[89].secondaryActions);
    EXPECT_EQ(SingleHandedUnaware[89].secondaryActions, nullptr);
    const AS::animsecondarymap* sa = SingleHandedAware[110].secondaryActions;
    ASSERT_NE(sa, nullptr);
    EXPECT_STREQ(sa[0].animationName, "NPCA_StreetGSingleFire_SHA");
    EXPECT_STREQ(sa[1].animationName, "NPCA_StreetGMac10Fire_SHA");
    // An id of -1 ends an overlay list. Here entries 0 and 1 are real and entry 2 is the end mark,
    // so code that walks the list must stop on the id.
    EXPECT_EQ(sa[2].id, -1);
    const AS::animsecondarymap* da = DoubleHandedAware[94].secondaryActions;
    ASSERT_NE(da, nullptr);
    EXPECT_STREQ(da[1].animationName, "NPCA_StreetGCrouchAssaultFire_DHA");

    // The two double-handed maps differ only on rows 85-87 (idles, walk),
    // 118 (repeat) and the overlay lists.
    for (int r = 85; r < kNumEnemyActions; ++r) {
        // Rows 85 to 87 hold different animations by design: row 87 walks with
        // NPCA_StreetGWalk_DHU when unaware and NPCA_StreetGStealthForward_DHA when aware. Row 118
        // isn't skipped, as its name is the same and just the loop count differs.
        if (r == 85 || r == 86 || r == 87) continue;
        EXPECT_STREQ(DoubleHandedUnaware[r].animationName, DoubleHandedAware[r].animationName) << r;
    }
}

TEST(CivilianActionMaps, CivilianAndMedicRows) {
    // Row 84 still comes from the common table, while the rows checked after it are the civilian's
    // own. The medic's table is separate and gives row 88 another use, the run.
    EXPECT_STREQ(CivilianAnimMap[84].animationName, NPCCommonActions[84].animationName);
    EXPECT_STREQ(CivilianAnimMap[90].animationName, "NPCA_CivCompliantDie");
    EXPECT_STREQ(CivilianAnimMap[92].actionName, "NPCUA_Restrained2");
    EXPECT_STREQ(MedicAnimMap[88].animationName, "NPCUA_ParaRun");
    EXPECT_EQ(MedicAnimMap[85].loopCount, -1);
    EXPECT_EQ(MedicAnimMap[91].loopCount, 0);
}

// ---- maps, getters, shots, armour ----

TEST_F(EnemyScene, ActionMapAndFireStyleFollowWeaponAndAwareness) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    const AS::animactionmap* SHU = SingleHandedUnaware;
    const AS::animactionmap* SHA = SingleHandedAware;
    const AS::animactionmap* DHU = DoubleHandedUnaware;
    const AS::animactionmap* DHA = DoubleHandedAware;
    // The table lists, for each weapon type, the map when unaware, the map when aware and the fire
    // style. Type 28 with aware set must give DoubleHandedAware and the single-shot flag. Types
    // 32, 33 and 38 are invalid here and have null maps.
    const struct {
        int type;
        const AS::animactionmap* unaware;
        const AS::animactionmap* awareMap;
        int style; // 48, 49 or 0 (invalid)
    } rows[] = {{28, DHU, DHA, 48}, {29, SHU, SHA, 49}, {30, SHU, SHA, 48}, {31, DHU, DHA, 49},
                {32, nullptr, nullptr, 0}, {33, nullptr, nullptr, 0}, {34, DHU, DHA, 48}, {35, DHU, DHA, 49},
                {36, DHU, DHA, 49}, {37, DHU, DHA, 49}, {38, nullptr, nullptr, 0}, {39, DHU, DHA, 49},
                {40, DHU, DHA, 49}};
    for (const auto& r : rows) {
        for (int awareValue : {0, 1}) {
            // Start from a known map and no style.
            e->weaponType = 30;
            // Type 30 and unaware gives SingleHandedUnaware, so each case starts from the same
            // map. An invalid type must leave that map in place, which is why the expected map
            // below falls back to SHU.
            e->aware = 0;
            e->SetMyAnimationMap();
            // SetMyAnimationMap sets one style flag and doesn't clear the other, so both must be
            // cleared by hand. Otherwise the flag left by the previous weapon type would fail the
            // next case.
            e->flags.ClearFlag(NPCF_SINGLE_SHOT);
            e->flags.ClearFlag(NPCF_AUTOMATIC);
            prints.clear();
            e->weaponType = r.type;
            e->aware = awareValue;
            e->SetMyAnimationMap();
            const AS::animactionmap* want = r.unaware ? (awareValue ? r.awareMap : r.unaware) : SHU;
            EXPECT_EQ(e->GetActionMap(0), want) << "type " << r.type << " aware " << awareValue;
            EXPECT_EQ(e->flags.IsFlagSet(NPCF_SINGLE_SHOT), r.style == 48) << r.type;
            EXPECT_EQ(e->flags.IsFlagSet(NPCF_AUTOMATIC), r.style == 49) << r.type;
            // The counter was emptied just before this case's call, so 2 means that a single call
            // with an invalid type prints the warning twice. Valid types print none.
            EXPECT_EQ(Count("BRAIN: Warning: Invalid weapon defined"), r.style == 0 ? 2 : 0) << r.type;
        }
    }
    // A later pistol keeps the automatic flag beside the single-shot one.
    e->weaponType = 31;
    // Type 31 sets the automatic flag, then type 30 adds the single-shot flag. Code that reads the
    // flags after a weapon change can therefore find both set.
    e->SetMyAnimationMap();
    e->weaponType = 30;
    e->SetMyAnimationMap();
    EXPECT_TRUE(e->flags.IsFlagSet(NPCF_SINGLE_SHOT));
    EXPECT_TRUE(e->flags.IsFlagSet(NPCF_AUTOMATIC));
}

TEST_F(EnemyScene, GettersByBodyPositionAndAlternation) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // A flag of -1 stands for no position flag at all, which gives the standing rows. Peeking left
    // or right has its own aim row but shares reload row 109 with standing, and crouching alone
    // reloads with row 98.
    const struct {
        int flag;
        int aim, reload;
    } positions[] = {{-1, 110, 109}, {NPCF_CROUCHING, 94, 98}, {NPCF_PEEK_LEFT, 105, 109}, {NPCF_PEEK_RIGHT, 108, 109}};
    for (const auto& p : positions) {
        // The position flags are cleared as a group, so that each case has at most one of them.
        e->flags.ClearFlags(gBodyFlagsMask);
        if (p.flag >= 0) e->flags.SetFlag(p.flag);
        EXPECT_EQ(e->GetAimAnim(), p.aim) << p.flag;
        EXPECT_EQ(e->GetFireAnim(), p.aim) << p.flag;
        EXPECT_EQ(e->GetReloadAnim(), p.reload) << p.flag;
    }
    // The two restrained rows alternate: each call answers with the one not now playing, so 124
    // gives 125 and 125 gives 124. Lying on the back comes first and gives 44, even though the
    // current row is still 125.
    e->animation = 124;
    EXPECT_EQ(e->GetRestrainedAnim(), 125);
    e->animation = 125;
    EXPECT_EQ(e->GetRestrainedAnim(), 124);
    e->flags.SetFlag(NPCF_LIES_BACK);
    EXPECT_EQ(e->GetRestrainedAnim(), 44);
    EXPECT_EQ(e->GetDropToRestrainedAnim(), 46);
    EXPECT_EQ(e->GetWalkAnim(), 87);
    // The injured walk replaces both the walk and the run with row 17, so an injured enemy moves
    // in the same way whichever its brain asks for.
    e->injuredWalk = 1;
    EXPECT_EQ(e->GetWalkAnim(), 17);
    EXPECT_EQ(e->GetRunAnim(), 17);

    // The animation step sets exactly one body position from the row.
    const struct {
        int row, flag;
    } steps[] = {{42, NPCF_CROUCHING}, {98, NPCF_CROUCHING}, {103, NPCF_PEEK_LEFT}, {108, NPCF_PEEK_RIGHT},
                 {107, NPCF_STANDING}, {110, NPCF_STANDING}};
    for (const auto& s : steps) {
        e->animation = s.row;
        // Status 3 marks the playing animation as finished, as BodyStep does later on.
        e->animationStatus = 3;
        e->NPCPlayAnim();
        // Flags 18 to 21 are checked one by one, so a position left from the previous step fails
        // the test. Going from row 98 to row 103 must clear crouching as well as set the left
        // peek.
        for (int f = 18; f <= 21; ++f) EXPECT_EQ(e->flags.IsFlagSet(f), f == s.flag) << s.row << " flag " << f;
    }
    // A reload empties the clip and burst counts.
    e->bulletsFiredFromClip = 9;
    e->bulletsFiredInBurst = 3;
    e->animation = 109;
    e->NPCPlayAnim();
    EXPECT_EQ(e->bulletsFiredFromClip, 0);
    EXPECT_EQ(e->bulletsFiredInBurst, 0);
}

TEST_F(EnemyScene, ShotAnimationByHitLocationPoseAndArmour) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // Each case lists the hit and pose flags, the armour and the expected row. A left leg with a
    // right arm gives 115, the right arm's row. With armour 1, the torso and the left arm give
    // 112, while a right leg keeps 116 and a head hit keeps 111.
    const struct {
        std::vector<int> flags;
        int armour;
        int row;
    } rows[] = {
        {{}, 0, 111},
        {{NPCF_HIT_TORSO}, 0, 111},
        {{NPCF_HIT_LEFT_LEG}, 0, 114},
        {{NPCF_HIT_LEFT_ARM}, 0, 113},
        {{NPCF_HIT_RIGHT_LEG}, 0, 116},
        {{NPCF_HIT_RIGHT_ARM}, 0, 115},
        {{NPCF_HIT_LEFT_LEG, NPCF_HIT_RIGHT_ARM}, 0, 115}, // later tests override
        {{NPCF_LIES_FRONT}, 0, 53},
        {{NPCF_LIES_BACK}, 0, 54},
        {{NPCF_HIT_TORSO}, 1, 112},
        {{NPCF_HIT_LEFT_ARM}, 1, 112},
        {{NPCF_HIT_RIGHT_LEG}, 1, 116}, // legs never take the armour flinch
        {{NPCF_HIT_HEAD}, 1, 111},
    };
    for (const auto& r : rows) {
        // All flags are cleared, not just the hit flags, because pose flags such as
        // NPCF_LIES_FRONT also choose the row and would leak into the next case.
        e->flags.ClearAllFlags();
        for (int f : r.flags) e->flags.SetFlag(f);
        e->armour = r.armour;
        EXPECT_EQ(e->GetShotAnim(), r.row) << "case armour " << r.armour << " first flag "
                                            << (r.flags.empty() ? -1 : r.flags[0]);
    }
    e->armour = 0;
    e->flags.ClearAllFlags();
    e->flags.SetFlag(NPCF_CROUCHING);
    std::map<int, int> seen;
    // While crouching the row is picked at random between 99 and 100. Forty draws make it very
    // unlikely that one of them is missing, unless the odds are far from even.
    for (int i = 0; i < 40; ++i) ++seen[e->GetShotAnim()];
    // The size has to be checked before the two lookups, because operator[] on a map inserts a
    // missing key and would hide a row that was never drawn.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[99], 0);
    EXPECT_GT(seen[100], 0);
}

TEST_F(EnemyScene, ArmourHalvesTorsoAndArmHitsOnly) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // A blow of 20 is cut to 10 when armour is on and the torso or an arm is hit. A head flag or
    // NPCF_HIT_AMMO_KIND_4_7 beside the torso brings the full 20 back, and leg hits are not
    // reduced.
    const struct {
        std::vector<int> flags;
        int armour;
        float taken;
    } rows[] = {{{NPCF_HIT_TORSO}, 1, 10.0f},
                {{NPCF_HIT_LEFT_ARM}, 1, 10.0f},
                {{NPCF_HIT_RIGHT_ARM}, 1, 10.0f},
                {{NPCF_HIT_TORSO, NPCF_HIT_HEAD}, 1, 20.0f},
                {{NPCF_HIT_TORSO, NPCF_HIT_AMMO_KIND_4_7}, 1, 20.0f},
                {{NPCF_HIT_LEFT_LEG}, 1, 20.0f},
                {{NPCF_HIT_RIGHT_LEG}, 1, 20.0f},
                {{NPCF_HIT_TORSO}, 0, 20.0f}};
    for (const auto& r : rows) {
        e->flags.ClearAllFlags();
        for (int f : r.flags) e->flags.SetFlag(f);
        e->armour = r.armour;
        e->SetHealth(100.0f);
        e->DecrementHealth(20.0f, nullptr);
        // The damage waits for the hit's collision record.
        EXPECT_TRUE(e->flags.IsFlagSet(NPCF_DAMAGE_PENDING));
        // The amount must be that of this hit alone: every case deals 20 again, and a sum carried
        // over from earlier cases would fail here.
        EXPECT_FLOAT_EQ(e->pendingDamage, r.taken) << r.flags[0] << " armour " << r.armour;
    }
}

TEST_F(EnemyScene, ArmouredTorsoBulletHitsSpark) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    EffectsUtil::OpenDependencyHandler();
    const char* sparks = "enemy_armour_hit_sparks.particlesystem";
    // The effect's text is parsed and put in the handler's cache by hand under the file name the
    // game asks for, so no effect file has to be found. TearDown clears the handler again.
    EffectsUtil::dependencyHandler.cache[sparks] = EffectsUtil::Parse(tools::DemoEffectText(sparks).c_str());
    ASSERT_NE(EffectsUtil::dependencyHandler.cache[sparks], nullptr);
    COLLISION_REC rec{};
    rec.contactNormal = {0, 0, 1};
    // The four cases run against the same enemy and nothing is reset between them, so the single
    // system found after the loops is the sum of all cases. Had an unarmoured hit or the other
    // kind sparked too, the count would be higher.
    for (int kind : {1, 2}) {
        for (int armour : {0, 1}) {
            e->armour = armour;
            e->flags.SetFlag(NPCF_HIT_TORSO);
            rec.otherKind = kind;
            e->EntityCollisionHandler(nullptr, rec, true);
        }
    }
    // Only the armoured torso hit by a bullet (kind 1) starts the sparks.
    ASSERT_EQ(EffectsUtil::Persistent::Systems().size(), 1u);
    EXPECT_TRUE(EffectsUtil::Persistent::Systems()[0]->IsStarted());
}

// ---- intimidation, compliance, sounds, grenades ----

TEST_F(EnemyScene, IntimidationRisesOncePerStepBelowTheThresholdAfterTheGate) {
    ENTITYVEXAEnemyNPC* e = Enemy("NPC_StreetGang1");
    ASSERT_NE(e, nullptr);
    const float max = e->GetMaxHealth();
    // The maximum has to leave room for the first rise. The value is compared with the maximum
    // less damage before 60 is added, so the second rise is still allowed from 60.
    ASSERT_GT(max, 100.0f);
    EXPECT_FLOAT_EQ(e->GetDamage(), 0.0f);
    e->IncrementIntimidationValue(60.0f);
    e->IncrementIntimidationValue(60.0f); // inside the 0.2 s step: refused
    EXPECT_FLOAT_EQ(e->intimidationValue, 60.0f);
    // Three frames of 0.1 s make 0.3 s, which is past the 0.2 s step, so the next rise is taken.
    Frames(3, 0.1f);
    e->IncrementIntimidationValue(60.0f);
    EXPECT_FLOAT_EQ(e->intimidationValue, 120.0f);
    // At or above max - damage: no rise.
    e->intimidationValue = max;
    // The step has run out again here, so a refusal can come from the threshold alone and not from
    // the timer.
    Frames(3, 0.1f);
    e->IncrementIntimidationValue(60.0f);
    EXPECT_FLOAT_EQ(e->intimidationValue, max);

    // Over the threshold before the 2 s gate: nothing; after it, comply set
    // on every update while it holds.
    e->intimidationGateTimer.StartTimer();
    e->intimidationValue = max + 500.0f;
    // The decay covers the time since lastUpdateTime. Setting it to now makes that time zero, so
    // the value stays over the threshold and just the gate decides the outcome.
    e->lastUpdateTime = BrainTimer::Now();
    e->UpdateIntimidationValue();
    EXPECT_FALSE(e->flags.IsFlagSet(NPCF_COMPLY));
    // 21 frames of 0.1 s give 2.1 s, just past the 2 s gate. The update time is then moved to now
    // again, or those seconds of decay would be taken off the value.
    Frames(21, 0.1f);
    e->lastUpdateTime = BrainTimer::Now();
    e->UpdateIntimidationValue();
    EXPECT_TRUE(e->flags.IsFlagSet(NPCF_COMPLY));
    // Setting the comply flag also starts a short delay. While it runs, the getters report 0
    // elapsed of a duration of 1, whatever complyTimer holds.
    EXPECT_FALSE(e->complyDelayTimer.TimerExpired());
    EXPECT_FLOAT_EQ(e->GetComplyTimeElapsed(), 0.0f);
    EXPECT_FLOAT_EQ(e->GetComplyTimeDuration(), 1.0f);
    // Decay over the time since the last update, never below 0.
    e->intimidationValue = 1.0f;
    // Ten seconds of decay from a value of 1 would go well below zero, so the result shows the
    // clamp.
    e->lastUpdateTime = BrainTimer::Now() - 10.0f;
    e->UpdateIntimidationValue();
    EXPECT_FLOAT_EQ(e->intimidationValue, 0.0f);

    // The comply getters once the delay has run out, and for a leader.
    Frames(6, 0.1f);
    // With the delay over, the getters pass on complyTimer itself: five frames of 0.1 s read as
    // 0.5 of 20.
    e->complyTimer.SetDuration(20.0f);
    e->complyTimer.StartTimer();
    Frames(5, 0.1f);
    EXPECT_NEAR(e->GetComplyTimeElapsed(), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(e->GetComplyTimeDuration(), 20.0f);
    // In body state 5 the getters give 0 of 1 again, though complyTimer is still running. Being a
    // gang leader is checked ahead of that and gives 1 of 1, a comply time already used up.
    e->bodyState = 5;
    EXPECT_FLOAT_EQ(e->GetComplyTimeElapsed(), 0.0f);
    EXPECT_FLOAT_EQ(e->GetComplyTimeDuration(), 1.0f);
    e->gangLeader = 1;
    EXPECT_FLOAT_EQ(e->GetComplyTimeElapsed(), 1.0f);
    EXPECT_FLOAT_EQ(e->GetComplyTimeDuration(), 1.0f);
}

TEST_F(EnemyScene, IntimidatedFromBehindWithin60DegreesAndRange) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    TestNPC::nextIsEnemy = false;
    const int yi = AddNPC({0, 0, 0});
    // The yeller was added after Enemy had loaded the map, so the map is loaded again before the
    // yeller can be made.
    LoadMap();
    TestNPC* yeller = MakeNPC(yi);
    ASSERT_NE(yeller, nullptr);
    // The enemy faces +z at the origin; the yeller stands at angle a from
    // straight behind (-z) at distance d.
    const struct {
        float degrees, distance;
        bool intimidated;
    } rows[] = {{0, 500, true}, {55, 500, true}, {65, 500, false}, {180, 500, false}, {0, 1990, true}, {0, 2010, false}};
    for (const auto& r : rows) {
        // Degrees become radians, then x = d sin a and z = -d cos a. At 0 degrees and 500 units
        // the yeller is at (0, 0, -500), behind the enemy, and at 180 degrees it is at (0, 0,
        // 500), in front of it.
        const float a = r.degrees * 0.017453292f;
        yeller->matrix.row[3] = MathLib::Vec4f{r.distance * std::sin(a), 0, -r.distance * std::cos(a), 1};
        EXPECT_EQ(e->IsIntimidated(yeller->id), r.intimidated) << r.degrees << " at " << r.distance;
    }
    // With an id of -1 there is no yeller to measure, so the answer is no, except in body state 2,
    // where the enemy counts as intimidated whoever asks. neverComplies overrules even that.
    EXPECT_FALSE(e->IsIntimidated(-1));
    e->bodyState = 2;
    EXPECT_TRUE(e->IsIntimidated(-1));
    e->neverComplies = 1;
    EXPECT_FALSE(e->IsIntimidated(-1));
}

TEST_F(EnemyScene, LargerSoundsReplaceAtOnceSmallerOnesAfterTenSeconds) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // The return value is true when the sound is turned away and false when it is remembered. Here
    // 3 is stored, 5 replaces it at once as the larger, and 4 is refused, so the position kept is
    // that of the 5.
    EXPECT_FALSE(e->UpdateAudioStatus(3, {1, 0, 0}));
    EXPECT_FALSE(e->UpdateAudioStatus(5, {2, 0, 0}));
    EXPECT_TRUE(e->UpdateAudioStatus(4, {3, 0, 0}));
    EXPECT_EQ(e->audioStatus, 5);
    EXPECT_FLOAT_EQ(e->heardPosition.x, 2.0f);
    // At 9.5 s the smaller sound is still refused, and one second later it is taken. The refused
    // call in between must not restart the ten seconds, or the last call would fail.
    Frames(95, 0.1f);
    EXPECT_TRUE(e->UpdateAudioStatus(4, {3, 0, 0}));
    Frames(10, 0.1f);
    EXPECT_FALSE(e->UpdateAudioStatus(4, {3, 0, 0}));
    EXPECT_EQ(e->audioStatus, 4);
    // With game flag 3 set, even a larger sound is refused. The flag pairs have to be given to the
    // world map first, and the flag is cleared at the end.
    world->GetWorldMap().SetGameFlagPairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    world->GetWorldMap().SetGameFlag(3);
    EXPECT_TRUE(e->UpdateAudioStatus(9, {4, 0, 0}));
    world->GetWorldMap().ClearGameFlag(3);
}

TEST_F(EnemyScene, GrenadeChoiceVelocityAndSpawnedGrenade) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // Each pair is the code passed to SetGrenadeThrow and the grenadeChoice it must become. Codes
    // outside the list, such as 7 and -1, become 0.
    const int codes[][2] = {{0, 4}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {7, 0}, {-1, 0}};
    for (const auto& c : codes) {
        e->SetGrenadeThrow(c[0], 2);
        e->ThrowGrenade();
        EXPECT_EQ(e->grenadeChoice, c[1]) << c[0];
    }
    // Facing +z: velocity (80 s f.x, 45 s, 80 s f.z).
    EXPECT_FLOAT_EQ(e->grenadeVelocity.x, 0.0f);
    // The second argument was 2, so y is 45 * 2 = 90 and z is 80 * 2 * 1 = 160 for an enemy facing
    // +z. These lines and the grenade checks below read the last throw of the loop, code -1, which
    // is why the type is 0.
    EXPECT_FLOAT_EQ(e->grenadeVelocity.y, 90.0f);
    EXPECT_FLOAT_EQ(e->grenadeVelocity.z, 160.0f);
    auto* g = dynamic_cast<BulletGrenade*>(world->GetEntityFromWorld(e->grenadeId));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->grenadeType, 0);
    EXPECT_FLOAT_EQ(g->fuse, 3.0f);
    EXPECT_FLOAT_EQ(g->throwVelocity.z, 160.0f);
    EXPECT_EQ(g->doorId, -1);
    EXPECT_TRUE(g->thrownByNPC);
    EXPECT_TRUE(SenderThrownByNPC(g)); // the flash-bang reactions ask this
    g->thrownByNPC = false;
    EXPECT_FALSE(SenderThrownByNPC(g));
    g->thrownByNPC = true;
    // The id is copied while the grenade exists, because the frames that follow let it blow up and
    // leave the world. After that g must not be used.
    const int gid = g->id;
    // 3.2 s of frames pass the 3 s fuse. The count below adds up matching trace lines, so a
    // grenade going off twice would fail as well as one that didn't.
    Frames(32, 0.1f);
    int goneOff = 0;
    for (const auto& t : trace) goneOff += t.find("grenade " + std::to_string(gid) + ": goes off") != std::string::npos;
    EXPECT_EQ(goneOff, 1);
    // The concussion grenade leaves a second after its blast.
    Frames(11, 0.1f);
    EXPECT_TRUE(Entity::IsDependeeRemoved(gid));
}

TEST_F(EnemyScene, StateRequestIsAnsweredWithTheBodyState) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    TestNPC::nextIsEnemy = false;
    const int ai = AddNPC({0, 0, 0});
    LoadMap();
    TestNPC* agent = MakeNPC(ai);
    e->bodyState = 6;
    // The reply goes back as a message to the asking NPC: the body state as a float in x of the
    // message vector, and the enemy's own id as the message id. LookForMessage must find the
    // message before the two reads.
    world->WORLDSendMessageImmediate(agent->id, MSG_ENEMY_STATE_REQUEST, e->id, {0, 0, 0}, agent->id, nullptr);
    ASSERT_TRUE(agent->LookForMessage(MSG_ENEMY_STATE_REPLY));
    MathLib::Vec3f v;
    agent->ReadMessageVector(v);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    int from = -1;
    agent->ReadMessageID(from);
    EXPECT_EQ(from, e->id);
}

TEST_F(EnemyScene, TargetingBitsAndTargetability) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // Two bits record the marking: 0x4000 in flagsA while targeted, and 0x10000 in flagsB once
    // untargeted. Code that changes one should change the other, as the body tests below check
    // both.
    e->TargetMe();
    EXPECT_TRUE(e->flagsA & 0x4000u);
    EXPECT_FALSE(e->flagsB & 0x10000u);
    e->UntargetMe();
    EXPECT_FALSE(e->flagsA & 0x4000u);
    EXPECT_TRUE(e->flagsB & 0x10000u);
    // In body state 4, complying, UntargetMe must end with the mark set. The flag was cleared a
    // few lines above, so the call itself has to set it again.
    e->bodyState = 4;
    e->UntargetMe();
    EXPECT_TRUE(e->flagsA & 0x4000u);
    // States 0 and 7 are not targets, state 6 is. A gang leader isn't a target even in state 6.
    for (int state : {0, 7}) {
        e->bodyState = state;
        EXPECT_FALSE(e->IsTarget()) << state;
    }
    e->bodyState = 6;
    EXPECT_TRUE(e->IsTarget());
    e->gangLeader = 1;
    EXPECT_FALSE(e->IsTarget());
}

TEST_F(EnemyScene, DoorKickOpensTheDoorStillThereAndSkipsOneRemoved) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    TestNPC::nextIsEnemy = false;
    // A test NPC plays the door, as it counts the open messages it gets in openDoorMessages.
    const int di = AddNPC({0, 0, 100});
    LoadMap();
    TestNPC* door = MakeNPC(di);
    for (bool removed : {false, true}) {
        // The second round names an id nothing in the world has. Both rounds expect a count of 1:
        // the first raises it from 0, and the second must leave it there while still ending the
        // kick.
        e->doorToKick = removed ? 99999 : door->id;
        e->animation = 127;
        // Status 1 lets NPCPlayAnim start the kick of row 127. Status 2 is then set by hand around
        // the frame, so that the second call sees the animation still playing after time has
        // passed.
        e->animationStatus = 1;
        e->NPCPlayAnim();
        e->animationStatus = 2;
        Frames(1, 0.1f);
        e->animationStatus = 2;
        e->NPCPlayAnim();
        // A start of -10000 is the timer's stopped value, so this shows that the kick is over and
        // can't send a second message.
        EXPECT_EQ(e->kickTimer.start, -10000.0f);
        EXPECT_EQ(door->openDoorMessages, 1) << (removed ? "door removed" : "door there");
    }
}

// ---- the gun ----

struct GunScene : EnemyScene {
    // Start fills these in. They begin as null so that TearDown can tell a scene that never got
    // its enemy from one that did.
    ENTITYVEXAEnemyNPC* e = nullptr;
    TestNPC* target = nullptr;
    Gun* gun = nullptr;
    float savedToHit = 0;
    Entity* player = nullptr;
    // Places the enemy at the origin, a non-enemy test NPC straight ahead at the given distance
    // and, if asked, a player at the same spot, all before one LoadMap. It returns void because
    // the ASSERT macros return from the function they are used in.
    void Start(const char* kind, float distance, bool withPlayer = false) {
        const int ei = AddKind(kind, {0, 0, 0}, EnemyBlock());
        TestNPC::nextIsEnemy = false;
        const int ti = AddNPC({0, 0, distance});
        const int pi = withPlayer ? AddPlayer({0, 0, distance}) : -1;
        LoadMap();
        e = MakeAs<ENTITYVEXAEnemyNPC>(ei);
        ASSERT_NE(e, nullptr);
        target = MakeNPC(ti);
        ASSERT_NE(target, nullptr);
        if (pi >= 0) player = Make(pi);
        // The enemy needs this frame unfrozen to get its kind and its gun. npcKind is read further
        // down as an index, so it must have been set by now.
        Frames(1);
        e->flagsB |= ENTITYB_FROZEN;
        gun = GunOf(e);
        ASSERT_NE(gun, nullptr);
        // Target and body state are set by hand, since the frozen enemy's strat no longer steps
        // them. State 6 is one in which the enemy is still a target.
        e->currentTarget = target->id;
        e->bodyState = 6;
        savedToHit = gToHitPercentage[e->npcKind];
    }
    void TearDown() override {
        // The to-hit table is global, so the entry is put back before the world goes, while e can
        // still be read. The index is e->npcKind at this moment: a test that changes the kind must
        // set it back before it ends.
        if (e) gToHitPercentage[e->npcKind] = savedToHit;
        EnemyScene::TearDown();
    }
    // One shot now: the muzzle and the target's aim point as the NPC sees
    // them when it fires, and the direction the gun was sent.
    MathLib::Vec3f muzzle{0, 0, 0}, aim{0, 0, 0};
    MathLib::Vec3f Shoot() {
        // Both points are taken before the shot, as the frame that follows may move things. The
        // aim point is 140 units above the target's origin. A shot that hits has the direction aim
        // - muzzle, not scaled to unit length, so tests can compare the two directly.
        muzzle = gun->Muzzle();
        aim = target->matrix.row[3].Xyz() + MathLib::Vec3f{0, 140.0f, 0};
        // Cleared so that a shot that never reaches the gun reads as zero and not as the direction
        // of the shot before. The frame after FireBullet gives the gun time to take the shot.
        gun->lastDirection = {0, 0, 0};
        e->FireBullet();
        Frames(1, 0.01f);
        return gun->lastDirection;
    }
    // Runs the gun like the body state machine: UpdateGun, then the due shot.
    void Step(float dt = 0.05f) {
        Frames(1, dt);
        // UpdateGun just marks a shot as due by setting NPCF_SHOT_DUE, and FireBullet is what
        // sends it, so the two must run in this order within a step.
        e->UpdateGun();
        if (e->flags.IsFlagSet(NPCF_SHOT_DUE)) e->FireBullet();
    }
};

TEST_F(GunScene, BurstsFireLengthPlusOneShotsThenPause) {
    Start("NPC_StreetGang4", 500.0f);
    e->flags.SetFlag(NPCF_WANTS_TO_FIRE);
    int bursts = 0, shotsInBurst = 0, lastState = 0;
    std::vector<std::pair<int, int>> seen; // (length, shots)
    // The limit of 600 steps of 0.05 s, 30 s of world time, ends the loop if bursts stop coming,
    // and the assert after it then fails instead of the test hanging.
    for (int i = 0; i < 600 && bursts < 5; ++i) {
        const int before = e->bulletsFiredInBurst;
        Step();
        // Just a rise of the count is a shot; a drop means that the count was reset for the next
        // burst. The shot is counted before the state change is looked at, so the last shot of a
        // burst belongs to that burst.
        if (e->bulletsFiredInBurst > before) ++shotsInBurst;
        // The gun is firing in state 3 and pausing in state 4, so the change from 3 to 4 is the
        // end of a burst. The length is read here, before the next burst picks a new one.
        if (lastState == 3 && e->gunState == 4) {
            seen.emplace_back(e->burstLength, shotsInBurst);
            ++bursts;
            shotsInBurst = 0;
        }
        lastState = e->gunState;
    }
    ASSERT_EQ(bursts, 5);
    for (auto [length, shots] : seen) {
        // The burst ends after the shot that passes its length, so a length of 4 gives 5 shots.
        // The lower limit is included in the draw and the upper one is not, and index 5 is this
        // enemy's kind.
        EXPECT_EQ(shots, length + 1);
        EXPECT_GE(length, gBulletsInPatternLowerLimit[5]);
        EXPECT_LT(length, gBulletsInPatternUpperLimit[5]);
    }
    // Equal counts mean that each shot the enemy counted was really fired by the gun. A reload
    // would zero the clip count and break the match.
    EXPECT_EQ(gun->shotsFired, e->bulletsFiredFromClip);
    // Stopping wanting to fire returns the gun to idle.
    e->flags.ClearFlag(NPCF_WANTS_TO_FIRE);
    Step();
    EXPECT_EQ(e->gunState, 0);
}

TEST_F(GunScene, SprayChoiceByDistanceAndWeapon) {
    Start("NPC_StreetGang4", 500.0f);
    // With 100 tries the number sprayed is also the percentage: none at 500 units, a random share
    // at 1500, and all at 2500. The single-shot row must stay last, because its flag is not
    // cleared afterwards.
    const struct {
        float distance;
        bool singleShot;
        int minPercent, maxPercent;
    } rows[] = {{500.0f, false, 0, 0}, {1500.0f, false, 30, 70}, {2500.0f, false, 100, 100}, {2500.0f, true, 0, 0}};
    for (const auto& r : rows) {
        target->matrix.row[3] = MathLib::Vec4f{0, 0, r.distance, 1};
        if (r.singleShot) e->flags.SetFlag(NPCF_SINGLE_SHOT);
        int sprayed = 0;
        for (int i = 0; i < 100; ++i) {
            // The length is set each time because a burst of one shot doesn't spray at any
            // distance, as EqualBurstLimitsGiveOneShotBurstsThatNeverSpray shows.
            e->burstLength = 5;
            e->CheckForGunSpray();
            sprayed += e->flags.IsFlagSet(NPCF_SPRAY);
        }
        EXPECT_GE(sprayed, r.minPercent) << r.distance << " single " << r.singleShot;
        EXPECT_LE(sprayed, r.maxPercent) << r.distance << " single " << r.singleShot;
    }
}

TEST_F(GunScene, SprayedBurstWalksAcrossTheTargetWithOneAimedBullet) {
    Start("NPC_StreetGang4", 2500.0f);
    e->flags.SetFlag(NPCF_SPRAY);
    e->noHitTimer.start = -5000.0f; // the no-hit period is over
    // The value is far above 100 so that the reduction for distance, 0.7 at 2500 units, still
    // leaves a sure hit.
    gToHitPercentage[e->npcKind] = 1000.0f; // the aimed bullet always hits
    e->burstLength = 6;
    e->bulletsFiredInBurst = 0;
    int straight = 0;
    // A length of 6 means seven shots, numbered 0 to 6. Just one of them goes within 0.01 of the
    // line to the aim point, and it must be the one at sprayHitIndex. That index lies between 1
    // and 5, so the first and last shots of the spray are not the aimed one.
    for (int shot = 0; shot <= e->burstLength; ++shot) {
        const MathLib::Vec3f d = Shoot();
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        if ((d - (aim - muzzle)).Magnitude() < 1e-2f) {
            ++straight;
            EXPECT_EQ(shot, e->sprayHitIndex);
        }
    }
    EXPECT_EQ(straight, 1);
    EXPECT_GE(e->sprayHitIndex, 1);
    EXPECT_LT(e->sprayHitIndex, 6);
}

TEST_F(GunScene, NoHitPeriodFromTheFirstAimedShotAndToHitMultipliers) {
    Start("NPC_StreetGang4", 800.0f);
    gToHitPercentage[e->npcKind] = 1000.0f;
    // -10000 means that the no-hit period has not begun. The first aimed shot starts it, so even
    // with a sure hit set above, this shot and the next are thrown off by more than 30 units.
    ASSERT_EQ(e->noHitTimer.start, -10000.0f);
    MathLib::Vec3f d = Shoot();
    EXPECT_NE(e->noHitTimer.start, -10000.0f);
    EXPECT_GT((d - (aim - muzzle)).Magnitude(), 30.0f); // deflected
    d = Shoot();
    EXPECT_GT((d - (aim - muzzle)).Magnitude(), 30.0f); // still inside the period
    // -5000 puts the start far in the past, so the period is over. It must not be -10000, which
    // would let the next shot begin a new period and miss.
    e->noHitTimer.start = -5000.0f;
    d = Shoot();
    EXPECT_LT((d - (aim - muzzle)).Magnitude(), 1e-2f);

    // The pairs sit one unit either side of the steps: below 500 the chance doubles, up to 2000 it
    // is unchanged, up to 3000 it is 0.7 and beyond that it is 0.5. Exactly 2000 and 3000 belong
    // to the nearer band.
    const float at[][2] = {{499, 2.0f}, {501, 1.0f}, {2000, 1.0f}, {2001, 0.7f}, {3000, 0.7f}, {3001, 0.5f}};
    for (const auto& r : at) EXPECT_FLOAT_EQ(ENTITYVEXAEnemyNPC::ToHitMultiplier(r[0]), r[1]) << r[0];
}

TEST_F(GunScene, PointFireWorksWithoutATargetAndCounts) {
    Start("NPC_StreetGang4", 800.0f);
    e->currentTarget = -1;
    e->animationTargetPoint = {300, 50, 400};
    // The point flag makes FireBullet use animationTargetPoint, so no target is needed and the
    // shot goes straight at the point. The scattered flag uses the same point but lets the shot
    // stray, here by less than 100 units. Both count as bullets from the clip.
    e->flags.SetFlag(NPCF_FIRE_AT_POINT);
    MathLib::Vec3f d = Shoot();
    EXPECT_LT((d - (e->animationTargetPoint - muzzle)).Magnitude(), 1e-2f);
    e->flags.ClearFlag(NPCF_FIRE_AT_POINT);
    e->flags.SetFlag(NPCF_FIRE_AT_POINT_SCATTERED);
    d = Shoot();
    EXPECT_LT((d - (e->animationTargetPoint - muzzle)).Magnitude(), 100.0f);
    EXPECT_EQ(e->bulletsFiredFromClip, 2);
    // No target and no point: no shot, no count.
    e->flags.ClearFlag(NPCF_FIRE_AT_POINT_SCATTERED);
    // Nothing to shoot at means that FireBullet returns without counting, so the clip count stays
    // true to what was fired. The same holds for a dropped gun below.
    e->FireBullet();
    EXPECT_EQ(e->bulletsFiredFromClip, 2);
    // A dropped gun fires no more.
    e->flags.SetFlag(NPCF_FIRE_AT_POINT);
    gun->dropped = 1;
    e->FireBullet();
    EXPECT_EQ(e->bulletsFiredFromClip, 2);
}

TEST_F(GunScene, ZeroLengthShotsGoAlongTheGunNeverNaN) {
    Start("NPC_StreetGang4", 800.0f);
    Frames(1, 0.01f);
    // The point sits on the muzzle.
    e->animationTargetPoint = gun->Muzzle();
    e->flags.SetFlag(NPCF_FIRE_AT_POINT);
    e->FireBullet();
    Frames(1, 0.01f);
    EXPECT_GT(gun->lastDirection.Magnitude(), 0.5f);
    e->flags.ClearFlag(NPCF_FIRE_AT_POINT);
    // A missing shot straight up: the deflection uses the NPC's side.
    target->matrix.row[3] = MathLib::Vec4f{gun->Muzzle().x, gun->Muzzle().y - 140.0f + 500.0f, gun->Muzzle().z, 1};
    e->FireBullet(); // the first aimed shot always misses
    Frames(1, 0.01f);
    const MathLib::Vec3f d = gun->lastDirection;
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
    EXPECT_GT(std::fabs(d.x), 30.0f); // side axis of an NPC facing +z is x
}

TEST_F(GunScene, PlayerTargetIsAimedBelowTheHead) {
    Start("NPC_StreetGang4", 800.0f, true);
    Entity* p = player;
    ASSERT_NE(p, nullptr);
    auto* player = dynamic_cast<ENTITYVEXAPlayer*>(p);
    ASSERT_NE(player, nullptr);
    // ThePlayer is global, so its entries are kept and put back at the end of the test. The test's
    // own player must be in it for the aim code to treat the target as a player.
    ENTITYVEXAPlayer* saved[2] = {ThePlayer[0], ThePlayer[1]};
    ThePlayer[0] = player;
    e->currentTarget = p->id;
    e->noHitTimer.start = -5000.0f;
    gToHitPercentage[e->npcKind] = 1000.0f;
    // The aim is taken down from the head: 65 units by default, 45 with the head flag and 85 with
    // the spine flag. With a head at 170 the three shots would go to 105, 125 and 85.
    const struct {
        int flag;
        float below;
    } rows[] = {{-1, 65.0f}, {NPCF_AIM_HEAD, 45.0f}, {NPCF_AIM_SPINE, 85.0f}};
    for (const auto& r : rows) {
        // The aim flags are cleared as a group so that each row has at most one set, and -1 stands
        // for none.
        e->flags.ClearFlags(gGunTargetFlagsMask);
        if (r.flag >= 0) e->flags.SetFlag(r.flag);
        const float head = player->GetHeadPos().y;
        // The direction is the whole vector from the muzzle to the aim point, so adding the muzzle
        // gives back the point aimed at.
        const MathLib::Vec3f aimed = Shoot() + muzzle;
        EXPECT_NEAR(aimed.y, head - r.below, 1e-2f) << r.flag;
    }
    ThePlayer[0] = saved[0];
    ThePlayer[1] = saved[1];
}

TEST_F(GunScene, ShotDueWhileRunningIsDroppedButTheBulletPauseRestarts) {
    Start("NPC_StreetGang4", 500.0f);
    e->flags.SetFlag(NPCF_WANTS_TO_FIRE);
    e->flags.SetFlag(NPCF_ANIM_OVERLAY_FIRE);
    // State 3 is the firing state, and a bullet timer started at -5000 is long past, so the next
    // UpdateGun finds a shot due at once.
    e->gunState = 3;
    e->burstLength = 5;
    e->bulletsFiredInBurst = 0;
    e->bulletTimer.start = -5000.0f;
    // Row 88 is the run and row 87 the walk. Walking, the shot goes to the fire overlay, whose
    // state becomes 1. Running, the overlay stays at 0 and the shot is lost. The timer is
    // restarted in both, so a running enemy doesn't save up shots.
    for (const auto& [row, state] : std::vector<std::pair<int, int>>{{88, 0}, {87, 1}}) {
        e->overlayFireState = 0;
        e->animation = row;
        e->bulletTimer.start = -5000.0f;
        e->UpdateGun();
        EXPECT_EQ(e->overlayFireState, state) << row;
        EXPECT_NE(e->bulletTimer.start, -5000.0f) << row;
        EXPECT_FALSE(e->flags.IsFlagSet(NPCF_SHOT_DUE));
    }
}

TEST_F(GunScene, EqualBurstLimitsGiveOneShotBurstsThatNeverSpray) {
    Start("NPC_StreetGang4", 2500.0f);
    // Kind 0 has 0 for both burst limits, so there is no range to draw from and the length must
    // come out as 1. At 2500 units any longer burst would spray, so a clear spray flag here is due
    // to the length.
    e->npcKind = 0; // equal limits 0/0
    e->flags.SetFlag(NPCF_WANTS_TO_FIRE);
    e->gunState = 2;
    e->UpdateGun();
    EXPECT_EQ(e->burstLength, 1);
    EXPECT_FALSE(e->flags.IsFlagSet(NPCF_SPRAY));
    e->burstLength = 1;
    e->sprayHitIndex = 0;
    // Called directly with a length of 1, the set-up has no shot between first and last to choose
    // as the aimed one. It must leave the index at 0 and the start point finite.
    e->GunSpraySetup();
    EXPECT_EQ(e->sprayHitIndex, 0);
    EXPECT_TRUE(std::isfinite(e->sprayStartPoint.x));
    // Put back to this enemy's real kind, because TearDown uses npcKind to restore the to-hit
    // table and would otherwise write the saved value into the entry of kind 0.
    e->npcKind = 5;
}

// ---- the enemy's steps of the body state machine ----

struct EnemyBody : GunScene {
    ENTITYVEXAPlayer* saved[2] = {nullptr, nullptr};
    float savedChance = 0;
    // Starts the scene with a player and the target 3000 units off, makes that player the only one
    // in ThePlayer, and puts the body in state 15. The wounded-attack chance is saved since tests
    // may overwrite it.
    void Begin(const char* kind = "NPC_Brondel1") {
        Start(kind, 3000.0f, true);
        saved[0] = ThePlayer[0];
        saved[1] = ThePlayer[1];
        ThePlayer[0] = dynamic_cast<ENTITYVEXAPlayer*>(player);
        ThePlayer[1] = nullptr;
        ASSERT_NE(ThePlayer[0], nullptr);
        savedChance = gChanceWoundedToAttack[e->npcKind];
        e->bodyState = 15;
    }
    void TearDown() override {
        // The saved chance is put back while e is still valid, before GunScene's TearDown removes
        // the world.
        if (e) gChanceWoundedToAttack[e->npcKind] = savedChance;
        ThePlayer[0] = saved[0];
        ThePlayer[1] = saved[1];
        GunScene::TearDown();
    }
    // One body step after `seconds` of world time; `finished` ends the
    // playing animation first.
    void BodyStep(float seconds = 0.05f, bool finished = false) {
        Frames(1, seconds);
        // The status is set after the frame and before the state machine, so that the step itself
        // sees the animation as finished.
        if (finished) e->animationStatus = 3;
        e->NPCStateMachine();
    }
    // Row 3 of the matrix is the position and row 2 the facing. Give the facing as a unit vector:
    // {0, 0, -1} from a point on +z looks back at the enemy at the origin.
    void PlacePlayer(MathLib::Vec3f at, MathLib::Vec3f facing) {
        player->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        player->matrix.row[2] = MathLib::Vec4f{facing.x, facing.y, facing.z, 0};
    }
};

TEST_F(EnemyBody, ComplyingEnemyDropsItsGunThenDrawsAPistolWhenTheTimeRunsOut) {
    Begin();
    // Kept to show later that the pistol is a new gun and not the dropped one picked up again.
    const int firstGun = e->gunId;
    e->ChangeBodyState(4);
    BodyStep();
    // The first step in state 4 starts the comply timer with the time for this kind and drops the
    // gun.
    EXPECT_FLOAT_EQ(e->complyTimer.duration, gComplyTime[e->npcKind]);
    EXPECT_NE(e->complyTimer.start, -10000.0f);
    EXPECT_EQ(gun->dropped, 1);
    EXPECT_TRUE(e->flagsA & 0x4000u); // compliant: still marked
    // An order to comply again restarts the timer.
    BodyStep(gComplyTime[e->npcKind] - 1.0f);
    e->flags.SetFlag(NPCF_COMPLY);
    BodyStep();
    e->flags.ClearFlag(NPCF_COMPLY);
    EXPECT_EQ(e->bodyState, 4);
    // The timer began again with the repeated order, so a full comply time is waited from there.
    // State 6 follows, and after a further 2.1 s the enemy has weapon 30 and plays row 79. Once
    // that animation ends the body returns to state 15 and the enemy is marked as a target again.
    BodyStep(gComplyTime[e->npcKind] + 0.1f);
    EXPECT_EQ(e->bodyState, 6);
    BodyStep();
    BodyStep(2.1f);
    EXPECT_EQ(e->weaponType, 30);
    EXPECT_NE(e->gunId, firstGun);
    ASSERT_NE(GunOf(e), nullptr);
    EXPECT_EQ(GunOf(e)->weaponType, 30);
    EXPECT_EQ(e->animation, 79);
    BodyStep(0.05f, true);
    EXPECT_EQ(e->bodyState, 15);
    EXPECT_TRUE(e->flagsA & 0x4000u);
    EXPECT_FALSE(e->flagsB & 0x10000u);
}

TEST_F(EnemyBody, DyingAutomaticFiresWhereTheGunPointsUntilItsTimerEnds) {
    Begin();
    // The scene relies on this kind's weapon, type 39, having the automatic style.
    ASSERT_TRUE(e->flags.IsFlagSet(NPCF_AUTOMATIC));
    e->ChangeBodyState(1);
    BodyStep();
    EXPECT_FALSE(e->flagsA & 0x4000u); // out of action: untargeted
    // Whether the dying fire starts is a 1-in-4 draw: start it here.
    e->flags.SetFlag(NPCF_DEATH_FIRE);
    // The timer is set to 1.2 s, and 30 steps of 0.05 s make 1.5 s, so the dying fire starts and
    // ends within the first loop. The second loop then shows that no further shots come.
    e->deathFireTimer.SetDuration(1.2f);
    e->deathFireTimer.StartTimer();
    const int before = gun->shotsFired;
    for (int i = 0; i < 30; ++i) BodyStep(0.05f);
    const int during = gun->shotsFired - before;
    EXPECT_GE(during, 3);
    EXPECT_FALSE(e->flags.IsFlagSet(NPCF_DEATH_FIRE));
    for (int i = 0; i < 10; ++i) BodyStep(0.05f);
    EXPECT_EQ(gun->shotsFired - before, during);
}

TEST_F(EnemyBody, WoundedEnemyGetsUpUnseenOrPullsAGrenadeWhenWatched) {
    Begin();
    // A chance of 100 takes the luck out of the attack, so the player's place and facing decide
    // which kind it is.
    gChanceWoundedToAttack[e->npcKind] = 100.0f;
    // Lying on its back, watched from 500 units: it pulls a grenade.
    PlacePlayer({0, 0, 500}, {0, 0, -1});
    e->flags.SetFlag(NPCF_LIES_BACK);
    e->ChangeBodyState(10);
    BodyStep();
    EXPECT_EQ(gun->dropped, 1);
    // The wounded enemy waits 15 s before it acts. Being watched, it goes to state 9 and plays row
    // 82, and when that ends row 83 follows with a grenade in the world that has a 3 s fuse.
    BodyStep(15.1f);
    EXPECT_EQ(e->bodyState, 9);
    BodyStep();
    EXPECT_EQ(e->animation, 82);
    BodyStep(0.05f, true);
    EXPECT_EQ(e->animation, 83);
    auto* g = dynamic_cast<BulletGrenade*>(world->GetEntityFromWorld(e->grenadeId));
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->fuse, 3.0f);
    // Unwatched and far: it gets up with a pistol and an injured walk.
    PlacePlayer({0, 0, 3000}, {0, 0, 1});
    e->ChangeBodyState(10);
    BodyStep();
    BodyStep(15.1f);
    EXPECT_EQ(e->bodyState, 15);
    EXPECT_EQ(e->injuredWalk, 1);
    EXPECT_FALSE(e->flags.IsFlagSet(NPCF_LIES_BACK));
    // A passive wounded enemy never attacks.
    e->passiveWhenWounded = 1;
    e->ChangeBodyState(10);
    BodyStep();
    // Two full waits are given, so a passive enemy that merely acted one wait later would be
    // caught as well.
    BodyStep(15.1f);
    BodyStep(15.1f);
    EXPECT_EQ(e->bodyState, 10);
}

TEST_F(EnemyBody, ToldWhereItsTargetIsTheEnemyRemembersItAsHeard) {
    Begin();
    const int savedCount = gBrainPlayerCount;
    // One player is enough, as the second entry of ThePlayer is null in this scene. The count is
    // global and is put back right after the call, before any check.
    gBrainPlayerCount = 1;
    PlacePlayer({100, 0, 900}, {0, 0, -1});
    ASSERT_NE(e->brain, nullptr);
    e->brain->FindTargetCheat();
    gBrainPlayerCount = savedCount;
    EXPECT_FLOAT_EQ(e->heardTime, BrainTimer::Now());
    EXPECT_FLOAT_EQ(e->heardPosition.x, 100.0f);
    EXPECT_FLOAT_EQ(e->heardPosition.z, 900.0f);
    EXPECT_EQ(e->audioStatus, 10);
}

// What the enemy hears is the heard record its brain's search follows: a
// sound newer than what the brain acted on sends GoToLastKnownPos to the
// sound's position. (The enemy once kept a record of its own that the
// search never read, so heard news never reached a search.)
TEST_F(EnemyBody, TheSearchGoesWhereTheEnemyLastHeardSomething) {
    Begin();
    Brain* b = e->brain;
    ASSERT_NE(b, nullptr);
    // False means that the sound was taken, so heardPosition and heardTime now hold the news the
    // search should follow.
    EXPECT_FALSE(e->UpdateAudioStatus(6, {300, 0, 800}));
    b->targetState = 1; // the target known, out of sight, held so
    b->SetFlag(101);
    // The instruction is a local object that the brain points to for the length of the call.
    // currentInstruction must go back to null before the test returns, or the brain would keep a
    // pointer to a dead object.
    BrainInstructionSearch go(BIK_GO_TO_LAST_KNOWN_POS);
    b->currentInstruction = &go;
    b->GoToLastKnownPos(&go);
    b->currentInstruction = nullptr;
    b->ClearFlag(101);
    EXPECT_TRUE(go.HasFlag(14));
    EXPECT_FLOAT_EQ(go.destination.x, 300.0f);
    EXPECT_FLOAT_EQ(go.destination.z, 800.0f);
    // The brain notes the time of the sound it acted on, so the same sound no longer counts as
    // newer at the next search.
    EXPECT_FLOAT_EQ(b->actedOnTime, e->heardTime);
}

TEST_F(EnemyBody, IntimidationIsUpdatedByEveryBodyStep) {
    Begin();
    // The extra 1000 is a margin for the decay during the step, and 2.1 s is past the 2 s gate, so
    // one body step must be enough to set the flag.
    e->intimidationValue = e->GetMaxHealth() + 1000.0f;
    BodyStep(2.1f);
    EXPECT_TRUE(e->flags.IsFlagSet(NPCF_COMPLY));
}

// ---- kinds ----

TEST_F(EnemyScene, KindsStartWithKindWeaponGunGroupsAndTriggers) {
    const struct {
        const char* name;
        int kind, weapon, group;
        const char* model;
    } rows[] = {{"NPC_StreetGang1", 2, 30, 0, "StreetGang1_A"}, {"NPC_StreetGang2", 3, 28, 0, "StreetGang2_A"},
                {"NPC_StreetGang3", 4, 29, 0, "StreetGang2_A"}, {"NPC_StreetGang4", 5, 31, 0, "StreetGang2_A"},
                {"NPC_DrugGang1", 6, 34, 1, "drugcartel1_M_A"}, {"NPC_DrugGang2", 7, 35, 1, "drugcartel2_M_A_Mouth"},
                {"NPC_DrugGang3", 8, 36, 1, "drugcartel3_A"},   {"NPC_Brondel1", 10, 39, 2, "BrondelSoldier1M_A"},
                {"NPC_Brondel2", 11, 40, 2, "BrondelSoldier1M_B"}, {"NPC_Brondel3", 12, 39, 2, "BrondelSoldier1M_C"}};
    std::vector<int> indices;
    for (const auto& r : rows) indices.push_back(AddKind(r.name, {0, 0, 0}, EnemyBlock()));
    LoadMap();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // All the kinds were placed in one map and are made one after another, each with a frame
        // of its own so that its strat starts before it is checked.
        const auto& r = rows[i];
        SCOPED_TRACE(r.name);
        auto* e = MakeAs<ENTITYVEXAEnemyNPC>(indices[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->npcGroup, r.group);
        // The first kind's model is registered, but this flag keeps it from being loaded. That is
        // why just rows 1 to 3, which use StreetGang2_A, are expected to have a model.
        if (i == 0) e->flagsA |= ENTITY_MAP_MODEL; // loads no model, all else the same
        prints.clear();
        Frames(1);
        EXPECT_EQ(e->npcKind, r.kind);
        EXPECT_EQ(e->weaponType, r.weapon);
        Gun* gun = GunOf(e);
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->weaponType, r.weapon);
        EXPECT_STREQ(Gun::ModelForWeapon(r.weapon), Gun::ModelForWeapon(gun->weaponType));
        // The rig stands for the two street-gang models only.
        const bool rigged = i >= 1 && i <= 3;
        EXPECT_EQ(e->model != nullptr, rigged) << r.model;
        EXPECT_TRUE(InGroup(e->id, "WORLD_TARGETS"));
        EXPECT_TRUE(InGroup(e->id, "SELECTABLEITEMS"));
        int triggers = 0;
        for (Trigger* t : e->GetTriggers()) triggers += t->condition == TRIGGER_ANIMATION;
        EXPECT_EQ(triggers, 3);
    }
}

TEST_F(EnemyScene, WoundedStartsDroppingAndJoinsNoTargetGroup) {
    const int wi = AddKind("NPC_Wounded", {0, 0, 0}, CivilianBlock(20));
    const int ci = AddKind("NPC_Civilian", {100, 0, 0}, CivilianBlock(21));
    const int mi = AddKind("NPC_Medic", {200, 0, 0}, NPCBlock());
    LoadMap();
    auto* w = MakeAs<ENTITYVEXACivilian>(wi);
    auto* c = MakeAs<ENTITYVEXACivilian>(ci);
    auto* m = MakeAs<ENTITYVEXAMedic>(mi);
    ASSERT_TRUE(w && c && m);
    // Making a medic prints this error once but still gives a working NPC, as the checks on its
    // kind, groups and getters show.
    EXPECT_EQ(Count("**ERROR** Medic is no longer a valid NPC"), 1);
    Frames(1);
    EXPECT_EQ(w->npcKind, 1);
    EXPECT_EQ(c->npcKind, 0);
    EXPECT_EQ(m->npcKind, 0);
    EXPECT_EQ(m->npcGroup, 3);
    // A wounded NPC has the same class as the civilian but kind 1. It joins no target group, has
    // no animation triggers, and goes from body state 15 to 12 in its first frame.
    EXPECT_FALSE(InGroup(w->id, "WORLD_TARGETS"));
    EXPECT_TRUE(InGroup(c->id, "WORLD_TARGETS"));
    EXPECT_TRUE(InGroup(m->id, "WORLD_TARGETS"));
    EXPECT_TRUE(w->GetTriggers().empty() ||
                std::none_of(w->GetTriggers().begin(), w->GetTriggers().end(),
                             [](Trigger* t) { return t->condition == TRIGGER_ANIMATION; }));
    EXPECT_NE(std::find(trace.begin(), trace.end(), std::to_string(w->id) + ": body 15 -> 12"), trace.end());
    EXPECT_TRUE(c->flagsA & 0x400000u);
    EXPECT_FALSE(c->IsTargetable());
    EXPECT_TRUE(m->IsTargetable());
    // Civilian and medic getters.
    c->animation = 91;
    EXPECT_EQ(c->GetRestrainedAnim(), 92);
    c->animation = 92;
    EXPECT_EQ(c->GetRestrainedAnim(), 91);
    EXPECT_EQ(c->GetDropToRestrainedAnim(), 89);
    m->animation = 85;
    EXPECT_EQ(m->GetIdleAnim(), 86);
    m->animation = 86;
    EXPECT_EQ(m->GetIdleAnim(), 85);
}

TEST_F(EnemyScene, CivilianDefaultStateFromTheMap) {
    // Each pair is the state in the map and the state expected. 20, 21 and 22 are kept, and
    // anything else, below or above, falls back to 20.
    const int states[][2] = {{20, 20}, {21, 21}, {22, 22}, {23, 20}, {5, 20}, {-1, 20}};
    std::vector<int> indices;
    for (const auto& s : states) indices.push_back(AddKind("NPC_Civilian", {0, 0, 0}, CivilianBlock(s[0], 1)));
    LoadMap();
    for (std::size_t i = 0; i < std::size(states); ++i) {
        auto* c = MakeAs<ENTITYVEXACivilian>(indices[i]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetDefaultAIState(), states[i][1]) << states[i][0];
        EXPECT_EQ(c->ignoresOrders, 1);
    }
}

TEST_F(EnemyScene, EnemyMapBlockAndInjuredWalk) {
    // The block asks for state 9, never complying, leader and passive. The fourth option gives the
    // injured walk, which overrides this kind's usual weapon 31 with the pistol, type 30, and a
    // single-handed map.
    auto* e = Enemy("NPC_StreetGang4", {0, 0, 0}, EnemyBlock(9, 1, 1, 1, {1, 0, 0, 1, 0}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->defaultAIState, 9);
    EXPECT_EQ(e->neverComplies, 1);
    EXPECT_EQ(e->gangLeader, 1);
    EXPECT_EQ(e->passiveWhenWounded, 1);
    EXPECT_EQ(e->alertBySound.kind, 1);
    EXPECT_EQ(e->alertBySound.script, 7);
    EXPECT_EQ(e->alertBySight.script, 8);
    EXPECT_TRUE(InGroup(e->id, "GANG_LEADER"));
    int reported = 0;
    // The world reports a new gang leader as event 15 with the leader's id as its value. The count
    // of one shows that it isn't reported again.
    for (const Game::NotifiedEvent& ev : Game::Instance()->notifiedEvents)
        reported += ev.event == 15 && static_cast<int>(ev.value) == e->id;
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(e->IsTarget());
    // Injured walk: the pistol and a single-handed map whatever the kind set.
    EXPECT_EQ(e->weaponType, 30);
    EXPECT_EQ(e->GetActionMap(0), SingleHandedUnaware);
    EXPECT_EQ(GunOf(e)->weaponType, 30);
    // Removing the enemy must take it out of its groups too, or the groups would go on naming an
    // NPC that has left.
    e->RemoveMeFromWorld(false);
    EXPECT_FALSE(InGroup(e->id, "GANG_LEADER"));
    EXPECT_FALSE(InGroup(e->id, "SELECTABLEITEMS"));
}

TEST_F(EnemyScene, AnArmourModelMakesAnArmouredEnemy) {
    // The registered model is the same rig as the other paths use, so nothing but the path can
    // make the enemy armoured.
    Vorn::RegisterModel("AnimSkins\\Enemies\\Test\\Armour_A.amf", tools::HumanoidRig::Model());
    auto* e = Enemy("NPC_DrugGang1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->armour, 0);
    e->ENTITYLoadModel("AnimSkins\\Enemies\\Test\\Armour_A.amf", nullptr);
    EXPECT_EQ(e->armour, 1);
}

TEST_F(EnemyScene, ShortEnemyBlockKeepsDefaultsWithAMessage) {
    // The block ends after the header and one value. The loader must not read on past the end: it
    // prints how many values it found and keeps the defaults, such as state 1 and a sight script
    // of -1.
    tools::Bytes b = NPCBlock();
    tools::AppendWord(b, 0x77);
    tools::AppendWord(b, 3);
    auto* e = Enemy("NPC_StreetGang1", {0, 0, 0}, b);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->defaultAIState, 1);
    EXPECT_EQ(e->alertBySight.script, -1);
    EXPECT_EQ(Count("holds 1 of the enemy's 7 values"), 1);
}

// A strat whose current thread is its main thread, as inside its states.
struct HeldStrat : BEHAVIOURMODEL {
    // The spawn helpers work on the strat's current thread, so a strat outside its states has to
    // be given one. Despatch does nothing, as no state of this strat is ever run.
    HeldStrat() { currentThread = mainThread; }
    void Despatch(int, bool) override {}
};

// Two street-gang enemies facing +z see the player stand-in at (0, 0, 1000):
// the first straight ahead, the second at 60 degrees from its facing (the
// edge of its view, 0.4 < d < 0.6). The second's no-hit period on sight is
// one second longer than its kind's.
TEST_F(EnemyScene, EdgeOfViewSightAddsASecondOfNoHitTime) {
    const int ahead = AddKind("NPC_StreetGang1", {0, 0, 0}, EnemyBlock());
    // From (-866, 0, 600) the player is 866 across and 400 ahead, about 954 units off. The cosine
    // of the angle to the facing is 400 / 954, about 0.42, which lies between 0.4 and 0.6.
    const int edge = AddKind("NPC_StreetGang1", {-866, 0, 600}, EnemyBlock());
    const int pi = AddPlayer({0, 0, 1000});
    LoadMap();
    Make(pi);
    auto* a = MakeAs<ENTITYVEXAEnemyNPC>(ahead);
    auto* b = MakeAs<ENTITYVEXAEnemyNPC>(edge);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        // Held in place: only their brains run from here on.
        a->flagsB |= ENTITYB_FROZEN;
        b->flagsB |= ENTITYB_FROZEN;
    }
    const std::string seesA = std::to_string(a->id) + ": sees", seesB = std::to_string(b->id) + ": sees";
    bool sawA = false, sawB = false;
    for (const std::string& t : trace) {
        // rfind from position 0 matches just the start of the line, so the id 5 isn't found inside
        // a line of enemy 15.
        if (t.rfind(seesA, 0) == 0) {
            sawA = true;
            EXPECT_EQ(t.find("edge of view"), std::string::npos) << t;
        }
        if (t.rfind(seesB, 0) == 0) {
            sawB = true;
            EXPECT_NE(t.find("edge of view"), std::string::npos) << t;
        }
    }
    // Without this the loop would pass even if neither enemy had seen the player, since the checks
    // inside it run just for matching lines.
    ASSERT_TRUE(sawA && sawB);
    EXPECT_FLOAT_EQ(a->noHitTimer.duration, gNoHitTimer[2]);
    EXPECT_FLOAT_EQ(b->noHitTimer.duration, gNoHitTimer[2] + 1.0f);
}

TEST_F(EnemyScene, SpawnsReleaseTheThreadHoldOnEveryPath) {
    auto* e = Enemy();
    ASSERT_NE(e, nullptr);
    HeldStrat strat;
    Thread* t = strat.GetCurrentThread();
    ASSERT_NE(t, nullptr);
    EXPECT_GE(npckind::SpawnGun(*e, strat), 0);
    EXPECT_GE(npckind::SpawnFloorPolygon(*e, strat), 0);
    // A spawn puts a hold on the thread while it works. A count of 0 shows that each path lets go,
    // the refused ones below too; a hold left behind would keep the strat's thread waiting.
    EXPECT_EQ(t->GetHoldCount(), 0);
    // Refused spawns: a class the world cannot make, and a refused block.
    EXPECT_EQ(npckind::SpawnChild(*e, strat, "NoSuchClass", SPAWN_PARENT_MATRIX, 0, nullptr, nullptr), -1);
    EXPECT_EQ(npckind::SpawnChild(*e, strat, "Gun", SPAWN_PARENT_MATRIX, -4, nullptr, nullptr), -1);
    EXPECT_EQ(t->GetHoldCount(), 0);
    // A second outline spawns another polygon and keeps only the newest id.
    e->ChalkOutline();
    const int first = e->chalkOutlineEntity;
    e->ChalkOutline();
    EXPECT_GE(first, 0);
    EXPECT_NE(e->chalkOutlineEntity, first);
}

} // namespace

namespace {

// ---- scenes on the hand-driven clock: the compliant draw, the medic's
// unhide trigger, the punch heard by its sounds ----

TEST_F(EnemyBody, CompliantEnemyDrawsAgainOnlyWhenAPlayerFacesItClose) {
    Begin();
    const int kind = e->npcKind;
    const int savedChance = gChanceDrawWeaponWhenBeingRestrained[kind];
    const MathLib::Vec4f facing = e->matrix.row[2];
    // The enemy stands at the origin facing +z; the comply time (15 s for
    // this kind) does not run out within the ten seconds of each case.
    const struct {
        const char* name;
        MathLib::Vec3f at, look;
        int chance;
        bool turned, draws;
    } cases[] = {
        {"player looks away", {0, 0, 300}, {0, 0, 1}, 100, false, false},
        {"player too far", {0, 0, 450}, {0, 0, -1}, 100, false, false},
        {"enemy turned away", {0, 0, 300}, {0, 0, -1}, 100, true, false},
        {"no chance to draw", {0, 0, 300}, {0, 0, -1}, 0, false, false},
        {"faced at 300", {0, 0, 300}, {0, 0, -1}, 100, false, true},
    };
    // Makes sure that leaving state 4 within ten seconds can't be the comply time running out.
    ASSERT_GT(gComplyTime[kind], 10.0f);
    // The cases share one enemy. The first four leave it in state 4, and entering the state again
    // starts them afresh. The case that draws has to come last, since it leaves the enemy with
    // weapon 30, and the check that the pistol isn't there yet would fail in a later case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlacePlayer(c.at, c.look);
        e->matrix.row[2] = c.turned ? MathLib::Vec4f{0, 0, -1, 0} : facing;
        gChanceDrawWeaponWhenBeingRestrained[kind] = c.chance;
        const int firstGun = e->gunId;
        e->ChangeBodyState(4);
        BodyStep();
        float uncomplied = -1.0f;
        // Steps of half a second, up to 20 of them, until the enemy leaves state 4. uncomplied
        // keeps the time of that step, and -1 means that it never left.
        for (float t = 0.5f; t <= 10.0f && uncomplied < 0.0f; t += 0.5f) {
            BodyStep(0.5f);
            if (e->bodyState != 4) uncomplied = t;
        }
        if (!c.draws) {
            EXPECT_EQ(uncomplied, -1.0f);
            EXPECT_EQ(e->bodyState, 4);
            continue;
        }
        // The first check past the 4 s gate draws.
        EXPECT_GT(uncomplied, 4.0f);
        EXPECT_LE(uncomplied, 4.5f);
        EXPECT_EQ(e->bodyState, 6);
        BodyStep();
        EXPECT_NE(e->weaponType, 30); // the comply-end time first
        BodyStep(2.1f);
        EXPECT_EQ(e->weaponType, 30);
        EXPECT_NE(e->gunId, firstGun);
        EXPECT_EQ(e->animation, 79);
        BodyStep(0.05f, true);
        EXPECT_EQ(e->bodyState, 15);
    }
    e->matrix.row[2] = facing;
    gChanceDrawWeaponWhenBeingRestrained[kind] = savedChance;
}

TEST_F(EnemyScene, HiddenMedicIsShownOnceByItsUnhideTrigger) {
    const int mi = AddKind("NPC_Medic", {0, 0, 0}, NPCBlock());
    LoadMap();
    auto* m = MakeAs<ENTITYVEXAMedic>(mi);
    ASSERT_NE(m, nullptr);
    Frames(1);
    constexpr unsigned kHidden = 0x100u;
    m->flagsA |= kHidden;
    // A map's timed trigger on the strat's unhide state (5).
    m->AddGlobalTrigger(5, TRIGGER_SECONDS, 0, 1.0f);
    auto unhideTriggers = [m] {
        int n = 0;
        // A used trigger may stay in the list with its delete flag set, so such triggers are not
        // counted.
        for (Trigger* t : m->GetTriggers()) n += t->targetState == 5 && !(t->flags & TRIGGER_DELETE);
        return n;
    };
    // Half a second in, the 1 s trigger has not fired. Ten more frames bring the time to 1.5 s,
    // when the medic is shown and the trigger is spent.
    Frames(5, 0.1f);
    EXPECT_TRUE(m->flagsA & kHidden);
    Frames(10, 0.1f);
    EXPECT_FALSE(m->flagsA & kHidden);
    EXPECT_EQ(unhideTriggers(), 0);
    // The trigger ended with the unhide: hidden again, the medic stays so,
    // and its strat goes on stepping its body.
    m->flagsA |= kHidden;
    // Three seconds is three times the trigger's delay, so a trigger that started again would show
    // the medic within it.
    Frames(30, 0.1f);
    EXPECT_TRUE(m->flagsA & kHidden);
    m->ChangeBodyState(m->bodyState); // the body's step takes a state change up
    ASSERT_TRUE(m->flags.IsFlagSet(NPCF_STATE_CHANGED));
    Frames(1, 0.1f);
    EXPECT_FALSE(m->flags.IsFlagSet(NPCF_STATE_CHANGED));
}

// The audio library of the punch scene: each sound file its own resource,
// and every play (on an entity's emitter or at a world position) logged by
// file name.
struct NamedAudio : FakeAudio {
    // One resource for each file name: asking for a name again returns the same pointer, and so
    // NameOf can find the name from the pointer. The unique_ptr keeps each address fixed while the
    // map grows.
    std::map<std::string, std::unique_ptr<FakeSound>> sounds;
    std::vector<std::string> played;
    struct Emitter : FakeEmitter {
        NamedAudio* audio;
        Emitter(bool* released, NamedAudio* a) : FakeEmitter(released), audio(a) {}
        // Logs the name and then plays through the base emitter, so the rest of the fake audio
        // works as before.
        KAV::ISndVoice* Play(KAV::ISndResource* r) override {
            audio->played.push_back(audio->NameOf(r));
            return FakeEmitter::Play(r);
        }
    };
    using FakeAudio::Play;
    // The other way a sound can be played, at a world position. Both ways write to the same list,
    // so its order is the order in which sounds began.
    void Play(KAV::ISndResource* r, const MathLib::Vec3f& at, float a, float b, float c, bool* done) override {
        played.push_back(NameOf(r));
        FakeAudio::Play(r, at, a, b, c, done);
    }
    KAV::ISndResource* LoadSound(const char* name, unsigned int) override {
        auto& s = sounds[name];
        if (!s) s = std::make_unique<FakeSound>();
        return s.get();
    }
    KAV::ISndEmitter* CreateEmitter(const char*, unsigned int, unsigned short) override {
        // The flag is held by unique_ptr because the emitter keeps its address. A plain vector of
        // flags could move them as it grows.
        releasedFlags.push_back(std::make_unique<bool>(false));
        emitters.push_back(std::make_unique<Emitter>(releasedFlags.back().get(), this));
        return emitters.back().get();
    }
    std::string NameOf(KAV::ISndResource* r) const {
        for (const auto& [name, s] : sounds)
            if (s.get() == r) return name;
        // Given for a resource that didn't come from LoadSound here, so an unknown sound shows in
        // the log instead of stopping the test.
        return "?";
    }
};

struct PunchScene : EnemyScene {
    NamedAudio named;
    WorldCamera listener; // sounds play within range of a view's camera
    KAV::ISndResource* savedSounds[2] = {nullptr, nullptr};
    void SetUp() override {
        EnemyScene::SetUp();
        // The world keeps pointers to named and listener. Both are members of the fixture, so they
        // last until after TearDown has taken the world down.
        world->SetWorldAudio(&named);
        listener.matrix.row[3] = MathLib::Vec4f{0, 0, 50, 1};
        world->WORLDGiveMeASceneView(-1)->cameras.push_back(&listener);
        // The punch sounds are global pointers. They are put back in TearDown so that no later
        // test finds one pointing to a sound owned by this fixture's audio.
        savedSounds[0] = gPunchWhoosh;
        savedSounds[1] = gPunchHit;
    }
    void TearDown() override {
        EnemyScene::TearDown();
        gPunchWhoosh = savedSounds[0];
        gPunchHit = savedSounds[1];
    }
};

TEST_F(PunchScene, AnEnemysPunchIsHeardSwooshThenHitAndHurtsThePlayerOnce) {
    // The player's record is added before Enemy runs, so that its LoadMap covers both.
    const int pi = AddPlayer({0, 0, 100});
    auto* e = Enemy("NPC_StreetGang1");
    ASSERT_NE(e, nullptr);
    auto* player = dynamic_cast<ENTITYVEXAMainPlayer*>(Make(pi));
    ASSERT_NE(player, nullptr);
    Frames(1);
    Brain* b = e->brain;
    ASSERT_NE(b, nullptr);
    // The stack is emptied so that closing in on the target is all the brain has to do, and the
    // player, 100 units away, is given as that target.
    b->ClearInstructionStack();
    b->PushBrainInstruction(new BrainInstructionWalk(BIK_CLOSE_TO_TARGET));
    b->mainTargetId = player->id;
    auto heard = [this](const char* file) {
        return static_cast<int>(std::count(named.played.begin(), named.played.end(),
                                           std::string("Sfx\\Strat-specific\\Enemy\\") + file));
    };
    // The brain asks for the jab (row 126); the body plays it as asked.
    Frames(1, 0.05f);
    ASSERT_EQ(e->scriptedAnimation, 126);
    // The enemy is frozen, so its body doesn't take up the animation the brain asked for. These
    // lines do it by hand: the movement, the row and a status of 1 for an animation just started.
    e->currentMovement = 11;
    e->animation = 126;
    e->animationStatus = 1;
    Frames(1, 0.05f);
    EXPECT_EQ(heard("swoosh01.wav"), 1);
    EXPECT_EQ(heard("punch01.wav"), 0);
    // Ten frames of 0.05 s carry the swing to the moment of contact: one hit sound, one hit and
    // 100 damage. The same stretch again below must add nothing.
    for (int f = 0; f < 10; ++f) Frames(1, 0.05f);
    EXPECT_EQ(heard("punch01.wav"), 1);
    EXPECT_EQ(player->hitsTaken, 1);
    EXPECT_FLOAT_EQ(player->damageTaken, 100.0f);
    const auto swoosh = std::find(named.played.begin(), named.played.end(), "Sfx\\Strat-specific\\Enemy\\swoosh01.wav");
    const auto hit = std::find(named.played.begin(), named.played.end(), "Sfx\\Strat-specific\\Enemy\\punch01.wav");
    // The positions in the play log are compared, so the swoosh must have been played before the
    // hit.
    EXPECT_LT(swoosh - named.played.begin(), hit - named.played.begin());
    // The blow lands once a swing.
    for (int f = 0; f < 10; ++f) Frames(1, 0.05f);
    EXPECT_EQ(heard("punch01.wav"), 1);
    EXPECT_EQ(player->hitsTaken, 1);
}

} // namespace

// Every shot a player aims at an enemy intimidates it and records when and
// from where (the head lowered by 65), before the once-a-second reaction
// check; a new enemy's shot-at and heard times start at -1000.
TEST_F(EnemyScene, ShotsAtAnEnemyIntimidateItAndKeepItsShotAtRecord) {
    const int pi = AddPlayer({0, 0, 800});
    auto* e = Enemy("NPC_StreetGang1");
    ASSERT_NE(e, nullptr);
    auto* player = dynamic_cast<ENTITYVEXAPlayer*>(Make(pi));
    ASSERT_NE(player, nullptr);
    Frames(1);
    EXPECT_FLOAT_EQ(-1000.0f, e->shotAtTime);
    Brain* b = e->brain;
    ASSERT_NE(b, nullptr);
    // The brain takes a shot as aimed at this enemy when the player's TargetID names it, so it
    // must be set before each call.
    player->TargetID = e->id;
    e->intimidationValue = 0.0f;
    // The step timer is put back to its stopped value, or the 0.2 s limit on rises could refuse
    // this one.
    e->intimidationStepTimer.start = -10000.0f;
    EXPECT_TRUE(b->WasShotAt(player->id));
    // One shot adds 75. The second call starts from 75 and ends at 150, even though it answers
    // false.
    EXPECT_FLOAT_EQ(75.0f, e->intimidationValue);
    EXPECT_FLOAT_EQ(BrainTimer::Now(), e->shotAtTime);
    const MathLib::Vec3f head = player->GetHeadPos();
    EXPECT_FLOAT_EQ(head.y - 65.0f, e->shotFromPosition.y);
    EXPECT_FLOAT_EQ(head.z, e->shotFromPosition.z);
    // A moment later: no reaction yet, but the record and the intimidation
    // move on.
    Frames(3);
    player->TargetID = e->id; // each frame the player finds it under its view again
    e->intimidationValue = 75.0f;
    e->intimidationStepTimer.start = -10000.0f;
    EXPECT_FALSE(b->WasShotAt(player->id));
    EXPECT_FLOAT_EQ(BrainTimer::Now(), e->shotAtTime);
    EXPECT_FLOAT_EQ(150.0f, e->intimidationValue);
}

// A grenade message makes an enemy evade, unless the grenade is gone, an
// EMP or a flashbang, an NPC's, gas against a mask, or the enemy is set not
// to evade.
TEST_F(EnemyScene, AGrenadeMessageMakesAnEnemyEvadeByTypeThrowerAndMask) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    // A real throw gives a real grenade in the world. The loop then changes its type and thrower
    // for each case instead of throwing again.
    e->SetGrenadeThrow(0, 2);
    e->ThrowGrenade();
    auto* g = dynamic_cast<BulletGrenade*>(world->GetEntityFromWorld(e->grenadeId));
    ASSERT_NE(g, nullptr);
    e->bodyState = 15; // standing, in action
    const struct {
        int type;
        bool byNPC, mask;
        int evasion;
        bool evades;
    } cases[] = {{2, false, false, 1, true}, {1, false, false, 1, false}, {4, false, false, 1, false},
                 {2, true, false, 1, false}, {3, false, true, 1, false}, {3, false, false, 1, true},
                 {0, false, false, 0, false}};
    Brain* b = e->brain;
    b->GoToAlert();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        g->grenadeType = c.type;
        g->thrownByNPC = c.byNPC;
        if (c.mask)
            e->flags.SetFlag(NPCF_GAS_MASK);
        else
            e->flags.ClearFlag(NPCF_GAS_MASK);
        e->grenadeEvasion = c.evasion;
        // The events still waiting are handled first and the instructions they bring are cleared,
        // so that what is on the stack after the second CheckEvents comes from the grenade message
        // alone.
        b->CheckEvents(); // what the enemy heard before
        b->ClearInstructionStack();
        b->DeliverMessage(new BrainMessage{17, g->id, {0, 0, 0}, 0});
        b->CheckEvents();
        const bool evading = b->StackDepth() > 0 && b->Top()->kind == BIK_EVADE_GRENADE;
        EXPECT_EQ(c.evades, evading);
        if (!evading) continue;
        auto* r = dynamic_cast<BrainInstructionRoute*>(b->Top());
        ASSERT_NE(nullptr, r);
        // The evade instruction carries the grenade's id, so the enemy runs from this grenade and
        // not from a bare position.
        EXPECT_EQ(g->id, r->entityId);
    }
    e->flags.ClearFlag(NPCF_GAS_MASK);
    b->ClearInstructionStack();
}

// A later yell with no line of fire calls out where the enemy last heard its
// target.
TEST_F(EnemyScene, ALaterYellOutOfLineOfFireIsAGruntAtTheHeardPosition) {
    ENTITYVEXAEnemyNPC* e = Enemy();
    ASSERT_NE(e, nullptr);
    Brain* b = e->brain;
    e->bodyState = 15; // standing, in action
    b->GoToAlert();
    b->pointOfInterest = {1, 2, 3};
    // The first yell is used up here, with a point of interest of {1, 2, 3}, so that the second
    // call counts as a later one.
    b->Yell();
    e->heardPosition = {400, 0, 700};
    e->heardTime = 0.5f; // the heard record written with its position
    b->targetState = 1;
    // The timer is put back to its stopped value so that the second yell isn't held off by the
    // first.
    b->yellTimer.start = -10000.0f;
    trace.clear();
    b->Yell();
    // The whole trace is joined into one string just to be printed if the check below fails.
    std::string lines;
    for (const auto& t : trace) lines += t + "\n";
    EXPECT_FLOAT_EQ(400.0f, b->pointOfInterest.x) << "alerted " << b->IsAlerted() << " enemy " << e->IsEnemy()
                                                  << " body " << e->bodyState << " flag91 " << b->IsFlagSet(91) << "\n"
                                                  << lines;
    EXPECT_FLOAT_EQ(700.0f, b->pointOfInterest.z);
    int grunts = 0;
    for (const auto& t : trace) grunts += t.find("grunt at (400, 0, 700)") != std::string::npos;
    EXPECT_EQ(1, grunts);
}

namespace {

// A level restarted, or the next level, is made in the same world, whose
// clock runs on from the level before. The same scene then gives the same
// answers in each level: an enemy walking at its target in view can shoot it
// and fires as it walks, and its brain counts its time from when it was made,
// so the danger to-hit bonus the enemy builds up is the same in both levels.
TEST_F(EnemyScene, EachLevelOfTheWorldGivesTheSameSceneTheSameAnswers) {
    const int ei = AddKind("NPC_StreetGang4", {0, 0, 0}, EnemyBlock());
    const int pi = AddPlayer({0, 0, 800});
    LoadMap();
    struct Answers {
        // The starting values can't be mistaken for answers: a level that stopped early would
        // leave -1 and false behind.
        float sinceMade = -1.0f;
        bool canShoot = false, firesAsItWalks = false;
        float danger = -1.0f;
    };
    Answers levels[2];
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // The entities of the first level go with the reset. The map's records stay, so the same
        // indices make the same entities again, and the pointers are taken afresh inside the loop.
        if (level > 0) world->WorldLevelReset(true);
        Entity* player = Make(pi);
        auto* e = MakeAs<ENTITYVEXAEnemyNPC>(ei);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(e, nullptr);
        Brain* b = e->brain;
        Answers& a = levels[level];
        // Read before any frame has run. In the second level the world clock is already well past
        // zero, so 0 here shows that the brain counts from when it was made and not from the
        // clock's start.
        a.sinceMade = b->TimeSinceLastUpdate();
        Frames(1);
        // The frame may have moved or turned the enemy. Setting its place and facing by hand makes
        // both levels equal, and UpdateMyInfo then passes the new placement to the brain.
        e->matrix.row[3] = MathLib::Vec4f{0, 0, 0, 1};
        e->matrix.row[2] = MathLib::Vec4f{0, 0, 1, 0};
        b->UpdateMyInfo();
        b->mainTargetId = player->id;
        b->ClearInstructionStack();
        b->PushGoToEntityInstruction(5, 1.75f);
        Frames(2);
        a.canShoot = b->CanShootTarget(player->id);
        // The stack can be empty, so Top is tested first. Flag 8 on the instruction is what marks
        // firing while walking.
        a.firesAsItWalks = b->Top() && b->Top()->kind == BIK_GO_TO_ENTITY && b->Top()->HasFlag(8);
        Frames(10);
        a.danger = e->dangerToHitBonus;
    }
    EXPECT_FLOAT_EQ(levels[0].sinceMade, 0.0f);
    EXPECT_TRUE(levels[0].canShoot);
    EXPECT_TRUE(levels[0].firesAsItWalks);
    EXPECT_GT(levels[0].danger, 0.0f);
    // The bonus has to be above zero and below the cap for kind 5. At the cap, two levels that
    // built it up at different rates would look the same and the comparison below would prove
    // nothing.
    EXPECT_LT(levels[0].danger, gDangerRatingToHitBonusCap[5]);
    EXPECT_FLOAT_EQ(levels[1].sinceMade, levels[0].sinceMade);
    EXPECT_EQ(levels[1].canShoot, levels[0].canShoot);
    EXPECT_EQ(levels[1].firesAsItWalks, levels[0].firesAsItWalks);
    EXPECT_NEAR(levels[1].danger, levels[0].danger, 1e-3f);
}

} // namespace
