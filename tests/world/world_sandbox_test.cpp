// A 300-frame sandbox: entities spawn children behind themselves, remove one
// another mid-pass, depend on each other, exchange queued and immediate
// messages, post and scan events and join groups; three, then four players
// watch through camera stacks, with fades and decals on a floor box.
#include "Components/EntityLibs/EntityFactory"
#include "Components/EntityLibs/MessagePacket.h"
#include "collision/Collision.h"
#include "tools/lib/CollisionWriter.h"
#include "WorldScene.h"

using worldtest::WorldScene;

namespace {

struct Tally {
    int spawned = 0, childrenGone = 0, replies = 0, badReads = 0, eventsSeen = 0, removedBehind = 0;
};
Tally gTally;
int gFrame = 0;

constexpr int kPing = 0x10004;
constexpr int kPong = 0x20004;
constexpr int kNoise = 0x200;

// Builds a packet of two integers, which the reader must take out in the same order, a then b. The
// add calls name no packet, so they must directly follow the open. Returns null when the open
// fails; the caller closes the packet after sending it.
packet* Supplement(int a, int b) {
    packet* s = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&s, 2)) return nullptr;
    MESSAGEPACKET::AddMessagePacketBlockINT(a);
    MESSAGEPACKET::AddMessagePacketBlockINT(b);
    return s;
}

// A child asks for its own removal on its fifth run, unless a bot removes it sooner. FromSpawn
// must store the parent id before InitialiseEntityMembers uses it for the dependency, which
// RemoveMeFromWorld breaks again.
struct Child : Entity {
    int parent = -1;
    int age = 0;
    void FromSpawn(int parentId, SpawnData*) override {
        parent = parentId;
        ++gTally.spawned;
    }
    void InitialiseEntityMembers() override {
        EntityWorld()->WORLDMakeDependency(id, parent);
        EntityWorld()->WORLDAddToWorldGroup(id, "KIDS");
    }
    void Run() override {
        if (++age == 5) flagsA |= ENTITY_REMOVE_REQUEST;
    }
    void RemoveMeFromWorld(bool own) override {
        EntityWorld()->WORLDBreakDependency(id, parent);
        Entity::RemoveMeFromWorld(own);
    }
    // Counts destroyed objects, not removal requests, so a child asked to go twice still counts
    // once.
    ~Child() override { ++gTally.childrenGone; }
};

// A bot pings its partner in Run and, on reading a ping, sends a pong onward to its own partner,
// not back to the sender. In the ring built by the test, pings and pongs therefore both arrive
// from pinger.
struct Bot : Entity {
    int partner = -1; // pinged each frame
    int pinger = -1;  // pings this one
    static inline int childClass = 0;
    void Run() override {
        WorldEntities* w = EntityWorld();
        // Adding id staggers the bots. Over 300 frames gFrame + id is divisible by 10 exactly 30
        // times, so six bots can spawn at most 180 children.
        if ((gFrame + id) % 10 == 0 && Entity::SetUpSpawnBlock(0, SPAWN_PARENT_MATRIX, 0)) {
            SpawnEntityAfterMe(childClass, SPAWN_PARENT_MATRIX);
            Entity::DeleteSpawnBlock();
        }
        // This and the spawn above can happen in one call: at gFrame + id = 10 the remainders are
        // 3 and 0.
        if ((gFrame + id) % 7 == 3) {
            // Remove the entity right behind this one when it is a child.
            std::vector<Entity*> order;
            w->GetActiveEntitiesFromWorld(order);
            for (size_t i = 0; i + 1 < order.size(); ++i)
                if (order[i] == this && dynamic_cast<Child*>(order[i + 1])) {
                    order[i + 1]->RemoveMeFromWorld(false);
                    ++gTally.removedBehind;
                    // order still holds the pointer just removed, so the loop ends without reading
                    // the list again.
                    break;
                }
        }
        if (partner >= 0) {
            packet* s = Supplement(gFrame, id);
            w->WORLDSendMessage(id, kPing, partner, {}, gFrame, s);
            MESSAGEPACKET::CloseMessageData(s);
        }
        w->WORLDRegisterWorldEvent(id, kNoise, {0, 0, 0}, id, nullptr);
    }
    void PollWorldMessage() override {
        gTally.eventsSeen += EntityWorld()->WORLDLookForMessage(id, kNoise, nullptr);
        ReadMail();
    }
    void ProcessMyMessages() override { ReadMail(); }
    // Drains the waiting messages. An immediate pong can make another bot read its mail inside
    // this loop, and ReadOP is shared, so the operation is kept in a local and compared again
    // after the send.
    void ReadMail() {
        WorldEntities* w = EntityWorld();
        while (GetNextMessage()) {
            const int op = MESSAGEPACKET::ReadOP;
            if (!MESSAGEPACKET::ReadMessageSupplement()) continue;
            int first = 0, second = 0;
            MESSAGEPACKET::ReadSupplementINT(first);
            if (op == kPing) {
                // Reply at once while this supplement is open.
                packet* s = Supplement(first + 1000, id);
                w->WORLDSendMessageImmediate(id, kPong, partner, {}, 0, s);
                MESSAGEPACKET::CloseMessageData(s);
            } else {
                ++gTally.replies;
            }
            // The second integer is read after the reply, so a reply that disturbed the open
            // supplement shows up as a bad read.
            MESSAGEPACKET::ReadSupplementINT(second);
            // In frame 12, bot 0 sends bot 1 the pair (12, id of bot 0), and bot 1 sends bot 2
            // (1012, id of bot 1). A message read in a later frame fails the comparison.
            const bool good = op == kPing ? first == gFrame && second == pinger : first == gFrame + 1000 && second == pinger;
            if (MESSAGEPACKET::ReadOP != op || !good) ++gTally.badReads;
        }
    }
};

