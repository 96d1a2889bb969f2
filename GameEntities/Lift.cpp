/*
 * Drives a two-stop lift through four resting states, top or bottom with doors closed or open.
 * Each state waits for an activation message, plays its door and travel actions in order, starts
 * the script event of the stop and returns the next state. The waiting helpers return false when a
 * state change is forced on them and leave its number in the shared member forced, which the state
 * must return at once. Meanwhile UpdatePosition moves the slaved entities along with the model's
 * "lift" bone.
 */
#include "GameEntities/HEADERS/Lift.h"

#include <algorithm>

#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<Lift> LiftFactoryBase{"Lift", "ENTITYanimatedsentient", 0x3043df67, 1};

// The rows are indexed by the LIFT_ action numbers, as Play does for its trace, so their order
// must follow those constants. The count of 6 is repeated in InitialiseEntityMembers.
const ENTITYanimatedsentient::animactionmap Lift::LiftDefaultAnimationActionMap[6] = {
    {"lift-ascend", nullptr, 0, "lift-ascend", nullptr},
    {"lift-descend", nullptr, 0, "lift-descend", nullptr},
    {"lift-doorsopentop", nullptr, 0, "lift-doorsopentop", nullptr},
    {"lift-doorsopenbottom", nullptr, 0, "lift-doorsopenbottom", nullptr},
    {"lift-doorsclosetop", nullptr, 0, "lift-doorsclosetop", nullptr},
    {"lift-doorsclosebottom", nullptr, 0, "lift-doorsclosebottom", nullptr}};

namespace {
// Indexed by state number, so the order must match the states after the three script entries in
// Despatch.
const char* const kLiftStateNames[5] = {"Init", "TopClosed", "TopOpen", "BottomClosed", "BottomOpen"};
}

Lift::~Lift() {
    delete Slaves;
}

void Lift::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
    SlaveList.clear();
    if (!block) return;
    // A spawned lift reads its values; it has no sounds and no slaves.
    StartPosition = block->ReadSpawnBlockINT();
    // Reads and drops the five values that stand where a map record has its sound indexes, so that
    // the next read lands on the effects.
    for (int i = 0; i < 5; ++i) block->ReadSpawnBlockINT();
    BottomEvent = block->ReadSpawnBlockEFFECT();
    TopEvent = block->ReadSpawnBlockEFFECT();
    SlaveCount = block->ReadSpawnBlockINT();
}

void Lift::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    SlaveList.clear();
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadIntData(&StartPosition)) StartPosition = 0;
    // Each sound is stored as an index into the record's strings; a missing or negative index or
    // an empty name leaves that sound null. The list order is the order in the record.
    for (KAV::ISndResource** s : {&DoorsOpenSound, &DoorsCloseSound, &MoveStartSound, &ArriveSound, &MoveSound}) {
        int index = -1;
        if (!record->ReadIntData(&index)) index = -1;
        const char* name = index >= 0 ? record->GetFixupString(index) : "";
        *s = name && *name ? Sound_Load(name) : nullptr;
    }
    if (!record->ReadEffectData(&BottomEvent)) BottomEvent = effect{0, -1};
    if (!record->ReadEffectData(&TopEvent)) TopEvent = effect{0, -1};
    if (!record->ReadIntData(&SlaveCount)) SlaveCount = 0;
    if (SlaveCount < 0) {
        DbgPrint("WARNING: Lift::FromMap: map record %d gives %d slaves; none carried.\n", mapIndex, SlaveCount);
        return;
    }
    if (SlaveCount == 0) return;
    int size = 0;
    const unsigned char* block = record->GetInstanceData(size);
    if (!block) {
        DbgPrint("WARNING: Lift::FromMap: map record %d lacks its slave block; none carried.\n", mapIndex);
        return;
    }
    // Trusts neither number alone: a count of 5 with a block of 14 bytes gives min(5, 3) = 3
    // slaves, so the loop stays inside the block.
    const int n = std::min(SlaveCount, size / 4);
    if (n < SlaveCount)
        DbgPrint("WARNING: Lift::FromMap: map record %d's slave block holds %d of %d slaves.\n", mapIndex, n,
                 SlaveCount);
    for (int i = 0; i < n; ++i) {
        const unsigned char* p = block + 4 * i;
        // Builds the index from four bytes, lowest first, so it depends on neither alignment nor
        // the machine's byte order: 2C 01 00 00 gives 300.
        SlaveList.push_back(static_cast<int>(static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 |
                                             static_cast<unsigned>(p[2]) << 16 | static_cast<unsigned>(p[3]) << 24));
    }
}

