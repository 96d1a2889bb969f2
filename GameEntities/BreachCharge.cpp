/*
 * Runs an explosive charge placed on a door. Init plays the placing sound, waits out the set-up
 * time and loads the model; MainLoop waits out the countdown, starts the blast sound, spawns the
 * explosion, tells the door and posts a world event before removing the charge. Both are states
 * run through DespatchStates, and each returns the number of the state to go to. Their timed waits
 * go through Wait, which stores an interrupting state number in forced for the caller to return.
 * DoorID is read from spawn or map data before initialisation, and -1 means no door.
 */
#include "GameEntities/HEADERS/BreachCharge.h"

#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<BreachCharge> BreachChargeFactoryBase{"BreachCharge", "ENTITYsentient", 0xd2e, 1};

BreachCharge::~BreachCharge() = default;

void BreachCharge::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) DoorID = block->ReadSpawnBlockINT();
}

void BreachCharge::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // -1 is the value the later steps test for, so a failed read gives a charge that still blows
    // but is neither aligned with a door nor sends one a message.
    if (!record->ReadIntData(&DoorID)) DoorID = -1;
}

void BreachCharge::AlignWith(const MathLib::Matrix& door) {
    // Row-vector convention: row i of R x C is sum_k R[i][k] C[k].
    const MathLib::Matrix c = matrix;
    for (int i = 0; i < 3; ++i) {
        const MathLib::Vec4f& r = door.row[i];
        MathLib::Vec4f out{0, 0, 0, 0};
        const float w[4] = {r.x, r.y, r.z, 0.0f};
        for (int k = 0; k < 4; ++k) {
            out.x += w[k] * c.row[k].x;
            out.y += w[k] * c.row[k].y;
            out.z += w[k] * c.row[k].z;
            out.w += w[k] * c.row[k].w;
        }
        matrix.row[i] = out;
    }
    // The position row of R is (0, 0, 0, 1): the charge keeps its position.
    matrix.row[3] = c.row[3];
    aligned = true;
}

void BreachCharge::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    if (DoorID != -1) {
        // A door id naming no entity gives no alignment; the door is looked
        // up again when the charge blows.
        if (Entity* door = EntityFromWorld(DoorID))
            AlignWith(door->matrix);
        else
            DbgPrint("WARNING: BreachCharge::InitialiseEntityMembers: no door %d to line up with.\n", DoorID);
    }
    flagsA |= 0x800000;
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "SELECTABLEITEMS");
}

void BreachCharge::RemoveMeFromWorld(bool fromOwnThread) {
    // Undoes the group entry made in InitialiseEntityMembers, before the base class takes the
    // entity out of the world.
    if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "SELECTABLEITEMS");
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

// Returns true when the time is up and false when SleepInState reports a state to change to, which
// is then in forced. With steps of 0.02 and a wait of 0.05 the sum runs 0.02, 0.04, 0.06, so it
// yields twice.
bool BreachCharge::Wait(float seconds) {
    // Each frame's step is added, the first without a yield; once the sum
    // reaches the wait no further yield is made.
    float counter = 0.0f;
    for (;;) {
        const float dt = theWorld ? theWorld->frameStep : 0.0f;
        if (!(dt > 0.0f)) return true; // no time passes: never wait for ever
        counter += dt;
        if (counter >= seconds) return true;
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
}

int BreachCharge::DoExplo() {
    Thread* running = Thread::Running();
    // The hold covers the whole use of the shared spawn block and is lowered on both paths,
    // whether or not the block could be set up.
    if (running) running->RaiseHoldCount();
    const int blast = theWorld ? theWorld->ClassIDFromName("ShapedChargeExplosion") : 0;
    // The 8 bytes are the two floats written below; another value in the block needs a larger size
    // here.
    if (SetUpSpawnBlock(blast, SPAWN_PARENT_MATRIX, 8)) {
        EntitySpawnBlock->SetSpawnBlockFLOAT(200.0f);
        EntitySpawnBlock->SetSpawnBlockFLOAT(500.0f);
        blastSpawned = SpawnEntity(blast, SPAWN_PARENT_MATRIX);
        DeleteSpawnBlock();
    }
    if (running) running->LowerHoldCount();
    return 1;
}

int BreachCharge::Init() {
    forced = -1;
    SetGravity(false);
    PlacedSound = Sound_Load("Sfx\\Strat-specific\\BreachCharge\\breachingcharge-placed.wav");
    Sound_SetRange(500.0f, 50000.0f);
    if (PlacedSound) Sound_Play(PlacedSound, nullptr);
    MissionTrace("charge %d: placed on door %d", id, DoorID);
    if (!Wait(kSetUpTime)) return forced;
    ENTITYLoadModel(kModel, nullptr);
    movementSurfaceMask = 0x4000;
    SetCollision(COLL_UNREGISTER, 8);
    BlastSound = Sound_Load("Sfx\\Strat-specific\\ShapedChargeExplosion\\shapedcharge-explode_01.wav");
    MissionTrace("charge %d: set up, counting down", id);
    return 1;
}

int BreachCharge::MainLoop() {
    if (!Wait(kCountdown)) return forced;
    if (BlastSound) Sound_Play(BlastSound, nullptr);
    MissionTrace("charge %d: blast sound", id);
    if (!Wait(kSoundLead)) return forced;
    DoExplo();
    flagsA |= ENTITY_INVISIBLE;
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    MissionTrace("charge %d: blows at (%.0f, %.0f, %.0f)", id, at.x, at.y, at.z);
    // The blast and the event below do not depend on the door, so a charge without one still
    // explodes and is still announced.
    if (DoorID != -1 && theWorld) {
        // The door is looked up now: one gone since the charge was placed
        // gets no message.
        if (EntityFromWorld(DoorID))
            theWorld->WORLDSendMessageImmediate(id, MSG_DOOR_BREACH, DoorID, at, id, nullptr);
        else
            MissionTrace("charge %d: door %d is gone", id, DoorID);
    }
    if (theWorld && theWorld->GetMessageBoard()) {
        packet* supplement = nullptr;
        if (OpenMessageData(&supplement, 1)) {
            AddMessagePacketBlockVECTOR(matrix.row[2].Xyz());
            theWorld->WORLDRegisterWorldEvent(id, EVT_DOOR_BREACHED, at, id, supplement);
            CloseMessageData(supplement);
        }
    }
    // The charge is already invisible here and stays in the world only until its sound ends. With
    // no sound loaded it is removed at once.
    while (BlastSound && Sound_IsPlaying(BlastSound)) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    MissionTrace("charge %d: gone", id);
    RemoveMeFromWorld(true);
    return 2; // no state 2: the strat waits for its removal
}

void BreachCharge::Despatch(int state, bool isTrigger) {
    // The -3 below is the state number of the first entry, so Init is state 0 and MainLoop state
    // 1. Inserting an entry shifts the numbers the states return.
    static int (BreachCharge::*const kStates[])() = {&BreachCharge::FlagScriptScheduleManager,
                                                     &BreachCharge::RunScript,
                                                     &BreachCharge::FlagScriptExecutionManager, &BreachCharge::Init,
                                                     &BreachCharge::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
