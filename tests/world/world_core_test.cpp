// The world's lists, frame run, messages, look-ups, random numbers and
// variables.
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/EntityFactory"
#include "world/GenericList.h"
#include "WorldScene.h"

using worldtest::Actor;
using worldtest::WorldScene;

namespace {

// Walks the list front to back through Begin and Following, so the vector holds the order in which
// a pass meets the entries. The items are untyped pointers, so this works just for lists that hold
// ints.
std::vector<int> Items(GenericBucketList& l) {
    std::vector<int> out;
    for (GenericList::Node* n = l.Begin(); n; n = l.Following(n)) out.push_back(*static_cast<int*>(n->item));
    return out;
}

TEST(WorldLists, PoolsOrderBucketsAndPasses) {
    // Each value equals its own index, so the expected vectors below can be read as positions in
    // v.
    int v[6] = {0, 1, 2, 3, 4, 5};
    GenericList plain(2);
    EXPECT_TRUE(plain.Insert(&v[0]));
    EXPECT_TRUE(plain.Insert(&v[1]));
    EXPECT_FALSE(plain.Insert(&v[2])); // no free node
    EXPECT_EQ(plain.Head()->item, &v[1]); // newest first
    plain.Remove(&v[5]);                  // absent: nothing
    plain.Remove(&v[1]);
    EXPECT_EQ(plain.GetCount(), 1);
    // Removing v[1] gave its node back to the pool of two, so this insert succeeds where the one
    // before the removal failed.
    EXPECT_TRUE(plain.Insert(&v[2]));

    GenericBucketList buckets(4, 15);
    EXPECT_EQ(buckets.GetNumBuckets(), 4);
    EXPECT_FALSE(buckets.InsertAfter(&v[0], &v[1])); // empty list
    buckets.Insert(&v[0], 0);
    buckets.Insert(&v[1], 99); // clamped to the last bucket: after bucket 0
    buckets.Insert(&v[2], 0);
    // v[2] went into bucket 0 after v[0] and so stands before it. v[1] comes last because its
    // bucket is the last one, whatever the order of the inserts.
    EXPECT_EQ(Items(buckets), (std::vector<int>{2, 0, 1}));
    EXPECT_FALSE(buckets.InsertAfter(&v[5], &v[3])); // anchor not held
    EXPECT_TRUE(buckets.InsertAfter(&v[2], &v[3]));
    EXPECT_EQ(Items(buckets), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_FALSE(buckets.InsertAfter(&v[2], &v[4])); // full: unchanged
    EXPECT_EQ(Items(buckets), (std::vector<int>{2, 3, 0, 1}));

    // A pass survives removal of the current entry and of the one after it,
    // and picks up an entry inserted behind the current one.
    std::vector<int> seen;
    // The list starts as 2, 3, 0, 1 and is full, so the removals at 3 must come before
    // InsertAfter, which needs a free node. Entry 4 lands behind 2, a place the cursor has already
    // left, so this pass does not visit it and goes from 3 straight to 1.
    for (GenericList::PassCursor c(buckets); void* item = c.Next();) {
        int x = *static_cast<int*>(item);
        seen.push_back(x);
        if (x == 3) {
            buckets.Remove(&v[0]); // the next
            buckets.Remove(&v[3]); // itself
            buckets.InsertAfter(&v[2], &v[4]);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(Items(buckets), (std::vector<int>{2, 4, 1}));
    buckets.Remove(&v[1]); // empties the last bucket
    buckets.Remove(&v[2]);
    buckets.Remove(&v[4]);
    // With its buckets all empty, Begin has to give null, which is also what ends the loop in
    // Items.
    EXPECT_EQ(buckets.Begin(), nullptr);
}

TEST(WorldCollision, TheWorldHoldsTheManagerCastsGoTo) {
    // Made on the heap so that the test can end the world's life halfway through and then ask for
    // the manager again.
    auto* w = new BrondelsWorld;
    EXPECT_EQ(&Collision::WorldCollisionMgr(), &w->collisionMgr);
    // The address is kept as a number because a pointer into the world may not be used once the
    // world is deleted.
    const auto held = reinterpret_cast<std::uintptr_t>(&w->collisionMgr);
    delete w;
    // Once the world is gone its manager is no longer handed out.
    Collision::MCollisionMgr& after = Collision::WorldCollisionMgr();
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(&after), held);
    // The manager handed out without a world is a working one: it makes an object that records it
    // as its manager, and the object goes back to that same manager.
    Collision::MColObject* o = after.New_MColObject();
    EXPECT_EQ(o->manager, &after);
    after.Delete_MColObject(o);
}

TEST_F(WorldScene, NewestRunsFirstAndEntitiesLeaveMidPass) {
    Actor* c = Add("c");
    Actor* a = Add("a");
    Actor* b = Add("b");
    EXPECT_EQ(c->id, 0);
    // The run order is b, a, c. While b has its turn, it removes a, which the pass would reach
    // next, and then itself, so the pass has to find c with both neighbours gone. Clearing onRun
    // comes last because it replaces the function that is running.
    b->onRun = [&](Actor* self) {
        world->WORLDRemoveEntityFromWorld(a->id); // the one behind it
        self->RemoveMeFromWorld(true);            // and itself
        self->onRun = nullptr;
    };
    world->Run(0.1f);
    // Neither a nor b gets a move or mail step after the removal, while c gets its full turn.
    // Destruction waits until those steps are over and goes in the reverse order of the removal
    // calls.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "c.move", "c.mail", "b.gone", "a.gone"}));
    EXPECT_EQ(world->GetNumEntitiesInWorld(), 1);

    // A removal requested in its own turn is served in the next frame's pass
    // and the entity is destroyed at the end of that frame.
    log.clear();
    c->onRun = [](Actor* self) { self->flagsA |= ENTITY_REMOVE_REQUEST; };
    world->Run(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "c.move", "c.mail"}));
    log.clear();
    world->Run(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"c.gone"}));
    // The ids 0, 1 and 2 went to c, a and b. The world is empty again by now, yet counting goes on
    // from there.
    EXPECT_EQ(Add("d")->id, 3); // ids are not reused
}

