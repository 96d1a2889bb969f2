// The squad leader: its menu table, aim contexts from the selection
// replies, order routing and the enter-and-clear bookkeeping, the agents'
// reports, fire modes, the door sequence's go and cancel, the lift, the
// order menus' input and time-outs, and the campaign strat's start-up and
// death. The agents and the formation controller are stand-ins that keep
// what they are sent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "Components/EntityLibs/Router.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/Mainplayer.h"
#include "core/FileSystem.h"
#include "core/Input.h"
#include "game/ai/GenericNPC.h"
#include "game/player/OrderWords.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "platform/host/SquadHooks.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"
#include "Vorn/ModelResource.h"

namespace {

using aitest::AIScene;
using MathLib::Vec3f;
namespace OW = OrderWords;

// A quiet entity: an agent, the controller, a door or a person stand-in.
class SquadStub : public ENTITYsentient {
public:
    int Idle() {
        for (;;) {
            const int forced = SleepInState();
            if (forced >= 0) return forced;
        }
    }
    void Despatch(int state, bool isTrigger) override {
        static int (SquadStub::*const kStates[])() = {&SquadStub::FlagScriptScheduleManager, &SquadStub::RunScript,
                                                      &SquadStub::FlagScriptExecutionManager, &SquadStub::Idle};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};

// One message kept by a stand-in.
struct SquadMail {
    int code = 0, word = 0;
    Vec3f vector{0, 0, 0};
    std::vector<int> ints;
};

struct SquadScene : AIScene {
    static inline EntityFactoryOf<SquadStub> stubs{"SquadStub", "ENTITYsentient", 0, 0};
    ScopedGameInfo gameInfo;
    std::vector<std::string> squadLines;
    platform::SquadHooks savedHooks;
    Mainplayer* leader = nullptr;
    SquadStub* sniper = nullptr;
    SquadStub* tech = nullptr;
    SquadStub* controller = nullptr;
    SquadStub* subject = nullptr;
    bool levelStart = false;

    void SetUp() override {
        AIScene::SetUp();
        savedHooks = platform::GetSquadHooks();
        gameInfo->Difficulty = 1;
        gameInfo->GameType = 0;
        for (auto& p : gameInfo->ActiveProfile) p = nullptr;
        pGameInfo = gameInfo.get();
        theEntityList.AddFactoryList([] { return 2; }, [](int i) -> EntityFactory* {
            return i == 0 ? static_cast<EntityFactory*>(&stubs) : &BrondelLevelRouterFactoryBase;
        });
        platform::GetSettings().trace = {"ai", "squad"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("squad: ", 0) == 0) squadLines.push_back(s.substr(7, s.size() - 8));
        });
    }
    void TearDown() override {
        platform::GetSquadHooks() = savedHooks;
        AIScene::TearDown();
    }
    int AddStub(const char* name, Vec3f at) { return AddPlaced("SquadStub", name, at); }
    // A leader with both agents ready, a controller and a person, all made
    // and still (no frame has run).
    void MakeSquad(Vec3f sniperAt = {-100, 0, 0}, Vec3f techAt = {100, 0, 0}, Vec3f subjectAt = {0, 0, 500}) {
        const int p = AddPlayer({0, 0, 0});
        const int s = AddStub("sniper", sniperAt);
        const int t = AddStub("tech", techAt);
        const int c = AddStub("controller", {0, 0, 0});
        const int n = AddStub("subject", subjectAt);
        if (levelStart)
            world->WorldLevelStart(
                "squad", [] { return 3; },
                [](int i) -> EntityFactory* {
                    if (i == 0) return &stubs;
                    return i == 1 ? static_cast<EntityFactory*>(&MainplayerFactoryBase) : &BrondelLevelRouterFactoryBase;
                });
        LoadMap();
        leader = dynamic_cast<Mainplayer*>(Make(p));
        sniper = dynamic_cast<SquadStub*>(Make(s));
        tech = dynamic_cast<SquadStub*>(Make(t));
        controller = dynamic_cast<SquadStub*>(Make(c));
        subject = dynamic_cast<SquadStub*>(Make(n));
        ASSERT_TRUE(leader && sniper && tech && controller && subject);
        world->WORLDAddToWorldGroup(sniper->id, "SNIPERAGENT");
        world->WORLDAddToWorldGroup(tech->id, "TECHAGENT");
        sniper->flagsA |= ENTITY_ACTIVATED;
        tech->flagsA |= ENTITY_ACTIVATED;
        leader->SquadCount = 2;
        leader->FormationControllerID = controller->id;
        leader->ReadyAgentMember(AGENT_SNIPER);
        leader->ReadyAgentMember(AGENT_TECH);
        leader->AimContext = 0;
        Mail(); // what making them sent
    }
    // Everything the controller was sent since the last call.
    std::vector<SquadMail> Mail() {
        std::vector<SquadMail> out;
        while (controller && controller->GetNextMessage()) {
            SquadMail m;
            controller->ReadMessageOP(m.code);
            controller->ReadMessageID(m.word);
            controller->ReadMessageVector(m.vector);
            int v = 0;
            if (controller->ReadMessageSupplement(nullptr))
                while (controller->ReadSupplementINT(v)) m.ints.push_back(v);
            out.push_back(m);
        }
        return out;
    }
    // Posts a message to the leader with INT blocks (none: no packet).
    void ToLeader(int code, int word, Vec3f v, std::vector<int> ints, bool withPacket = true) {
        packet* s = nullptr;
        if (withPacket && !ints.empty()) {
            ASSERT_TRUE(MESSAGEPACKET::OpenMessageData(&s, static_cast<int>(ints.size())));
            for (int i : ints) MESSAGEPACKET::AddMessagePacketBlockINT(i);
        }
        world->WORLDSendMessage(subject->id, code, leader->id, v, word, s);
        if (s) MESSAGEPACKET::CloseMessageData(s);
    }
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const auto& l : squadLines) n += l.find(needle) != std::string::npos;
        return n;
    }
};

// ---------------------------------------------------------------- menu table