struct SandboxWorld : WorldScene {
    Collision::BTree floorTree;
    Collision::MColObject* floor = nullptr;
    void SetUp() override {
        WorldScene::SetUp();
        {
            // A floor at y = 0 from -500 to 500: one tiled quad facing up.
            std::vector<tools::ColTri> tris;
            // The corner order sets the facing: a to b crossed with b to c gives (0, 1000000, 0),
            // which points along +y.
            const float a[3] = {-500, 0, -500}, b[3] = {-500, 0, 500}, c[3] = {500, 0, 500}, d[3] = {500, 0, -500};
            tools::AddQuadTris(tris, a, b, c, d, 7, 0xffef, tools::FixtureTile());
            std::string err;
            ASSERT_TRUE(tools::MakeBTree(tris, floorTree, err)) << err;
        }
        floor = Collision::WorldCollisionMgr().New_MColObject();
        floor->btree = &floorTree;
        floor->iAm = 0xffff;
        floor->world = floor->inverse = MathLib::Matrix::_identity;
        Collision::WorldCollisionMgr().SetObjDisposition(floor, Collision::MCollisionMgr::PASSIVE_TREE);
    }
    void TearDown() override {
        // Entities go first, while the floor and the factory list still exist. The collision
        // object must go before the tree it points at.
        world->WorldListCleanUp();
        Collision::WorldCollisionMgr().Delete_MColObject(floor);
        floorTree = Collision::BTree(); // its blocks go back before the heap does
        theEntityList.Clear();
        WorldScene::TearDown();
    }
};

