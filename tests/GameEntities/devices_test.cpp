// The devices: buttons and consoles, the junction box, the motion-detector
// mine, the three objective bombs, the train and its bridge, and the least
// explosion, each made from map records and run on the hand-driven clock.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>

#include "GameEntities/HEADERS/Bombs.h"
#include "GameEntities/HEADERS/Buttons.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/LightFlash.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/MotionDetectorMine.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "GameEntities/HEADERS/UndergroundTrain.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/ScriptWriter.h"
#include "world/Countdown.h"

using namespace missiontest;

namespace {

// Builds the three leading words shared by the records of the buttons, the refinery console, the
// junction box, the mine, the EMP bomb and the generic bomb; each builder appends its own words
// after them. The underground bomb and the train have no such head, so their builders start from
// an empty record.
tools::Bytes DeviceBase(bool reusable, bool operable = true) {
    tools::Bytes b;
    for (std::uint32_t w : {0x4f50u, reusable ? 1u : 0u, operable ? 1u : 0u}) tools::AppendWord(b, w);
    return b;
}
// Appends each int as one 32-bit word, in the order given. A -1 becomes 0xFFFFFFFF through the
// unsigned cast, and bools go in as 0 or 1.
void DeviceWords(tools::Bytes& b, std::initializer_list<int> words) {
    for (int w : words) tools::AppendWord(b, static_cast<std::uint32_t>(w));
}

// An enquiry's or selection's reply as the requester reads it.
struct Reply {
    // Stays false if the expected reply code never came; values is then empty too, so tests that
    // compare values also catch a missing reply.
    bool got = false;
    int id = 0;
    std::vector<float> values; // every block, INTs as floats
};

struct Devices : MissionScene {
    void TearDown() override {
        // Setting DEVICES_TRACE in the environment, even to an empty value, prints the whole trace
        // after each test, which helps when a Count or First expectation fails.
        if (std::getenv("DEVICES_TRACE"))
            for (auto& t : trace) std::printf("T %s\n", t.c_str());
        MissionScene::TearDown();
    }
    std::vector<EntityFactory*> Factories() override {
        return {&GenericButtonFactoryBase, &HoldDownButtonFactoryBase, &RefineryControlConsoleFactoryBase,
                &CctvJunctionBoxFactoryBase, &MotionDetectorMineFactoryBase, &EmpBombFactoryBase,
                &EmpLightFactoryBase, &GenericBombFactoryBase, &UndergroundBombFactoryBase,
                &UndergroundTrainFactoryBase, &UndergroundTrainBridgeFactoryBase, &ExplosionFactoryBase,
                &EmpExplosionFactoryBase, &LightFlashFactoryBase};
    }
    // The id is given both as the sender and as the message's own id, so a device that records its
    // user records this number: the button test finds 7 in Operator. Run at least one frame after
    // it before checking the result.
    void Send(Entity* to, int code, int id = 7) { world->WORLDSendMessage(id, code, to->id, {0, 0, 0}, id, nullptr); }
    // Asks immediately; the reply's ID field and blocks (FLOATs where the
    // layout has them: the enquiry's fourth block).
    Reply Ask(Entity* to, int code, int replyCode, bool enquiry) {
        // A new requester for each question, so a reply left over from an earlier one can't be
        // mistaken for this one.
        Keeper* k = NewKeeper();
        to->flagsA |= ENTITY_SELECTION_PENDING;
        world->WORLDSendMessageImmediate(k->id, code, to->id, {0, 0, 0}, k->id, nullptr);
        Reply r;
        // A device that answers with another reply code counts as no answer here, so asking for
        // the wrong code gives an empty Reply rather than a failure at this point.
        if (!k->LookForMessage(replyCode)) return r;
        r.got = true;
        k->ReadMessageID(r.id);
        if (k->ReadMessageSupplement(nullptr)) {
            for (int i = 0;; ++i) {
                // The blocks are read in order and each needs the read that matches its type. In
                // an enquiry's reply the block at index 3 is the time, such as 2.0 for the timed
                // button; a selection's reply holds INTs all through, so the flag must match the
                // request.
                if (enquiry && i == 3) {
                    float f = 0;
                    if (!k->ReadSupplementFLOAT(f)) break;
                    r.values.push_back(f);
                    continue;
                }
                int v = 0;
                if (!k->ReadSupplementINT(v)) break;
                r.values.push_back(static_cast<float>(v));
            }
        }
        return r;
    }
    Keeper* InGroup(const char* group, MathLib::Vec3f at) {
        Keeper* k = NewKeeper(at);
        world->WORLDAddToWorldGroup(k->id, group);
        return k;
    }
    bool TimerRegistered(const ICountdownTimerManager::CountdownTimer* t) {
        ICountdownTimerManager* m = world->GetCountdownTimerManager();
        return m && m->GetClosestToZero() == t;
    }
};

// ---- buttons ---------------------------------------------------------------------

tools::Bytes ButtonData(bool reusable, bool contact, bool filter, float time) {
    // The words 1, 0, 1 after the filter, then the time, then the 2 correspond to the five values
    // of a reusable button's enquiry reply: with a time of 2 s it reads 1, 0, 1, 2.0, 2.
    tools::Bytes b = DeviceBase(reusable);
    DeviceWords(b, {0x4247, 0, -1, 0, -1, contact, filter, 1, 0, 1});
    tools::AppendFloat(b, time);
    DeviceWords(b, {2, -1});
    return b;
}

// Follows two buttons through their states: 1 is waiting, 2 operating and 4 operated. The one that
// isn't reusable stays in 4, while the reusable one passes through 4 and returns to 1.
TEST_F(Devices, ButtonInstantTimedAndCancelledUse) {
    const int once = Add("GenericButton", "once", ButtonData(false, false, false, 0.0f));
    const int again = Add("GenericButton", "again", ButtonData(true, false, false, 2.0f));
    LoadMap();
    auto* a = Make<GenericButton>(once);
    auto* b = Make<GenericButton>(again);
    ASSERT_TRUE(a && b);
    Frames(2);
    EXPECT_EQ(a->state, 1);
    // Instant: the activation operates the button at once.
    Send(a, MSG_ACTIVATE);
    Frames(4);
    EXPECT_EQ(a->state, 4);
    EXPECT_EQ(a->Operator, 7);
    EXPECT_FALSE(a->IsOperable());
    // Not reusable: permission flags masked to 0, time and action kept.
    Reply e = Ask(a, TARGETTHIS, MSG_ENQUIRE_REPLY, true);
    ASSERT_TRUE(e.got);
    EXPECT_EQ(e.id, 1);
    EXPECT_EQ(e.values, (std::vector<float>{0, 0, 0, 0.0f, 2}));
    // The selection reply has its own layout with no float in it, hence the false. The used button
    // still answers with the operatable code, though IsOperable is already false.
    Reply s = Ask(a, MSG_SELECT_REQUEST, MSG_SELECT_REPLY_OPERATABLE, false);
    EXPECT_EQ(s.values, (std::vector<float>{1, 0, 0, 0, 2}));

    // Timed: start, then cancel, back to waiting; then start and activate.
    Reply e2 = Ask(b, TARGETTHIS, MSG_ENQUIRE_REPLY, true);
    EXPECT_EQ(e2.values, (std::vector<float>{1, 0, 1, 2.0f, 2}));
    Send(b, MSG_OPERATE_START);
    // Three frames are 0.3 s of the button's 2 s, so the operation is still under way when the
    // cancel arrives.
    Frames(3);
    EXPECT_EQ(b->state, 2);
    Send(b, MSG_OPERATE_CANCEL);
    Frames(4);
    EXPECT_EQ(b->state, 1);
    // State 1 alone would also fit a button that had never left waiting; the trace line shows that
    // it came back by way of the cancel.
    EXPECT_EQ(Count("button " + std::to_string(b->id) + ": OperateCancel -> WaitingToBeOperated"), 1);
    Send(b, MSG_OPERATE_START);
    Frames(3);
    Send(b, MSG_ACTIVATE);
    Frames(5);
    // Reusable: operated, then waiting again and operable.
    EXPECT_EQ(Count("button " + std::to_string(b->id) + ": Operating -> Operated"), 1);
    // By now the reusable button has already left the operated state, which is why the passage
    // through it is checked in the trace and not in state.
    EXPECT_EQ(b->state, 1);
    EXPECT_TRUE(b->IsOperable());
}

TEST_F(Devices, ButtonCancelPendingWhenTheActionEndsThenTheRequestComesBack) {
    // The time of 0 lets the activation operate the button at once, so the cancel and the
    // activation compete within the same few frames.
    const int i = Add("GenericButton", "b", ButtonData(true, false, false, 0.0f));
    LoadMap();
    auto* b = Make<GenericButton>(i);
    Frames(2);
    // Start, activation and cancel in one frame: Operating sees the cancel
    // first; the request, still set, brings it back.
    Send(b, MSG_OPERATE_START);
    Send(b, MSG_ACTIVATE);
    Send(b, MSG_OPERATE_CANCEL);
    Frames(6);
    const std::string me = "button " + std::to_string(b->id) + ": ";
    EXPECT_EQ(Count(me + "Operating -> OperateCancel"), 1);
    EXPECT_EQ(Count(me + "Operating -> Operated"), 1);
    // The counts alone would also pass with the two transitions the other way round, so their
    // places in the trace are compared as well.
    EXPECT_LT(First(me + "Operating -> OperateCancel"), First(me + "Operating -> Operated"));
}

// Calls the collision handler on a bare button outside any world. With contact use off, nothing
// operates it; with the filter on, it takes kind 2 on contact number 0; with the filter off, a
// pair such as 1 and 5 does too.
TEST_F(Devices, ButtonContactFilter) {
    const struct {
        bool contact, filter;
        int fourth, second;
        bool operated;
    } cases[] = {{true, true, 2, 0, true},   {true, true, 2, 1, false}, {true, true, 1, 0, false},
                 {true, false, 1, 5, true},  {false, false, 2, 0, false}, {false, true, 2, 0, false}};
    for (const auto& c : cases) {
        GenericButton b;
        b.OperateOnContact = c.contact;
        b.ContactFilter = c.filter;
        COLLISION_REC rec{};
        // The table's fourth and second go into these two fields of the record; the other fields
        // stay zero.
        rec.otherKind = c.fourth;
        rec.ownContactNumber = c.second;
        b.EntityCollisionHandler(nullptr, rec, true);
        // The handler only raises a request, and no frame runs here to act on it, so the flag
        // itself is checked.
        EXPECT_EQ(b.OperateRequested, c.operated) << c.contact << c.filter << c.fourth << c.second;
        if (c.operated) {
            // The other entity is null in these calls, so there is no id to record and the
            // operator must read -1.
            EXPECT_EQ(b.Operator, -1);
        }
    }
}

// Runs one button for each sub-model count through waiting, operating and operated, and checks
// which sub-model each state shows.
TEST_F(Devices, SubModelLooksOnThreeTwoAndNoSubModels) {
    const int counts[3] = {3, 2, 0};
    for (int count : counts) {
        Vorn::ModelDesc d;
        d.numSubModels = count;
        const std::string name = "Looks" + std::to_string(count);
        Vorn::RegisterModel(name.c_str(), d);
        Add("GenericButton", "b" + std::to_string(count), ButtonData(false, false, false, 0), {0, 0, 0}, name.c_str());
    }
    LoadMap();
    // One row for each count, in the order of counts. Three sub-models give each state its own;
    // with two, waiting and operating share 0 and operated shows 1; with none the index must stay
    // 0.
    const int want[3][3] = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}}; // waiting, operating, operated
    for (int k = 0; k < 3; ++k) {
        // The indices Add returned aren't kept; k serves instead because these three buttons are
        // the first records in the map. A record added before them would shift it.
        auto* b = Make<GenericButton>(k);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->model, nullptr);
        Frames(3);
        EXPECT_EQ(b->model->GetSubModel(), want[k][0]) << counts[k];
        Send(b, MSG_OPERATE_START);
        Frames(3);
        // Starting doesn't finish the operation, even with a time of 0: the button waits here
        // until it is activated or, as below, OperateMethod is called directly.
        EXPECT_EQ(b->state, 2);
        EXPECT_EQ(b->model->GetSubModel(), want[k][1]) << counts[k];
        b->OperateMethod(3);
        Frames(3);
        EXPECT_EQ(b->state, 4);
        EXPECT_EQ(b->model->GetSubModel(), want[k][2]) << counts[k];
    }
}

