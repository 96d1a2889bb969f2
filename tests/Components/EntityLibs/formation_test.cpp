/*
 * Drives a formation controller through messages in a small world and checks what its members
 * receive. The fixture adds a leader, a controller and four members; tests queue requests with
 * Send, then step frames so that the controller and the members can act on them. Members store the
 * goal vectors sent to them, which lets the tests compare delivered goals with the offsets in the
 * controller's records. Collision pushes are checked by calling the controller directly, and
 * detachment by watching the shared deletion counter.
 */
#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/FormationController.h"
#include "SentientScene.h"

namespace {

using MathLib::Vec3f;

int gDeleted = 0;

struct Member : Entity {
    std::vector<Vec3f> goals;
    ~Member() override { ++gDeleted; }
    void Run() override {
        int code = 0;
        while (LookForMessage(0x30004)) {
            Vec3f v;
            ReadMessageVector(v);
            goals.push_back(v);
        }
        (void)code;
    }
};

struct Blocker : ENTITYcollisionable {};

struct Formation : SentientScene {
    ENTITYFormationController* controller = nullptr;
    Entity* leader = nullptr;
    std::vector<Member*> members;
    void SetUp() override {
        SentientScene::SetUp();
        // The counter is global, so deletions from an earlier test would otherwise still be in it.
        gDeleted = 0;
        leader = new Member;
        world->AddEntityToWorld(leader, 0);
        controller = new ENTITYFormationController;
        world->AddEntityToWorld(controller, 0);
        controller->InitialiseEntityMembers();
        for (int i = 0; i < 4; ++i) {
            members.push_back(new Member);
            world->AddEntityToWorld(members.back(), 0);
        }
    }
    // The sender is the leader in every call; idField alone says whom the message concerns. A
    // supplementValue of -1000 means no supplement, otherwise one word is packed, and the block is
    // closed only after the send has used it.
    void Send(int code, int idField, int supplementValue = -1000) {
        void* supplement = nullptr;
        packet* s = nullptr;
        if (supplementValue != -1000) {
            MESSAGEPACKET::OpenMessageData(&s, 1);
            MESSAGEPACKET::AddMessagePacketBlockINT(supplementValue);
            supplement = s;
        }
        world->WORLDSendMessage(leader->id, code, controller->id, {0, 0, 0}, idField, supplement);
        if (s) MESSAGEPACKET::CloseMessageData(s);
    }
};

TEST_F(Formation, ThreeMembersGetTheirGoalsBehindTheLeader) {
    Frames(1); // state 0 -> 1, in its group
    EXPECT_NE(world->FindGroup("AGENTFORMATIONCONTROLLER"), nullptr);
    for (Member* m : members) Send(0xa0004, m->id);
    Send(0x40004, leader->id);
    Frames(1);
    EXPECT_EQ(controller->memberCount, 3); // the fourth was refused
    EXPECT_EQ(controller->leader, leader->id);
    const float expected[3][3] = {{-400, 0, -230}, {400, 0, -460}, {400, 0, -690}};
    int i = 0;
    for (auto* r : *controller->members) {
        EXPECT_FLOAT_EQ(r->lateral, expected[i][0]);
        EXPECT_FLOAT_EQ(r->longitudinal, expected[i][2]);
        ++i;
    }
    // Send still names the leader as sender here, so it is the id field that the controller
    // compares with its leader.
    Send(0xe0004, members[0]->id, -2); // not from the leader: ignored
    Frames(1);
    EXPECT_EQ(controller->state, ENTITYFormationController::STATE_WAIT_SIGNAL);
    Send(0xe0004, leader->id, -2);
    Frames(3);
    EXPECT_EQ(controller->state, ENTITYFormationController::STATE_IN_FORMATION);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(members[static_cast<size_t>(k)]->goals.size(), 1u);
        const Vec3f& g = members[static_cast<size_t>(k)]->goals[0];
        // Nothing in the test moves or turns the leader, so the goals equal the plain offsets.
        EXPECT_FLOAT_EQ(g.x, expected[k][0]);
        EXPECT_FLOAT_EQ(g.z, expected[k][2]);
    }
    EXPECT_TRUE(members[3]->goals.empty());
}

TEST_F(Formation, GoalPointsArePushedFromCollidableEntities) {
    auto* b = new Blocker;
    world->AddEntityToWorld(b, 0);
    b->InitialiseEntityMembers();
    b->flagsA |= ENTITY_COLLISIONABLE;
    b->collisionModel.extendedRadius = 50.0f;
    world->WORLDAddToWorldGroup(b->id, "COLLISIONENTITIES");
    ENTITYFormationController::FormationMember m;
    EXPECT_TRUE(controller->GoalPointsCollision(&m, {100, 0, 0}, -1));
    EXPECT_NEAR(m.push.x, 2.0f, 1e-5f);
    ENTITYFormationController::FormationMember far;
    EXPECT_FALSE(controller->GoalPointsCollision(&far, {200, 0, 0}, -1));
    // This is the point that collided above; passing the blocker's own id excludes it.
    EXPECT_FALSE(controller->GoalPointsCollision(&far, {100, 0, 0}, b->id));
}

TEST_F(Formation, DetachingByMessageLetsTheMemberGo) {
    Frames(1);
    Send(0xa0004, members[0]->id);
    Frames(1);
    Send(0xb0004, members[0]->id);
    Frames(1);
    // Detaching keeps the record in the list, as a vacant one with id -1.
    auto* record = controller->members->front();
    EXPECT_EQ(record->id, -1);
    EXPECT_FALSE(record->active);
    EXPECT_EQ(Count("detaching"), 1);
    members[0]->RemoveMeFromWorld(false);
    Frames(1);
    EXPECT_EQ(gDeleted, 1); // no dependency held it back
}

} // namespace
