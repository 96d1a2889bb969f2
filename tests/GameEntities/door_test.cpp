// The generic door over the demo door rig: its motion states as a table of
// state and request, the opening actions by side and set, side and half,
// and the replies of the door protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "tests/GameEntities/BlastEvents.h"
#include "collision/CollisionCache.h"
#include "game/flow/Game.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/DoorRig.h"
#include "tools/lib/EntWriter.h"
#include "world/World.h"

namespace {

using MathLib::Vec3f;

// Bound in SetUp to a skeleton without "DoorCloseIN", so a door given this model has no action to
// close with.
constexpr const char* kNoCloseModel = "NoClose.amf";

// The door's record values in file order, after the operatable's level.
struct DoorValues {
    int use90 = 0, startLocked = 0, startOpen = 0, operateOpens = 1, touchOperates = 0;
    unsigned kickStop = 7;
    int selectable = 1, hasPortal = 0;
    // The defaults describe a plain door: closed, unlocked, opened by an operate, a kick or a
    // breach. A test changes just the fields it is about.
    int breachable = 1, kickable = 1, pickable = 1;
    float pickTime = 2.5f;
    // deviceCount is kept apart from the devices list, so that a record can claim more or fewer
    // entries than it holds.
    int hackable = 0, deviceCount = 0, deviceVisible = 1, npcOpenable = 1, clearable = 1, sliding = 0;
    std::vector<int> devices;
    // The kind's seven sound indices into the record's names (push 1-3,
    // kick 1-3, check), -1 none.
    std::array<int, 7> kindSounds{-1, -1, -1, -1, -1, -1, -1};
};

// The words go out in the order the door reads them back, so a word added, dropped or moved here
// shifts each later field. Integers are cast to unsigned, which keeps -1 as 0xFFFFFFFF.
tools::Bytes DoorBlock(const DoorValues& v) {
    tools::Bytes b;
    auto w = [&b](std::uint32_t x) { tools::AppendWord(b, x); };
    w(0x4f50);
    w(1);
    w(1); // reusable, operable
    w(0x4452);
    for (int x : {v.use90, v.startLocked, v.startOpen, v.operateOpens, v.touchOperates}) w(static_cast<std::uint32_t>(x));
    w(v.kickStop);
    w(static_cast<std::uint32_t>(v.selectable));
    w(static_cast<std::uint32_t>(v.hasPortal));
    w(0xFFFFFFFFu); // shut sound: none
    w(0xFFFFFFFFu); // lock sound: none
    // Six pairs, the same for each door built here; they keep the later fields at their places in
    // the block.
    for (int e = 0; e < 6; ++e) {
        w(0);
        w(0xFFFFFFFFu);
    }
    for (int x : {v.breachable, v.kickable, v.pickable}) w(static_cast<std::uint32_t>(x));
    tools::AppendFloat(b, v.pickTime);
    for (int x : {v.hackable, v.deviceCount, v.deviceVisible, v.npcOpenable, v.clearable, v.sliding})
        w(static_cast<std::uint32_t>(x));
    // The list has a length word of its own, in bytes: devices {5} gives 4, whatever deviceCount
    // says. With a count below 1 both the length and the entries are left out, and the kind's
    // header follows the sliding word at once.
    if (v.deviceCount >= 1) {
        w(static_cast<std::uint32_t>(4 * v.devices.size()));
        for (int d : v.devices) w(static_cast<std::uint32_t>(d));
    }
    w(0x4744); // the kind: header and seven sounds
    for (int i : v.kindSounds) w(static_cast<std::uint32_t>(i));
    return b;
}

// Door() and Kind() turn a DoorValues into a record, load it through the map format and create the
// entity. Send() then queues a request and Settle() runs frames until the door has taken it.
class Doors : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override { return {&GenericDoorFactoryBase}; }
    void SetUp() override {
        MissionScene::SetUp();
        // A rig without "DoorCloseIN".
        tools::ZSkeleton noClose = tools::DoorRig::Skeleton();
        std::erase_if(noClose.animations, [](const auto& a) { return a.first == "DoorCloseIN"; });
        files.Add("NoClose.skt", tools::WriteSkeleton(noClose));
        doortest::LoadDoorRig(files, {kNoCloseModel}, "NoClose.skt");
    }
    // No sound names are passed, which fits the default kindSounds of -1. The result is null when
    // the created entity is not a GenericDoor.
    GenericDoor* Door(const DoorValues& v, const char* model = nullptr) {
        return dynamic_cast<GenericDoor*>(Kind("GenericDoor", v, {}, model));
    }
    // A door of any kind, its record naming the sounds given.
    DoorKind* Kind(const char* className, const DoorValues& v, std::vector<std::string> soundNames,
                   const char* model = nullptr) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName(className), "door");
        // The record is marked deferred, and the door is made by the explicit CreateWorldEntity
        // call below.
        e.deferred = 1;
        e.fixups = std::move(soundNames);
        if (model) e.model = model;
        e.instanceData = DoorBlock(v);
        // The whole map is written and loaded again, including records left from an earlier call.
        // Tests that need a second door therefore empty the map first, and the new record is the
        // last one.
        map.entities.push_back(std::move(e));
        const int door = static_cast<int>(map.entities.size()) - 1;
        std::string error;
        // A load error is reported with its text but does not stop the helper.
        EXPECT_TRUE(maptest::LoadBytes(world->GetWorldMap(), tools::WriteEnt(map), &error)) << error;
        world->GetWorldMap().CreateWorldEntity(door);
        auto* d = dynamic_cast<DoorKind*>(
            world->GetEntityFromWorld(world->GetWorldMap().VerifyEntityInstantiated(door)));
        EXPECT_NE(d, nullptr);
        return d;
    }
    // Runs until the door rests in a state (at most 5 s).
    void Settle(ENTITYVEXAGenericDoor* d) {
        for (int i = 0; i < 50; ++i) {
            Frames(1);
            const int s = d->MotionState;
            if (s == 1 || s == 2 || s == 3) {
                Frames(1);
                if (d->MotionState == s) return;
            }
        }
    }
    // The message is queued, so the door sees it when frames run, and several sends before a frame
    // arrive together.
    void Send(ENTITYVEXAGenericDoor* d, int code, int sender, Vec3f at = {100, 0, -100}) {
        world->WORLDSendMessage(sender, code, d->id, at, sender, nullptr);
    }
};