TEST_F(SandboxWorld, ThreeHundredFrames) {
    // Static storage lets the captureless lambda below name the factory and keeps the returned
    // pointer valid.
    static EntityFactoryOf<Child> childFactory("SandboxChild", "Entity", 0, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &childFactory; });
    Bot::childClass = EntityClassIDFromName("SandboxChild");
    gTally = Tally();

    std::vector<Bot*> bots;
    for (int i = 0; i < 6; ++i) {
        bots.push_back(new Bot);
        world->AddEntityToWorld(bots.back(), 0);
        world->WORLDAddToWorldGroup(bots.back()->id, "BOTS");
    }
    // Ids are needed to link the ring, so this waits until the bots are in the world. Bot 5 wraps
    // round to partner bot 0.
    for (size_t i = 0; i < bots.size(); ++i) {
        bots[i]->partner = bots[(i + 1) % bots.size()]->id;
        bots[(i + 1) % bots.size()]->pinger = bots[i]->id;
    }

    // Three players, each with a view and a camera.
    std::vector<Entity*> players;
    auto addPlayer = [&](float x) {
        auto* p = new Entity;
        world->AddEntityToWorld(p, 0);
        world->WORLDGiveMeASceneView(p->id);
        auto* cam = new WorldCamera;
        world->AddEntityToWorld(cam, 0);
        cam->matrix.row[3] = MathLib::Vec4f{x, 100, -300, 1};
        cam->MakeCameraFocus(p->id);
        players.push_back(p);
    };
    for (int i = 0; i < 3; ++i) addPlayer(static_cast<float>(i) * 100.0f);
    IFadeManager* fades = world->GetFadeManager();
    WorldCamera* pushed = nullptr;
    bool sharedDone = false;
    std::vector<float> p0Overlay, p1Overlay;
    size_t rendersWithFour = 0;

    for (gFrame = 0; gFrame < 300; ++gFrame) {
        // Added before Run, so frames 100 to 299 have four views, the 200 counted at the end.
        if (gFrame == 100) addPlayer(300.0f);
        if (gFrame == 120) fades->Do(IFadeManager::FADE_OUT, 0.0f, players[0]->id, nullptr);
        if (gFrame == 130) fades->Do(IFadeManager::FADE_OUT, 1.0f, -1, &sharedDone);
        if (gFrame == 150) {
            pushed = new WorldCamera;
            world->AddEntityToWorld(pushed, 0);
            pushed->matrix.row[3] = MathLib::Vec4f{0, 500, 0, 1};
            pushed->MakeCameraFocus(players[1]->id);
        }
        if (gFrame == 200) pushed->RemoveMeFromWorld(false);
        // Frames 0, 20 and so on to 280 give 15 decals, with x from -150 to 130, inside the
        // floor's edges.
        if (gFrame % 20 == 0)
            world->AddDecal("Blood.shader", {static_cast<float>(gFrame - 150), 0, 0}, {0, 1, 0}, {8, 8}, 0);
        world->Run(1.0f / 60.0f);
        world->Render(false);
        const auto& r = engine.scene.renders;
        // A view takes two renders: the checks read the camera of view v at index 2 * v and its
        // overlays at 2 * v + 1.
        if (world->GetNumSceneViews() == 4) rendersWithFour += r.size() == 8;
        if (gFrame == 125) {
            p0Overlay = r[1].effectOpacity;
            p1Overlay = r[3].effectOpacity;
        }
        if (gFrame == 170) {
            EXPECT_EQ(r[2].cameraMatrix.row[3].y, 500.0f); // the pushed camera
        }
        if (gFrame == 210) {
            EXPECT_EQ(r[2].cameraMatrix.row[3].y, 100.0f); // back to the first
        }
    }
    // Players' fades: player 0's in his view only, the shared one in all.
    ASSERT_EQ(p0Overlay.size(), 1u);
    EXPECT_EQ(p0Overlay[0], 1.0f);
    EXPECT_EQ(p1Overlay[0], 0.0f);
    const auto& last = engine.scene.renders;
    ASSERT_EQ(last.size(), 8u);
    for (int v = 0; v < 4; ++v) {
        const auto& ov = last[static_cast<size_t>(2 * v + 1)].effectOpacity;
        ASSERT_EQ(ov.size(), 2u);
        EXPECT_EQ(ov[1], 1.0f) << v; // the shared fade has finished
        EXPECT_EQ(ov[0], v == 0 ? 1.0f : 0.0f) << v;
    }
    EXPECT_TRUE(sharedDone);
    EXPECT_EQ(rendersWithFour, 200u);

    EXPECT_GT(gTally.spawned, 100);
    EXPECT_GT(gTally.removedBehind, 10);
    EXPECT_EQ(gTally.badReads, 0);
    EXPECT_GT(gTally.replies, 6 * 290);
    EXPECT_EQ(gTally.eventsSeen, 6 * 300);
    // Every child that is gone left its group; the rest are still members.
    EXPECT_EQ(static_cast<int>(world->FindGroup("KIDS")->Members().size()), gTally.spawned - gTally.childrenGone);
    EXPECT_EQ(world->FindGroup("BOTS")->Members().size(), 6u);
    EXPECT_EQ(engine.scene.decals.GetNumActiveDecals(), 15);
    for (int i = 0; i < engine.scene.decals.GetNumActiveDecals(); ++i)
        EXPECT_FLOAT_EQ(engine.scene.decals.GetDecal(i)->corners[0].y, 1.0f);
}

} // namespace
