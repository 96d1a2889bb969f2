/*
 * Runs a dish that is operated twice: the first use turns it, the second places a charge on it,
 * and about three seconds after arming it explodes and collapses. OperateMethod handles the two
 * uses, while Run checks the animation and the fuse and makes the later changes. They share
 * DishState, which says how far the dish has come, and DishCharge, the id of the placed charge.
 * The numbered state methods take no part in this progress; they only set the dish up and hold it
 * in place.
 */
#include "GameEntities/HEADERS/SatelliteDish.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<SatelliteDish> SatelliteDishFactoryBase{"SatelliteDish", "ENTITYVEXAOperatable", 0x8475c0,
                                                                  1};
// SpawnExplosives finds the class by this name, so the two strings must stay equal. If the lookup
// fails, no charge is spawned and the dish stays turned without arming.
constinit EntityFactoryOf<Explosives> ExplosivesFactoryBase{"Explosives", "ENTITYsentient", 0, 0};

// The position in this table is the slot number used elsewhere: 0 is the turn that OperateMethod
// starts and Run waits for, 1 is the collapse that Run starts.
const ENTITYanimatedsentient::animactionmap SatelliteDish::DishActions[2] = {
    {"satellite_dish-rotate", nullptr, 0, "satellite_dish-rotate", nullptr},
    {"satellite_dish-collapse", nullptr, 0, "satellite_dish-collapse", nullptr}};

namespace {
// SetState indexes this with the state number, so the order must match the DISH_ values and a new
// state needs a name here.
const char* const kDishStateNames[4] = {"intact", "turned", "charge armed", "collapsed"};
constexpr int kDishEnquireReply = 0x800040;
constexpr int kDishOperableType = 6;
} // namespace

void SatelliteDish::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
}

void SatelliteDish::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // The order of this list is the order of the sound indices in the record, explosion first and
    // turn second.
    for (KAV::ISndResource** s : {&DishExplosionSound, &DishTurnSound}) {
        int index = -1;
        if (!record->ReadIntData(&index)) index = -1;
        // A failed read or a negative index ends as a null sound, which is why both places that
        // play a sound test the pointer first.
        const char* name = index >= 0 ? record->GetFixupString(index) : "";
        *s = name && *name ? Sound_Load(name) : nullptr;
    }
}

void SatelliteDish::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    InitialiseActionMap(DishActions, 0);
    DishState = DISH_INTACT;
    // A negative time stands for a fuse that has not started; Run sets it to zero on arming.
    DishFuseTime = -1.0f;
    // Run takes -1 to mean that no charge has been placed, and does not arm the dish while it
    // lasts.
    DishCharge = -1;
}

KAV::ISndResource* SatelliteDish::MySoundResource(int i) const {
    return i == 0 ? DishExplosionSound : i == 1 ? DishTurnSound : nullptr;
}

void SatelliteDish::SetState(int s) {
    DishState = s;
    MissionTrace("dish %d: %s", id, kDishStateNames[s]);
}

// Answers the requester with the dish's position and five values. Only the last depends on the
// state: 1 while the dish is intact, 3 afterwards. If the packet cannot be opened, no reply is
// sent.
void SatelliteDish::SemaphoreSelectionData(int requesterId) {
    if (!theWorld) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 5)) return;
    AddMessagePacketBlockINT(1);
    AddMessagePacketBlockINT(0);
    AddMessagePacketBlockINT(0);
    AddMessagePacketBlockINT(0);
    AddMessagePacketBlockINT(DishState == DISH_INTACT ? 1 : 3);
    // The packet is closed only after the send, because the message still refers to it.
    theWorld->WORLDSendMessage(id, MSG_SELECT_REPLY_OPERATABLE, requesterId, matrix.row[3].Xyz(), id, supplement);
    CloseMessageData(supplement);
}

void SatelliteDish::EnquireMethod(int requesterId) {
    if (!theWorld) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 5)) return;
    AddMessagePacketBlockINT(0);
    AddMessagePacketBlockINT(0);
    AddMessagePacketBlockINT(0);
    // This value is a float among ints, so its place in the packet matters to the receiver. It
    // falls from 3 to 2 once the dish has been turned.
    AddMessagePacketBlockFLOAT(DishState == DISH_INTACT ? 3.0f : 2.0f);
    AddMessagePacketBlockINT(DishState == DISH_INTACT ? 1 : 3);
    theWorld->WORLDSendMessage(id, kDishEnquireReply, requesterId, matrix.row[3].Xyz(), kDishOperableType, supplement);
    CloseMessageData(supplement);
}

void SatelliteDish::SpawnExplosives() {
    const int cls = theWorld ? theWorld->ClassIDFromName("Explosives") : -1;
    // On failure DishCharge keeps its old value, so a first attempt that fails leaves it at -1 and
    // the dish can be operated again.
    if (cls < 0 || !SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, 0)) return;
    DishCharge = SpawnEntity(cls, SPAWN_PARENT_MATRIX);
    DeleteSpawnBlock();
}