TEST_F(Doors, RequestsByStateAsATable) {
    // Markers for the table, not entity ids: the player gets its id anew in each row's world, and
    // OTHER becomes 4321 when the message is sent.
    enum { PLAYER = -10, OTHER = -11 };
    struct Row {
        const char* name;
        DoorValues values;
        int code;
        int sender;
        // The MotionState at rest after the request: 1 open, 2 closed, 3 locked.
        int expected;
        int known;
    };
    // Each variant differs from the default door in one field, so a row's result can be put down
    // to that field.
    DoorValues locked;
    locked.startLocked = 1;
    DoorValues notKickable;
    notKickable.kickable = 0;
    DoorValues notBreachable;
    notBreachable.breachable = 0;
    DoorValues noOperate;
    noOperate.operateOpens = 0;
    const Row rows[] = {
        {"locked, operate from the player: stays", locked, MSG_ACTIVATE, PLAYER, 3, 1},
        {"locked, operate from another: unlocks, then closed", locked, MSG_ACTIVATE, OTHER, 2, 1},
        {"locked, push: rattles, stays", locked, MSG_DOOR_PUSH, OTHER, 3, 1},
        {"locked, breach: opens", locked, MSG_DOOR_BREACH, OTHER, 1, 1},
        {"closed, kick with Kickable 0: dropped", notKickable, MSG_DOOR_KICK, OTHER, 2, 1},
        {"closed, breach with Breachable 0: opens", notBreachable, MSG_DOOR_BREACH, OTHER, 1, 1},
        {"closed, operate with OperateOpens 0: nothing", noOperate, MSG_ACTIVATE, OTHER, 2, 1},
        {"closed, open: opens", DoorValues{}, MSG_OPEN_DOOR, OTHER, 1, 1},
        {"closed, kick: opens", DoorValues{}, MSG_DOOR_KICK, OTHER, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The framework has already run SetUp once, so each round tears down first and sets up
        // second. The last SetUp is left for the framework's own TearDown.
        TearDown(); // a fresh world for each row
        SetUp();
        // The player, first of the group "PLAYER".
        auto* player = new missiontest::Keeper;
        world->AddEntityToWorld(player, 0);
        // The id is taken after the world has accepted the entity, and is the one put into the
        // group and used as sender.
        const int playerId = player->id;
        world->WORLDAddToWorldGroup(playerId, "PLAYER");
        GenericDoor* d = Door(r.values);
        ASSERT_NE(d, nullptr);
        Settle(d);
        // Checks the starting point before the request: otherwise a row that expects no change
        // could pass on a door that never reached its first state.
        ASSERT_EQ(d->MotionState, r.values.startLocked ? 3 : 2);
        // Cleared here so that the 1 expected after a push must come from the push itself.
        d->SetKnown(0);
        Send(d, r.code, r.sender == PLAYER ? playerId : 4321);
        Settle(d);
        EXPECT_EQ(d->MotionState, r.expected);
        // IsOpened has to agree with the motion state: it is 1 in the open state and 0 for a door
        // at rest closed or locked.
        EXPECT_EQ(d->IsOpened(), r.expected == 1 ? 1 : 0);
        if (r.code == MSG_DOOR_PUSH) {
            EXPECT_EQ(d->IsKnown(), 1);
            EXPECT_EQ(d->lastAction, ENTITYVEXAGenericDoor::ACTION_LOCKED_RATTLE);
        }
        // Dropped and refused requests must be cleared as well as granted ones. One left pending
        // could move the door later, when its state allows it.
        for (int q = 0; q < ENTITYVEXAGenericDoor::kRequestCount; ++q) EXPECT_FALSE(d->Request(q).Pending) << q;
    }
}

TEST_F(Doors, ACloseWhileOpeningWaitsAndAnOpenDoorWithoutTheCloseActionNeverCloses) {
    GenericDoor* d = Door(DoorValues{});
    Settle(d);
    Send(d, MSG_OPEN_DOOR, 5);
    Frames(3); // opening
    // The premise of the test: the close has to arrive while the opening still runs, not after it.
    ASSERT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__START_PUSH_OPENING);
    Send(d, MSG_CLOSE_DOOR, 5);
    Frames(2);
    // The close is held as pending during the opening, neither dropped nor acted upon.
    EXPECT_TRUE(d->Request(ENTITYVEXAGenericDoor::REQ_CLOSE).Pending);
    // The door goes on from open to closed without a new message. Settle's second look keeps a
    // passing open state from ending the wait.
    Settle(d);
    EXPECT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__CLOSED);
    EXPECT_EQ(d->lastAction, ENTITYVEXAGenericDoor::ACTION_CLOSE_IN);

    // Empties the records, so the next load holds the second door alone.
    map = {};
    GenericDoor* n = Door(DoorValues{}, kNoCloseModel);
    Settle(n);
    Send(n, MSG_OPEN_DOOR, 5);
    Settle(n);
    ASSERT_EQ(n->MotionState, ENTITYVEXAGenericDoor::STATE__OPEN);
    Send(n, MSG_CLOSE_DOOR, 5);
    // Two seconds, to give a close the time to begin if one were going to.
    Frames(20);
    EXPECT_EQ(n->MotionState, ENTITYVEXAGenericDoor::STATE__OPEN);
    // Without the close action the request is neither carried out nor dropped: it stays pending on
    // the open door.
    EXPECT_TRUE(n->Request(ENTITYVEXAGenericDoor::REQ_CLOSE).Pending);
}