TEST_F(WorldScene, DependeesWaitForTheirDependents) {
    Actor* d = Add("d");
    Actor* x = Add("x");
    Actor* y = Add("y");
    const int id = d->id;
    // The first id is the dependent and the second is the entity it needs. The ids here are d 0, x
    // 1 and y 2, which are the numbers in the expected prints.
    world->WORLDMakeDependency(x->id, id);
    world->WORLDMakeDependency(x->id, id); // counted once
    world->WORLDMakeDependency(y->id, id);
    EXPECT_EQ(Count("DEPENDER 0 NOW HAS 2 REFERENCES\n"), 1);
    world->WORLDRemoveEntityFromWorld(id);
    world->WORLDRemoveEntityFromWorld(id); // queued once
    // An entity that others depend on can still be found by id after its removal. It is just
    // marked as removed until the last dependent lets go.
    EXPECT_EQ(world->GetEntityFromWorld(id), d);
    EXPECT_TRUE(d->flagsA & ENTITY_REMOVED);
    log.clear();
    world->Run(0.1f);
    world->Run(0.1f);
    // One line for each of the two frames shows that the second removal call did not queue d
    // again. The 2 in the text shows that the repeated dependency of x was not counted.
    EXPECT_EQ(Count("CANNOT FULLY DELETE 0 DUE TO 2 DEPENDENTS\n"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "d"), 0); // no longer runs
    world->WORLDBreakDependency(x->id, id);
    world->WORLDBreakDependency(x->id, id); // nothing left to break
    EXPECT_EQ(Count("DEPENDENT 1 REMOVING ITS DEPENDENCY TO 0 \n"), 1);
    world->Run(0.1f);
    EXPECT_EQ(Count("CANNOT FULLY DELETE 0 DUE TO 1 DEPENDENTS\n"), 1);
    // Removing y drops the last dependency on d without a call to WORLDBreakDependency, so one
    // more frame is enough to destroy d.
    world->WORLDRemoveEntityFromWorld(y->id); // a removed dependent lets go
    log.clear();
    world->Run(0.1f);
    EXPECT_EQ(world->GetEntityFromWorld(id), nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "d.gone"), log.end());
}