void Lift::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(LiftDefaultAnimationActionMap, 6, 0);
}

void Lift::RemoveMeFromWorld(bool fromOwnThread) {
    delete Slaves;
    // Cleared so that the destructor does not delete the list a second time.
    Slaves = nullptr;
    SlaveList.clear();
    ENTITYanimatedsentient::RemoveMeFromWorld(fromOwnThread);
}

KAV::ISndResource* Lift::MySoundResource(int i) const {
    KAV::ISndResource* const sounds[5] = {DoorsOpenSound, DoorsCloseSound, MoveStartSound, ArriveSound, MoveSound};
    return i >= 0 && i < 5 ? sounds[i] : nullptr;
}

void Lift::UpdatePosition() {
    MathLib::Vec3f bone{};
    if (!GetBoneWorldPos("lift", bone)) {
        DbgPrint("ERROR: Lift::UpdatePosition: No \"lift\" bone.\n");
        return;
    }
    // The first call with a bone turns map indexes into entity ids and fixes each offset from the
    // bone's position at that moment. A slave not found then is left out for good, since the list
    // is built once.
    if (!Slaves) {
        Slaves = new std::vector<Slave>;
        for (int index : SlaveList) {
            const int slave = theWorld ? theWorld->WORLDFindInstantiatedMember(index) : -1;
            Entity* e = slave < 0 ? nullptr : EntityFromWorld(slave);
            if (!e) {
                DbgPrint("WARNING: Lift::UpdatePosition: Couldn't find entity slaved to lift.\n");
                continue;
            }
            Slaves->push_back({slave, e->matrix.row[3].Xyz() - bone});
        }
        MissionTrace("lift %d: carries %d of %d slaves", id, static_cast<int>(Slaves->size()),
                     static_cast<int>(SlaveList.size()));
    }
    for (const Slave& s : *Slaves)
        if (Entity* e = EntityFromWorld(s.ID)) {
            // Only the position row is replaced, so a slave keeps its own rotation. With the bone
            // at y 100 and a slave at 110, the offset is 10, and a bone lowered to -200 puts the
            // slave at -190.
            const MathLib::Vec3f p = bone + s.Offset;
            e->matrix.row[3] = MathLib::Vec4f{p.x, p.y, p.z, 1.0f};
        }
}

void Lift::StartEvent(const effect& e) {
    if (e.script != -1) ScriptStart(e.script, true);
}

// Sleeps until the message comes. On false the caller must return forced, or the requested state
// change would be lost.
bool Lift::WaitForActivation() {
    while (!LookForMessage(MSG_ACTIVATE)) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    return true;
}

// Asks again after each sleep until the action is accepted, starts the sounds, then sleeps until
// it completes. If the model lacks the action, both loops are skipped: the sounds still start and
// the lift moves on at once.
bool Lift::Play(int action, KAV::ISndResource* sound, KAV::ISndResource* also) {
    const bool has = HasAnimation(action);
    while (has && !MainActionChange(action, 0, ACTION_NORMAL)) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    if (sound) Sound_PlayWithVolumeFromNamedBone(sound, 1.0f, "lift", nullptr);
    if (also) Sound_PlayWithVolumeFromNamedBone(also, 1.0f, "lift", nullptr);
    MissionTrace("lift %d: %s", id, LiftDefaultAnimationActionMap[action].actionName);
    // An action the model lacks is not waited for.
    while (has && !MainActionComplete(0)) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    return true;
}