TEST_F(Doors, TwoKicksInAFrameOpenOnceAndAnExplosionBlowsTheDoorOpen) {
    GenericDoor* d = Door(DoorValues{});
    Settle(d);
    // Two senders, both queued before the frame, so the door finds two kicks at once.
    Send(d, MSG_DOOR_KICK, 5);
    Send(d, MSG_DOOR_KICK, 6);
    Frames(1);
    EXPECT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__START_KICK_OPENING);
    Settle(d);
    EXPECT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__OPEN);
    // The second kick is used up with the first; left pending, it would still be there once the
    // door is open.
    EXPECT_FALSE(d->Request(ENTITYVEXAGenericDoor::REQ_KICK).Pending);

    map = {};
    GenericDoor* e = Door(DoorValues{});
    Settle(e);
    // The two blasts differ in their last argument alone, so the different outcome comes from that
    // flag and not from place or strength.
    ASSERT_TRUE(blasttest::PostExplosion({100, 0, 50}, 1000.0f, -1, false));
    Frames(2);
    EXPECT_EQ(e->MotionState, ENTITYVEXAGenericDoor::STATE__CLOSED); // a blast without its flag
    ASSERT_TRUE(blasttest::PostExplosion({100, 0, 50}, 1000.0f, -1, true));
    Frames(1);
    EXPECT_EQ(e->MotionState, ENTITYVEXAGenericDoor::STATE__START_KICK_OPENING);
    // Side 0 is the number GetDoorSide gives for a point on the +z side of a door that faces +z.
    EXPECT_EQ(e->OpenSide, 0);
}

