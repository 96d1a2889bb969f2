/*
 * Checks the table of entity factories and the registry filled from it. A class id is computed
 * from the class name, and the tests recompute it by hand to compare ids and parent ids over the
 * table. Further tests pin chosen rows, count how many classes derive from common bases, and
 * create entities to see that a row makes the class it names. The registry is one global object,
 * so the test that fills it also clears it. Entities created here belong to the test, which
 * deletes them.
 */
#include <map>
#include <set>

#include <cstring>

#include "EntitySandbox.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Airlock.h"
#include "GameEntities/HEADERS/BreachCharge.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/Lift.h"
#include "GameEntities/HEADERS/Bombs.h"
#include "GameEntities/HEADERS/Buttons.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/CCTVControlConsole.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/LightFlash.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/MotionDetectorMine.h"
#include "GameEntities/HEADERS/UndergroundTrain.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/SoundSources.h"
#include "GameEntities/HEADERS/Sound_MusicManager.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/RectanglePolygon.h"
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
#include "world/PersistData.h"

namespace {

// The class id rule written out a second time, independent of the code under test: the sum of each
// upper-case letter times its position, counted from 0. "Lift" gives 73 * 1 + 70 * 2 + 84 * 3 =
// 465, which is 0x1d1. The first letter is multiplied by 0 and does not count, so names that
// differ only there share an id.
int RuleByHand(const std::string& name) {
    int sum = 0;
    // Starting at 0 is part of the rule. Counting from 1 would change the ids.
    for (size_t i = 0; i < name.size(); ++i)
        sum += std::toupper(static_cast<unsigned char>(name[i])) * static_cast<int>(i);
    return sum;
}

TEST(EntityFactories, GameTableFollowsTheClassIdRule) {
    // The loops below use the same number, so a class added to the table needs a change here and
    // in the registry test.
    ASSERT_EQ(GetNumAIFactories(), 171);
    std::set<std::string> names;
    for (int i = 0; i < 171; ++i) {
        EntityFactory* f = GetAIFactory(i);
        ASSERT_NE(f, nullptr) << i;
        // The id a factory reports has to follow from its name, so renaming a class changes its id
        // too.
        EXPECT_EQ(f->GetEntityID(), RuleByHand(f->GetName())) << f->GetName();
        names.insert(f->GetName());
    }
    // Names are unique in the table, so the searches by name further down have one possible
    // result.
    EXPECT_EQ(names.size(), 171u);
    // Both ends of the index range are guarded: one past the last entry and a negative index give
    // null.
    EXPECT_EQ(GetAIFactory(171), nullptr);
    EXPECT_EQ(GetAIFactory(-1), nullptr);

    // Pins rows by index, since a changed table order would otherwise go unnoticed. The parent ids
    // follow the same name rule: 0x1bd4 is ENTITYsentient, 0x4de is Entity, 0x449f is
    // ENTITYanimatedsentient and 0xf6b is WorldCamera. The version 0xa0d3328c does not fit a
    // signed int, and without the cast the braces would reject it as narrowing.
    const struct {
        int index;
        const char* name;
        int id, parent, version, params;
    } rows[] = {{0, "TechAgentDialogue", 0x2733, 0x1bd4, 0, 0},
                {25, "Lift", 0x1d1, 0x449f, 0x3043df67, 1},
                {82, "Camera", 0x437, 0xf6b, static_cast<int>(0xa0d3328c), 1},
                {118, "AirlockDoor", 0x106d, 0x1bd4, 0xdd3d45c, 1},
                {135, "TargetController", 0x242a, 0x4de, 0, 0},
                {156, "Sound_ReverbSource", 0x2de4, 0x4de, 0xc53a7e, 1}};
    for (const auto& r : rows) {
        EntityFactory* f = GetAIFactory(r.index);
        EXPECT_STREQ(f->GetName(), r.name);
        EXPECT_EQ(f->GetEntityID(), r.id) << r.name;
        EXPECT_EQ(f->GetParentEntityID(), r.parent) << r.name;
        EXPECT_EQ(f->GetVersionID(), r.version) << r.name;
        EXPECT_EQ(f->GetNumParams(), r.params) << r.name;
        EXPECT_STREQ(f->GetDependantResource(0), "");
    }
}

TEST(EntityFactories, ClassIdsIgnoreCaseAndBasesFollowTheRule) {
    // Both spellings give 85 + 152 + 228 + 276 + 420 = 1161, because letters are raised to upper
    // case before they are summed.
    EXPECT_EQ(EntityClassIDFromName("BULLET"), 1161);
    EXPECT_EQ(EntityClassIDFromName("Bullet"), 1161);
    EXPECT_EQ(EntityClassIDFromName("Explosion"), 2822);
    const struct {
        const char* base;
        int id;
    } bases[] = {{"Entity", 1246},
                 {"ENTITYsentient", 7124},
                 {"ENTITYprojectile", 9081},
                 {"ENTITYsentient_basic", 14482},
                 {"ENTITYanimatedsentient", 17567}};
    // Checks the hand-written rule itself against fixed numbers. The base class counts in the next
    // test rest on it.
    for (const auto& b : bases) EXPECT_EQ(RuleByHand(b.base), b.id) << b.base;
    const struct {
        const char* name;
        int id, params;
    } rows[] = {{"Sound_BBoxSource", 9270, 1},   {"Sound_CameraSource", 11547, 1},
                {"Sound_MusicManager", 11392, 1}, {"Sound_PointSource", 10612, 1},
                {"Sound_ReverbSource", 11748, 1}, {"PolynomialParticleSystem", 21287, 1},
                {"ParticleSystem", 7095, 0},      {"Explosion", 2822, 1},
                {"EmpExplosion", 5174, 1}};
    for (const auto& r : rows) {
        // The registry is asked first and the table searched when it has no answer, so this test
        // works whether or not factories are registered at the time.
        EntityFactory* f = theEntityList.FindEntityFactory(r.id);
        if (!f)
            for (int i = 0; i < GetNumAIFactories() && !f; ++i)
                if (GetAIFactory(i)->GetEntityID() == r.id) f = GetAIFactory(i);
        ASSERT_NE(f, nullptr) << r.name;
        // The search went by id, so a matching name also shows that no earlier row of the table
        // answers to the same number.
        EXPECT_STREQ(f->GetName(), r.name);
        EXPECT_EQ(f->GetNumParams(), r.params) << r.name;
    }
}

TEST(EntityFactories, EveryEntryReportsItsBaseClass) {
    // How many entries derive from each of the common bases; every entry has
    // a base, so none reports parent 0.
    const struct {
        const char* base;
        int count;
    } bases[] = {{"ENTITYsentient", 67},
                 {"ENTITYVEXACar", 31},
                 {"ENTITYVEXAOperatable", 14},
                 {"ENTITYanimatedsentient", 11},
                 {"ENTITYVEXAGenericDoor", 5},
                 {"ENTITYVEXAMainPlayer", 4},
                 {"ENTITYVEXARockable", 4},
                 {"ENTITYVEXAProjectile", 3},
                 {"WorldCamera", 3},
                 {"Entity", 2}};
    std::map<int, int> byParent;
    for (int i = 0; i < GetNumAIFactories(); ++i) {
        // 0 would stand for a factory without a parent.
        EXPECT_NE(GetAIFactory(i)->GetParentEntityID(), 0) << GetAIFactory(i)->GetName();
        ++byParent[GetAIFactory(i)->GetParentEntityID()];
    }
    // A base that no entry names reads as 0 from the map, so a missing base fails on its count and
    // does not throw.
    for (const auto& b : bases) EXPECT_EQ(byParent[RuleByHand(b.base)], b.count) << b.base;
    // Rows of other classes' own tables: version and parameter count too.
    const struct {
        const char* name;
        const char* base;
        int version, params;
    } rows[] = {{"CarVanBlue", "ENTITYVEXACar", 0x8c6, 0},
                {"GenericBomb", "ENTITYVEXAOperatable", static_cast<int>(0x8eb09e7c), 1},
                {"BrondelAgent", "ENTITYVEXAGenericNPC", 23830, 1},
                {"PlayerFormationController", "ENTITYFormationController", 0, 0},
                {"NPC_DrugGang2", "ENTITYVEXADrugGangNPC", 0x53567C58, 0},
                {"Gun", "ENTITYsentient_basic", 0x34f0, 1},
                {"Shell", "ENTITYprojectile", 0x3b4b1, 1},
                {"EmpLight", "OmniLight", 0x7d5fd038, 0}};
    for (const auto& r : rows) {
        // Found by name and not by index, so these rows do not depend on the order of the table.
        EntityFactory* f = nullptr;
        for (int i = 0; i < GetNumAIFactories() && !f; ++i)
            if (std::string(GetAIFactory(i)->GetName()) == r.name) f = GetAIFactory(i);
        ASSERT_NE(f, nullptr) << r.name;
        EXPECT_EQ(f->GetParentEntityID(), RuleByHand(r.base)) << r.name;
        EXPECT_EQ(f->GetVersionID(), r.version) << r.name;
        EXPECT_EQ(f->GetNumParams(), r.params) << r.name;
    }
}

// Walks the registry through its life: a refused list, the game table added twice, one class
// replaced, creation by id and from a saved record, and clearing. The steps build on each other,
// and the printed lines are counted over the whole test.
TEST(EntityFactories, RegistryRegistersOverridesAndClears) {
    PrintCapture capture;
    // Without a count function the call prints its message and registers nothing.
    theEntityList.AddFactoryList(nullptr, GetAIFactory);
    EXPECT_EQ(capture.Count("Unable to find procedures within lib!"), 1);
    // The zero also requires that no earlier test in this process left factories in the global
    // registry.
    EXPECT_EQ(theEntityList.GetNumFactories(), 0);
    theEntityList.AddFactoryList(GetNumAIFactories, GetAIFactory);
    // Added a second time on purpose. The listing is printed twice, but the number of factories
    // stays 171 because an entry with a known class id takes the place of the old one.
    theEntityList.AddFactoryList(GetNumAIFactories, GetAIFactory);
    EXPECT_EQ(theEntityList.GetNumFactories(), 171);
    EXPECT_EQ(capture.Count("NumF = 171"), 2);
    EXPECT_EQ(capture.Count("Fact118 = 'AirlockDoor' [0x106d]"), 2);
    EXPECT_EQ(theEntityList.FindEntityFactory(0x1d1), GetAIFactory(25));

    // Static for two reasons: the registry keeps a pointer to it after the call, and the lambda
    // below can name it without a capture, which lets it serve as a plain function pointer.
    static EntityFactoryOf<Entity> lift("Lift", "Entity", 2, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &lift; });
    EXPECT_EQ(theEntityList.GetNumFactories(), 171);
    // The name "Lift" yields 0x1d1 again, so the new factory replaces the table's entry. The later
    // one wins and the count does not grow.
    EXPECT_EQ(theEntityList.FindEntityFactory(0x1d1), &lift);