// Two devices that treat an early message in opposite ways: the hold-down button keeps a release
// that comes before its press, while the refinery console drops a use that comes while its script
// runs.
TEST_F(Devices, HoldDownReleaseBeforePressAndRefineryUseDuringItsScript) {
    tools::Bytes hold = DeviceBase(true);
    DeviceWords(hold, {0x4844, 0, -1, 0, -1});
    tools::Bytes cons = DeviceBase(true);
    DeviceWords(cons, {0x5243, 1, 0});
    const int h = Add("HoldDownButton", "hold", hold);
    const int c = Add("RefineryControlConsole", "console", cons);
    tools::ScriptWriter wait;
    // The script goes to the record added last, so the console's Add must stay directly before
    // this; another record in between would get the script instead.
    map.entities.back().scripts.scripts = {{{}, tools::ScriptBytes(wait.Idle(3.0f).End())}};
    map.version = 12;
    LoadMap();
    auto* hb = Make<HoldDownButton>(h);
    auto* rc = Make<RefineryControlConsole>(c);
    ASSERT_TRUE(hb && rc);
    Frames(2);
    Send(hb, MSG_OPERATE_HOLD); // released while up: kept
    Frames(2);
    EXPECT_FALSE(hb->down);
    Send(hb, MSG_ACTIVATE);
    Frames(4);
    // Pressed, and the kept release follows on the next frame.
    const std::string me = "hold-down button " + std::to_string(hb->id) + ": ";
    EXPECT_EQ(Count(me + "down"), 1);
    EXPECT_EQ(Count(me + "up"), 1);
    // First gives a place in the trace, so this requires the release to be the very next entry
    // after the press, with nothing traced between them.
    EXPECT_EQ(First(me + "down") + 1, First(me + "up"));
    EXPECT_FALSE(hb->down);
    Reply e = Ask(hb, TARGETTHIS, MSG_ENQUIRE_REPLY, true);
    EXPECT_EQ(e.values, (std::vector<float>{0, 0, 1, -1.0f, -1}));

    Send(rc, MSG_ACTIVATE);
    Frames(3);
    EXPECT_EQ(rc->scriptsStarted, 1);
    // A use while its script (3 s) runs is dropped, not remembered.
    Send(rc, MSG_ACTIVATE);
    // 40 frames are 4 s, well past the 3 s script. Had the second use been remembered, it would
    // have started the script again by now and the count would be 2.
    Frames(40);
    EXPECT_EQ(rc->scriptsStarted, 1);
    EXPECT_EQ(Count("refinery console " + std::to_string(rc->id) + ": use by 7 dropped"), 1);
    EXPECT_FALSE(rc->flagsA & ENTITY_SCRIPT_RUNNING);
    // Once it has ended, the next use starts it again.
    Send(rc, MSG_ACTIVATE);
    Frames(3);
    EXPECT_EQ(rc->scriptsStarted, 2);
}

