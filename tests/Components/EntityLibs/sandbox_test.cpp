// A few hundred frames of strats that sleep inside nested calls, spawn
// children with every placement type, exchange queued and immediate messages
// and run frame, time and signal triggers.
#include "EntitySandbox.h"

namespace {

constexpr int PING = 0x10004, PONG = 0x20004;

// A child that sleeps ten times and then asks to be removed. Its static counters are shared by all
// instances: made only grows, while alive drops again in the destructor.
class Short : public TestStrat {
public:
    static inline int alive = 0, made = 0;
    Short() { ++alive, ++made; }
    ~Short() override { --alive; }
    int Live() {
        for (int f = 0; f < 10; ++f)
            if (SleepInState() >= 0) return 0;
        RemoveMeFromWorld(true);
        return 0;
    }
    using Fn = int (Short::*)();
    static constexpr Fn kStates[] = {&Short::Live};
    void Despatch(int s, bool t) override { DespatchStates(this, s, t, kStates); }
    bool GetBoneWorldTransform(int, MathLib::Matrix& out) override {
        out = matrix;
        return true;
    }
};

class Pinger : public TestStrat {
public:
    int peer = -1, childClass = 0;
    int pingsSent = 0, pingsAnswered = 0, pongsRead = 0, signals = 0, spawned = 0, depthChecks = 0;
    int frames = 0;

    int Init() {
        // The first argument is the index in kStates of the method the trigger runs: 10 is
        // SpawnChild, 11 is Ping and 12 is Signal. The returned 1 leads on to Main.
        AddGlobalTrigger(10, TRIGGER_FRAMES, 0, 3.0f);
        AddGlobalTrigger(11, TRIGGER_SECONDS, 0, 0.5f);
        AddGlobalTrigger(12, TRIGGER_SIGNAL, 0, 0);
        return 1;
    }
    // Sleeps `depth` calls down and checks its locals on the way back.
    int Walk(int depth) {
        // Set before the sleep and compared after it, so a damaged stack shows up: at depth 3 it
        // is 21. Each level adds one check, five for Walk(4). The result is 0 or more and cannot
        // be taken for the -1 that a broken-off sleep passes up.
        int mine = depth * 7;
        if (depth == 0) {
            if (SleepInState() >= 0) return -1;
        } else if (Walk(depth - 1) < 0) {
            return -1;
        }
        depthChecks += mine == depth * 7;
        return mine;
    }
    int Main() {
        for (;;) {
            ++frames;
            while (GetNextMessage()) {
                int op = 0, from = 0;
                ReadMessageOP(op);
                ReadMessageID(from);
                if (op == PING) {
                    packet* supp = nullptr;
                    OpenMessageData(&supp, 1);
                    // frames is at least 1 here, so a stamp that arrives intact passes the stamp >
                    // 0 test of the reader.
                    AddMessagePacketBlockINT(frames);
                    pingsAnswered += EntityWorld()->WORLDSendMessageImmediate(id, PONG, from, {}, id, supp);
                    CloseMessageData(supp);
                } else if (op == PONG) {
                    int stamp = -1;
                    if (ReadMessageSupplement(nullptr) && ReadSupplementINT(stamp) && stamp > 0) ++pongsRead;
                }
            }
            if (Walk(frames % 5) < 0) return 1;
        }
    }
    int SpawnChild() {
        // Only successful spawns move on to the next type: spawned 0, 1, 2, 3 gives 1, 2, 3, 4,
        // and 4 gives 1 again.
        SpawnFlagTypes type = static_cast<SpawnFlagTypes>(1 + spawned % 4);
        if (Entity::SetUpSpawnBlock(0, type, 0)) {
            if (type != SPAWN_PARENT_MATRIX) {
                // Position, rotation and then the bone number: the values carry no names, so the
                // order must match the one the child reads in.
                Entity::EntitySpawnBlock->SetSpawnBlockVECTOR({1, 0, 0});
                Entity::EntitySpawnBlock->SetSpawnBlockVECTOR({0, 90, 0});
            }
            if (type == SPAWN_RELATIVE_TO_BONE) Entity::EntitySpawnBlock->SetSpawnBlockINT(0);
            spawned += SpawnEntity(childClass, type) >= 0;
        }
        // The block is static and shared by both pingers, so it has to go before the next one is
        // set up.
        Entity::DeleteSpawnBlock();
        return 10;
    }
    int Ping() {
        pingsSent += EntityWorld()->WORLDSendMessage(id, PING, peer, {}, id, nullptr);
        // The flag raised on the peer is what its signal trigger waits for, which is why the test
        // can match one entity's signals to the other's pings.
        if (Entity* p = EntityWorld()->GetEntityFromWorld(peer)) p->flagsA |= ENTITY_SELECTION_PENDING;
        return 11;
    }
    int Signal() {
        ++signals;
        return 12;
    }
    using Fn = int (Pinger::*)();
    static constexpr Fn kStates[] = {
        &Pinger::Init, &Pinger::Main,       nullptr,       nullptr,        nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr,       &Pinger::SpawnChild, &Pinger::Ping, &Pinger::Signal};
    void Despatch(int s, bool t) override { DespatchStates(this, s, t, kStates); }
    void ProcessMyMessages() override {} // replies are read in Main
    bool GetBoneWorldTransform(int, MathLib::Matrix& out) override {
        out = matrix;
        return true;
    }
};

TEST_F(SandboxWorld, StratsRunForThreeHundredFrames) {
    Short::alive = Short::made = 0;
    int childClass = RegisterTestClass<Short>("SandboxShort");
    auto* a = Add(new Pinger);
    auto* b = Add(new Pinger);
    a->peer = b->id;
    b->peer = a->id;
    a->childClass = b->childClass = childClass;
    Frames(300);

    for (Pinger* p : {a, b}) {
        EXPECT_EQ(p->frames, 299); // Init costs the first frame
        EXPECT_EQ(p->spawned, 99); // every third test from frame 2 on
        EXPECT_GT(p->pingsSent, 15);
        // The walk of frame 299 is still asleep at the end, so 298 walks count: 59 full rounds of
        // 15 checks and then 2 + 3 + 4, in all 894.
        EXPECT_EQ(p->depthChecks, [&] {
            int n = 0; // every completed walk checks depth + 1 frames
            for (int f = 1; f < p->frames; ++f) n += f % 5 + 1;
            return n;
        }());
    }
    // Every ping was answered at once; every answer but those of the last
    // frame has been read.
    EXPECT_EQ(a->pingsAnswered, b->pingsSent);
    EXPECT_EQ(b->pingsAnswered, a->pingsSent);
    EXPECT_GE(a->pongsRead, a->pingsSent - 1);
    EXPECT_EQ(a->signals, b->pingsSent);
    EXPECT_EQ(Short::made, 198);
    // One spawn every three frames and a life of about ten leave at most four children for each
    // parent.
    EXPECT_LE(Short::alive, 2 * 4); // each child lives about ten frames
    EXPECT_EQ(world->GetNumEntitiesInWorld(), 2 + Short::alive);
}

} // namespace