TEST_F(WorldScene, FullRemovalQueueWaitsForCleanUp) {
    Actor* holder = Add("holder");
    std::vector<Actor*> dependees;
    // The holder depends on each of these entities, so none can be destroyed yet and they pile up
    // in the removal queue. It takes fifty, so the fifty-first removal finds it full.
    for (int i = 0; i < 51; ++i) {
        dependees.push_back(Add("dep"));
        world->WORLDMakeDependency(holder->id, dependees.back()->id);
    }
    for (Actor* a : dependees) world->WORLDRemoveEntityFromWorld(a->id);
    int warnings = 0;
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // Its true or false adds 1 or 0.
    for (const auto& p : prints) warnings += p.rfind("WARNING: removal queue full", 0) == 0;
    EXPECT_EQ(warnings, 1);
    // This releases the dependencies in one go. The run then destroys what is in the queue, but
    // the last dependee never got a place there and stays in the world.
    world->WORLDRemoveEntityFromWorld(holder->id);
    world->Run(0.1f);
    // The fifty queued ones went; the last still waits for level clean-up.
    EXPECT_EQ(std::count(log.begin(), log.end(), "dep.gone"), 50);
    EXPECT_EQ(world->GetEntityFromWorld(dependees.back()->id), dependees.back());
    world->WorldListCleanUp();
    EXPECT_EQ(std::count(log.begin(), log.end(), "dep.gone"), 51);
    // The clean-up took the world's lists down, so they are set up again before the fixture
    // finishes with this world.
    world->SetUpWorldInternals();
}

// The counters are static because the factory makes the objects and a refused one is gone before
// the test could hold it. They outlive a single test, so they are set to zero before use.
struct Spawned : Actor {
    static inline int fromSpawn = 0;
    static inline int destroyed = 0;
    Spawned() : Actor("spawned", nullptr) {}
    ~Spawned() override { ++destroyed; }
    void FromSpawn(int, SpawnData*) override { ++fromSpawn; }
};

TEST_F(WorldScene, SpawnsThatFindNoPlaceAreDestroyedUnset) {
    // Static storage lets the lambda below return the factory's address without a capture, and
    // keeps that address valid for as long as the global list can ask for it.
    static EntityFactoryOf<Spawned> factory("WorldCoreSpawned", "Entity", 0, 0);
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &factory; });
    const int cls = EntityClassIDFromName("WorldCoreSpawned");
    Spawned::fromSpawn = Spawned::destroyed = 0;
    // The object is made before its place is looked for. When the parent is not found it is
    // deleted again, and FromSpawn is not called on it.
    EXPECT_EQ(world->WORLDSpawnEntityAfterParent(cls, 777, nullptr), -1); // no such parent
    EXPECT_EQ(Spawned::fromSpawn, 0);
    EXPECT_EQ(Spawned::destroyed, 1);
    Actor* parent = Add("parent");
    int child = world->WORLDSpawnEntityAfterParent(cls, parent->id, nullptr);
    EXPECT_GE(child, 0);
    EXPECT_EQ(Spawned::fromSpawn, 1);
    std::vector<Entity*> order;
    world->GetActiveEntitiesFromWorld(order);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1], world->GetEntityFromWorld(child)); // right behind the parent
    // The warning comes from the spawn with the unknown parent: failing to find a place is
    // reported in the same words as a full table.
    EXPECT_EQ(Count("WARNING: Ran out of entities!\n"), 1);
    theEntityList.Clear();
}

TEST_F(WorldScene, CutscenesAndTheActiveFlagGateTheFrame) {
    Actor* plain = Add("plain");
    Actor* actor = Add("actor");
    // Clearing the whole word also takes away the bit that lets an entity run in cutscenes, so
    // plain is left out of the frame below.
    plain->flagsB = 0;
    actor->flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
    world->flags |= WORLD_FLAG_CUTSCENE;
    world->Run(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"actor", "actor.move", "actor.mail"}));
    EXPECT_FALSE(world->WORLDSendMessage(-1, 4, plain->id, {}, 0, nullptr));
    world->flags &= ~WORLD_FLAG_CUTSCENE;

    // Inactive: only the clock, the cutscene manager and the fades move.
    bool done = false;
    // The fade lasts 0.2 s. The two inactive frames add up to 0.1 + 0.15 = 0.25 s, so done is set
    // by the second one. The flag is written through the pointer and has to outlive the fade.
    world->GetFadeManager()->Do(IFadeManager::FADE_OUT, 0.2f, -1, &done);
    world->flags = 0;
    log.clear();
    const float before = world->gameTime;
    world->Run(0.1f);
    world->Run(0.15f);
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(world->gameTime, before + 0.25f);
    EXPECT_FLOAT_EQ(world->frameStep, 0.1f); // the last active frame's
    EXPECT_TRUE(done);
}

TEST_F(WorldScene, WorldTimeKeepsAdvancingOnLongRuns) {
    // At 2^19 neighbouring floats lie 1/16 s apart, and a step of 1/60 s is less than half of
    // that, so it would round away each time. The double keeps the sum: eight steps give about
    // 0.133 s, which shows in the float as 524288.125.
    world->worldTime = 524288.0; // 2^19 s: a float sum of 1/60 s steps stalls here
    world->gameTime = 524288.0f;
    for (int i = 0; i < 8; ++i) world->Run(1.0f / 60.0f);
    EXPECT_GT(world->gameTime, 524288.0f);
}