// ---- the junction box ------------------------------------------------------------

TEST_F(Devices, JunctionBoxBlindsForSixtySecondsAndKeepsAnActivationSentWithAnEnquiry) {
    const int i = Add("CctvJunctionBox", "box", DeviceBase(true));
    LoadMap();
    auto* box = Make<CctvJunctionBox>(i);
    Frames(2);
    EXPECT_TRUE(box->IsHackable());
    // The activation and an immediate enquiry in the same frame: the
    // enquiry's message reading must not swallow the activation.
    Send(box, MSG_ACTIVATE);
    Reply e = Ask(box, TARGETTHIS, MSG_ENQUIRE_REPLY, true);
    EXPECT_EQ(e.values, (std::vector<float>{0, 1, 0, 5.0f, -1}));
    Frames(2);
    EXPECT_FALSE(box->IsHackable());
    // 60 s of frame time unhackable: 600 frames of 0.1 s.
    int hacked = 1;
    // The cap of 700 frames ends the loop if the box never recovers; the count then lies far from
    // 600 and the check below fails.
    for (int i = 0; i < 700 && !box->IsHackable(); ++i) {
        Frames(1);
        // Counts the frames after which the box is still hacked. It starts from 1 for the frames
        // already run above, and the tolerance of 1 covers the exact frame in which the hack began
        // or ended.
        hacked += !box->IsHackable();
    }
    EXPECT_NEAR(hacked, 600, 1);
    EXPECT_TRUE(box->IsHackable());
    Reply e2 = Ask(box, TARGETTHIS, MSG_ENQUIRE_REPLY, true);
    EXPECT_EQ(e2.values, (std::vector<float>{0, 1, 0, 5.0f, -1}));
}