TEST_F(SquadScene, MenuSlotsAndTheirInverseOverEveryContext) {
    MakeSquad();
    for (int context = 0; context <= 8; ++context)
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(std::to_string(context) + "/" + std::to_string(slot));
            leader->AimContext = context;
            for (int& s : leader->OrderStatus) s = 1;
            const int order = leader->GetValidPlayerCommand(slot);
            if (order != OW::MSG_ORDER_NONE) {
                EXPECT_EQ(slot, leader->GetOrderCommand(order));
            }
            leader->OrderStatus[slot] = 2; // shown, not selectable
            EXPECT_EQ(OW::MSG_ORDER_NONE, leader->GetValidPlayerCommand(slot));
        }
    struct Row {
        int context, slot, order;
    };
    for (const Row& r : {Row{0, 0, OW::MSG_ORDER_FALLIN}, {0, 3, OW::MSG_ORDER_MOVE}, {1, 3, OW::MSG_ORDER_0E},
                         {2, 3, OW::MSG_ORDER_7C}, {3, 2, OW::MSG_ORDER_79}, {4, 0, OW::MSG_ORDER_NONE},
                         {4, 2, OW::MSG_ORDER_SNIPER_TARGET}, {5, 3, OW::MSG_ORDER_ENTER_CLEAR},
                         {6, 3, OW::MSG_ORDER_DOOR_HACK}, {7, 1, OW::MSG_ORDER_DOOR_PICKLOCK},
                         {8, 1, OW::MSG_ORDER_OPERATE}, {8, 2, OW::MSG_ORDER_NONE}, {9, 0, OW::MSG_ORDER_NONE},
                         {-1, 0, OW::MSG_ORDER_NONE}}) {
        leader->AimContext = r.context;
        for (int& s : leader->OrderStatus) s = 1;
        EXPECT_EQ(r.order, leader->GetValidPlayerCommand(r.slot)) << r.context << "/" << r.slot;
    }
    // The codes nothing produces still find their slots; an order without a
    // slot has status 1; NONE has no slot.
    leader->AimContext = 6;
    EXPECT_EQ(3, leader->GetOrderCommand(OW::MSG_ORDER_15));
    EXPECT_EQ(1, leader->GetOrderCommand(OW::MSG_ORDER_17));
    leader->AimContext = 7;
    EXPECT_EQ(1, leader->GetOrderCommand(OW::MSG_ORDER_17));
    EXPECT_EQ(-1, leader->GetOrderCommand(OW::MSG_ORDER_NONE));
    leader->OrderStatus[2] = 2;
    EXPECT_EQ(2, leader->GetOrderStatusEx(OW::MSG_ORDER_COVER));
    EXPECT_EQ(1, leader->GetOrderStatusEx(OW::MSG_ORDER_TARGET));
    EXPECT_EQ(0, leader->GetOrderStatus(4));
    leader->SetOrderStatus(-1, 1); // ignored
    EXPECT_EQ(0, leader->GetOrderStatus(-1));
}

// The voice slot (4): each context's voice column, every other command of
// 0-16 offering nothing; the slot has no status gate.
TEST_F(SquadScene, VoiceColumnOfEveryContext) {
    MakeSquad();
    auto voice = std::make_unique<VEXAVoiceRecognition>(); // the leader (player 0) speaks on device 0
    struct Column {
        int context;
        std::vector<std::pair<int, int>> orders; // voice command, order
    };
    const std::pair<int, int> fallin{4, OW::MSG_ORDER_FALLIN}, cover{6, OW::MSG_ORDER_COVER}, o05{9, OW::MSG_ORDER_05};
    const Column columns[] = {
        {0, {fallin, cover, {8, OW::MSG_ORDER_MOVE}, o05}},
        {1, {fallin, cover, o05}},
        {2, {fallin, cover, o05}},
        {3, {{7, OW::MSG_ORDER_TARGET}}},
        {4, {{7, OW::MSG_ORDER_TARGET}, {15, OW::MSG_ORDER_RESTRAIN}, {16, OW::MSG_ORDER_SNIPER_TARGET}}},
        {5, {{5, OW::MSG_ORDER_ENTER_CLEAR}, cover, {10, OW::MSG_ORDER_OPEN}, {13, OW::MSG_ORDER_OPEN},
             {12, OW::MSG_ORDER_BREACH}}},
        {6, {cover, {11, OW::MSG_ORDER_DOOR_PICKLOCK}, {13, OW::MSG_ORDER_DOOR_PICKLOCK}, {12, OW::MSG_ORDER_BREACH},
             {14, OW::MSG_ORDER_DOOR_HACK}}},
        {7, {{5, OW::MSG_ORDER_ENTER_CLEAR}, cover, {11, OW::MSG_ORDER_DOOR_PICKLOCK},
             {13, OW::MSG_ORDER_DOOR_PICKLOCK}, {12, OW::MSG_ORDER_BREACH}}},
        {8, {{13, OW::MSG_ORDER_OPERATE}, {14, OW::MSG_ORDER_OPERATE}}},
        {9, {}},
    };
    for (const Column& c : columns) {
        leader->AimContext = c.context;
        for (int& st : leader->OrderStatus) st = 2; // no pad slot selectable
        for (int command = -1; command <= 17; ++command) {
            int expected = OW::MSG_ORDER_NONE;
            for (const auto& [said, order] : c.orders)
                if (said == command) expected = order;
            voice->LatestCommand[0] = command;
            EXPECT_EQ(expected, leader->GetValidPlayerCommand(4)) << "context " << c.context << ", command " << command;
        }
    }
    // Without the voice layer the slot offers nothing.
    leader->AimContext = 0;
    voice->LatestCommand[0] = 4;
    EXPECT_EQ(OW::MSG_ORDER_FALLIN, leader->GetValidPlayerCommand(4));
    voice.reset();
    EXPECT_EQ(OW::MSG_ORDER_NONE, leader->GetValidPlayerCommand(4));
}

// ---------------------------------------------------------------- aim contexts