int Lift::End(int next) {
    // Messages of type 0 that arrived during the sequence are dropped, so the next state does not
    // see them.
    ClearMyMessagesOfType(0);
    MissionTrace("lift %d: %s", id, kLiftStateNames[next]);
    return next;
}

int Lift::Init() {
    forced = -1;
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    Sound_SetRange(100.0f, 4000.0f);
    SetCollision(16, 16);
    // Maps StartPosition to an opening action and a state: 0 gives TopOpen, 1 TopClosed, 2
    // BottomOpen and 3 BottomClosed. The action is requested without waiting for it to finish, and
    // another value falls back to TopClosed.
    static const struct {
        int action, next;
    } kStart[4] = {{LIFT_DOORS_OPEN_TOP, 2}, {LIFT_DOORS_CLOSE_TOP, 1}, {LIFT_DOORS_OPEN_BOTTOM, 4},
                   {LIFT_DOORS_CLOSE_BOTTOM, 3}};
    if (StartPosition < 0 || StartPosition > 3) {
        DbgPrint("ERROR: Lift::Init: Got unknown start position.\n");
        MissionTrace("lift %d: unknown start position %d", id, StartPosition);
        return 1;
    }
    if (HasAnimation(kStart[StartPosition].action)) MainActionChange(kStart[StartPosition].action, 0, ACTION_NORMAL);
    MissionTrace("lift %d: starts %s", id, kLiftStateNames[kStart[StartPosition].next]);
    return kStart[StartPosition].next;
}

int Lift::TopClosed() {
    if (!WaitForActivation()) return forced;
    // The event starts before the doors open, and no trip is counted because the lift has not
    // travelled.
    StartEvent(TopEvent);
    if (!Play(LIFT_DOORS_OPEN_TOP, DoorsOpenSound)) return forced;
    return End(2);
}

int Lift::TopOpen() {
    if (!WaitForActivation()) return forced;
    if (!Play(LIFT_DOORS_CLOSE_TOP, DoorsCloseSound)) return forced;
    if (!Play(LIFT_DESCEND, MoveStartSound, MoveSound)) return forced;
    // Ends the travel sounds; the arrival sound has to start after this call or it would be
    // stopped too. A state change forced during the descent returns before this point, so neither
    // the trip nor the event happens.
    Sound_StopAll();
    if (ArriveSound) Sound_PlayWithVolumeFromNamedBone(ArriveSound, 1.0f, "lift", nullptr);
    ++trips;
    StartEvent(BottomEvent);
    if (!Play(LIFT_DOORS_OPEN_BOTTOM, DoorsOpenSound)) return forced;
    return End(4);
}

int Lift::BottomClosed() {
    if (!WaitForActivation()) return forced;
    StartEvent(BottomEvent);
    if (!Play(LIFT_DOORS_OPEN_BOTTOM, DoorsOpenSound)) return forced;
    return End(4);
}

// Mirrors TopOpen for the way up: close, ascend, silence the travel sounds, announce the arrival,
// then start TopEvent and open the top doors.
int Lift::BottomOpen() {
    if (!WaitForActivation()) return forced;
    if (!Play(LIFT_DOORS_CLOSE_BOTTOM, DoorsCloseSound)) return forced;
    if (!Play(LIFT_ASCEND, MoveStartSound, MoveSound)) return forced;
    Sound_StopAll();
    if (ArriveSound) Sound_PlayWithVolumeFromNamedBone(ArriveSound, 1.0f, "lift", nullptr);
    ++trips;
    StartEvent(TopEvent);
    if (!Play(LIFT_DOORS_OPEN_TOP, DoorsOpenSound)) return forced;
    return End(2);
}

void Lift::Despatch(int state, bool isTrigger) {
    static int (Lift::*const kStates[])() = {&Lift::FlagScriptScheduleManager, &Lift::RunScript,
                                             &Lift::FlagScriptExecutionManager, &Lift::Init, &Lift::TopClosed,
                                             &Lift::TopOpen, &Lift::BottomClosed, &Lift::BottomOpen};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
