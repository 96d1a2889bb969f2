// The door kinds' sound slots, the courtyard gate and its panel, the
// airlock doors and their wheel, the breaching charge and the lift, each
// made from map records (the charge spawned as the player spawns it) and
// run on the hand-driven clock.
#include <cmath>

#include "GameEntities/HEADERS/Airlock.h"
#include "GameEntities/HEADERS/BreachCharge.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/Lift.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/LiftRig.h"

using namespace missiontest;

namespace {

// Builds small maps record by record, makes the entities from them and drives them with messages,
// then checks their positions, states and trace lines. The helpers write the binary data blocks
// that the records carry, and their word order has to match what each entity reads. A test adds
// its records, loads the map, makes the entities by map index and then runs frames of 0.1 s, so 10
// frames are one second. Messages sent with WORLDSendMessage are given frames to take effect
// before the result is read. Links between records are map indices, which follow the order of the
// Add calls.
tools::Bytes Operatable() {
    tools::Bytes b;
    // The panel's and the wheel's blocks begin with these three words and append their own after
    // them.
    for (std::uint32_t w : {0x4f50u, 1u, 1u}) tools::AppendWord(b, w);
    return b;
}

// One corner sits on the origin and the width and depth are fixed, so only the height varies. The
// height decides how far things move: 300 gives the gate a drop of -300, and 200 gives an airlock
// door a travel of 200.
Vorn::ModelDesc BoxModel(float height) {
    Vorn::ModelDesc d;
    d.bounds = MathLib::BBox3{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{100, height, 20}};
    d.bounds.centre = MathLib::Vec3f{50, height * 0.5f, 10};
    d.bounds.extents = MathLib::Vec3f{50, height * 0.5f, 10};
    return d;
}

// ---- the door kinds' sound slots ----------------------------------------------------

TEST(DoorKindSounds, SlotsByIndex) {
    GenericDoor g;
    BlastDoors b;
    KAV::ISndResource* s[9];
    // Nine distinct addresses, 0x1000, 0x1010 and so on up to 0x1080, with no resource behind
    // them. The test only compares them, so a slot that returns the wrong member is noticed.
    for (int i = 0; i < 9; ++i) s[i] = reinterpret_cast<KAV::ISndResource*>(0x1000 + 16 * i);
    // The shut and lock sounds are slots 0 and 1 of both kinds; the push, kick and check sounds
    // exist on the generic door alone.
    g.ShutSound = b.ShutSound = s[0];
    g.LockSound = b.LockSound = s[1];
    g.PushSound1 = s[2];
    g.PushSound2 = s[3];
    g.PushSound3 = s[4];
    g.KickSound1 = s[5];
    g.KickSound2 = s[6];
    g.KickSound3 = s[7];
    g.CheckSound = s[8];
    EXPECT_EQ(g.MyAmountOfEditableSounds(), 9);
    EXPECT_EQ(b.MyAmountOfEditableSounds(), 2);
    EXPECT_EQ(g.MySoundResource(-1), nullptr);
    EXPECT_EQ(b.MySoundResource(-1), nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g.MySoundResource(i), s[i]) << i;
    // The first index past the end gives null, as -1 does: 9 for the generic door and 2 for the
    // blast doors.
    EXPECT_EQ(g.MySoundResource(9), nullptr);
    EXPECT_EQ(b.MySoundResource(0), s[0]);
    EXPECT_EQ(b.MySoundResource(1), s[1]);
    EXPECT_EQ(b.MySoundResource(2), nullptr);
}

// ---- the courtyard gate and panel ---------------------------------------------------

struct Courtyard : MissionScene {
    std::vector<EntityFactory*> Factories() override {
        return {&RefineryCourtyardDoorFactoryBase, &RefineryCourtyardControlPanelFactoryBase};
    }
    // The message is not sent in the immediate form, so a test runs frames before it looks at the
    // result. The panel test passes MSG_OPERATE_HOLD as the code to let go.
    void Activate(Entity* e, int code = MSG_ACTIVATE) {
        world->WORLDSendMessage(7, code, e->id, {0, 0, 0}, 7, nullptr);
    }
};

TEST_F(Courtyard, TheGateSinksReversesAndAZeroHeightGateOpensAtOnce) {
    Vorn::RegisterModel("Gate.amf", BoxModel(300));
    const int g = Add("RefineryCourtyardDoor", "gate", Operatable(), {0, 50, 0}, "Gate.amf");
    // No model is named, so this gate has no box and its height is zero.
    const int flat = Add("RefineryCourtyardDoor", "flat", Operatable(), {500, 0, 0});
    LoadMap();
    auto* gate = Make<RefineryCourtyardDoor>(g);
    auto* zero = Make<RefineryCourtyardDoor>(flat);
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(zero, nullptr);
    Frames(2);
    EXPECT_FLOAT_EQ(gate->Drop(), -300.0f);
    Activate(gate);
    Frames(6); // 100 a second
    const float sunk = gate->matrix.row[3].y;
    // At 100 a second a frame moves the gate by 10, so six frames sink it by 60 at most. The
    // bounds only ask that it has started and is still far from its full drop of 300.
    EXPECT_LT(sunk, 50.0f);
    EXPECT_GT(sunk, 50.0f - 100.0f);
    Activate(gate); // rises from where it is (read after this frame's step)
    Frames(4);
    EXPECT_GT(gate->matrix.row[3].y, sunk);
    // The gate is at most 60 down, so these frames are more than enough to bring it up. It has to
    // stop at its start height of 50 exactly and not overshoot.
    Frames(20);
    EXPECT_FLOAT_EQ(gate->matrix.row[3].y, 50.0f);
    // Exactly one line: it is written on arrival at the top, not on every frame spent there.
    EXPECT_EQ(Count("gate " + std::to_string(gate->id) + ": closed (up)"), 1);
    Activate(gate);
    // The full drop of 300 takes 30 frames; the other 10 show that the gate stays at 50 - 300 =
    // -250.
    Frames(40);
    EXPECT_FLOAT_EQ(gate->matrix.row[3].y, -250.0f);
    EXPECT_EQ(Count("gate " + std::to_string(gate->id) + ": open (down)"), 1);

    Activate(zero);
    Frames(3);
    EXPECT_EQ(Count("gate " + std::to_string(zero->id) + ": open (down)"), 1);
    // With nothing to sink through, the gate reports itself open without having moved.
    EXPECT_FLOAT_EQ(zero->matrix.row[3].y, 0.0f);
}

TEST_F(Courtyard, ThePanelIsHackedThenOperatedAndAnEarlyReleaseEndsTheNextOperation) {
    tools::Bytes data = Operatable();
    // The panel's own words follow the operatable ones: a tag, then two pairs of 0 and 0xFFFFFFFF,
    // which is -1 when read as a signed number.
    for (std::uint32_t w : {0x5041u, 0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}) tools::AppendWord(data, w);
    const int p = Add("RefineryCourtyardControlPanel", "panel", data);
    LoadMap();
    auto* panel = Make<RefineryCourtyardControlPanel>(p);
    ASSERT_NE(panel, nullptr);
    Keeper* asker = NewKeeper();
    Frames(2);
    // Info: operate type 5 for 10 s.
    world->WORLDSendMessageImmediate(asker->id, MSG_OPERATE_INFO_REQUEST, panel->id, {0, 0, 0}, asker->id, nullptr);
    // The request was sent in the immediate form, so the reply is already there without a frame in
    // between.
    ASSERT_TRUE(asker->LookForMessage(MSG_OPERATE_INFO_REPLY));
    MathLib::Vec3f v{};
    asker->ReadMessageVector(v);
    ExpectVec({5, 10, 0}, v);
    Activate(panel);
    Frames(2);
    EXPECT_TRUE(panel->Hacked);
    // The first activation only hacks the panel; it takes a second one to operate it.
    EXPECT_EQ(Count("operated"), 0);
    Activate(panel);
    Frames(2);
    EXPECT_EQ(Count("operated"), 1);
    Activate(panel, MSG_OPERATE_HOLD);
    Frames(2);
    // An operation lasts 10 s, which is 100 frames, so an end after two frames comes from the
    // release and not from the time running out.
    EXPECT_EQ(Count("released"), 1);
    // A release before the operation waits for it and ends it at once.
    Activate(panel, MSG_OPERATE_HOLD);
    Frames(3);
    // Nothing is being operated, so the release shows no effect yet and the count stays at 1.
    EXPECT_EQ(Count("released"), 1);
    Activate(panel);
    Frames(3);
    EXPECT_EQ(Count("operated"), 2);
    // No further release was sent: the one kept from before has ended this operation within three
    // frames.
    EXPECT_EQ(Count("released"), 2);
}

// ---- airlocks ---------------------------------------------------------------------

tools::Bytes AirlockBlock(std::vector<int> links, float speed, float radius, float delay, int firstBytes = 32) {
    // The fixed part is four words for the events, the count of links and three floats, 8 x 4 = 32
    // bytes.
    tools::Bytes first;
    for (std::uint32_t w : {0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}) tools::AppendWord(first, w);
    tools::AppendWord(first, static_cast<std::uint32_t>(links.size()));
    tools::AppendFloat(first, speed);
    tools::AppendFloat(first, radius);
    tools::AppendFloat(first, delay);
    // A smaller firstBytes cuts the tail off: 20 leaves the four event words and the count but
    // none of the floats.
    first.resize(static_cast<std::size_t>(firstBytes));
    tools::Bytes b;
    // Each part is preceded by its size in bytes. The list of links is a part of its own and is
    // left out when empty, so a block with one link is 4 + 32 + 4 + 4 = 44 bytes and one without
    // links is 36.
    tools::AppendWord(b, static_cast<std::uint32_t>(first.size()));
    b.insert(b.end(), first.begin(), first.end());
    if (!links.empty()) {
        tools::AppendWord(b, static_cast<std::uint32_t>(4 * links.size()));
        for (int l : links) tools::AppendWord(b, static_cast<std::uint32_t>(l));
    }
    return b;
}

// After the operatable words comes a 4 byte part with the number of doors, then a part with their
// map indices, which is left out when there are none. For {0, 7} the appended words are 4, 2, 8,
// 0, 7.
tools::Bytes HandleBlock(std::vector<int> doors) {
    tools::Bytes b = Operatable();
    tools::AppendWord(b, 4);
    tools::AppendWord(b, static_cast<std::uint32_t>(doors.size()));
    if (!doors.empty()) {
        tools::AppendWord(b, static_cast<std::uint32_t>(4 * doors.size()));
        for (int d : doors) tools::AppendWord(b, static_cast<std::uint32_t>(d));
    }
    return b;
}

struct Airlocks : MissionScene {
    std::vector<EntityFactory*> Factories() override {
        return {&AirlockDoorFactoryBase, &AirlockDoorHandleFactoryBase, &PolynomialParticleSystemFactoryBase};
    }
    Keeper* player = nullptr;
    // A plain Keeper counts as the player by joining the "PLAYER" group. The pointer is kept so
    // that a test can move it later.
    void Player(MathLib::Vec3f at) {
        player = NewKeeper(at);
        world->WORLDAddToWorldGroup(player->id, "PLAYER");
    }
    // The asker is named as the sender, so the door's answer arrives at the Keeper that Answer
    // then searches.
    void Trigger(AirlockDoor* d, Keeper* from) {
        world->WORLDSendMessage(from->id, MSG_TRIGGER, d->id, {0, 0, 0}, from->id, nullptr);
    }
    // Returns the code of the answer found, or 0 when the door has not answered.
    int Answer(Keeper* k) {
        for (int code : {MSG_AIRLOCK_CLOSING, MSG_AIRLOCK_OPENING, MSG_AIRLOCK_REFUSED})
            if (k->LookForMessage(code)) return code;
        return 0;
    }
};

TEST_F(Airlocks, TwoDoorsOfASetOpenOneAtATimeAndAPlayerUnderTheDoorKeepsItUp) {
    Vorn::RegisterModel("Airlock.amf", BoxModel(200));
    // The two doors name each other: a is map index 0 and links to 1, b is index 1 and links back
    // to 0. Adding a record before them would break the links.
    const int a = Add("AirlockDoor", "a", AirlockBlock({1}, 200, 150, 3), {0, 0, 0}, "Airlock.amf");
    const int b = Add("AirlockDoor", "b", AirlockBlock({0}, 200, 150, 3), {1000, 0, 0}, "Airlock.amf");
    LoadMap();
    auto* da = Make<AirlockDoor>(a);
    auto* db = Make<AirlockDoor>(b);
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    // The travel is the height of the model's box.
    EXPECT_FLOAT_EQ(da->Travel, 200.0f);
    Player({50, 0, 50}); // under door a
    Keeper* wheel = NewKeeper();
    Frames(2);
    Trigger(da, wheel);
    Frames(2);
    EXPECT_EQ(Answer(wheel), MSG_AIRLOCK_OPENING);
    Frames(15); // 200 at 200 a second
    EXPECT_EQ(da->GetPositionState(), AirlockDoor::POSITION_UP);
    EXPECT_FLOAT_EQ(da->matrix.row[3].y, 200.0f);
    EXPECT_GE(Count("particles"), 1); // the steam
    // Door a is still up, so its partner has to refuse.
    Trigger(db, wheel);
    Frames(2);
    EXPECT_EQ(Answer(wheel), MSG_AIRLOCK_REFUSED);
    // Past the delay the player is still under it.
    Frames(50);
    EXPECT_EQ(da->GetPositionState(), AirlockDoor::POSITION_UP);
    // The open time runs on past the delay of 3 s, so only the player, about 71 from the door's
    // origin and within the radius of 150, is keeping the door up.
    EXPECT_GT(da->OpenTime, 3.0f);
    player->matrix.row[3] = MathLib::Vec4f{600, 0, 0, 1};
    // The player is now 600 away, outside the radius. Coming down 200 at 200 a second takes 10 of
    // these 20 frames.
    Frames(20);
    EXPECT_EQ(da->GetPositionState(), AirlockDoor::POSITION_DOWN);
    EXPECT_EQ(Count("closes by itself"), 1);
    // The same request that was refused is granted once door a is down.
    Trigger(db, wheel);
    Frames(2);
    EXPECT_EQ(Answer(wheel), MSG_AIRLOCK_OPENING);
}

TEST_F(Airlocks, ADoorWithoutHeightOrSpeedAndAWheelWithoutDoors) {
    Vorn::RegisterModel("Airlock.amf", BoxModel(200));
    // Without a model there is no box and so no height to travel.
    const int flat = Add("AirlockDoor", "flat", AirlockBlock({}, 200, 150, 3), {0, 0, 0});
    const int still = Add("AirlockDoor", "still", AirlockBlock({}, 0, 150, 3), {500, 0, 0}, "Airlock.amf");
    const int shortBlock = Add("AirlockDoor", "short", AirlockBlock({}, 200, 150, 3, 20), {900, 0, 0}, "Airlock.amf");
    const int wheel = Add("AirlockDoorHandle", "wheel", HandleBlock({}));
    LoadMap();
    auto* df = Make<AirlockDoor>(flat);
    auto* ds = Make<AirlockDoor>(still);
    auto* dh = Make<AirlockDoor>(shortBlock);
    auto* h = Make<AirlockDoorHandle>(wheel);
    ASSERT_TRUE(df && ds && dh && h);
    // The first 20 bytes: the events and the count, but no floats.
    EXPECT_FLOAT_EQ(dh->MoveSpeed, 0.0f);
    // Values the short block does not reach are zero.
    EXPECT_FLOAT_EQ(dh->AutoCloseDelay, 0.0f);
    Player({5000, 0, 0});
    Keeper* k = NewKeeper();
    Frames(2);
    Trigger(df, k);
    Trigger(ds, k);
    // A normal door of this height needs 10 frames, so being up after 3 shows that these two do
    // not take the timed way.
    Frames(3);
    EXPECT_EQ(df->GetPositionState(), AirlockDoor::POSITION_UP);
    EXPECT_FLOAT_EQ(df->matrix.row[3].y, 0.0f); // no height: stays at its start
    EXPECT_EQ(ds->GetPositionState(), AirlockDoor::POSITION_UP); // no speed: one frame
    EXPECT_FLOAT_EQ(ds->matrix.row[3].y, 200.0f);
    // A division by the zero height or the zero speed would leave a NaN or an infinity in the
    // position.
    for (float y : {df->matrix.row[3].y, ds->matrix.row[3].y}) EXPECT_TRUE(std::isfinite(y));
    // The wheel without doors turns on every use.
    world->WORLDSendMessage(k->id, MSG_ACTIVATE, h->id, {0, 0, 0}, k->id, nullptr);
    Frames(1);
    world->WORLDSendMessage(k->id, MSG_ACTIVATE, h->id, {0, 0, 0}, k->id, nullptr);
    Frames(1);
    EXPECT_EQ(h->turns, 2);
}

TEST_F(Airlocks, TheWheelTriggersItsDoorsAndTurnsByTheirAnswers) {
    Vorn::RegisterModel("Airlock.amf", BoxModel(200));
    const int a = Add("AirlockDoor", "a", AirlockBlock({}, 200, 150, 30), {0, 0, 0}, "Airlock.amf");
    const int wheel = Add("AirlockDoorHandle", "wheel", HandleBlock({0, 7}));
    LoadMap();
    auto* da = Make<AirlockDoor>(a);
    auto* h = Make<AirlockDoorHandle>(wheel);
    ASSERT_TRUE(da && h);
    // The list is kept as it was written, with the index that has no record; that one is passed
    // over only when the wheel is used.
    EXPECT_EQ(h->Doors, (std::vector<int>{0, 7}));
    Player({5000, 0, 0});
    Frames(2);
    world->WORLDSendMessage(-1, MSG_ACTIVATE, h->id, {0, 0, 0}, -1, nullptr);
    // The activation, the trigger sent on to the door and the door's answer need frames to pass
    // from one to the next.
    Frames(3);
    EXPECT_EQ(h->turns, 1); // map index 7 names nothing: skipped
    EXPECT_EQ(Count("answers " + std::to_string(h->id) + " opening"), 1);
}

// ---- the breaching charge -----------------------------------------------------------

struct Charges : MissionScene {
    std::vector<EntityFactory*> Factories() override {
        return {&GenericDoorFactoryBase, &BreachChargeFactoryBase, &ShapedChargeExplosionFactoryBase};
    }
    // The door is given by entity id, not by map index as in the records. The values go into the
    // block in a fixed order: position, a second vector, the door. The block is static and shared,
    // so it is deleted once the charge is made and before another spawn sets it up. The result is
    // -1 when the block cannot be set up.
    int Spawn(Keeper* by, int door, MathLib::Vec3f at) {
        const int cls = EntityClassIDFromName("BreachCharge");
        if (!Entity::SetUpSpawnBlock(cls, SPAWN_WORLD, 4)) return -1;
        Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(at);
        Entity::EntitySpawnBlock->SetSpawnBlockVECTOR({0, 0, 0});
        Entity::EntitySpawnBlock->SetSpawnBlockINT(door);
        const int id = by->SpawnEntity(cls, SPAWN_WORLD);
        Entity::DeleteSpawnBlock();
        return id;
    }
};

TEST_F(Charges, ALockedDoorIsBlownOpenOnTheTimeline) {
    tools::DemoDoorValues v;
    v.startLocked = 1;
    // The door is both locked and marked as not breachable, and the charge still has to open it.
    v.breachable = 0;
    v.hasPortal = 0;
    v.genericDoorSounds = true;
    const int d = Add("GenericDoor", "door", tools::DemoDoorBlock(v), {0, 0, 0});
    LoadMap();
    auto* door = Make<GenericDoor>(d);
    ASSERT_NE(door, nullptr);
    // The door turned a quarter: the charge takes its rotation.
    door->matrix.row[0] = MathLib::Vec4f{0, 0, -1, 0};
    // Rows 0 and 2 are changed together so that the matrix stays a rotation. Row 2 is the one the
    // charge's own row 2 is compared with below.
    door->matrix.row[2] = MathLib::Vec4f{1, 0, 0, 0};
    Keeper* tech = NewKeeper();
    // The door needs some frames to settle into its locked state, which has to be reached before
    // the charge is placed.
    Frames(15);
    ASSERT_EQ(door->MotionState, ENTITYVEXAGenericDoor::STATE__LOCKED);
    const int id = Spawn(tech, door->id, {100, 100, -20});
    auto* charge = dynamic_cast<BreachCharge*>(world->GetEntityFromWorld(id));
    ASSERT_NE(charge, nullptr);
    EXPECT_TRUE(charge->aligned);
    ExpectVec({1, 0, 0}, charge->matrix.row[2].Xyz());
    ExpectVec({100, 100, -20}, charge->matrix.row[3].Xyz());
    EXPECT_TRUE(charge->flagsA & 0x800000);
    // Frame by frame: set up after 0.4 s, the blast sound 2 s later, the
    // blast 1 s after that.
    int setUp = -1, sound = -1, blows = -1;
    // The blast is due after 0.4 + 2 + 1 = 3.4 s, about frame 34, so 45 frames leave room and a
    // charge that does not go off cannot hang the test.
    for (int f = 1; f <= 45 && blows < 0; ++f) {
        Frames(1);
        if (setUp < 0 && Count("set up") > 0) setUp = f;
        if (sound < 0 && Count("blast sound") > 0) sound = f;
        if (blows < 0 && Count("blows") > 0) blows = f;
        if (blows < 0) { // selectable until gone
            EXPECT_NE(world->GetEntityFromWorld(id), nullptr) << f;
        }
    }
    // Each step is measured from the one before, with two frames of tolerance. A step that was not
    // seen keeps its -1 and fails: -1 is 5 away from 4.
    EXPECT_NEAR(setUp, 4, 2);
    EXPECT_NEAR(sound - setUp, 20, 2);
    EXPECT_NEAR(blows - sound, 10, 2);
    // Time for the door to swing open and for the charge to leave the world.
    Frames(20);
    EXPECT_EQ(Count("shaped charge"), 1);
    EXPECT_EQ(door->MotionState, ENTITYVEXAGenericDoor::STATE__OPEN); // breached though locked
    EXPECT_EQ(world->GetEntityFromWorld(id), nullptr);
}

TEST_F(Charges, ADoorGoneBeforeTheBlastGetsNoMessage) {
    const int d = Add("GenericDoor", "door", tools::DemoDoorBlock({}), {0, 0, 0});
    LoadMap();
    auto* door = Make<GenericDoor>(d);
    ASSERT_NE(door, nullptr);
    Keeper* tech = NewKeeper();
    Frames(2);
    // The id is copied because the door must not be read through its pointer once it has been
    // removed.
    const int doorId = door->id;
    Spawn(tech, 999, {0, 0, 0}); // names no entity: no alignment
    Spawn(tech, doorId, {0, 0, 0});
    world->WORLDRemoveEntityFromWorld(doorId);
    // 4.5 s, past the 3.4 s at which both charges go off.
    Frames(45);
    EXPECT_EQ(Count("is gone"), 2);
    // A missing door stops only the message to it; both charges still make their explosion.
    EXPECT_EQ(Count("shaped charge"), 2);
}

// ---- the lift -----------------------------------------------------------------------

tools::Bytes LiftBlock(int start, std::vector<int> slaves) {
    // Twelve fixed words: a tag, the start position, five times -1, two pairs of 0 and -1, and the
    // number of slaves. The map indices of the slaves follow behind their size in bytes, and only
    // if there are some, so one slave makes 14 words or 56 bytes.
    tools::Bytes b;
    tools::AppendWord(b, 0x4c49);
    tools::AppendWord(b, static_cast<std::uint32_t>(start));
    for (int i = 0; i < 5; ++i) tools::AppendWord(b, 0xFFFFFFFFu);
    for (int i = 0; i < 2; ++i) {
        tools::AppendWord(b, 0);
        tools::AppendWord(b, 0xFFFFFFFFu);
    }
    tools::AppendWord(b, static_cast<std::uint32_t>(slaves.size()));
    if (!slaves.empty()) {
        tools::AppendWord(b, static_cast<std::uint32_t>(4 * slaves.size()));
        for (int s : slaves) tools::AppendWord(b, static_cast<std::uint32_t>(s));
    }
    return b;
}

struct Lifts : MissionScene {
    std::vector<EntityFactory*> Factories() override { return {&LiftFactoryBase, &slaves}; }
    // Lets a map record of class "LiftRider" make a plain Keeper, which the tests can move and
    // inspect. It is static because the scene is handed a pointer to it.
    static inline EntityFactoryOf<Keeper> slaves{"LiftRider", "ENTITYsentient", 0, 0};
    void SetUp() override {
        MissionScene::SetUp();
        files.Add(tools::LiftRig::kSkeletonName, tools::WriteSkeleton(tools::LiftRig::Skeleton()));
        files.Add("NoLiftBone.skt", tools::WriteSkeleton(tools::LiftRig::SkeletonWithoutLiftBone()));
        Vorn::ModelDesc d;
        for (const tools::SkinnedBone& b : tools::LiftRig::Bones())
            d.bones.push_back({b.name, b.parent, rigtest::FromRows({b.local.begin(), b.local.end()})});
        d.skeletonName = tools::LiftRig::kSkeletonName;
        Vorn::RegisterModel(tools::LiftRig::kModelName, d);
        d.skeletonName = "NoLiftBone.skt";
        // The same rig under a second model name, with the bone renamed and a skeleton to match,
        // so that a lift using it finds no bone called "lift".
        d.bones[1].name = "car";
        Vorn::RegisterModel("NoLiftBone.amf", d);
    }
    void Activate(Lift* l) { world->WORLDSendMessage(-1, MSG_ACTIVATE, l->id, {0, 0, 0}, -1, nullptr); }
};

TEST_F(Lifts, StartPositionsAndTwoActivationsInATrip) {
    // The starts 0 to 3 are top open, top closed, bottom open and bottom closed; 7 is outside that
    // range and has to be reported, not acted on.
    for (int start : {0, 1, 2, 3, 7}) Add("Lift", "lift" + std::to_string(start), LiftBlock(start, {}));
    LoadMap();
    std::vector<Lift*> lifts;
    for (int i = 0; i < 5; ++i) lifts.push_back(Make<Lift>(i));
    for (Lift* l : lifts) ASSERT_NE(l, nullptr);
    Frames(15);
    const char* starts[] = {"starts TopOpen", "starts TopClosed", "starts BottomOpen", "starts BottomClosed",
                            "unknown start position 7"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Count("lift " + std::to_string(lifts[static_cast<std::size_t>(i)]->id) + ": " + starts[i]), 1) << i;
    // Top, closed: the first activation only opens.
    Activate(lifts[1]);
    Frames(15);
    EXPECT_EQ(lifts[1]->trips, 0);
    // Top, open: two activations in one trip move it once.
    Activate(lifts[0]);
    // Half a second later the first trip is still under way, so the second activation falls inside
    // it.
    Frames(5);
    Activate(lifts[0]);
    Frames(60);
    EXPECT_EQ(lifts[0]->trips, 1);
    // Three more seconds show that the second activation was not saved up for another trip.
    Frames(30);
    EXPECT_EQ(lifts[0]->trips, 1);
}

TEST_F(Lifts, ASlaveIsPinnedToTheCarAndALiftWithoutItsBoneCarriesNothing) {
    // The slave is map index 1, the rider added next, which stands (20, 0, 10) from the lift.
    Add("Lift", "lift", LiftBlock(0, {1}), {0, 500, 0});
    Add("LiftRider", "rider", {}, {20, 500, 10});
    Add("Lift", "bare", LiftBlock(0, {3}), {1000, 500, 0}, "NoLiftBone.amf");
    Add("LiftRider", "rider2", {}, {1000, 500, 0});
    LoadMap();
    auto* lift = Make<Lift>(0);
    auto* rider = Make<Keeper>(1);
    auto* bare = Make<Lift>(2);
    auto* rider2 = Make<Keeper>(3);
    ASSERT_TRUE(lift && rider && bare && rider2);
    // Without gravity the second rider changes height only if the lift carries it, which gives the
    // last check its meaning.
    rider2->SetGravity(false);
    Frames(15);
    // A slave that walks is put back every frame.
    rider->matrix.row[3].x = 70;
    Frames(1);
    // One frame is enough to undo the step from 20 to 70.
    EXPECT_FLOAT_EQ(rider->matrix.row[3].x, 20.0f);
    Activate(lift);
    Activate(bare);
    Frames(60);
    EXPECT_EQ(lift->trips, 1);
    // The rider keeps its first offset from the car's bone.
    MathLib::Vec3f bone{};
    ASSERT_TRUE(lift->GetBoneWorldPos("lift", bone));
    // The list is reached through a pointer, so it is checked before the first slave is read.
    ASSERT_NE(lift->Slaves, nullptr);
    ASSERT_EQ(lift->Slaves->size(), 1u);
    // The offset is added to the bone's position as it is, so the rider goes down with the car and
    // keeps its distance.
    ExpectVec(bone + (*lift->Slaves)[0].Offset, rider->matrix.row[3].Xyz());
    EXPECT_FLOAT_EQ(rider2->matrix.row[3].y, 500.0f);
}

} // namespace