    // A class id outside the table creates nothing.
    EXPECT_EQ(theEntityList.Spawn(0x7fff, 0, nullptr), nullptr);
    EXPECT_EQ(theEntityList.FindEntityFactory(0x7fff), nullptr);

    PersistData record;
    record.classId = 0x1d1;
    record.version = 99; // differs from the factory's: created all the same
    // The factory is chosen by the record's class id alone. A version that differs, 99 against 2,
    // is printed but does not stop the creation.
    Entity* e = theEntityList.Instantiate(&record);
    ASSERT_NE(e, nullptr);
    delete e;
    // 465 is 0x1d1 in decimal.
    EXPECT_EQ(capture.Count("ENT CLASS ID 465 ENT VERSION ID 99 FACTORY VERSION ID 2"), 1);

    // Empties the shared registry, which still holds the replacement for Lift, so that later tests
    // do not meet it.
    theEntityList.Clear();
    EXPECT_EQ(theEntityList.GetNumFactories(), 0);
}

TEST(EntityFactories, NPCKindsGunGrenadeAndFloorPolygonCreateTheirClasses) {
    PrintCapture capture;
    // A row pairs a name with a function that asks whether the created entity is of that class.
    // Lambdas without captures convert to the plain function pointer, so the class, which is a
    // type and not a value, can still be kept in a table.
    const struct {
        const char* name;
        bool (*is)(Entity*);
        int version;
    } rows[] = {
        {"NPC_StreetGang1", [](Entity* e) { return dynamic_cast<NPC_StreetGang1*>(e) != nullptr; }, 0x53567C58},
        {"NPC_StreetGang2", [](Entity* e) { return dynamic_cast<NPC_StreetGang2*>(e) != nullptr; }, 0x53567C58},
        {"NPC_StreetGang3", [](Entity* e) { return dynamic_cast<NPC_StreetGang3*>(e) != nullptr; }, 0x53567C58},
        {"NPC_StreetGang4", [](Entity* e) { return dynamic_cast<NPC_StreetGang4*>(e) != nullptr; }, 0x53567C58},
        {"NPC_DrugGang1", [](Entity* e) { return dynamic_cast<NPC_DrugGang1*>(e) != nullptr; }, 0x53567C58},
        {"NPC_DrugGang2", [](Entity* e) { return dynamic_cast<NPC_DrugGang2*>(e) != nullptr; }, 0x53567C58},
        {"NPC_DrugGang3", [](Entity* e) { return dynamic_cast<NPC_DrugGang3*>(e) != nullptr; }, 0x53567C58},
        {"NPC_Brondel1", [](Entity* e) { return dynamic_cast<NPC_Brondel1*>(e) != nullptr; }, 0x53567C58},
        {"NPC_Brondel2", [](Entity* e) { return dynamic_cast<NPC_Brondel2*>(e) != nullptr; }, 0x53567C58},
        {"NPC_Brondel3", [](Entity* e) { return dynamic_cast<NPC_Brondel3*>(e) != nullptr; }, 0x53567C58},
        {"NPC_Civilian", [](Entity* e) { return dynamic_cast<NPC_Civilian*>(e) != nullptr; }, 0x18E925D4},
        {"NPC_Wounded", [](Entity* e) { return dynamic_cast<NPC_Wounded*>(e) != nullptr; }, 0x18E925D4},
        {"NPC_Medic", [](Entity* e) { return dynamic_cast<NPC_Medic*>(e) != nullptr; }, 0x10D52E72},
        {"Gun", [](Entity* e) { return dynamic_cast<Gun*>(e) != nullptr; }, 0x34f0},
        {"BulletGrenade", [](Entity* e) { return dynamic_cast<BulletGrenade*>(e) != nullptr; },
         static_cast<int>(0xd423566a)},
        // The chalk outlines and blood pools the NPCs spawn.
        {"RectanglePolygon", [](Entity* e) { return dynamic_cast<RectanglePolygon*>(e) != nullptr; }, 0},
    };
    for (const auto& r : rows) {
        EntityFactory* f = nullptr;
        // The search runs on after a match. As names are unique in the table, the result is the
        // same as stopping at the first.
        for (int i = 0; i < GetNumAIFactories(); ++i)
            if (std::strcmp(GetAIFactory(i)->GetName(), r.name) == 0) f = GetAIFactory(i);
        ASSERT_NE(f, nullptr) << r.name;
        EXPECT_EQ(f->GetVersionID(), r.version) << r.name;
        // The first letter picks the expected count: the NPC_ rows and RectanglePolygon have no
        // parameters, Gun and BulletGrenade have one. A new row whose name starts with N or R is
        // taken to have none.
        EXPECT_EQ(f->GetNumParams(), r.name[0] == 'N' || r.name[0] == 'R' ? 0 : 1) << r.name;
        Entity* e = f->Create();
        ASSERT_NE(e, nullptr) << r.name;
        // dynamic_cast also accepts a class derived from the one named, so this proves the kind
        // but not the exact class.
        EXPECT_TRUE(r.is(e)) << r.name;
        delete e;
    }
    // The polygon keeps the table's parent class and id.
    for (int i = 0; i < GetNumAIFactories(); ++i)
        if (std::strcmp(GetAIFactory(i)->GetName(), "RectanglePolygon") == 0) {
            // The id of ENTITYsentient is 7124, the same number the base table above lists.
            EXPECT_EQ(GetAIFactory(i)->GetParentEntityID(), EntityClassIDFromName("ENTITYsentient"));
            // Fixed as a number, so a change to the name or to the id rule would show here.
            EXPECT_EQ(EntityClassIDFromName("RectanglePolygon"), 9228);
        }
}