TEST_F(Doors, OpeningActionsBySideAndSetAndSideAndHalfWithScale) {
    GenericDoor* d = Door(DoorValues{});
    Settle(d);
    // The kick and breach choices are random; resetting the generator makes the draws repeatable.
    world->WORLDResetRandom();
    for (int ninety = 0; ninety < 2; ++ninety)
        for (int side = 0; side < 2; ++side) {
            d->Use90Animations = ninety;
            // The first kick action of the group: 9 or 15 on side 1, 22 or 28 on side 0. Side 0
            // lies 13 above side 1, and the ninety set lies 6 above the plain one.
            const int base = side == 1 ? (ninety ? 15 : 9) : (ninety ? 28 : 22);
            // Code 6 has one fixed action per side and set, with the same distance of 13 between
            // the sides: 20 and 33, or 21 and 34.
            EXPECT_EQ(d->ChooseOpeningAction(6, side), side == 1 ? (ninety ? 21 : 20) : (ninety ? 34 : 33));
            // Twenty draws per combination test the range, since a single draw would show just one
            // of the possible actions.
            for (int k = 0; k < 20; ++k) {
                const int kick = d->ChooseOpeningAction(7, side);
                EXPECT_TRUE(kick == base || kick == base + 1) << kick;
                // Breach actions follow the two kicks: three in the plain set, two in the ninety
                // set. On side 1 that is 11 to 13 or 17 to 18.
                const int breach = d->ChooseOpeningAction(8, side);
                EXPECT_GE(breach, base + 2);
                EXPECT_LE(breach, base + (ninety ? 3 : 4));
            }
        }
    // The door at the origin facing +z: on its plane is side 1.
    d->matrix = MathLib::Matrix::_identity;
    // The side comes from the sign along z, and zero falls to side 1; a point has to be strictly
    // in front to give side 0.
    EXPECT_EQ(d->GetDoorSide({50, 0, 0}), 1);
    EXPECT_EQ(d->GetDoorSide({50, 0, 1}), 0);
    EXPECT_EQ(d->GetDoorSide({50, 0, -1}), 1);
    // The half is taken from the sign along x: positive gives 1, negative 0.
    EXPECT_EQ(d->GetDoorHalf({1, 0, 0}), 1);
    EXPECT_EQ(d->GetDoorHalf({-1, 0, 0}), 0);
    // A negative scale turns both sums.
    d->scale = {-1, 1, -1};
    // The same points as above now give the opposite answers.
    EXPECT_EQ(d->GetDoorSide({50, 0, 1}), 1);
    EXPECT_EQ(d->GetDoorHalf({1, 0, 0}), 0);
}

