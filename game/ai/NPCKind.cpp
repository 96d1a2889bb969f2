/*
 * Gives the NPC kinds shared helpers for spawning attached entities, setting up models and
 * collision, and playing body sounds. The spawners all go through SpawnChild, which opens the one
 * shared spawn block, lets a writer fill it, creates the entity and deletes the block. The values
 * must be written before the entity is created, in the order given. Helpers that need the world or
 * one of its sound managers do nothing when it is absent, except the medic's fall, which can play
 * without a world.
 */
#include "game/ai/NPCKind.h"

#include "Components/EntityLibs/Behaviour.h"
#include "core/DbgPrint.h"
#include "world/World.h"
#include "world/WorldManagers.h"

namespace npckind {

namespace {

// Holds the strat's current thread for the length of a spawn.
struct ThreadHold {
    // Kept from construction so that the same thread is released even if the strat's current
    // thread changes during the spawn. It may be null, and then nothing is held.
    Thread* thread;
    explicit ThreadHold(BEHAVIOURMODEL& strat) : thread(strat.GetCurrentThread()) {
        if (thread) thread->RaiseHoldCount();
    }
    ~ThreadHold() {
        if (thread) thread->LowerHoldCount();
    }
    // A copy would lower the hold count a second time for a single raise.
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;
};

// The gun and the grenade both begin their blocks with these values, so this must be called before
// their own are written.
void WritePlacement(SpawnData& b) {
    b.SetSpawnBlockVECTOR({0, 0, 0});
    b.SetSpawnBlockVECTOR({0, 0, 0});
    b.SetSpawnBlockINT(4);
}

} // namespace

// Returns the child's id, or -1 when no block could be set up. The block is deleted on both paths.
// The writer runs before this returns, so context only has to live through the call; a null writer
// leaves the block unfilled.
int SpawnChild(Entity& self, BEHAVIOURMODEL& strat, const char* className, SpawnFlagTypes type, int size,
               void (*write)(SpawnData&, const void*), const void* context) {
    ThreadHold hold(strat);
    if (!Entity::SetUpSpawnBlock(self.id, type, size) || !Entity::EntitySpawnBlock) {
        DbgPrint("ERROR: NPC %d: no spawn block for %s\n", self.id, className);
        Entity::DeleteSpawnBlock();
        return -1;
    }
    if (write) write(*Entity::EntitySpawnBlock, context);
    const int child = self.SpawnEntityAfterMe(EntityClassIDFromName(className), type);
    Entity::DeleteSpawnBlock();
    return child;
}

int SpawnGun(ENTITYVEXAEnemyNPC& npc, BEHAVIOURMODEL& strat) {
    // The writer is a plain function pointer and can't capture, so the NPC travels as context. It
    // must be cast back to exactly the type passed in.
    return SpawnChild(
        npc, strat, "Gun", SPAWN_RELATIVE_TO_BONE, 8,
        [](SpawnData& b, const void* c) {
            WritePlacement(b);
            b.SetSpawnBlockINT(static_cast<const ENTITYVEXAEnemyNPC*>(c)->weaponType);
            b.SetSpawnBlockINT(6);
        },
        &npc);
}

// Copies the grenade choice, velocity, fuse and tick delay from the NPC as they stand now, so they
// must be set before the call.
int SpawnGrenade(ENTITYVEXAEnemyNPC& npc, BEHAVIOURMODEL& strat) {
    return SpawnChild(
        npc, strat, "BulletGrenade", SPAWN_RELATIVE_TO_BONE, 48,
        [](SpawnData& b, const void* c) {
            const auto* e = static_cast<const ENTITYVEXAEnemyNPC*>(c);
            WritePlacement(b);
            for (int i = 0; i < 3; ++i) b.SetSpawnBlockINT(0);
            b.SetSpawnBlockINT(e->grenadeChoice);
            b.SetSpawnBlockVECTOR(e->grenadeVelocity);
            b.SetSpawnBlockFLOAT(e->grenadeFuse);
            b.SetSpawnBlockFLOAT(e->grenadeTickDelay);
            b.SetSpawnBlockBOOL(0);
            b.SetSpawnBlockINT(-1);
            b.SetSpawnBlockBOOL(1);
        },
        &npc);
}

int SpawnFloorPolygon(ENTITYVEXAAINPC& npc, BEHAVIOURMODEL& strat) {
    return SpawnChild(npc, strat, "RectanglePolygon", SPAWN_PARENT_MATRIX, 0, nullptr, nullptr);
}

// An NPC flagged as having a map model keeps it, and the kind's default is not loaded.
void LoadModelUnlessMapModel(ENTITYVEXAAINPC& npc, const char* model) {
    if (!(npc.flagsA & ENTITY_MAP_MODEL)) npc.ENTITYLoadModel(model, nullptr);
}

void MakeCollidable(ENTITYVEXAAINPC& npc) {
    npc.MakeMeCollidable();
    npc.SetCollision(8, 8);
}

void JoinGroup(Entity& e, const char* group) {
    if (theWorld) theWorld->WORLDAddToWorldGroup(e.id, group);
}

void AddSoundTriggers(ENTITYVEXAAINPC& npc) {
    npc.AddGlobalTrigger(NPCKS_LEFT_FOOTSTEP, TRIGGER_ANIMATION, 0, 18.0f);
    npc.AddGlobalTrigger(NPCKS_RIGHT_FOOTSTEP, TRIGGER_ANIMATION, 0, 19.0f);
    npc.AddGlobalTrigger(NPCKS_BODY_FALL, TRIGGER_ANIMATION, 0, 21.0f);
}

void PlayBodyFall(ENTITYVEXAAINPC& npc) {
    if (IBodyFallManager* m = theWorld ? theWorld->GetBodyFallManager() : nullptr) m->PlayBodyFallSoundOnEntity(&npc);
}

// Foot 0 is the left; any other value plays the right.
void PlayFootstep(ENTITYVEXAAINPC& npc, int foot) {
    if (IFootstepManager* m = theWorld ? theWorld->GetFootstepManager() : nullptr)
        m->PlayFootstepSoundOnEntity(&npc, foot == 0 ? IFootstepManager::Left : IFootstepManager::Right);
}

void PlayMedicBodyFall(ENTITYVEXAAINPC& npc, KAV::ISndResource* const (&sounds)[2]) {
    // Without a world the first sound is used. The chosen entry may be null, in which case nothing
    // plays but the range is still set.
    const int coin = theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
    if (KAV::ISndResource* s = sounds[coin == 0 ? 0 : 1]) npc.Sound_Play(s, nullptr);
    npc.Sound_SetRange(400.0f, 4000.0f);
}

} // namespace npckind