// ---- the mine --------------------------------------------------------------------

TEST(MotionDetectorMineRule, BeepIntervals) {
    // The points fit a straight rise from 0.1 s at 250 to 1.1 s at 450: at 350 that is 0.1 + 100 /
    // 200 = 0.6. Below and above the range the interval is held, even for the largest finite
    // float.
    const struct {
        float distance, interval;
    } cases[] = {{100, 0.1f}, {250, 0.1f}, {350, 0.6f}, {450, 1.1f}, {3.4028235e38f, 1.1f}};
    for (const auto& c : cases) EXPECT_NEAR(MotionDetectorMine::BeepInterval(c.distance), c.interval, 1e-5f);
}

tools::Bytes MineData() {
    tools::Bytes b = DeviceBase(false);
    DeviceWords(b, {0x4d44, 0, -1, 0, -1, 0, -1});
    return b;
}

// The mines stand 5000 apart, so that a person placed at one is out of reach of the others and
// each case can run in the same world.
TEST_F(Devices, MineIntrudersTheTechAndDisarm) {
    const int at250 = Add("MotionDetectorMine", "m250", MineData(), {0, 0, 0});
    const int techMine = Add("MotionDetectorMine", "tech", MineData(), {5000, 0, 0});
    const int both = Add("MotionDetectorMine", "both", MineData(), {10000, 0, 0});
    LoadMap();
    auto* m1 = Make<MotionDetectorMine>(at250);
    auto* m2 = Make<MotionDetectorMine>(techMine);
    auto* m3 = Make<MotionDetectorMine>(both);
    ASSERT_TRUE(m1 && m2 && m3);
    // The boundary itself is outside the trigger range: at exactly 250 the mine stays armed and
    // beeps at its quickest, but doesn't go off.
    InGroup("PLAYER", {250, 0, 0}); // exactly 250 from the first
    Frames(3);
    EXPECT_TRUE(m1->Armed);
    EXPECT_EQ(Count("mine " + std::to_string(m1->id) + ": triggered"), 0);
    EXPECT_EQ(Count("mine " + std::to_string(m1->id) + ": beep interval 0.1 s"), 1);

    // The tech on the mine after his approach is no intruder.
    Send(m2, MSG_DISARM_APPROACH);
    // The approach has to be handled before the tech appears beside the mine, because it is what
    // exempts him; hence a frame of its own.
    Frames(1);
    InGroup("TECHAGENT", {5000, 0, 10});
    Frames(3);
    EXPECT_EQ(Count("mine " + std::to_string(m2->id) + ": triggered"), 0);
    // Disarm and an intruder in one frame: disarmed.
    InGroup("SNIPERAGENT", {10000, 0, 10});
    // No frame runs between the sniper's arrival and this message, so the mine meets both in the
    // same frame, and the disarm has to win.
    Send(m3, MSG_DISARM_COMPLETE);
    Frames(3);
    EXPECT_FALSE(m3->Armed);
    EXPECT_EQ(Count("mine " + std::to_string(m3->id) + ": disarmed"), 1);
    // A disarmed mine still answers a selection, but with the code for nothing to do.
    Reply s = Ask(m3, MSG_SELECT_REQUEST, MSG_SELECT_REPLY_NONE, false);
    EXPECT_TRUE(s.got);
    // A disarmed mine stays silent and ignores an operation.
    const int beeps = m3->beeps;
    Send(m3, MSG_ACTIVATE);
    Frames(20);
    EXPECT_EQ(m3->beeps, beeps);
    EXPECT_EQ(Count("mine " + std::to_string(m3->id) + ": triggered"), 0);
    // The leader walks in: mission failed 1.4 s of frame time after the
    // trigger (84 frames at 60 a second, plus a frame between steps).
    InGroup("LEADERAGENT", {5100, 0, 0});
    int frames = 0;
    // Steps to the very frame of the trigger, so that the count below starts there. The limit of
    // 10 stops the loop if the leader is never noticed.
    while (Count("mine " + std::to_string(m2->id) + ": triggered (intruder)") == 0 && frames < 10) {
        Frames(1, 1.0f / 60.0f);
        ++frames;
    }
    ASSERT_EQ(Count("mine " + std::to_string(m2->id) + ": triggered (intruder)"), 1);
    frames = 0;
    while (!(world->flags & WORLD_FLAG_MISSION_FAILED) && frames < 200) {
        Frames(1, 1.0f / 60.0f);
        ++frames;
    }
    // 1.4 s x 60 = 84 frames at the least; the upper bound leaves three more for the changes from
    // one step to the next.
    EXPECT_GE(frames, 84);
    EXPECT_LE(frames, 87);
    EXPECT_EQ(Count("type 2 at (5000, 0, 0)"), 1);
    world->flags &= ~WORLD_FLAG_MISSION_FAILED;
    // A blast is on the board only in its own frame.
    Frames(3, 1.0f / 60.0f);
    EXPECT_FALSE(Explosion::Anywhere());
}