// ---- messages ---------------------------------------------------------------------

TEST_F(WorldScene, EventsLiveOneFrameAndBoneLookUpsFallBack) {
    Actor* listener = Add("listener");
    Actor* shouter = Add("shouter");
    int heardIn = 0, heardNext = 0;
    shouter->onRun = [&](Actor* self) {
        // The cast is needed because the terminator does not fit a signed int and a braced list
        // allows no narrowing.
        int sup[] = {3, 11, 12, static_cast<int>(0xEBADBEEF)};
        EXPECT_TRUE(world->WORLDRegisterWorldEvent(self->id, 0x200, {1, 2, 3}, 5, sup));
        self->onRun = nullptr;
    };
    listener->onRun = [&](Actor*) {
        heardNext += world->WORLDLookForMessage(-1, 0x200, nullptr);
    };
    world->Run(0.1f); // the listener (older) runs after the shouter: same frame
    // heardNext goes on adding up over both frames, so the first frame's count is saved here. An
    // equal total later means that the second frame heard nothing.
    heardIn = heardNext;
    world->Run(0.1f);
    EXPECT_EQ(heardIn, 1);
    EXPECT_EQ(heardNext, 1); // not seen again the next frame
    // The supplement was copied up to the terminator.
    world->WORLDRegisterWorldEvent(-1, 0x400, {}, 0, nullptr);
    int sup[] = {3, 21, static_cast<int>(0xEBADBEEF), 23};
    world->WORLDRegisterWorldEvent(-1, 0x800, {}, 0, sup);
    // The order matters: the look-up picks the message, the next call opens its supplement, and
    // the reads then step through it. The first read gives 21, so the leading 3 is not handed out
    // as data.
    ASSERT_TRUE(world->WORLDLookForMessage(-1, 0x800, nullptr));
    ASSERT_TRUE(world->WORLDReadMessageSupplement());
    int v = 0;
    EXPECT_TRUE(world->WORLDReadSupplementINT(v));
    EXPECT_EQ(v, 21);
    EXPECT_TRUE(world->WORLDReadSupplementINT(v));
    EXPECT_EQ(v, 0); // nothing past the terminator was copied

    MathLib::Matrix out = MathLib::Matrix::_zero;
    listener->matrix.row[3] = MathLib::Vec4f{4, 5, 6, 1};
    // A bone number that is not found fails and leaves the output alone, while -1 asks for the
    // entity's own matrix and succeeds.
    EXPECT_FALSE(world->WORLDEntityLinkedToBoneTransform(0, listener->id, 3, out));
    EXPECT_EQ(out.row[3].x, 0.0f); // left as it was
    EXPECT_TRUE(world->WORLDEntityLinkedToBoneTransform(0, listener->id, -1, out));
    EXPECT_EQ(out.row[3].x, 4.0f);
    out = MathLib::Matrix::_zero;
    // The look-up by name differs from the one by number: it also returns false for a missing
    // bone, but fills in the entity's matrix. A caller can't take false to mean that the output is
    // unchanged.
    EXPECT_FALSE(world->WORLDEntityLinkedToBoneTransform(0, listener->id, "Bip01 Head", out));
    EXPECT_EQ(out.row[3].y, 5.0f); // its own matrix
    EXPECT_FALSE(world->WORLDEntityLinkedToBoneTransform(0, 999, -1, out));
}

// ---- groups, look-ups, random numbers, variables -------------------------------------------