TEST_F(Doors, Replies) {
    DoorValues v;
    // The largest unsigned value; the reply must carry it as a large positive number, not as -1.
    v.kickStop = 0xFFFFFFFFu;
    v.startLocked = 1;
    v.deviceCount = 1;
    v.devices = {0}; // the door's own record
    GenericDoor* d = Door(v);
    Settle(d);
    auto* asker = new missiontest::Keeper;
    world->AddEntityToWorld(asker, 0);
    const int me = asker->id;
    // Sends at once rather than queued, so the reply is already with the asker when the call
    // returns. LookForMessage has to come first, because the reads that follow work on the message
    // it found. Without a reply, out keeps its old value. Supplement integers are appended, so
    // callers clear the list between questions.
    auto ask = [&](int code, int reply, Vec3f& out, std::vector<int>* ints = nullptr) {
        world->WORLDSendMessageImmediate(me, code, d->id, {0, 0, 0}, me, nullptr);
        if (!asker->LookForMessage(reply)) return false;
        asker->ReadMessageVector(out);
        if (ints && asker->ReadMessageSupplement(nullptr)) {
            int x = 0;
            while (asker->ReadSupplementINT(x)) ints->push_back(x);
        }
        return true;
    };
    Vec3f r{};
    EXPECT_TRUE(ask(MSG_DOOR_KICK_INFO_REQUEST, MSG_DOOR_KICK_INFO_REPLY, r));
    // A float cannot hold 4294967295; the nearest one is 4294967296.
    EXPECT_FLOAT_EQ(r.x, 4294967296.0f);
    EXPECT_TRUE(ask(MSG_DOOR_PICK_INFO_REQUEST, MSG_DOOR_PICK_INFO_REPLY, r));
    // The components are the pick time, whether the door can be picked now, and whether it is
    // locked.
    missiontest::ExpectVec({2.5f, 1.0f, 1.0f}, r);
    EXPECT_TRUE(ask(MSG_DOOR_DEVICE_INFO_REQUEST, MSG_DOOR_DEVICE_INFO_REPLY, r));
    EXPECT_FLOAT_EQ(r.x, static_cast<float>(d->id)); // its device list names itself
    // The pick reply while unlocking: not pickable now, still locked.
    Send(d, MSG_DOOR_UNLOCK, me);
    // Send queues the unlock, so frames must run before the door is in its unlocking state.
    Frames(2);
    ASSERT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__UNLOCKING);
    EXPECT_TRUE(ask(MSG_DOOR_PICK_INFO_REQUEST, MSG_DOOR_PICK_INFO_REPLY, r));
    missiontest::ExpectVec({2.5f, 0.0f, 1.0f}, r);
    Settle(d);
    // Selection: answered only with the looked-at flag.
    world->WORLDSendMessageImmediate(me, MSG_SELECT_REQUEST, d->id, {0, 0, 0}, me, nullptr);
    EXPECT_FALSE(asker->LookForMessage(MSG_SELECT_REPLY_DOOR));
    // The same request as before now gets its answer, with the flag as the one thing changed in
    // between.
    d->flagsA |= ENTITY_SELECTION_PENDING;
    std::vector<int> ints;
    world->WORLDSendMessageImmediate(me, MSG_SELECT_REQUEST, d->id, {0, 0, 0}, me, nullptr);
    ASSERT_TRUE(asker->LookForMessage(MSG_SELECT_REPLY_DOOR));
    // Enquiry: a door, usable by all three.
    ints.clear();
    ASSERT_TRUE(ask(TARGETTHIS, MSG_ENQUIRE_REPLY, r, &ints));
    int idWord = 0;
    // Reads from the enquiry reply, which is still the asker's current message after ask()
    // returns.
    asker->ReadMessageID(idWord);
    EXPECT_EQ(idWord, kOperableTypeDoor);
    // Asserted, not just expected, because the next line indexes the list.
    ASSERT_GE(ints.size(), 3u);
    EXPECT_EQ(ints[0], 1);
    // An open breachable door reports 0 as the third component.
    Send(d, MSG_OPEN_DOOR, me);
    Settle(d);
    ASSERT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__OPEN);
    ints.clear();
    // Asked in the open state: breachable is still 1 in the record, yet the third component is 0.
    ASSERT_TRUE(ask(GENERALBRONDEL_DOORINFOREQ, MSG_DOOR_INFO_REPLY, r, &ints));
    missiontest::ExpectVec({1.0f, 0.0f, 0.0f}, r);
    EXPECT_EQ(ints, (std::vector<int>{1, 0}));
}

TEST_F(Doors, TheDeviceListKeepsWhatTheBlockHolds) {
    DoorValues v;
    v.deviceCount = 3;
    v.devices = {5}; // one entry for three
    GenericDoor* d = Door(v);
    // The length word of 4 bytes decides, not the count of 3: one entry is kept and nothing past
    // it is read as a device.
    EXPECT_EQ(d->DeviceList, std::vector<int>{5});
    map = {};
    // A negative count makes DoorBlock write no list at all. The fields that follow the count in
    // the record must still come out right, which NpcOpenable and Sliding show.
    v.deviceCount = -2;
    v.devices = {};
    GenericDoor* e = Door(v);
    EXPECT_TRUE(e->DeviceList.empty());
    EXPECT_EQ(e->NpcOpenable, 1);
    EXPECT_EQ(e->Sliding, 0);
}