// ---- the bombs -------------------------------------------------------------------

TEST(EmpBombRule, BeepsQuickenFromSixSecondsToAThird) {
    // From 60 s: the first beep once the clock passes about 5.9 s.
    float remaining = 60.0f, clock = 0.0f, first = 0.0f;
    // Both figures below fit a beep when (clock + 2) squared passes remaining + 2.5. With
    // remaining held at 60 that is sqrt(62.5) - 2 = 5.9; with remaining = 60 - clock it solves to
    // 5.55. If no beep comes within 10 s, first stays 0 and the check fails.
    for (int i = 0; i < 1000 && first == 0.0f; ++i) {
        remaining -= 0.01f;
        clock += 0.01f;
        if (EmpBomb::BeepDue(clock, remaining)) first = clock;
    }
    // sqrt(62.5) - 2 with the remaining time held; 5.55 as it falls with the clock.
    EXPECT_NEAR(first, 5.55f, 0.02f);
    // In the last two seconds every 0.3 s.
    EXPECT_FALSE(EmpBomb::BeepDue(0.3f, 1.5f));
    // The interval must be passed and not merely reached: 0.3 gives no beep above, 0.31 does.
    EXPECT_TRUE(EmpBomb::BeepDue(0.31f, 1.5f));
}

tools::Bytes EmpData(float countdown) {
    tools::Bytes b = DeviceBase(true);
    DeviceWords(b, {0x454d, 0, -1, 0, -1});
    tools::AppendFloat(b, 10.0f);
    tools::AppendFloat(b, countdown);
    DeviceWords(b, {-1, -1, -1});
    return b;
}