void SatelliteDish::SpawnExplosion() {
    const int cls = theWorld ? theWorld->ClassIDFromName("Explosion") : -1;
    // The size must match the values written below: six values of four bytes make 24. Adding or
    // removing one means changing this number too.
    if (cls < 0 || !SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, 24)) return;
    EntitySpawnBlock->SetSpawnBlockINT(0);
    EntitySpawnBlock->SetSpawnBlockFLOAT(1.0f);
    EntitySpawnBlock->SetSpawnBlockINT(0);
    EntitySpawnBlock->SetSpawnBlockFLOAT(500.0f);
    EntitySpawnBlock->SetSpawnBlockINT(-1);
    EntitySpawnBlock->SetSpawnBlockBOOL(0);
    const int blast = SpawnEntity(cls, SPAWN_PARENT_MATRIX);
    DeleteSpawnBlock();
    MissionTrace("dish %d: explosion %d", id, blast);
}

// A use in the intact state turns the dish and a use in the turned state places the charge. Once
// the dish is armed or collapsed, further uses do nothing.
void SatelliteDish::OperateMethod(int operatorId) {
    if (DishState == DISH_INTACT) {
        Sound_SetRange(200.0f, 2000.0f);
        if (DishTurnSound) Sound_Play(DishTurnSound, nullptr);
        MainActionChange(0, 0, ACTION_NORMAL);
        MissionTrace("dish %d: turned by %d", id, operatorId);
        SetState(DISH_TURNED);
        return;
    }
    if (DishState != DISH_TURNED) return;
    SpawnExplosives();
    // The spawn reports its result only through DishCharge, so the entity is fetched by id and
    // stays null if the spawn failed.
    Entity* charge = DishCharge >= 0 && theWorld ? theWorld->GetEntityFromWorld(DishCharge) : nullptr;
    MathLib::Matrix bone = MathLib::Matrix::_identity;
    // Without the bone the charge stays where it was spawned, at the dish.
    if (charge && GetBoneWorldTransform("Bomb-placement", bone)) charge->matrix = bone * matrix;
    MissionTrace("dish %d: charge %d placed by %d", id, DishCharge, operatorId);
}

void SatelliteDish::Run() {
    ENTITYVEXAOperatable::Run();
    // Arming needs both the charge and the end of the turn animation, in either order. If the
    // charge is placed while the dish is still turning, the fuse waits for the animation.
    if (DishState == DISH_TURNED && DishCharge != -1) {
        if (MainActionComplete(0)) {
            DishFuseTime = 0.0f;
            SetState(DISH_ARMED);
        }
    } else if (DishState == DISH_ARMED) {
        // The frame that arms the dish adds no time, since this is the other branch. The test is
        // strict: with steps of 0.5 s the sum is 3.0 after six frames, which is not enough, and
        // the seventh sets off the blast.
        DishFuseTime += WorldFrameStep();
        if (DishFuseTime > 3.0f) {
            SpawnExplosion();
            Sound_SetRange(500.0f, 50000.0f);
            if (DishExplosionSound) Sound_Play(DishExplosionSound, nullptr);
            // The charge is looked up by its id: it may have gone meanwhile.
            if (Entity* charge = theWorld ? theWorld->GetEntityFromWorld(DishCharge) : nullptr)
                charge->RemoveMeFromWorld(true);
            MainActionChange(1, 0, ACTION_NORMAL);
            // Neither branch above matches this state, so the explosion and the collapse happen
            // once.
            SetState(DISH_COLLAPSED);
        }
    }
}

int SatelliteDish::Init() {
    // A dish that already has its model from the map keeps it; only one without it loads the
    // default.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kModel, nullptr);
    SetGravity(false);
    SetIgnorePVS(true);
    SetCollisionPassive(6);
    AddGlobalTrigger(1, TRIGGER_ANIMATION, 0, 10.0f);
    AddGlobalTrigger(2, TRIGGER_ANIMATION, 0, 11.0f);
    // Goes to Idle, which is state 3, and not to Stay1 or Stay2, the states named in the two
    // triggers above.
    return 3;
}

// Returns its own number, so the dish remains in this state until something else moves it.
int SatelliteDish::Stay1() {
    return 1;
}

int SatelliteDish::Stay2() {
    return 2;
}

int SatelliteDish::Idle() {
    return 3;
}

void SatelliteDish::Despatch(int state, bool isTrigger) {
    // The first entry is state -3, so Init is 0, Stay1 is 1, Stay2 is 2 and Idle is 3. The numbers
    // returned by the methods and given to the triggers depend on this order.
    static int (SatelliteDish::*const kStates[])() = {
        &SatelliteDish::FlagScriptScheduleManager, &SatelliteDish::RunScript,
        &SatelliteDish::FlagScriptExecutionManager, &SatelliteDish::Init, &SatelliteDish::Stay1,
        &SatelliteDish::Stay2, &SatelliteDish::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

int Explosives::Init() {
    ENTITYLoadModel(kModel, nullptr);
    // Without gravity the charge stays where OperateMethod puts it.
    SetGravity(false);
    return 1;
}

// The charge does nothing by itself; the dish counts the fuse and removes it.
int Explosives::MainLoop() {
    return 1;
}

void Explosives::Despatch(int state, bool isTrigger) {
    static int (Explosives::*const kStates[])() = {&Explosives::FlagScriptScheduleManager, &Explosives::RunScript,
                                                   &Explosives::FlagScriptExecutionManager, &Explosives::Init,
                                                   &Explosives::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