// An audio library with one sound per name, whose emitters log the names
// they play.
struct NamedDoorAudio : FakeAudio {
    // Owned through pointers, so a sound keeps its address while the map grows; that address is
    // what NameOf looks up.
    std::map<std::string, std::unique_ptr<FakeSound>> sounds;
    std::vector<std::string> played;
    struct LoggingEmitter : FakeEmitter {
        // Points back to the library that made the emitter; not owned.
        NamedDoorAudio* owner;
        LoggingEmitter(bool* released, NamedDoorAudio* o) : FakeEmitter(released), owner(o) {}
        KAV::ISndVoice* Play(KAV::ISndResource* r) override {
            owner->played.push_back(owner->NameOf(r));
            return FakeEmitter::Play(r);
        }
    };
    // A name loads once and gives the same sound again afterwards, so two slots with "c.wav" hold
    // equal pointers.
    KAV::ISndResource* LoadSound(const char* name, unsigned int) override {
        std::unique_ptr<FakeSound>& s = sounds[name];
        if (!s) s = std::make_unique<FakeSound>();
        return s.get();
    }
    KAV::ISndEmitter* CreateEmitter(const char*, unsigned int, unsigned short) override {
        // The flag is made first because the emitter keeps a pointer to it. It has its own
        // allocation, so a growing vector does not move it.
        releasedFlags.push_back(std::make_unique<bool>(false));
        emitters.push_back(std::make_unique<LoggingEmitter>(releasedFlags.back().get(), this));
        return emitters.back().get();
    }
    std::string NameOf(const KAV::ISndResource* r) const {
        for (const auto& [name, s] : sounds)
            if (s.get() == r) return name;
        // Stands for a sound this library did not load, which would show up in a comparison of
        // names.
        return "?";
    }
    std::vector<std::string> Names(const DoorSoundList& list) const {
        std::vector<std::string> names;
        for (int i = 0; i < list.Count; ++i) names.push_back(NameOf(list.Sounds[i]));
        return names;
    }
    // The names played since the last call.
    std::vector<std::string> Heard() { return std::exchange(played, {}); }
};

// The doors stand within hearing of a listener at the origin.
class DoorSounds : public Doors {
protected:
    std::vector<EntityFactory*> Factories() override { return {&GenericDoorFactoryBase, &BlastDoorsFactoryBase}; }
    void SetUp() override {
        Doors::SetUp();
        // The audio and the camera are handed over as plain pointers. Both are members of the
        // fixture, so they still exist while TearDown runs.
        world->SetWorldAudio(&named);
        world->WORLDGiveMeASceneView(-1)->cameras.push_back(&listener);
    }
    // A group that does not exist counts as not containing the entity.
    bool InGroup(const char* group, const Entity* e) {
        tnode* g = world->FindGroup(group);
        return g && std::find(g->Members().begin(), g->Members().end(), e) != g->Members().end();
    }
    NamedDoorAudio named;
    WorldCamera listener;
};