TEST_F(WorldScene, GroupsClassIdsRandomNumbersAndVariables) {
    // The values fit a sum of upper-case letters, each times its position from zero: A is 65 * 0
    // and B is 66 * 1, which makes 66. A single letter gives 0 for the same reason.
    EXPECT_EQ(world->ClassIDFromName("Ab"), 66);
    EXPECT_EQ(world->ClassIDFromName("a"), 0);
    EXPECT_EQ(world->ClassIDFromName("door"), world->ClassIDFromName("DOOR"));

    // The reset puts the generator at its start, which makes the next number predictable: the XOR
    // of two table words, scaled by 2^-31.
    world->WORLDResetRandom();
    const uint32_t w = WorldRandom::kInitialTable[1] ^ WorldRandom::kInitialTable[148];
    EXPECT_EQ(frand(), static_cast<float>(static_cast<int32_t>(w)) * std::ldexp(1.0f, -31));
    for (int i = 0; i < 1000; ++i) {
        float f = frand();
        ASSERT_TRUE(f >= 0.0f && f < 1.0f);
    }
    EXPECT_EQ(world->WORLDRandRangeInt(5, 5), 5);
    // The span is 2^32 - 1, too wide for an int. The result may be any value, so the test just
    // makes the call.
    int r = world->WORLDRandRangeInt(INT_MIN, INT_MAX); // the span passes the int range
    (void)r;
    for (int i = 0; i < 100; ++i) {
        int x = world->WORLDRandRangeInt(-3, 4);
        ASSERT_TRUE(x >= -3 && x < 4);
    }

    World::Variable* clamp = world->GetVariable("Clamp");
    EXPECT_EQ(clamp, world->GetVariable("clamp"));
    // A variable that was never set reads as empty text and as zero. Values are kept as text: the
    // number 7 reads back as "7", and "2.5" read as an int is cut to 2.
    EXPECT_STREQ(clamp->GetValue(), "");
    EXPECT_EQ(clamp->GetValueInt(), 0);
    EXPECT_EQ(clamp->GetValueFloat(), 0.0f);
    clamp->SetValue(7);
    EXPECT_STREQ(clamp->GetValue(), "7");
    clamp->SetValue("2.5");
    EXPECT_EQ(clamp->GetValueInt(), 2);
    EXPECT_EQ(clamp->GetValueFloat(), 2.5f);

    Actor* a = Add("a");
    Actor* b = Add("b");
    a->flagsA |= ENTITY_SKIP_IN_GROUP_SEARCH;
    EXPECT_TRUE(world->WORLDAddToWorldGroup(a->id, "PLAYER"));
    EXPECT_TRUE(world->WORLDAddToWorldGroup(a->id, "PLAYER")); // one membership
    EXPECT_TRUE(world->WORLDAddToWorldGroup(b->id, "PLAYER"));
    EXPECT_TRUE(world->WORLDAddToWorldGroup(b->id, "PLAYERS"));
    EXPECT_TRUE(world->WORLDAddToWorldGroup(b->id, "ALPHA"));
    EXPECT_EQ(world->FindGroup("PLAYER")->Members().size(), 2u);
    // With 0 the search passes over a because of its skip flag and finds b. With 1 it returns a in
    // spite of the flag, and with 2 it finds nothing although the group has two members.
    EXPECT_EQ(world->WORLDFind(0, "PLAYER", 0), b->id);
    EXPECT_EQ(world->WORLDFind(0, "PLAYER", 1), a->id);
    EXPECT_EQ(world->WORLDFind(0, "PLAYER", 2), -1);
    // Group names match as a whole: PLAY does not find PLAYER, and PLAYER and PLAYERS stay two
    // groups.
    EXPECT_EQ(world->WORLDFind(0, "PLAY", 1), -1);
    EXPECT_STREQ(world->FindGroup("PLAYERS")->GetName(), "PLAYERS");
    EXPECT_FALSE(world->WORLDAddToWorldGroup(999, "PLAYER")); // the group exists
    EXPECT_TRUE(world->WORLDAddToWorldGroup(999, "EMPTY"));   // made, no member
    EXPECT_EQ(world->WORLDFind(0, "EMPTY", 1), -1);
    EXPECT_FALSE(world->WORLDAddToWorldGroup(a->id, nullptr));
    std::string longName(256, 'x');
    EXPECT_FALSE(world->WORLDAddToWorldGroup(a->id, longName.c_str()));
    EXPECT_FALSE(world->WORLDRemoveFromWorldGroup(a->id, "NOGROUP"));
    EXPECT_TRUE(world->WORLDRemoveFromWorldGroup(a->id, "PLAYER"));
    EXPECT_FALSE(world->WORLDRemoveFromWorldGroup(a->id, "PLAYER"));
    // A destroyed entity leaves every group.
    world->WORLDRemoveEntityFromWorld(b->id);
    world->Run(0.1f);
    EXPECT_EQ(world->WORLDFind(0, "PLAYERS", 1), -1);
    // Groups outlive their members, so nodes remain here even for groups that are empty. Just the
    // dictionary clean-up frees them.
    EXPECT_NE(tnode::count, 0);
    world->CleanWorldGroupDictionary();
    EXPECT_EQ(tnode::count, 0);
    EXPECT_EQ(world->FindGroup("PLAYER"), nullptr);
}

} // namespace
