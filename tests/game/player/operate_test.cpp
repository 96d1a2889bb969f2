// The player's operating: the operable faced along the eye ray (range,
// scope view, enquiry defaults, door information, hold end), restraining
// against an operable, the door control (peek, hold, push, pick), the
// breaching charge's end, the compliance shout and meter as timelines, and
// the character switch (its map record, loadouts, restore, exit tests).
#include <gtest/gtest.h>

#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/BreachCharge.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/MainPlayerSwitch.h"
#include "game/player/Player.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "tests/GameEntities/MissionScene.h"
#include "tests/common/ScopedGameInfo.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DoorRig.h"
#include "world/PersistData.h"
#include "world/WorldMap.h"

namespace {

using MathLib::Vec3f;
using missiontest::Keeper;

class Operate : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override {
        return {&GenericDoorFactoryBase, &MainplayerFactoryBase, &MainPlayerSwitchFactoryBase, &BreachChargeFactoryBase};
    }
    void SetUp() override {
        MissionScene::SetUp();
        platform::GetSettings().trace = {"mission", "player", "ai"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            for (const char* prefix : {"mission: ", "player: ", "ai: "})
                if (s.rfind(prefix, 0) == 0) trace.push_back(s.substr(0, s.size() - 1));
        });
        gameInfo->PlayerPort[0] = 0;
        world->ControlInit();
        world->frameStep = 0.05f;
    }
    // A door at the origin (identity rotation) and the player; the map is
    // loaded and both are made.
    void MakeDoorAndPlayer(tools::DemoDoorValues v) {
        v.hasPortal = 0;
        const int d = Add("GenericDoor", "door", tools::DemoDoorBlock(v));
        const int pl = Add("Mainplayer", "player", {}, {0, 0, -1000});
        LoadMap();
        door = Make<GenericDoor>(d);
        p = Make<ENTITYVEXAPlayer>(pl);
        ASSERT_NE(door, nullptr);
        ASSERT_NE(p, nullptr);
        // The door settles closed or locked.
        for (int i = 0; i < 200 && door->MotionState != 2 && door->MotionState != 3; ++i) Frames(1, 0.05f);
        Frames(1, 0.05f); // the resting state's first step sets its flags
        door->MyBounds(bounds);
        centre = door->matrix.TransformPoint(bounds.centre);
        nearZ = door->matrix.TransformPoint(bounds.min).z;
    }
    // Puts the eye at a point looking along a direction (the body below it).
    void Eye(Vec3f at, Vec3f forward = {0, 0, 1}) {
        const Vec3f up{0, 1, 0};
        const Vec3f right{up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                          up.x * forward.y - up.y * forward.x};
        MathLib::Matrix m = MathLib::Matrix::_identity;
        m.row[0] = MathLib::Vec4f{right.x, right.y, right.z, 0};
        m.row[2] = MathLib::Vec4f{forward.x, forward.y, forward.z, 0};
        m.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        p->HeadMatrix = m;
        p->matrix = m;
        p->matrix.row[3].y = at.y - 170.0f;
    }
    // The eye in front of the door's near face, `distance` away, at its centre.
    void EyeAt(float distance) { Eye({centre.x, centre.y, nearZ - distance}); }
    void Publish() { world->SetInput(0, pad); }
    void Set(Input::Button b, float v) {
        ButtonState& s = pad.buttons[b];
        s.prevValue = s.value;
        s.value = v;
        s.flags = v > 0.1f ? (s.prevValue > 0.1f ? 1 : 3) : 0;
        Publish();
    }
    // One frame of the player's operating: the operable, then the idle
    // operate input; the pad's previous values follow.
    void Step() {
        p->UpdateOperable();
        p->CurrentContextAction = 0;
        if (p->ControlState == 0)
            p->ControlsInput_OperablesAndReload(false);
        else if (p->ControlState == 7)
            p->ControlsProcess_PickLock();
        else if (p->ControlState == 8)
            p->ControlsProcess_BreachingCharge();
        for (ButtonState& s : pad.buttons) s.prevValue = s.value;
        Publish();
    }
    int Lines(const std::string& needle) const { return Count(needle); }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& l : trace) std::printf("%s\n", l.c_str());
        MissionScene::TearDown();
    }
    static int Mail(Entity* e, int code) {
        int n = 0;
        while (e->LookForMessage(code)) ++n;
        return n;
    }

    ScopedGameInfo gameInfo;
    Input pad;
    GenericDoor* door = nullptr;
    ENTITYVEXAPlayer* p = nullptr;
    MathLib::BBox3 bounds;
    Vec3f centre{0, 0, 0};
    float nearZ = 0.0f;
};