TEST_F(SquadScene, AimContextsFromSelectionReplies) {
    MakeSquad();
    struct Case {
        const char* name;
        int reply;
        std::vector<int> ints;
        float distance;
        int context, sub, agents;
        int status[4];
    };
    const int N = MSG_SELECT_REPLY_NPC, D = MSG_SELECT_REPLY_DOOR, O = MSG_SELECT_REPLY_OPERATABLE;
    const Case cases[] = {
        {"person to target", N, {1, 0}, 1000, 4, N, 3, {0, 1, 1, 0}},
        {"person to restrain", N, {1, 1}, 1000, 4, N, 3, {0, 0, 0, 1}},
        {"open door", D, {1, 0, 1, 1, 0, 0}, 1000, 5, D, 3, {1, 1, 1, 1}},
        {"unknown door, near", D, {0, 1, 0, 0, 0, 0}, 300, 5, D, 3, {0, 1, 2, 0}},
        {"locked door, hackable", D, {1, 1, 1, 1, 1, 1}, 1000, 6, D, 3, {1, 1, 1, 1}},
        {"locked door, kickable", D, {1, 1, 1, 0, 0, 0}, 1000, 7, D, 3, {0, 0, 1, 1}},
        {"device, sniper refused", O, {1, 0, 1, 1, 0}, 1000, 8, O, 2, {0, 1, 0, 0}},
        {"device, short packet", O, {-1, -1}, 1000, 8, O, 3, {0, 1, 0, 0}},
        {"device, no packet", O, {}, 1000, 8, O, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        leader->OrderAgents = kAgentBitsBoth;
        leader->LookID = subject->id;
        leader->LookDistance = c.distance;
        ToLeader(c.reply, subject->id, {0, 0, 0}, c.ints);
        leader->EvaluateLookOrders();
        EXPECT_EQ(c.context, leader->AimContext);
        EXPECT_EQ(c.sub, leader->AimSubContext);
        EXPECT_EQ(c.agents, leader->OrderAgents);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.status[i], leader->OrderStatus[i]) << "slot " << i;
        EXPECT_FALSE(leader->LookForMessageOfType(0x40)); // the replies are used up
    }
    // Both agents busy: every offered slot is shown but not selectable.
    leader->SetAgentAction(AGENT_SNIPER, 3, subject->id);
    leader->SetAgentAction(AGENT_TECH, 3, subject->id);
    leader->OrderAgents = kAgentBitsBoth;
    ToLeader(D, subject->id, {0, 0, 0}, {0, 0, 1, 1, 0, 0});
    leader->EvaluateLookOrders();
    EXPECT_EQ(5, leader->AimContext);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(2, leader->OrderStatus[i]) << i;
    // Looking at an addressed agent: nothing offered, the context stays.
    leader->SetAgentAction(AGENT_SNIPER, 1, -1);
    leader->SetAgentAction(AGENT_TECH, 1, -1);
    leader->OrderAgents = kAgentBitsSniper;
    leader->LookID = sniper->id;
    ToLeader(MSG_SELECT_REPLY_NONE, sniper->id, {0, 0, 0}, {});
    leader->EvaluateLookOrders();
    EXPECT_EQ(5, leader->AimContext);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, leader->OrderStatus[i]) << i;
    // Nothing selectable, looking at the sky: fall in and 05 offered.
    leader->OrderAgents = 0;
    leader->InitLook();
    leader->EvaluateLookPoint();
    EXPECT_EQ(-1, leader->LookID);
    EXPECT_FLOAT_EQ(100000.0f, leader->LookDistance);
    leader->EvaluateLookOrders();
    EXPECT_EQ(0, leader->AimContext);
    EXPECT_EQ((std::vector<int>{2, 1, 0, 0}),
              (std::vector<int>{leader->OrderStatus[0], leader->OrderStatus[1], leader->OrderStatus[2],
                                leader->OrderStatus[3]}));
}