// Three bombs 4000 apart end in three ways: one is disarmed, one is struck and one runs out its 1
// s countdown.
TEST_F(Devices, EmpBombDisarmStrikeAndMistypedLight) {
    const int d = Add("EmpBomb", "disarmed", EmpData(60.0f), {0, 0, 0});
    const int s = Add("EmpBomb", "struck", EmpData(60.0f), {4000, 0, 0});
    const int t = Add("EmpBomb", "timed", EmpData(1.0f), {8000, 0, 0});
    LoadMap();
    auto* disarmed = Make<EmpBomb>(d);
    auto* struck = Make<EmpBomb>(s);
    // A member of "EmpLight" that is no EmpLight: no light used.
    world->WORLDAddToWorldGroup(NewKeeper({4000, 0, 0})->id, "EmpLight");
    // LightID is checked before any frame has run, so the odd group member has to be in place
    // before this bomb is made.
    auto* timed = Make<EmpBomb>(t);
    ASSERT_TRUE(disarmed && struck && timed);
    EXPECT_EQ(timed->LightID, -1);
    Frames(3);
    EXPECT_TRUE(disarmed->timerRegistered);
    // The disarm with an immediate enquiry in the same frame (mend): kept.
    Send(disarmed, MSG_ACTIVATE);
    Reply e = Ask(disarmed, TARGETTHIS, MSG_ENQUIRE_REPLY, true);
    EXPECT_EQ(e.values, (std::vector<float>{0, 1, 0, -1.0f, -1}));
    Frames(1);
    EXPECT_FALSE(disarmed->timerRegistered);
    EXPECT_EQ(disarmed->state, 5);
    // Sets the status bit by hand in place of a real collision; the bomb reads it in its next
    // frame.
    struck->collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
    Frames(1);
    EXPECT_EQ(struck->state, 2);
    // With the frames above this makes 21, or 2.1 s, enough for the 1 s countdown to end and the
    // four flashes to follow.
    Frames(16);
    EXPECT_EQ(timed->state, 4);
    EXPECT_EQ(timed->flashes, 4);
    EXPECT_FALSE(timed->timerRegistered);
    EXPECT_GE(Count("max radius"), 2); // two pulses began
    EXPECT_EQ(disarmed->state, 6);
}

tools::Bytes GenericBombData() {
    tools::Bytes b = DeviceBase(true);
    DeviceWords(b, {0x4742, 0, -1, 0, -1, 0, -1, 0, -1});
    tools::AppendFloat(b, 5.0f);
    // This 10 matches the Health a new bomb has in the test below.
    tools::AppendFloat(b, 10.0f);
    DeviceWords(b, {-1, -1, -1});
    return b;
}