TEST_F(DoorSounds, TheKindsFillTheirListsSkippingNoneAndThePlaceholderAndDroppingAFourth) {
    DoorValues v;
    // push: a, the placeholder, b; kick: c, none, c again; check: none.
    v.kindSounds = {1, 0, 2, 3, -1, 3, -1};
    // The indices point into this list: 0 is "default.wav", the placeholder that is skipped. Push
    // 1, 0, 2 thus leaves a and b, and kick 3, -1, 3 leaves c twice, as repeats are kept.
    auto* d = dynamic_cast<GenericDoor*>(Kind("GenericDoor", v, {"default.wav", "a.wav", "b.wav", "c.wav"}));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->PushOpeningSounds.Count, 0); // filled by the kind's initialisation
    Frames(1);
    EXPECT_EQ(named.Names(d->PushOpeningSounds), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(named.Names(d->KickOpeningSounds), (std::vector<std::string>{"c.wav", "c.wav"}));
    for (const DoorSoundList* empty : {&d->ClosingSounds, &d->CheckingSounds, &d->UnlockingSounds})
        EXPECT_EQ(empty->Count, 0);
    // Two entries are in the list already, so the third fits, and the fourth and the null leave it
    // unchanged.
    d->AddPushOpeningSound(Entity::Sound_Load("third.wav"));
    d->AddPushOpeningSound(Entity::Sound_Load("fourth.wav"));
    d->AddPushOpeningSound(nullptr);
    EXPECT_EQ(named.Names(d->PushOpeningSounds), (std::vector<std::string>{"a.wav", "b.wav", "third.wav"}));

    map = {};
    // No names and no indices are given, so the sounds found below come from the kind itself.
    DoorKind* b = Kind("BlastDoors", DoorValues{}, {});
    ASSERT_NE(b, nullptr);
    Frames(1);
    EXPECT_EQ(named.Names(b->PushOpeningSounds),
              std::vector<std::string>{"Sfx\\Strat-specific\\BlastDoors\\blastdoors-open-anim.wav"});
    EXPECT_EQ(named.Names(b->ClosingSounds),
              std::vector<std::string>{"Sfx\\Strat-specific\\BlastDoors\\blastdoors-close-anim.wav"});
    EXPECT_EQ(named.Names(b->UnlockingSounds),
              std::vector<std::string>{"Sfx\\Strat-specific\\BlastDoors\\blastdoors-unlock-anim.wav"});
    EXPECT_EQ(b->KickOpeningSounds.Count + b->CheckingSounds.Count, 0);
}

TEST_F(DoorSounds, EachStepPlaysOneSoundOfItsListAnEmptyListNoneAndTheGroupsFollow) {
    DoorValues v;
    v.startLocked = 1;
    v.kindSounds = {1, -1, -1, -1, -1, -1, 2}; // push: a; check: rattle
    auto* d = dynamic_cast<GenericDoor*>(Kind("GenericDoor", v, {"default.wav", "a.wav", "rattle.wav"}));
    ASSERT_NE(d, nullptr);
    Settle(d);
    // Throws away whatever was played while settling, so the next call reports the push alone.
    named.Heard();
    Send(d, MSG_DOOR_PUSH, 4321);
    Settle(d);
    EXPECT_EQ(named.Heard(), std::vector<std::string>{"rattle.wav"});
    Send(d, MSG_ACTIVATE, 4321); // unlocks: its list is empty
    Settle(d);
    EXPECT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__CLOSED);
    EXPECT_TRUE(named.Heard().empty());
    Send(d, MSG_OPEN_DOOR, 4321);
    Settle(d);
    EXPECT_EQ(d->MotionState, ENTITYVEXAGenericDoor::STATE__OPEN);
    EXPECT_EQ(named.Heard(), std::vector<std::string>{"a.wav"});

    // The blast doors: opening, then closing, each its own; an opened door
    // leaves the usable and the selectable items, and closing makes it
    // selectable again only.
    map = {};
    DoorKind* b = Kind("BlastDoors", DoorValues{}, {});
    Settle(b);
    EXPECT_TRUE(InGroup("OPITEMS", b));
    // Emptied again, so that the opening is the one thing heard next.
    named.Heard();
    Send(b, MSG_OPEN_DOOR, 4321);
    Settle(b);
    EXPECT_EQ(named.Heard(), std::vector<std::string>{"Sfx\\Strat-specific\\BlastDoors\\blastdoors-open-anim.wav"});
    EXPECT_FALSE(InGroup("OPITEMS", b));
    EXPECT_FALSE(InGroup("SELECTABLEITEMS", b));
    Send(b, MSG_CLOSE_DOOR, 4321);
    Settle(b);
    EXPECT_EQ(b->MotionState, ENTITYVEXAGenericDoor::STATE__CLOSED);
    EXPECT_EQ(named.Heard(), std::vector<std::string>{"Sfx\\Strat-specific\\BlastDoors\\blastdoors-close-anim.wav"});
    EXPECT_FALSE(InGroup("OPITEMS", b));
    EXPECT_TRUE(InGroup("SELECTABLEITEMS", b));
}

} // namespace