// The look ray against level geometry: a floor 300 away, a wall with a
// floor under its face, a wall over a drop deeper than 2500, and a
// selectable seen in front of a wall but not behind it.
TEST_F(SquadScene, LookPointAgainstFloorsWallsAndDrops) {
    MakeSquad();
    // West (x < 0): a floor at 0 and a wall at z 1000 standing on it. East
    // (x > 0): the same wall over a floor 3000 down.
    // Surfaces as the demo levels' floors and walls carry: the look bit
    // 0x200, not the walkable 0x400.
    {
        std::vector<tools::ColTri> tris;
        const float boxes[3][2][3] = {{{-1000, -50, -1000}, {0, 0, 1000}},
                                      {{0, -3050, -1000}, {1000, -3000, 1000}},
                                      {{-1000, -3000, 1000}, {1000, 600, 1050}}};
        for (const auto& b : boxes) tools::AddBoxTris(tris, b[0], b[1], 1, 8 | 0x200, 400.0f);
        tools::ColEntryDesc e;
        e.tris = tris;
        tools::Bytes bytes;
        std::string err;
        ASSERT_TRUE(tools::WriteCollisionFile({{e}}, bytes, err)) << err;
        ASSERT_TRUE(LoadCollisionFileBytes("squadlook.geocol", bytes.data(), bytes.size()));
        world->RegisterCollisionInformation("squadlook.geocol");
    }
    auto look = [this](Vec3f eye, Vec3f forward) {
        MathLib::Matrix m = MathLib::Matrix::_identity;
        m.row[2] = MathLib::Vec4f{forward.x, forward.y, forward.z, 0};
        m.row[3] = MathLib::Vec4f{eye.x, eye.y, eye.z, 1};
        leader->HeadMatrix = m;
        leader->InitLook();
        leader->EvaluateLookPoint();
    };
    // The floor 300 along the ray: 130 over the hit, distance + 10.
    const float down = 170.0f / 300.0f;
    look({-500, 170, 0}, {0, -down, std::sqrt(1.0f - down * down)});
    EXPECT_EQ(-1, leader->LookID);
    EXPECT_NEAR(310.0f, leader->LookDistance, 0.5f);
    EXPECT_NEAR(130.0f, leader->LookPoint.y, 0.5f);
    EXPECT_NEAR(300.0f * std::sqrt(1.0f - down * down), leader->LookPoint.z, 0.5f);
    EXPECT_EQ(1, leader->LookWalkable);
    // The wall: the floor under a point 100 in front of the hit.
    look({-500, 170, 0}, {0, 0, 1});
    EXPECT_EQ(-1, leader->LookID);
    EXPECT_NEAR(1010.0f, leader->LookDistance, 0.5f);
    EXPECT_NEAR(0.0f, leader->LookPoint.y, 0.5f);
    EXPECT_NEAR(900.0f, leader->LookPoint.z, 0.5f);
    // The wall over the drop: the floor is 3170 under the hit, too far: the
    // ray's end, 100000 away.
    look({500, 170, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(100000.0f, leader->LookDistance);
    EXPECT_NEAR(100000.0f, leader->LookPoint.z, 1.0f);
    // A selectable behind the wall is not seen; in front of it, it is.
    Vorn::ModelDesc body;
    body.bones = {{"root", -1, MathLib::Matrix::_identity}};
    body.bounds = MathLib::BBox3(Vec3f{-40, 0, -40}, Vec3f{40, 180, 40});
    Vorn::RegisterModel("squadlook.mdl", body);
    subject->ENTITYLoadModel("squadlook.mdl", nullptr);
    EXPECT_NE(nullptr, subject->model);
    world->WORLDAddToWorldGroup(subject->id, "SELECTABLEITEMS");
    MathLib::BBox3 box;
    subject->MyBounds(box);
    const float middle = (box.min.y + box.max.y) * 0.5f;
    for (const float z : {1300.0f, 700.0f}) {
        subject->matrix.row[3] = MathLib::Vec4f{-500, 170 - middle, z, 1};
        look({-500, 170, 0}, {0, 0, 1});
        EXPECT_EQ(z < 1000.0f ? subject->id : -1, leader->LookID) << z;
    }
    world->WORLDRemoveFromWorldGroup(subject->id, "SELECTABLEITEMS");
    delete subject->model;
    subject->model = nullptr;
    Vorn::ClearModels();
    world->UnregisterCollisionInformation();
    ClearCollisionData();
}

// ---------------------------------------------------------------- routing

TEST_F(SquadScene, OrderRoutingAndBookkeeping) {
    MakeSquad({-100, 0, 500}, {100, 0, 500}, {0, 0, 0}); // the agents at equal distances from the subject
    struct Case {
        const char* name;
        int order;
        AGENT_BITS agents;
        int operable[2];
        int expected; // 0 sniper, 1 tech, -2 both, -1 nothing sent
        AGENT_BITS copy;
    };
    const Case cases[] = {
        {"sniper target to the tech", OW::MSG_ORDER_SNIPER_TARGET, 2, {1, 1}, -1, 2},
        {"sniper target to both", OW::MSG_ORDER_SNIPER_TARGET, 3, {1, 1}, 0, 3},
        {"hack to both", OW::MSG_ORDER_DOOR_HACK, 3, {1, 1}, 1, 3},
        {"hack to the sniper", OW::MSG_ORDER_DOOR_HACK, 1, {1, 1}, -1, 1},
        {"pick to both", OW::MSG_ORDER_DOOR_PICKLOCK, 3, {1, 1}, 0, 3},
        {"restrain at equal distances", OW::MSG_ORDER_RESTRAIN, 3, {1, 1}, 1, 2},
        {"operate, only the sniper may", OW::MSG_ORDER_OPERATE, 3, {1, 0}, 0, 1},
        {"operate, the sniper refused", OW::MSG_ORDER_OPERATE, 1, {0, 1}, -1, 1},
        {"target to both", OW::MSG_ORDER_TARGET, 3, {1, 1}, -2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        leader->OrderAgents = c.agents;
        leader->OrderOperableByAgent[AGENT_SNIPER] = c.operable[0];
        leader->OrderOperableByAgent[AGENT_TECH] = c.operable[1];
        // An enter-and-clear in progress at a door, to see the bookkeeping.
        for (PlayerAgentRecord& r : leader->AgentRecords) {
            r.EnterClearState = 1;
            r.EnterClearDoorID = 77;
        }
        Vec3f at{0, 0, 100};
        leader->ProcessOrderCommand(c.order, c.agents, at, subject->id, 1);
        const std::vector<SquadMail> mail = Mail();
        if (c.expected == -1) {
            EXPECT_TRUE(mail.empty());
        } else {
            ASSERT_EQ(1u, mail.size());
            EXPECT_EQ(c.order, mail[0].code);
            const int want = c.expected == 0 ? sniper->id : (c.expected == 1 ? tech->id : -2);
            EXPECT_EQ(want, mail[0].word);
            EXPECT_EQ(std::vector<int>{subject->id}, mail[0].ints);
        }
        EXPECT_EQ(c.copy, leader->OrderAgentCopy);
        // Step 6 runs even for a dropped order: the addressed agent's record
        // and the leader's are cleared; an order to both clears all three.
        const int cleared = c.expected == -2 ? 3 : 2;
        int n = 0;
        for (const PlayerAgentRecord& r : leader->AgentRecords) n += r.EnterClearDoorID == -1;
        EXPECT_EQ(cleared, n);
        EXPECT_EQ(-1, leader->AgentRecords[AGENT_LEADER].EnterClearDoorID);
        EXPECT_EQ(subject->id, leader->GetAimOrderedID());
    }
    // The fall-in pair: the formation's signal naming the recipient, then
    // the plain order (slot 0 of context 0 must be selectable).
    leader->AimContext = 0;
    leader->OrderStatus[0] = 1;
    Vec3f at{5, 0, 5};
    leader->ProcessOrderCommand(OW::MSG_ORDER_FALLIN, kAgentBitsBoth, at, -1, 1);
    std::vector<SquadMail> mail = Mail();
    ASSERT_EQ(2u, mail.size());
    EXPECT_EQ(OW::MSG_FORMATION_FALLIN, mail[0].code);
    EXPECT_EQ(leader->id, mail[0].word);
    EXPECT_EQ(std::vector<int>{-2}, mail[0].ints);
    EXPECT_EQ(OW::MSG_ORDER_FALLIN, mail[1].code);
    EXPECT_TRUE(mail[1].ints.empty());
    // A subject that is gone: nothing is sent; an agent that is not
    // orderable leaves the order, and an empty set sends nothing.
    Vec3f p{0, 0, 0};
    leader->ProcessOrderCommand(OW::MSG_ORDER_TARGET, kAgentBitsBoth, p, 99999, 1);
    EXPECT_TRUE(Mail().empty());
    sniper->flagsA &= ~ENTITY_ACTIVATED;
    leader->ProcessOrderCommand(OW::MSG_ORDER_COVER, kAgentBitsSniper, p, -1, 1);
    EXPECT_TRUE(Mail().empty());
    EXPECT_GE(Lines("refused: no orderable agent"), 1);
    // Slot status not 1: refused, but the slot and copy are recorded.
    sniper->flagsA |= ENTITY_ACTIVATED;
    leader->AimContext = 0;
    leader->OrderStatus[2] = 2;
    leader->OrderAgents = kAgentBitsTech;
    leader->ProcessOrderCommand(OW::MSG_ORDER_COVER, kAgentBitsTech, p, -1, 1);
    EXPECT_TRUE(Mail().empty());
    EXPECT_EQ(2, leader->OrderOrder);
    // No controller: every order is dropped.
    leader->FormationControllerID = -1;
    leader->OrderStatus[0] = 1;
    leader->ProcessOrderCommand(OW::MSG_ORDER_FALLIN, kAgentBitsBoth, p, -1, 1);
    EXPECT_TRUE(Mail().empty());
}

// ---------------------------------------------------------------- reports

TEST_F(SquadScene, AgentReportsAndTheirMends) {
    MakeSquad();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ToLeader(OW::MSG_AGENT_ACTION, -1, {4, static_cast<float>(subject->id), 0}, {0});
    ToLeader(OW::MSG_AGENT_TARGET, -1, {nan, 0, 0}, {1});           // not a number: -1
    ToLeader(OW::MSG_AGENT_OPERATE, subject->id, {2.5f, 0, 0}, {1});
    ToLeader(OW::MSG_AGENT_HEALTH, -1, {321, 0, 0}, {7});            // index out of range: ignored
    ToLeader(OW::MSG_AGENT_HEALTH, -1, {123, 0, 0}, {}, false);      // no index: ignored
    ToLeader(OW::MSG_AGENT_DOORWAIT_READY, -1, {0, 0, 0}, {1});
    ToLeader(OW::MSG_AGENT_DOOR_COUNT, -1, {3, 0, 0}, {0});          // no go sent yet: ignored
    ToLeader(OW::MSG_AGENT_LIFT_READY, -1, {0, 0, 0}, {0});
    leader->SetAgentTargetID(AGENT_TECH, 55);
    const float health = leader->GetAgentHealthCurrent(AGENT_SNIPER);
    leader->ProcessAgentToPlayerMessages();
    EXPECT_EQ(4, leader->GetAgentAction(AGENT_SNIPER));
    EXPECT_EQ(subject->id, leader->GetAgentActionID(AGENT_SNIPER));
    EXPECT_TRUE(leader->IsAgentOccupied(AGENT_SNIPER));
    EXPECT_EQ(kAgentBitsTech, leader->GetNonOccupiedAgents(7));
    EXPECT_EQ(-1, leader->GetAgentTargetID(AGENT_TECH));
    EXPECT_EQ(subject->id, leader->GetAgentOperateID(AGENT_TECH));
    EXPECT_FLOAT_EQ(2.5f, leader->GetAgentOperateTime(AGENT_TECH));
    EXPECT_FLOAT_EQ(health, leader->GetAgentHealthCurrent(AGENT_SNIPER));
    EXPECT_EQ(2, leader->GetAgentEnterClearState(AGENT_TECH));
    EXPECT_EQ(0, leader->GetEnterClearCount());
    EXPECT_EQ(1, leader->GetAgentEnterLiftReady(AGENT_SNIPER));
    EXPECT_EQ(-1, SquadVectorInt(3.0e10f));
    EXPECT_EQ(-7, SquadVectorInt(-7.9f));
    // Counts rise only while the go is out, and only upward.
    leader->EnterClearCommand = 2;
    ToLeader(OW::MSG_AGENT_DOOR_COUNT, -1, {3, 0, 0}, {0});
    ToLeader(OW::MSG_AGENT_DOOR_COUNT, -1, {2, 0, 0}, {1});
    leader->ProcessAgentToPlayerMessages();
    EXPECT_EQ(3, leader->GetEnterClearCount());
    // A removed agent reads null and is not orderable.
    Entity::RemoveEntityFromWorld(tech->id);
    Frames(1);
    EXPECT_EQ(nullptr, leader->GetAgentEntity(AGENT_TECH));
    EXPECT_FALSE(leader->IsAgentOrderable(AGENT_TECH));
    EXPECT_EQ(kAgentBitsSniper, leader->ValidateOrderAgents(7));
}

TEST_F(SquadScene, ReadinessBySquadCountAndGameFlags) {
    MakeSquad();
    struct Case {
        int count;
        bool sniperKnown, techKnown, ready;
    };
    for (const Case& c : {Case{0, false, false, true}, {1, false, false, false}, {1, false, true, true},
                          {2, true, false, false}, {2, true, true, true}, {3, true, true, true}}) {
        leader->SquadCount = c.count;
        leader->AgentRecords[AGENT_SNIPER].EntityID = c.sniperKnown ? sniper->id : -1;
        leader->AgentRecords[AGENT_TECH].EntityID = c.techKnown ? tech->id : -1;
        EXPECT_EQ(c.ready, leader->AreAgentsReady()) << c.count << c.sniperKnown << c.techKnown;
    }
    leader->ReadyAgentMember(AGENT_SNIPER);
    leader->ReadyAgentMember(AGENT_TECH);
    EXPECT_EQ(leader->id, leader->GetAgentEntityID(AGENT_LEADER));
    EXPECT_FALSE(leader->IsAgentOrderable(AGENT_LEADER));
    WorldMap& m = world->GetWorldMap();
    m.SetGameFlagPairs({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    m.SetGameFlag(5);
    EXPECT_FALSE(leader->IsAgentOrderable(AGENT_SNIPER));
    EXPECT_EQ(kAgentBitsTech, leader->ValidateOrderAgents(kAgentBitsBoth));
    EXPECT_EQ(kAgentBitsBoth, leader->GetNonOccupiedAgents(kAgentBitsBoth)); // it ignores the flags
    m.ClearGameFlag(5);
    m.SetGameFlag(6);
    EXPECT_EQ(kAgentBitsSniper, leader->ValidateOrderAgents(kAgentBitsBoth));
    m.ClearGameFlag(6);
}

// ---------------------------------------------------------------- fire modes

TEST_F(SquadScene, FireModesFollowTheWorldAndReturnToStealth) {
    MakeSquad();
    auto codes = [&] {
        std::vector<int> out;
        for (const SquadMail& m : Mail()) out.push_back(m.code);
        return out;
    };
    leader->CommandFireMode(1);
    EXPECT_EQ(1, leader->FireMode);
    EXPECT_EQ(std::vector<int>{OW::MSG_ORDER_DYNAMIC_FIRE}, codes());
    // A kick gives mode 2 even from mode 1.
    world->WORLDRegisterWorldEvent(subject->id, EVT_DOOR_KICKED, {0, 0, 0}, subject->id, nullptr);
    leader->PollWorldMessage();
    EXPECT_EQ(2, leader->FireMode);
    EXPECT_EQ(std::vector<int>{OW::MSG_ORDER_DYNAMIC_FIRE_2}, codes());
    // Back to stealth once nobody has a target and the inventory is stealthy.
    leader->Inventory.GoStealth(true);
    leader->SetAgentTargetID(AGENT_SNIPER, subject->id);
    leader->ProcessFireMode();
    EXPECT_EQ(2, leader->FireMode);
    leader->SetAgentTargetID(AGENT_SNIPER, -1);
    leader->ProcessFireMode();
    EXPECT_EQ(0, leader->FireMode);
    EXPECT_EQ(std::vector<int>{OW::MSG_ORDER_STEALTH_FIRE}, codes());
    // Dynamic only (game flag 4): stealth is refused, the dynamic order repeats.
    world->GetWorldMap().SetGameFlagPairs({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    world->GetWorldMap().SetGameFlag(4);
    leader->CommandFireMode(1);
    leader->CommandFireMode(0);
    EXPECT_EQ(1, leader->FireMode);
    EXPECT_EQ((std::vector<int>{OW::MSG_ORDER_DYNAMIC_FIRE, OW::MSG_ORDER_DYNAMIC_FIRE}), codes());
    world->GetWorldMap().ClearGameFlag(4);
    EXPECT_GE(Lines("fire mode 0 -> 1"), 1);
}

// ---------------------------------------------------------------- doors and lifts

TEST_F(SquadScene, ClosestSidesAndTheGoSignal) {
    MakeSquad({0, 0, 0}, {0, 0, 0});
    struct Case {
        Vec3f sniperAt, techAt;
        bool sniperOn, techOn;
        int sniper, tech;
    };
    const Vec3f A{0, 0, 0}, B{100, 0, 0};
    for (const Case& c : {Case{{-10, 0, 0}, {110, 0, 0}, true, true, 0, 1}, // each its nearer point
                          {{10, 0, 0}, {12, 0, 0}, true, true, 1, 0},       // tech nearer both: the sniper first
                          {{50, 0, 0}, {50, 0, 0}, true, true, 1, 0},       // ties: the tech takes A
                          {{90, 0, 0}, {0, 0, 0}, true, false, 1, -1},
                          {{90, 0, 0}, {50, 0, 0}, false, true, -1, 0}}) {
        sniper->matrix.row[3] = MathLib::Vec4f{c.sniperAt.x, c.sniperAt.y, c.sniperAt.z, 1};
        tech->matrix.row[3] = MathLib::Vec4f{c.techAt.x, c.techAt.y, c.techAt.z, 1};
        if (c.sniperOn) sniper->flagsA |= ENTITY_ACTIVATED; else sniper->flagsA &= ~ENTITY_ACTIVATED;
        if (c.techOn) tech->flagsA |= ENTITY_ACTIVATED; else tech->flagsA &= ~ENTITY_ACTIVATED;
        int s = 9, t = 9;
        EXPECT_EQ(1, leader->EvaluateAgentsClosestSide(A, B, s, t));
        EXPECT_EQ(c.sniper, s);
        EXPECT_EQ(c.tech, t);
    }
    sniper->flagsA |= ENTITY_ACTIVATED;
    tech->flagsA |= ENTITY_ACTIVATED;
    // The go waits for every record to be 0 or 2; the leader is ready at
    // once without the developer option.
    auto start = [&] {
        leader->EnterClearCommand = 1;
        for (PlayerAgentRecord& r : leader->AgentRecords) {
            r.EnterClearState = 1;
            r.EnterClearDoorID = subject->id;
        }
    };
    start();
    leader->ProcessEnterClear();
    EXPECT_EQ(1, leader->EnterClearCommand);
    EXPECT_EQ(2, leader->GetAgentEnterClearState(AGENT_LEADER));
    EXPECT_TRUE(Mail().empty());
    leader->AgentRecords[AGENT_SNIPER].EnterClearState = 2;
    leader->AgentRecords[AGENT_TECH].EnterClearState = 0;
    leader->ProcessEnterClear();
    std::vector<SquadMail> mail = Mail();
    ASSERT_EQ(1u, mail.size());
    EXPECT_EQ(OW::MSG_ORDER_DOORWAIT_GO, mail[0].code);
    EXPECT_EQ(-2, mail[0].word);
    EXPECT_TRUE(leader->IsEnterClearInProgress());
    EXPECT_EQ(subject->id, leader->GetEnterClearInProgressDoorID());
    EXPECT_EQ(-1, leader->GetAgentEnterClearDoorID(AGENT_SNIPER));
    // With "AgentWaitForPlayer" the leader must stand within 40 (200 up) of
    // its point, facing the door within 45 degrees (the door stands on +z).
    world->GetVariable("AgentWaitForPlayer")->SetValue(1);
    struct Stand {
        Vec3f point;
        float yawDegrees;
        int state;
    };
    subject->matrix.row[3] = MathLib::Vec4f{0, 0, 1000, 1};
    for (const Stand& s : {Stand{{40, 0, 0}, 0, 2}, {{41, 0, 0}, 0, 1}, {{0, 200, 0}, 0, 2}, {{0, 201, 0}, 0, 1},
                           {{0, 0, 0}, 44.9f, 2}, {{0, 0, 0}, 46, 1}}) {
        start();
        leader->AgentRecords[AGENT_LEADER].EnterClearPos = s.point;
        const float yaw = s.yawDegrees * kPlayerDegToRad;
        leader->matrix.row[2] = MathLib::Vec4f{std::sin(yaw), 0, std::cos(yaw), 0};
        leader->ProcessEnterClear();
        EXPECT_EQ(s.state, leader->GetAgentEnterClearState(AGENT_LEADER)) << s.point.x << " " << s.point.y << " "
                                                                          << s.yawDegrees;
    }
    // A door that is gone: the leader counts as ready.
    start();
    leader->AgentRecords[AGENT_LEADER].EnterClearDoorID = 99999;
    leader->AgentRecords[AGENT_LEADER].EnterClearPos = Vec3f{500, 0, 0};
    leader->ProcessEnterClear();
    EXPECT_EQ(2, leader->GetAgentEnterClearState(AGENT_LEADER));
    world->GetVariable("AgentWaitForPlayer")->SetValue(0);
    Mail();
    // An abort report cancels: the agents still on their way fall in quietly.
    start();
    leader->AgentRecords[AGENT_TECH].EnterClearState = 0;
    ToLeader(OW::MSG_AGENT_DOORWAIT_ABORT, -1, {0, 0, 0}, {0});
    leader->ProcessAgentToPlayerMessages();
    mail = Mail();
    ASSERT_EQ(2u, mail.size());
    EXPECT_EQ(OW::MSG_ORDER_FALLIN_QUIET, mail[1].code);
    EXPECT_EQ(sniper->id, mail[1].word);
    // Activating another door during the sequence cancels it; the same
    // door does nothing.
    leader->EnterClearCommand = 2;
    leader->AgentRecords[AGENT_LEADER].EnterClearDoorIDCopy = subject->id;
    EXPECT_EQ(0, leader->OperableDoorAgentClearCheck(subject->id));
    EXPECT_EQ(1, leader->OperableDoorAgentClearCheck(controller->id));
    EXPECT_GE(Lines("enter-and-clear cancelled"), 2);
}

TEST_F(SquadScene, LiftBoardingCompletesWithTheOrderableAgents) {
    MakeSquad();
    ToLeader(OW::MSG_LIFT_BOARD_REQUEST, subject->id, {0, 0, 0}, {});
    leader->ProcessEnterLift();
    EXPECT_EQ(subject->id, leader->GetEnterLiftID());
    std::vector<SquadMail> mail = Mail();
    // The subject has no lift points: both read (0, 0, 0), a tie at equal
    // distances: the tech takes LiftPosA; the sniper's message goes first.
    ASSERT_EQ(2u, mail.size());
    EXPECT_EQ(0x2a0080, mail[0].code);
    EXPECT_EQ(sniper->id, mail[0].word);
    EXPECT_EQ(0x290080, mail[1].code);
    EXPECT_EQ(tech->id, mail[1].word);
    EXPECT_EQ(std::vector<int>{subject->id}, mail[1].ints);
    // The tech stops taking orders; the sniper's report completes it.
    tech->flagsA &= ~ENTITY_ACTIVATED;
    leader->ProcessEnterLift();
    EXPECT_EQ(subject->id, leader->GetEnterLiftID());
    ToLeader(OW::MSG_AGENT_LIFT_READY, -1, {0, 0, 0}, {0});
    leader->ProcessAgentToPlayerMessages();
    leader->ProcessEnterLift();
    EXPECT_EQ(-1, leader->GetEnterLiftID());
    mail = Mail();
    ASSERT_EQ(1u, mail.size());
    EXPECT_EQ(OW::MSG_ORDER_DOORWAIT_GO, mail[0].code);
    ASSERT_TRUE(subject->LookForMessage(OW::MSG_LIFT_BOARDED));
}

// ---------------------------------------------------------------- input

TEST_F(SquadScene, OrderMenusTimeOutAndAreaEvents) {
    levelStart = true; // the pad drives the main player
    MakeSquad();
    leader->AimContext = 0;
    leader->OrderCommand = OW::MSG_ORDER_NONE;
    leader->ClearInputOrderTimer();
    // The order menu waits 5 s (0.05 s a frame: 100 frames, cancel on 101).
    world->frameStep = 0.05f;
    int frames = 0;
    while (leader->ReadInputOrderSelect() == OW::MSG_ORDER_NONE && frames < 200) ++frames;
    EXPECT_EQ(OW::MSG_ORDER_CANCEL, leader->OrderCommand);
    EXPECT_NEAR(100, frames, 1); // 5 s of 0.05 s frames
    // The automatic menu opens on a door 0.2 s after the look settles, not
    // on a person who can only be targeted.
    struct Case {
        int context, restrainStatus;
        float aimTime;
        int opens;
    };
    for (const Case& c : {Case{5, 0, 0.2f, 1}, {5, 0, 0.1f, 0}, {8, 0, 0.3f, 1}, {4, 2, 0.3f, 1}, {4, 0, 0.3f, 0},
                          {0, 0, 5.0f, 0}}) {
        leader->InputOrderBegin = 0;
        leader->OrderAgents = 0;
        leader->AgentSelectDisableAuto = 0;
        leader->AimContext = c.context;
        leader->OrderStatus[3] = c.restrainStatus;
        leader->AimTime = c.aimTime;
        EXPECT_EQ(c.opens, leader->ReadInputOrderBegin()) << c.context << " " << c.aimTime;
        if (c.opens) {
            EXPECT_EQ(kAgentBitsBoth, leader->OrderAgents);
        }
    }
    // After an automatic menu, the sniper's button on a person who can only
    // be targeted opens a menu that stays open: it is not an automatic one.
    {
        gameInfo->PlayerPort[0] = 0;
        world->ControlInit();
        Input pad;
        pad.buttons[Input::BTN_PAD_LEFT].flags = 3;
        pad.buttons[Input::BTN_PAD_LEFT].value = 1.0f;
        world->SetInput(0, pad);
        leader->InputOrderBegin = 0;
        leader->OrderAgents = 0;
        leader->OrderAutoDisplayed = 1;
        leader->AimContext = 4;
        leader->OrderStatus[1] = 1;
        leader->OrderStatus[3] = 0;
        EXPECT_EQ(1, leader->ReadInputOrderBegin());
        EXPECT_EQ(0, leader->OrderAutoDisplayed);
        EXPECT_EQ(kAgentBitsSniper, leader->ReadInputAgentSelect());
        world->SetInput(0, Input{});
        leader->OrderCommand = OW::MSG_ORDER_NONE;
        leader->ClearInputOrderTimer();
        EXPECT_EQ(OW::MSG_ORDER_NONE, leader->ReadInputOrderSelect());
        leader->OrderAutoDisplayed = 1; // the automatic menu's own rule still closes it
        EXPECT_EQ(OW::MSG_ORDER_CANCEL, leader->ReadInputOrderSelect());
    }
    // A direction-pad press the order menu takes as a slot is not read again
    // in that frame by the main loop: up (slot 0, breach) does not also
    // regroup the squad, down (slot 1, operate) does not open the agent
    // menu. In a later frame the same buttons work as before.
    {
        const struct {
            int button, context, slot, order;
        } cases[] = {{Input::BTN_PAD_UP, 7, 0, OW::MSG_ORDER_BREACH}, {Input::BTN_PAD_DOWN, 8, 1, OW::MSG_ORDER_OPERATE}};
        for (const auto& c : cases) {
            Input pad;
            pad.buttons[c.button].flags = 3;
            pad.buttons[c.button].value = 1.0f;
            world->SetInput(0, pad);
            leader->AimContext = c.context;
            leader->AimTime = 0.0f; // no automatic menu
            for (int& st : leader->OrderStatus) st = 0;
            leader->OrderStatus[c.slot] = 1;
            leader->OrderAutoDisplayed = 0;
            leader->OrderCommand = OW::MSG_ORDER_NONE;
            leader->ClearInputOrderTimer();
            EXPECT_EQ(c.order, leader->ReadInputOrderSelect()) << c.button;
            leader->InputOrderBegin = 0;
            leader->OrderAgents = 0;
            EXPECT_EQ(0, leader->ReadInputOrderBegin()) << c.button;
            EXPECT_EQ(c.order, leader->OrderCommand) << "no quick regroup: " << c.button;
            ++world->frameCounter;
            leader->AimContext = 0;
            EXPECT_EQ(c.button == Input::BTN_PAD_DOWN ? 1 : 0, leader->ReadInputOrderBegin()) << c.button;
            if (c.button == Input::BTN_PAD_UP) {
                EXPECT_EQ(OW::MSG_ORDER_FALLIN, leader->OrderCommand);
            }
        }
        world->SetInput(0, Input{});
        leader->InputOrderBegin = 0;
        leader->OrderAgents = 0;
    }
    // An area event's empty slot answers nothing; the menu's timer answers
    // the time-out.
    ToLeader(OW::MSG_AREA_EVENT_PROMPT, subject->id, {0, 0, 0}, {0x51000, -1});
    leader->ReadAreaEventPrompt();
    EXPECT_EQ(subject->id, leader->GetAreaEventID());
    EXPECT_EQ(0x51000, leader->GetAreaEventCommand(0));
    EXPECT_EQ(OW::MSG_AREA_EVENT_NONE, leader->GetAreaEventCommand(1));
    EXPECT_EQ(OW::MSG_AREA_EVENT_NONE, leader->GetAreaEventCommand(3));
    leader->AreaEventOrder = OW::MSG_AREA_EVENT_NONE;
    leader->InputAreaEventOrder = 1;
    leader->AreaEventOrderTrigger();
    EXPECT_EQ(OW::MSG_AREA_EVENT_NONE, leader->AreaEventOrder);
    EXPECT_EQ(-1, leader->InputAreaEventOrder);
    leader->InputAreaEventOrder = 0;
    leader->AreaEventOrderTrigger();
    EXPECT_EQ(0x51000, leader->AreaEventOrder);
    leader->ProcessAreaEventOrder(0x51000, subject->id);
    EXPECT_EQ(0, leader->AreaEventPadAction);
    EXPECT_TRUE(subject->LookForMessage(0x51000));
    leader->AreaEventOrder = OW::MSG_AREA_EVENT_NONE;
    leader->ClearInputOrderTimer();
    frames = 0;
    while (leader->AreaEventOrder == OW::MSG_AREA_EVENT_NONE && frames < 400) {
        leader->AreaEventOrderTrigger();
        ++frames;
    }
    EXPECT_EQ(OW::MSG_AREA_EVENT_TIMED_OUT, leader->AreaEventOrder);
    EXPECT_NEAR(200, frames, 1); // 10 s
}

// ---------------------------------------------------------------- the strat

TEST_F(SquadScene, StartUpAssemblesAndHealthCheckKillsAtTheThreshold) {
    MakeSquad();
    // The start-up waits for the level router, then five frames, then
    // assembles; with both agents known it introduces them and has them fall
    // in twice, quietly.
    leader->AgentRecords[AGENT_SNIPER].EntityID = -1;
    leader->AgentRecords[AGENT_TECH].EntityID = -1;
    Frames(12, 0.05f);
    std::vector<SquadMail> mail = Mail();
    ASSERT_FALSE(mail.empty());
    EXPECT_EQ(OW::MSG_ORDER_ASSEMBLE, mail[0].code);
    EXPECT_EQ(0, leader->Assembled);
    ToLeader(OW::MSG_AGENT_ASSEMBLED, -1, {0, 0, 0}, {0});
    ToLeader(OW::MSG_AGENT_ASSEMBLED, -1, {0, 0, 0}, {1});
    Frames(2, 0.05f);
    EXPECT_EQ(1, leader->Assembled);
    int quiet = 0;
    for (const SquadMail& m : Mail()) quiet += m.code == OW::MSG_ORDER_FALLIN_QUIET;
    EXPECT_EQ(2, quiet);
    EXPECT_TRUE(sniper->LookForMessage(OW::MSG_AGENT_TEAMMATE));
    // Death at 0.001, not at 0.0011.
    leader->SetHealth(0.0011f);
    Frames(1, 0.05f);
    EXPECT_FLOAT_EQ(0.0011f, leader->MyHealth());
    leader->SetHealth(0.001f);
    Frames(2, 0.05f);
    EXPECT_FLOAT_EQ(0.0f, leader->MyHealth());
    EXPECT_EQ(1, Lines(" dies"));
    // Team 5's damage never reaches the leader.
    DamageInfo friendly;
    friendly.Team = 5;
    leader->SetHealth(100.0f);
    leader->DecrementHealth(50.0f, &friendly);
    EXPECT_FLOAT_EQ(100.0f, leader->MyHealth());
}

} // namespace