// The first operation arms a bomb, and the second depends on who sends it: the tech brings it to
// state 6, disarmed, while someone else, or a level without a tech, brings it to state 4.
TEST_F(Devices, GenericBombTechLeaderShotAndNoTech) {
    const int a = Add("GenericBomb", "tech", GenericBombData());
    const int b = Add("GenericBomb", "leader", GenericBombData());
    const int c = Add("GenericBomb", "shot", GenericBombData());
    LoadMap();
    auto* byTech = Make<GenericBomb>(a);
    auto* byLeader = Make<GenericBomb>(b);
    auto* shot = Make<GenericBomb>(c);
    Frames(2);
    // Shot while unarmed: no health lost.
    Keeper* gun = NewKeeper();
    // Five times the bomb's health of 10, so a shot that counted could not go unnoticed.
    gun->SetDamage(50.0f);
    COLLISION_REC rec{};
    shot->EntityCollisionHandler(gun, rec, true);
    EXPECT_FLOAT_EQ(shot->Health, 10.0f);
    // No tech in the level: the second operation sets it off.
    Send(shot, MSG_ACTIVATE);
    Frames(3);
    EXPECT_TRUE(shot->Armed);
    Send(shot, MSG_ACTIVATE);
    Frames(3);
    EXPECT_EQ(shot->state, 4);
    // The tech joins only now, because the case above needs a level without one. His id then marks
    // which second operation is his.
    Keeper* tech = InGroup("TECHAGENT", {0, 0, 0});
    for (GenericBomb* g : {byTech, byLeader}) Send(g, MSG_ACTIVATE, 9);
    // The first operation has to be handled before the second is sent, so that the bombs are armed
    // when the tech and the leader act.
    Frames(3);
    Send(byTech, MSG_ACTIVATE, tech->id);
    Send(byLeader, MSG_ACTIVATE, 9);
    Frames(3);
    EXPECT_EQ(byTech->state, 6);
    EXPECT_EQ(byLeader->state, 4);
}

tools::Bytes UndergroundData(float countdown) {
    tools::Bytes b;
    DeviceWords(b, {0x5542});
    tools::AppendFloat(b, countdown);
    DeviceWords(b, {0, -1, 0, -1});
    return b;
}

// What an armed bomb touches decides its end: contact number 8 leads to state 5 and contact number
// 0 to state 6 or later, as does a countdown that runs out.
TEST_F(Devices, UndergroundBombContactsAndCountdown) {
    const int k8 = Add("UndergroundBomb", "k8", UndergroundData(5.0f), {0, 0, 0});
    const int other = Add("UndergroundBomb", "other", UndergroundData(5.0f), {1000, 0, 0});
    const int timed = Add("UndergroundBomb", "timed", UndergroundData(0.3f), {2000, 0, 0});
    LoadMap();
    auto* a = Make<UndergroundBomb>(k8);
    auto* b = Make<UndergroundBomb>(other);
    auto* c = Make<UndergroundBomb>(timed);
    ASSERT_TRUE(a && b && c);
    Frames(2);
    COLLISION_REC rec{};
    rec.ownContactNumber = 8;
    a->EntityCollisionHandler(nullptr, rec, true); // before arming: kept for the first armed frame
    Send(a, MSG_ACTIVATE);
    Frames(3);
    EXPECT_EQ(a->state, 5);
    EXPECT_FALSE(a->timerRegistered);
    EXPECT_EQ(a->Light, nullptr);
    Send(b, MSG_ACTIVATE);
    Frames(2);
    EXPECT_EQ(b->state, 4);
    // The record is reused from the first bomb, so the contact number must be set back from 8, or
    // this bomb would take the other path.
    rec.ownContactNumber = 0;
    b->EntityCollisionHandler(nullptr, rec, true);
    Frames(2);
    EXPECT_GE(b->state, 6);
    Send(c, MSG_ACTIVATE);
    // The 0.3 s countdown needs about three frames; eight leave time for the bomb to go off as
    // well.
    Frames(8);
    EXPECT_FALSE(c->timerRegistered);
    // At least 6, not exactly 6, since the bomb may already have moved on to a later state.
    EXPECT_GE(c->state, 6);
    EXPECT_EQ(Count("harmless"), 2);
    Frames(12);
    EXPECT_NE(world->flags & WORLD_FLAG_MISSION_FAILED, 0u);
    world->flags &= ~WORLD_FLAG_MISSION_FAILED;
}

// ---- the train and bridge --------------------------------------------------------

tools::Bytes TrainData(float speed, float time) {
    // The train's record holds its speed and then its run time; a run time of 0 makes a run that
    // ends as soon as it starts.
    tools::Bytes b;
    DeviceWords(b, {0x5454});
    tools::AppendFloat(b, speed);
    tools::AppendFloat(b, time);
    tools::AppendFloat(b, 1.0f);
    DeviceWords(b, {-1});
    return b;
}