TEST_F(Operate, FacedWithinRangeScopeViewAndDoorReply) {
    tools::DemoDoorValues v;
    v.startLocked = 1;
    MakeDoorAndPlayer(v);
    struct Case {
        float distance;
        int faced;
    } cases[] = {{199.0f, 1}, {200.0f, 0}, {50.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EyeAt(c.distance);
        EXPECT_EQ(c.faced ? door->id : -1, p->UpdateOperable());
        EXPECT_EQ(c.faced ? door->id : -1, p->GetOperableID());
    }
    // The locked door's reply: known, locked, breachable (the rig's door).
    EXPECT_EQ(3, p->GetOperableType());
    EXPECT_EQ(1, p->IsOperableDoorLocked());
    EXPECT_EQ(1, p->IsOperableDoorBreachable());
    EXPECT_EQ(1, p->GetOperableByAgent(AGENT_LEADER));
    EXPECT_EQ(0, p->GetOperableByAgent(static_cast<AGENT>(3))); // outside 0-2
    // The scope view: nothing is faced, the id stays.
    p->ViewFlags = 0x2;
    EyeAt(500.0f);
    EXPECT_EQ(-1, p->UpdateOperable());
    EXPECT_EQ(door->id, p->GetOperableID());
}

TEST_F(Operate, SilentOperableGetsTheDefaultsAndTurningAwayEndsTheHoldOnce) {
    MakeDoorAndPlayer({});
    // A keeper with the door's model in the operables' group answers nothing.
    Keeper* k = NewKeeper({0, 0, 1000});
    ASSERT_TRUE(k->ENTITYLoadModel(tools::DoorRig::ModelNames()[0].c_str(), nullptr));
    world->WORLDAddToWorldGroup(k->id, "OPITEMS");
    MathLib::BBox3 kb;
    k->MyBounds(kb);
    const Vec3f kc = k->matrix.TransformPoint(kb.centre);
    Eye({kc.x, kc.y, k->matrix.TransformPoint(kb.min).z - 100.0f});
    EXPECT_EQ(k->id, p->UpdateOperable());
    EXPECT_EQ(-1, p->GetOperableType());
    for (int a = 0; a < 3; ++a) EXPECT_EQ(1, p->GetOperableByAgent(static_cast<AGENT>(a)));
    EXPECT_EQ(-1.0f, p->GetOperableOperateTime());
    EXPECT_EQ(-1, p->GetOperableAction());
    Mail(k, TARGETTHIS);
    // Held, then turned away: one hold end to the keeper.
    p->OperateHeld = true;
    Eye({kc.x, kc.y, 0}, {0, 0, -1});
    p->UpdateOperable();
    p->UpdateOperable();
    EXPECT_EQ(1, Mail(k, 0x1f40400));
    EXPECT_FALSE(p->OperateHeld);
}

TEST_F(Operate, RestrainWinsOnlyWhenNearerThanTheOperable) {
    MakeDoorAndPlayer({});
    struct Case {
        float npcZ; // the person's position along the ray, in front of the door
        int context;
        int restrains;
    } cases[] = {{-60.0f, 1, 1}, {400.0f, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.npcZ);
        Keeper* k = NewKeeper({centre.x, 0, c.npcZ});
        ASSERT_TRUE(k->ENTITYLoadModel(tools::DoorRig::ModelNames()[0].c_str(), nullptr));
        world->WORLDAddToWorldGroup(k->id, "RESTRAIN");
        EyeAt(150.0f);
        // For the farther person the eye looks at it through the door's
        // place: the door is faced first and nearer.
        Set(Input::BTN_A, 0.0f);
        Step();
        Set(Input::BTN_A, 1.0f);
        Step();
        EXPECT_EQ(c.context, p->GetCurrentContextAction());
        EXPECT_EQ(c.restrains, Mail(k, 0x14000));
        world->WORLDRemoveFromWorldGroup(k->id, "RESTRAIN");
    }
}

TEST_F(Operate, DoorTapPeeksOnceAndHoldsPushOrCheck) {
    struct Case {
        int locked;
        const char* hold; // the hold's trace
    } cases[] = {{0, "door check"}, {1, "pushes, locked"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        trace.clear();
        map = {};
        tools::DemoDoorValues v;
        v.startLocked = c.locked;
        v.operateOpens = 1;
        MakeDoorAndPlayer(v);
        EyeAt(100.0f);
        Set(Input::BTN_A, 0.0f);
        Step(); // arms
        // A tap of two frames peeks; a second tap does nothing.
        for (int tap = 0; tap < 2; ++tap) {
            Set(Input::BTN_A, 1.0f);
            Step();
            Step();
            Set(Input::BTN_A, 0.0f);
            Step();
            Step();
            Step();
        }
        EXPECT_EQ(1, Lines("peek begin"));
        EXPECT_EQ(door->id, p->GetOperablePeekID());
        EXPECT_EQ(0.0f, p->GetOperableTime()); // the ignored tap cleared the time
        // Held 0.2 s: the push or the door check, once.
        Set(Input::BTN_A, 1.0f);
        for (int i = 0; i < 8; ++i) Step();
        EXPECT_EQ(1, Lines(c.hold));
        EXPECT_EQ(-1, p->GetOperablePeekID());
        Frames(1, 0.05f);
        EXPECT_EQ(c.locked ? 1 : 0, Lines("rattled"));
        door->RemoveMeFromWorld(false);
        p->RemoveMeFromWorld(false);
    }
}

TEST_F(Operate, WalkingToTheOtherHalfEndsThePeekOnce) {
    MakeDoorAndPlayer({});
    EyeAt(100.0f);
    p->UpdateOperable();
    p->SetOperablePeekID(door->id);
    p->PeekDoorHalf = door->GetDoorHalf(p->matrix.row[3].Xyz());
    p->ProcessOperablePeekID();
    EXPECT_EQ(door->id, p->GetOperablePeekID());
    // The other half (across the door's local x axis).
    const float across = centre.x + (p->PeekDoorHalf ? -1.0f : 1.0f) * 2.0f * std::fabs(centre.x - door->matrix.row[3].x) +
                         (p->PeekDoorHalf ? -5.0f : 5.0f);
    Eye({across, centre.y, nearZ - 100.0f});
    p->ProcessOperablePeekID();
    p->ProcessOperablePeekID();
    EXPECT_EQ(1, Lines("peek end"));
    EXPECT_EQ(-1, p->GetOperablePeekID());
}

TEST_F(Operate, LockPickAtOnceOrTimedUntilReleased) {
    struct Case {
        float pickTime;
        float value;    // the operate control's value
        int heldFrames; // steps with the control held
        bool unlocked;
    } cases[] = {{0.0f, 0.05f, 1, true}, {0.1f, 1.0f, 8, true}, {1.0f, 1.0f, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pickTime);
        trace.clear();
        map = {};
        tools::DemoDoorValues v;
        v.startLocked = 1;
        v.pickable = 1;
        v.pickTime = c.pickTime;
        MakeDoorAndPlayer(v);
        p->Inventory.SetLockPick(true);
        EyeAt(100.0f);
        Set(Input::BTN_A, c.value); // any value above 0 starts a pick
        Step();
        EXPECT_EQ(c.pickTime > 0.0f ? 7 : 0, p->ControlState);
        for (int i = 1; i < c.heldFrames && p->ControlState == 7; ++i) Step();
        if (p->ControlState == 7) {
            // Released below 0.1: the pick ends.
            Set(Input::BTN_A, 0.05f);
            Step();
            EXPECT_EQ(1, Lines("pick lock cancel"));
        }
        EXPECT_EQ(0, p->ControlState);
        EXPECT_EQ(c.unlocked ? 1 : 0, Lines("pick lock done") + Lines("done at once"));
        Frames(2, 0.05f);
        EXPECT_EQ(c.unlocked ? 1 : 0, Lines("STATE__LOCKED -> STATE__UNLOCKING"));
        door->RemoveMeFromWorld(false);
        p->RemoveMeFromWorld(false);
    }
}

TEST_F(Operate, BreachingChargeEndsWithoutADoorAndPlacesWhenComplete) {
    MakeDoorAndPlayer({});
    p->Inventory.GetGrenades().SetType(5);
    p->Inventory.GetGrenades().SetCount(2);
    EyeAt(100.0f);
    Set(Input::BTN_LEFT_TRIGGER, 1.0f); // control 13
    Step();
    ASSERT_EQ(8, p->ControlState);
    // Turned away from the door: the step ends without a charge.
    Eye({centre.x, centre.y, nearZ - 100.0f}, {0, 0, -1});
    Step();
    Step();
    EXPECT_EQ(0, p->ControlState);
    EXPECT_EQ(1, Lines("cancel: no door"));
    // Facing it again, the (unanimated) lowering completes at once: a
    // release in the completing frame still places the charge.
    EyeAt(100.0f);
    Step();
    ASSERT_EQ(8, p->ControlState);
    Step(); // lowering requested
    Set(Input::BTN_LEFT_TRIGGER, 0.0f);
    Step();
    EXPECT_EQ(0, p->ControlState);
    EXPECT_EQ(0, Lines("breaching charge -1 "));
    EXPECT_EQ(1, Lines("placed at " + std::to_string(door->id)));
}

TEST_F(Operate, GrenadeThroughThePeekedDoorWithin25Degrees) {
    MakeDoorAndPlayer({});
    EXPECT_FALSE(p->CanThrowGrenadeThroughDoor()); // nothing peeked
    p->SetOperablePeekID(door->id);
    const Vec3f d = door->matrix.row[3].Xyz();
    struct Case {
        float degrees;
        bool through;
    } cases[] = {{0.0f, true}, {24.0f, true}, {26.0f, false}, {90.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * 0.017453292f;
        Eye({d.x, 170.0f, d.z - 300.0f}, {std::sin(a), 0.0f, std::cos(a)});
        EXPECT_EQ(c.through, p->CanThrowGrenadeThroughDoor());
    }
}

// ---- the compliance shout and meter ----

TEST_F(Operate, ShoutTimelineArmingVoiceAndLines) {
    MakeDoorAndPlayer({});
    VEXAVoiceRecognition voice;
    p->ComplianceSpeechReady = true;
    struct Row {
        int view;
        float pad;
        int voiceCommand;
        int shouts; // shouts registered this frame
    } rows[] = {
        {1, 0.0f, -1, 0},  // arms
        {1, 1.0f, -1, 1},  // shouts, with a line
        {1, 1.0f, -1, 0},  // held: once
        {1, 0.05f, -1, 0}, // re-arms below 0.1
        {1, 0.5f, -1, 1},  // shouts again, during the line: the event only
        {0, 0.0f, -1, 0},  // no view: the pad does nothing
        {0, 1.0f, 0, 1},   // but the voice still shouts
        {1, 1.0f, 0, 1},   // both: the voice wins
    };
    for (const Row& r : rows) {
        p->ViewFlags = r.view;
        voice.LatestCommand[0] = r.voiceCommand; // player 0 speaks on device 0
        Set(Input::BTN_X, r.pad);
        const int before = Lines("shouts comply at");
        p->ControlsInput_Compliance();
        EXPECT_EQ(r.shouts, Lines("shouts comply at") - before);
        if (r.shouts) p->ComplianceSpeechReady = false; // the line (if any) is still playing
    }
    // No NPC aimed at: -1 every time; one line of rows 15-22 was spoken.
    EXPECT_EQ(4, Lines("shouts comply at -1"));
    EXPECT_EQ(1, Lines("shout (pad) at -1: row "));
    EXPECT_EQ(2, Lines("shout (pad) at -1"));
    EXPECT_EQ(2, Lines("shout (voice) at -1"));
    int row = -1;
    for (const std::string& l : trace)
        if (const auto at = l.find(": row "); l.find("shout (pad)") != std::string::npos && at != std::string::npos)
            row = std::stoi(l.substr(at + 6));
    EXPECT_GE(row, 15);
    EXPECT_LE(row, 22);
}

TEST_F(Operate, MeterPulseAlphaAndFade) {
    MakeDoorAndPlayer({});
    world->frameStep = 0.05f;
    // Complied: full meter, pulsing one cycle per half second, low byte
    // then third byte, at the fade level.
    ENTITYVEXAPlayer::ComplianceReading complied;
    complied.state = 1;
    unsigned lowSeen = 0, thirdSeen = 0;
    for (int i = 0; i < 10; ++i) {
        p->UpdateComplianceMeter(&complied);
        const unsigned c = static_cast<unsigned>(p->ComplianceColour);
        EXPECT_EQ(100.0f, p->ComplianceValue);
        EXPECT_EQ(0u, c & 0x0000ff00u);
        if (p->CompliancePulse > 0.5f) {
            EXPECT_EQ(0u, c & 0xffu);
            thirdSeen |= (c >> 16) & 0xffu;
        } else {
            EXPECT_EQ(0u, c & 0x00ff0000u);
            lowSeen |= c & 0xffu;
        }
        EXPECT_EQ(static_cast<unsigned>(static_cast<int>(255.0f * p->ComplianceFade)), c >> 24);
    }
    EXPECT_NE(0u, lowSeen);
    EXPECT_NE(0u, thirdSeen);
    // Complying: the remaining comply time in red, alpha in 127-255.
    ENTITYVEXAPlayer::ComplianceReading complying;
    complying.state = 2;
    complying.duration = 4.0f;
    for (float elapsed : {0.0f, 1.0f, 3.0f, 9.0f}) {
        complying.elapsed = elapsed;
        p->UpdateComplianceMeter(&complying);
        const unsigned c = static_cast<unsigned>(p->ComplianceColour);
        EXPECT_EQ(0x00ff0000u, c & 0x00ffffffu);
        EXPECT_GE(c >> 24, 127u);
        EXPECT_LE(c >> 24, 255u);
    }
    // Not complying, and a reading past the maximum: the level is clamped.
    ENTITYVEXAPlayer::ComplianceReading angry;
    angry.maxHealth = 100.0f;
    angry.intimidation = 400.0f;
    angry.damage = 90.0f;
    for (int i = 0; i < 40; ++i) p->UpdateComplianceMeter(&angry);
    EXPECT_EQ(0x000000ffu, static_cast<unsigned>(p->ComplianceColour) & 0x00ffffffu);
    EXPECT_EQ(255u, static_cast<unsigned>(p->ComplianceColour) >> 24);
    // No maximum: the smoothing is skipped and the value stays.
    ENTITYVEXAPlayer::ComplianceReading none;
    none.intimidation = 5.0f;
    p->UpdateComplianceMeter(&none);
    EXPECT_EQ(5.0f, p->ComplianceValue);
    EXPECT_EQ(0.0f, p->ComplianceMax);
    // Lost: fades at 4 a second, values kept, pulse 0.75, alpha 255 x 0.3 x fade.
    p->ComplianceFade = 1.0f;
    const float value = p->ComplianceValue, max = p->ComplianceMax;
    for (float want : {0.8f, 0.6f, 0.4f}) {
        p->UpdateComplianceMeter(nullptr);
        EXPECT_NEAR(want, p->ComplianceFade, 1e-5f);
        EXPECT_EQ(value, p->ComplianceValue);
        EXPECT_EQ(max, p->ComplianceMax);
        EXPECT_EQ(0.75f, p->CompliancePulse);
        EXPECT_EQ(static_cast<unsigned>(static_cast<int>(255.0f * 0.3f * p->ComplianceFade)),
                  static_cast<unsigned>(p->ComplianceColour) >> 24);
    }
}

// ---- the character switch ----

tools::Bytes SwitchRecord(int type, int linked, int flags, bool fades, std::vector<int> lists, int blocks) {
    tools::Bytes b;
    auto w = [&b](int x) { tools::AppendWord(b, static_cast<std::uint32_t>(x)); };
    w(0x4d53);
    w(type);
    w(linked);
    w(0);
    w(-1); // no entry event
    w(0);
    w(-1); // no exit event
    w(flags);
    for (int i = 0; i < 4; ++i) w(fades ? 1 : 0);
    tools::AppendFloat(b, 0.0f);
    std::size_t at = 0;
    const int counts[2] = {linked, flags};
    for (int block = 0; block < blocks && block < 2; ++block) {
        if (counts[block] <= 0) continue;
        // A block holds what the list gives it (maybe fewer than counted).
        const std::size_t n = std::min(lists.size() - at, static_cast<std::size_t>(counts[block]));
        w(static_cast<int>(4 * n));
        for (std::size_t i = 0; i < n; ++i) w(lists[at + i]);
        at += n;
    }
    return b;
}

TEST_F(Operate, SwitchRecordListsAsATable) {
    struct Case {
        int linked, flags;
        std::vector<int> lists;
        int blocks;
        std::vector<int> wantLinked, wantFlags;
    } cases[] = {
        {2, 1, {7, 8, 6}, 2, {7, 8}, {6}},
        {3, 0, {7}, 1, {7}, {}},     // the block holds one of three
        {2, 1, {}, 0, {}, {}},       // no blocks at all
        {-4, -1, {}, 0, {}, {}},     // negative counts: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        map = {};
        const int s = Add("MainPlayerSwitch", "switch", SwitchRecord(0, c.linked, c.flags, false, c.lists, c.blocks));
        LoadMap();
        auto* sw = Make<MainPlayerSwitch>(s);
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(c.wantLinked, sw->LinkedEntities);
        EXPECT_EQ(c.wantFlags, sw->ExitFlags);
        EXPECT_GE(sw->LinkedEntityCount, 0);
        sw->RemoveMeFromWorld(false);
    }
}

TEST_F(Operate, SwitchToTypeAndBackRestoresTheLeader) {
    struct Case {
        int type;
        int weapons[2];
    } cases[] = {{0, {32, 32}}, {1, {24, 21}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        map = {};
        trace.clear();
        const int pl = Add("Mainplayer", "player", {}, {0, 0, 0});
        const int s = Add("MainPlayerSwitch", "switch", SwitchRecord(c.type, 0, 1, false, {6}, 2), {500, 0, 300});
        map.levelFlags = 16;
        LoadMap();
        auto* player = Make<ENTITYVEXAMainPlayer>(pl);
        ASSERT_NE(player, nullptr);
        player->Inventory.SetWeapons(23, 21);
        player->Inventory.SetActiveWeaponChanged(false);
        player->Inventory.GetActiveWeapon().AmmoLeft = 7;
        player->Inventory.GetGrenades().SetCount(2);
        player->SetAgentHealthCurrent(AGENT_LEADER, 123.0f);
        player->Assembled = 1; // only an assembled leader can be switched
        world->GetWorldMap().ClearLevelFlag(6);
        auto* sw = Make<MainPlayerSwitch>(s);
        ASSERT_NE(sw, nullptr);
        // With every fade off the switch happens in one frame.
        Frames(2, 0.05f);
        EXPECT_EQ(c.type, static_cast<int>(player->GetPlayerType()));
        EXPECT_EQ(c.weapons[0], player->Inventory.GetWeapon(0).GetType());
        EXPECT_EQ(c.weapons[1], player->Inventory.GetWeapon(1).GetType());
        EXPECT_FLOAT_EQ(player->GetAgentHealthMax(AGENT_LEADER), player->GetAgentHealthCurrent(player->GetPlayerType()));
        EXPECT_FLOAT_EQ(500.0f, player->matrix.row[3].x);
        // Hurt and shooting as the other character; then the exit flag.
        player->SetAgentHealthCurrent(player->GetPlayerType(), 1.0f);
        player->Inventory.GetActiveWeapon().AmmoLeft = 1;
        world->GetWorldMap().SetLevelFlag(6);
        Frames(1, 0.05f);
        EXPECT_EQ(AGENT_LEADER, player->GetPlayerType());
        EXPECT_EQ(23, player->Inventory.GetWeapon(0).GetType());
        EXPECT_EQ(7, player->Inventory.GetActiveWeapon().GetAmmoLeft());
        EXPECT_EQ(2, player->Inventory.GetGrenades().GetCount());
        EXPECT_FLOAT_EQ(123.0f, player->GetAgentHealthCurrent(AGENT_LEADER));
        EXPECT_FLOAT_EQ(0.0f, player->matrix.row[3].x);
        EXPECT_EQ(0, Lines("removed"));
        Frames(11, 0.05f); // about half a second later
        EXPECT_EQ(1, Lines("removed"));
        player->RemoveMeFromWorld(false);
    }
}

TEST_F(Operate, SwitchWaitsForItsLinkedEntitiesToGo) {
    const int pl = Add("Mainplayer", "player", {}, {0, 0, 0});
    const int a = Add("GenericDoor", "a", tools::DemoDoorBlock({}), {2000, 0, 0});
    const int b = Add("GenericDoor", "b", tools::DemoDoorBlock({}), {2500, 0, 0});
    const int s = Add("MainPlayerSwitch", "switch", SwitchRecord(0, 2, 0, false, {a, b}, 1), {500, 0, 300});
    LoadMap();
    auto* player = Make<ENTITYVEXAMainPlayer>(pl);
    ASSERT_NE(player, nullptr);
    player->Assembled = 1;
    auto* da = Make<GenericDoor>(a);
    auto* db = Make<GenericDoor>(b);
    Make<MainPlayerSwitch>(s);
    Frames(2, 0.05f);
    EXPECT_EQ(AGENT_SNIPER, player->GetPlayerType());
    da->flagsA |= ENTITY_REMOVE_REQUEST;
    Frames(3, 0.05f);
    EXPECT_EQ(AGENT_SNIPER, player->GetPlayerType()); // one is still there
    db->flagsA |= ENTITY_REMOVE_REQUEST;
    Frames(2, 0.05f);
    EXPECT_EQ(AGENT_LEADER, player->GetPlayerType());
}

} // namespace