// The world has its own function for the rule, checked here for lower case input and for bytes
// above 127.
TEST(EntityFactories, ClassIdRuleTakesSignedBytes) {
    WorldEntities world;
    EXPECT_EQ(world.ClassIDFromName("airlockdoor"), 0x106d);
    EXPECT_EQ(world.ClassIDFromName(""), 0);
    // "A" stands at position 0 and adds nothing, so the result is the second byte times 1. Read as
    // unsigned it would be 233, which is also what RuleByHand gives. The two agree for plain ASCII
    // names.
    EXPECT_EQ(world.ClassIDFromName("A\xe9"), -23); // 0xe9 is -23 as a signed byte
}

} // namespace

namespace {

// The door kinds' rows make their classes, each a generic door; so do the
// courtyard gate and panel, the airlock door and wheel, the charge, the lift
// and the two effects they spawn.
TEST(EntityFactories, TheDoorsAndTheirNeighboursMakeTheirClasses) {
    // Kept apart from the second table because these five must also share the generic door base
    // and pass the checks on its starting state.
    const struct {
        const char* name;
        bool (*is)(Entity*);
    } kinds[] = {{"GenericDoor", [](Entity* e) { return dynamic_cast<GenericDoor*>(e) != nullptr; }},
                 {"BlastDoors", [](Entity* e) { return dynamic_cast<BlastDoors*>(e) != nullptr; }},
                 {"Underground46MDoor", [](Entity* e) { return dynamic_cast<Underground46MDoor*>(e) != nullptr; }},
                 {"Underground6MDoor", [](Entity* e) { return dynamic_cast<Underground6MDoor*>(e) != nullptr; }},
                 {"UndergroundSpecialDoor",
                  [](Entity* e) { return dynamic_cast<UndergroundSpecialDoor*>(e) != nullptr; }}};
    for (const auto& k : kinds) {
        EntityFactory* f = nullptr;
        // Stops at the first match through the test on f in the loop condition.
        for (int i = 0; i < GetNumAIFactories() && !f; ++i)
            if (std::string(GetAIFactory(i)->GetName()) == k.name) f = GetAIFactory(i);
        ASSERT_NE(f, nullptr) << k.name;
        Entity* e = f->Create();
        ASSERT_NE(e, nullptr) << k.name;
        EXPECT_TRUE(k.is(e)) << k.name;
        // Goes by way of the common base, since the checks below use functions declared there and
        // not in the single door kinds.
        auto* door = dynamic_cast<ENTITYVEXAGenericDoor*>(e);
        ASSERT_NE(door, nullptr);
        EXPECT_TRUE(door->IsGenericDoor());
        EXPECT_FALSE(door->GetShouldBeBracketed());
        // A new door has no request waiting. The loop takes its bound from the class, so a request
        // kind added there is checked as well.
        for (int r = 0; r < ENTITYVEXAGenericDoor::kRequestCount; ++r) EXPECT_FALSE(door->Request(r).Pending);
        // Deleted through the Entity pointer that Create returned, before the next kind is made,
        // so one door exists at a time.
        delete e;
    }
    // The other mission entities of the doors, and the two effects they spawn.
    const struct {
        const char* name;
        bool (*is)(Entity*);
    } others[] = {
        {"RefineryCourtyardDoor", [](Entity* e) { return dynamic_cast<RefineryCourtyardDoor*>(e) != nullptr; }},
        {"RefineryCourtyardControlPanel",
         [](Entity* e) { return dynamic_cast<RefineryCourtyardControlPanel*>(e) != nullptr; }},
        {"AirlockDoor", [](Entity* e) { return dynamic_cast<AirlockDoor*>(e) != nullptr; }},
        {"AirlockDoorHandle", [](Entity* e) { return dynamic_cast<AirlockDoorHandle*>(e) != nullptr; }},
        {"BreachCharge", [](Entity* e) { return dynamic_cast<BreachCharge*>(e) != nullptr; }},
        {"Lift", [](Entity* e) { return dynamic_cast<Lift*>(e) != nullptr; }},
        {"ShapedChargeExplosion", [](Entity* e) { return dynamic_cast<ShapedChargeExplosion*>(e) != nullptr; }},
        {"PolynomialParticleSystem",
         [](Entity* e) { return dynamic_cast<PolynomialParticleSystem*>(e) != nullptr; }},
        {"ParticleSystem", [](Entity* e) { return dynamic_cast<ParticleSystem*>(e) != nullptr; }},
        // The sound sources and the music manager.
        {"Sound_PointSource", [](Entity* e) { return dynamic_cast<Sound_PointSource*>(e) != nullptr; }},
        {"Sound_CameraSource", [](Entity* e) { return dynamic_cast<Sound_CameraSource*>(e) != nullptr; }},
        {"Sound_BBoxSource", [](Entity* e) { return dynamic_cast<Sound_BBoxSource*>(e) != nullptr; }},
        {"Sound_ReverbSource", [](Entity* e) { return dynamic_cast<Sound_ReverbSource*>(e) != nullptr; }},
        {"Sound_MusicManager", [](Entity* e) { return dynamic_cast<Sound_MusicManager*>(e) != nullptr; }},
        // The devices, and the effects they spawn.
        {"GenericButton", [](Entity* e) { return dynamic_cast<GenericButton*>(e) != nullptr; }},
        {"HoldDownButton", [](Entity* e) { return dynamic_cast<HoldDownButton*>(e) != nullptr; }},
        {"RefineryControlConsole", [](Entity* e) { return dynamic_cast<RefineryControlConsole*>(e) != nullptr; }},
        {"CctvJunctionBox", [](Entity* e) { return dynamic_cast<CctvJunctionBox*>(e) != nullptr; }},
        {"CCTVCamera", [](Entity* e) { return dynamic_cast<CCTVCamera*>(e) != nullptr; }},
        {"LockToParentBoneCamera", [](Entity* e) { return dynamic_cast<LockToParentBoneCamera*>(e) != nullptr; }},
        {"CCTVControlConsole", [](Entity* e) { return dynamic_cast<CCTVControlConsole*>(e) != nullptr; }},
        {"MotionDetectorMine", [](Entity* e) { return dynamic_cast<MotionDetectorMine*>(e) != nullptr; }},
        {"EmpBomb", [](Entity* e) { return dynamic_cast<EmpBomb*>(e) != nullptr; }},
        {"EmpLight", [](Entity* e) { return dynamic_cast<EmpLight*>(e) != nullptr; }},
        {"GenericBomb", [](Entity* e) { return dynamic_cast<GenericBomb*>(e) != nullptr; }},
        {"UndergroundBomb", [](Entity* e) { return dynamic_cast<UndergroundBomb*>(e) != nullptr; }},
        {"UndergroundTrain", [](Entity* e) { return dynamic_cast<UndergroundTrain*>(e) != nullptr; }},
        {"UndergroundTrainBridge", [](Entity* e) { return dynamic_cast<UndergroundTrainBridge*>(e) != nullptr; }},
        {"Explosion", [](Entity* e) { return dynamic_cast<Explosion*>(e) != nullptr; }},
        {"EmpExplosion", [](Entity* e) { return dynamic_cast<EmpExplosion*>(e) != nullptr; }},
        {"LightFlash", [](Entity* e) { return dynamic_cast<LightFlash*>(e) != nullptr; }}};
    // The same find, create, check and delete as for the doors. The row's name is attached to the
    // messages, because one loop serves all the classes and a failure would otherwise not tell
    // which of them it was.
    for (const auto& k : others) {
        EntityFactory* f = nullptr;
        for (int i = 0; i < GetNumAIFactories() && !f; ++i)
            if (std::string(GetAIFactory(i)->GetName()) == k.name) f = GetAIFactory(i);
        ASSERT_NE(f, nullptr) << k.name;
        Entity* e = f->Create();
        // Stops the test at once, because the type check and the delete that follow are meaningful
        // only for an entity that was really created.
        ASSERT_NE(e, nullptr) << k.name;
        EXPECT_TRUE(k.is(e)) << k.name;
        delete e;
    }
}

} // namespace