TEST_F(Devices, TrainRunsTwiceFromOnePoseAndRunTimeZeroPutsItBack) {
    const int t = Add("UndergroundTrain", "train", TrainData(1000.0f, 0.5f), {100, 0, 0});
    const int z = Add("UndergroundTrain", "zero", TrainData(1000.0f, 0.0f), {-5000, 0, 0});
    LoadMap();
    auto* train = Make<UndergroundTrain>(t);
    auto* zero = Make<UndergroundTrain>(z);
    ASSERT_TRUE(train && zero);
    Frames(2);
    EXPECT_TRUE(train->flagsA & ENTITY_INVISIBLE);
    Send(train, MSG_ACTIVATE);
    // The second activation comes before the first run has begun and must not be lost: the train
    // makes a second run after the first, so runs reaches 2 below.
    Send(train, MSG_ACTIVATE);
    Send(zero, MSG_ACTIVATE);
    // 0.3 s into a run of 0.5 s, so the first train is caught on its way, visible and moved along
    // x from 100, while the other has already finished.
    Frames(3);
    EXPECT_GT(train->matrix.row[3].x, 100.0f);
    EXPECT_FALSE(train->flagsA & ENTITY_INVISIBLE);
    EXPECT_EQ(zero->runs, 1);
    EXPECT_TRUE(zero->flagsA & ENTITY_INVISIBLE);
    EXPECT_FLOAT_EQ(zero->matrix.row[3].x, -5000.0f);
    Frames(20);
    EXPECT_EQ(train->runs, 2);
    // Exactly the starting x after two runs: the train is put back after each one, so the distance
    // covered doesn't add up.
    EXPECT_FLOAT_EQ(train->matrix.row[3].x, 100.0f);
    EXPECT_TRUE(train->flagsA & ENTITY_INVISIBLE);
    EXPECT_GT(train->shakes, 0);
    // The shakes come in threes. The check above is needed too, as 0 % 3 is also 0.
    EXPECT_EQ(train->shakes % 3, 0);
}

} // namespace

namespace {

// Nobody is placed near the mine, so the strike is the one thing that can set it off, and the
// trace must name it as the cause.
TEST_F(Devices, MineStruckByAProjectileGoesOff) {
    const int i = Add("MotionDetectorMine", "m", MineData());
    LoadMap();
    auto* mine = Make<MotionDetectorMine>(i);
    ASSERT_NE(mine, nullptr);
    Frames(3);
    mine->collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
    Frames(2);
    EXPECT_EQ(Count("mine " + std::to_string(mine->id) + ": triggered (struck)"), 1);
}

TEST_F(Devices, BridgeReachIsStrictlyBelowAThousandAndOddGroupMembersAreSkipped) {
    // A train whose middle carriage stands at its origin; its raised point
    // (350 up) lies exactly 1000 below the first bridge, 999 below the second.
    Vorn::ModelDesc rig;
    // With identity matrices the carriage bone sits exactly at the train's origin, which keeps the
    // heights below easy to work out.
    const MathLib::Matrix id = MathLib::Matrix::_identity;
    rig.bones = {{"root", -1, id}, {"carriage_2", 0, id}};
    Vorn::RegisterModel("Train.amf", rig);
    // Speed and run time are 0 and the train is never activated, so the distances to the bridges
    // stay fixed.
    const int t = Add("UndergroundTrain", "train", TrainData(0.0f, 0.0f), {0, 0, 0}, "Train.amf");
    const int far = Add("UndergroundTrainBridge", "far", {}, {0, 1350, 0});
    // 1349 - 350 = 999, just inside the reach, against 1350 - 350 = 1000 for the bridge above,
    // which must be refused.
    const int in = Add("UndergroundTrainBridge", "in", {}, {0, 1349, 0});
    LoadMap();
    ASSERT_NE(Make<UndergroundTrain>(t), nullptr);
    auto* outOfReach = Make<UndergroundTrainBridge>(far);
    auto* inReach = Make<UndergroundTrainBridge>(in);
    ASSERT_TRUE(outOfReach && inReach);
    Frames(3);
    EXPECT_FALSE(outOfReach->carriageNear);
    EXPECT_TRUE(inReach->carriageNear);
    // A member of the group that is no train, nearer than the train: the
    // bridge gives no light and goes on.
    world->WORLDAddToWorldGroup(NewKeeper({0, 1340, 0})->id, "UndergroundTrain");
    // The keeper is 1349 - 1340 = 9 from this bridge, far nearer than the train, so it is the
    // member the bridge picks.
    Frames(2);
    EXPECT_FALSE(inReach->carriageNear);
}

} // namespace
