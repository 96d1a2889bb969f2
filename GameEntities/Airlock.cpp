/*
 * Runs sliding airlock doors and the wheels that work them, two entities that talk by world
 * messages. Operating a wheel sends MSG_TRIGGER to its listed doors; a door checks whether it may
 * move and answers opening, closing or refused, and the wheel turns on the first two answers. The
 * check runs as a frame trigger beside the door's idle and moving states, so a request made during
 * a move still gets an answer. ActionState and PositionState carry the outcome between the
 * trigger, the move states and linked doors.
 */
#include "GameEntities/HEADERS/Airlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<AirlockDoor> AirlockDoorFactoryBase{"AirlockDoor", "ENTITYsentient", 0xdd3d45c, 1};
constinit EntityFactoryOf<AirlockDoorHandle> AirlockDoorHandleFactoryBase{"AirlockDoorHandle",
                                                                          "ENTITYVEXAOperatable", 0x3aefb, 1};

// The position in this table is the action number: Turn(0) plays TURN and Turn(1) plays
// TURN-REVERSED, so the order must stay.
const ENTITYanimatedsentient::animactionmap AirlockDoorHandle::AirlockDoorHandleDefaultAnimationActionMap[2] = {
    {"TURN", nullptr, 0, "turn", nullptr}, {"TURN-REVERSED", nullptr, 0, "turn-reversed", nullptr}};

namespace {

// Builds the value low byte first, so neither the block's alignment nor the machine's byte order
// matters: bytes 34 12 00 00 give 0x1234.
std::uint32_t AirlockWord(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Copies the bit pattern with memcpy, because reading a float through a cast pointer would break
// the aliasing rules.
float AirlockFloat(const unsigned char* p) {
    const std::uint32_t w = AirlockWord(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

float AirlockFrameStep() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

// The map indices a length-prefixed block holds, at most `count`.
std::vector<int> AirlockIndexList(PersistData* record, int count, const char* who, int mapIndex) {
    std::vector<int> out;
    if (count <= 0) {
        if (count < 0)
            DbgPrint("WARNING: %s::FromMap: map record %d gives a count of %d; the list is empty.\n", who, mapIndex,
                     count);
        return out;
    }
    int size = 0;
    // Both callers have already taken the record's first block, so this call takes the list that
    // follows it; the order of the calls decides which block is read.
    const unsigned char* block = record->GetInstanceData(size);
    if (!block) {
        DbgPrint("WARNING: %s::FromMap: map record %d lacks its list block; the list is empty.\n", who, mapIndex);
        return out;
    }
    // The shorter of count and block wins: a count of 5 with a 14-byte block gives 14 / 4 = 3
    // entries.
    const int n = std::min(count, size / 4);
    if (n < count)
        DbgPrint("WARNING: %s::FromMap: map record %d's list block holds %d of %d entries.\n", who, mapIndex, n, count);
    for (int i = 0; i < n; ++i) out.push_back(static_cast<int>(AirlockWord(block + 4 * i)));
    return out;
}

const char* AirlockAnswerName(int code) {
    return code == MSG_AIRLOCK_OPENING ? "opening" : code == MSG_AIRLOCK_CLOSING ? "closing" : "refused";
}

} // namespace

// ---- the door ---------------------------------------------------------------------

AirlockDoor::~AirlockDoor() = default;

void AirlockDoor::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    OpenEvent = block->ReadSpawnBlockEFFECT();
    CloseEvent = block->ReadSpawnBlockEFFECT();
    LinkCount = block->ReadSpawnBlockINT();
    MoveSpeed = block->ReadSpawnBlockFLOAT();
    PlayerClearRadius = block->ReadSpawnBlockFLOAT();
    AutoCloseDelay = block->ReadSpawnBlockFLOAT();
    // A spawned door has no list, whatever its count says.
    LinkedDoors.clear();
    ReadBounds();
}

// The record holds two blocks, the fixed fields and then the map indices of the linked doors. The
// bounds are read even without a record, since they depend on the model alone.
void AirlockDoor::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    LinkedDoors.clear();
    if (record) {
        int size = 0;
        const unsigned char* block = record->GetInstanceData(size);
        if (!block) size = 0;
        if (size < kFirstBlockBytes)
            DbgPrint("WARNING: AirlockDoor::FromMap: map record %d's first block holds %d bytes of %d; the fields "
                     "it lacks stay unset.\n",
                     mapIndex, size, kFirstBlockBytes);
        // Field by field, as far as the block goes.
        auto word = [&](int at, auto fill) {
            // Fills a field only if its four bytes lie inside the block: with 18 bytes the words
            // at 0 to 12 are read, but LinkCount at 16 would need 20.
            if (at + 4 <= size) fill(block + at);
        };
        word(0, [&](const unsigned char* p) { OpenEvent.kind = static_cast<int>(AirlockWord(p)); });
        word(4, [&](const unsigned char* p) { OpenEvent.script = static_cast<int>(AirlockWord(p)); });
        word(8, [&](const unsigned char* p) { CloseEvent.kind = static_cast<int>(AirlockWord(p)); });
        word(12, [&](const unsigned char* p) { CloseEvent.script = static_cast<int>(AirlockWord(p)); });
        word(16, [&](const unsigned char* p) { LinkCount = static_cast<int>(AirlockWord(p)); });
        word(20, [&](const unsigned char* p) { MoveSpeed = AirlockFloat(p); });
        word(24, [&](const unsigned char* p) { PlayerClearRadius = AirlockFloat(p); });
        word(28, [&](const unsigned char* p) { AutoCloseDelay = AirlockFloat(p); });
        LinkedDoors = AirlockIndexList(record, LinkCount, "AirlockDoor", mapIndex);
    }
    ReadBounds();
}

// Travel is the model's full height, so an open door stands its own height above its closed place.
void AirlockDoor::ReadBounds() {
    MathLib::BBox3 box{};
    if (model) model->MyBounds(box);
    ModelTop = box.max.y;
    ModelBottom = box.min.y;
    Travel = box.max.y - box.min.y;
}

// The position held now becomes the closed one. CalcPosition measures from it and not from the
// current matrix, so rounding does not build up over many moves.
void AirlockDoor::InitialiseEntityMembers() {
    StartPosition = matrix.row[3].Xyz();
    PositionState = POSITION_DOWN;
    ActionState = ACTION_STILL;
    OpenTime = 0.0f;
    ENTITYsentient::InitialiseEntityMembers();
}

// Turns distance t along the travel into a height by half a cosine wave, so the door starts and
// stops gently. With Travel 200, t = 50 gives (1 - 0.707) * 0.5 * 200, about 29; t = 100 gives 100
// and t = 200 gives 200.
void AirlockDoor::CalcPosition(float t) {
    // A door without height stays where it started (the ease divides by it).
    float rise = 0.0f;
    if (Travel > 0.0f && std::isfinite(Travel))
        rise = (1.0f - MathLib::TableCos(MathLib::gPI * t / Travel)) * 0.5f * Travel;
    matrix.row[3] = MathLib::Vec4f{StartPosition.x, StartPosition.y + rise, StartPosition.z, 1.0f};
}

// A door in motion refuses either target. Beyond that, closing depends on the player's distance
// and opening on the linked doors.
bool AirlockDoor::IsOkToChangePositionTo(POSITION_STATE target) {
    if (ActionState != ACTION_STILL) return false;
    if (target == POSITION_DOWN) {
        const int player = theWorld ? theWorld->WORLDFind(0, "PLAYER", 1) : -1;
        Entity* p = player == -1 ? nullptr : EntityFromWorld(player);
        // With no player to measure against, the door stays open.
        if (!p) return false;
        const float dx = p->matrix.row[3].x - matrix.row[3].x, dz = p->matrix.row[3].z - matrix.row[3].z;
        // Height does not count, and the limit itself still refuses: with a radius of 300, a
        // player 180 and 240 away on the two axes is at exactly 300 and blocks the door.
        return std::sqrt(dx * dx + dz * dz) > PlayerClearRadius;
    }
    const int airlockClass = theWorld ? theWorld->ClassIDFromName("AirlockDoor") : 0;
    // Keeps linked doors from opening together: one that is moving or up blocks this one. Indices
    // without an instantiated AirlockDoor are passed over and do not block.
    for (int index : LinkedDoors) {
        const int other = theWorld ? theWorld->WORLDFindInstantiatedMember(index) : -1;
        Entity* e = other < 0 ? nullptr : EntityFromWorld(other);
        if (!e || e->classId != airlockClass) continue;
        auto* door = dynamic_cast<AirlockDoor*>(e);
        if (!door) continue;
        if (door->GetActionState() != ACTION_STILL || door->GetPositionState() == POSITION_UP) return false;
    }
    return true;
}

// Called on successive frames of a move: starts the script if none is running, then stops it once
// it has ended. The link is a reference, so the -1 stays in OpenEvent or CloseEvent and later
// moves do not start that script again.
void AirlockDoor::SimpleRunScript(effect& link) {
    if (link.script == -1) return;
    if (!(flagsA & ENTITY_SCRIPT_RUNNING)) {
        ScriptStart(link.script, true);
    } else if (flagsB & ENTITYB_SCRIPT_ENDED) {
        ScriptStop();
        link.script = -1;
    }
}

void AirlockDoor::DoSteam() {
    Thread* running = Thread::Running();
    if (running) running->RaiseHoldCount();
    const int steam = theWorld ? theWorld->ClassIDFromName("PolynomialParticleSystem") : 0;
    // The 232 bytes cover what follows the two placement vectors: 58 values of four bytes (3 + 33
    // + 7 + 4 + 4 + 2 + 5). They go in the order of PolynomialBlock::Write, so a change of that
    // layout must be made here too.
    if (SetUpSpawnBlock(steam, SPAWN_RELATIVE, 232)) {
        SpawnData* b = EntitySpawnBlock;
        using V = MathLib::Vec3f;
        b->SetSpawnBlockVECTOR(V{0, ModelBottom, 0});
        b->SetSpawnBlockVECTOR(V{0, 0, 0});
        b->SetSpawnBlockINT(128);
        b->SetSpawnBlockINT(4);
        b->SetSpawnBlockFLOAT(1.0f);
        for (const V& v : {V{50, 10, 250}, V{100, 0, 0}, V{0, 0, 0}, V{0, 0, 0}, V{0, 50, 0}, V{0, 0, 0}, V{0, 20, 0},
                           V{0, 0, 0}, V{0.5f, 0.5f, 0.5f}, V{0, 0, 0}, V{0, 0, 0}})
            b->SetSpawnBlockVECTOR(v);
        for (float f : {0.05f, -0.05f, 0.0f, 0.0f, 10.0f, 40.0f, 0.0f}) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(1);
        b->SetSpawnBlockFLOAT(1.0f);
        b->SetSpawnBlockINT(1);
        b->SetSpawnBlockFLOAT(1.5f);
        for (int i = 0; i < 4; ++i) b->SetSpawnBlockFLOAT(-0.5f);
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockFLOAT(0.0f);
        for (int v : {-1, -1, 4, 6, 1}) b->SetSpawnBlockINT(v);
        SpawnEntity(steam, SPAWN_RELATIVE);
        DeleteSpawnBlock();
    }
    if (running) running->LowerHoldCount();
}

void AirlockDoor::Answer(int requester, int code) {
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(id, code, requester, matrix.row[3].Xyz(), id, nullptr);
    MissionTrace("airlock %d: answers %d %s", id, requester, AirlockAnswerName(code));
}

int AirlockDoor::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) {
        ENTITYLoadModel(kDefaultModel, nullptr);
        // The bounds of the model loaded now (the map record gave none).
        ReadBounds();
    }
    SetCollisionPassive(COLL_FOURTH | COLL_BTREE);
    flagsB |= 0x10;
    SetGravity(false);
    // State 2 is CheckForTrigger. As a trigger it also runs while a move sleeps, which the event
    // scripts and the refusals during a move rely on.
    AddGlobalTrigger(2, TRIGGER_FRAMES, 0, 1.0f);
    Sound_SetRange(200.0f, 2000.0f);
    OpenSound = Sound_Load("Sfx\\Strat-specific\\AirlockDoor\\airlock-open.wav");
    CloseSound = Sound_Load("Sfx\\Strat-specific\\AirlockDoor\\airlock-close.wav");
    // Written as a negated comparison so that NaN is caught as well.
    if (!(MoveSpeed > 0.0f) || !std::isfinite(MoveSpeed))
        DbgPrint("WARNING: AirlockDoor::Init: move speed %g cannot move the door; each move takes one frame.\n",
                 static_cast<double>(MoveSpeed));
    return 3;
}

int AirlockDoor::CheckForTrigger() {
    if (ActionState == ACTION_RISING) SimpleRunScript(OpenEvent);
    if (ActionState == ACTION_LOWERING) SimpleRunScript(CloseEvent);
    // OpenTime goes on growing while the player is too near, so the test repeats and the door
    // closes on the first frame that finds the way clear.
    if (PositionState == POSITION_UP) {
        OpenTime += AirlockFrameStep();
        if (OpenTime > AutoCloseDelay && IsOkToChangePositionTo(POSITION_DOWN) &&
            IsOkToChangePositionTo(POSITION_DOWN)) {
            MissionTrace("airlock %d: closes by itself after %.1f s", id, static_cast<double>(OpenTime));
            TriggerNewState(5);
            return 2;
        }
    }
    // One trigger a frame; the others wait for the next.
    if (LookForMessage(MSG_TRIGGER)) {
        int requester = -1;
        ReadMessageID(requester);
        // PositionState changes at the end of a move, so a trigger during one still comes through
        // here, fails the check because the door is not still, and is refused.
        if (PositionState == POSITION_DOWN) {
            if (IsOkToChangePositionTo(POSITION_UP)) {
                Answer(requester, MSG_AIRLOCK_OPENING);
                TriggerNewState(4);
                return 2;
            }
        } else if (IsOkToChangePositionTo(POSITION_DOWN)) {
            Answer(requester, MSG_AIRLOCK_CLOSING);
            TriggerNewState(5);
            return 2;
        }
        Answer(requester, MSG_AIRLOCK_REFUSED);
    }
    return 2;
}

// Idles by returning its own number, 3, until CheckForTrigger switches to state 4 or 5.
int AirlockDoor::MainLoop() {
    return 3;
}

// An unusable speed gives the whole travel as one step, so the move loops end instead of running
// on for ever. Otherwise a speed of 100 and a frame of 0.02 s give 2 units.
float AirlockDoor::MoveStep() {
    if (!(MoveSpeed > 0.0f) || !std::isfinite(MoveSpeed)) return Travel > 0.0f ? Travel : 1.0f;
    return MoveSpeed * AirlockFrameStep();
}

int AirlockDoor::MoveUp() {
    ActionState = ACTION_RISING;
    MissionTrace("airlock %d: rising", id);
    DoSteam();
    if (OpenSound) Sound_Play(OpenSound, nullptr);
    for (float t = 0.0f; t < Travel;) {
        CalcPosition(t);
        const int forced = SleepInState();
        // A result of 0 or more is a state forced on the entity; it is passed on at once and the
        // end of the move is not run.
        if (forced >= 0) return forced;
        t += MoveStep();
    }
    // The last step may have carried t past Travel, so the end height is set exactly. OpenTime
    // restarts here, which makes the delay count from the end of the rise.
    CalcPosition(Travel);
    OpenTime = 0.0f;
    ActionState = ACTION_STILL;
    PositionState = POSITION_UP;
    MissionTrace("airlock %d: up", id);
    return 3;
}

// Runs the curve of MoveUp backwards. PositionState stays up until the door has landed, so linked
// doors remain blocked for the whole descent.
int AirlockDoor::MoveDown() {
    ActionState = ACTION_LOWERING;
    MissionTrace("airlock %d: lowering", id);
    if (CloseSound) Sound_Play(CloseSound, nullptr);
    for (float t = Travel; t > 0.0f;) {
        CalcPosition(t);
        const int forced = SleepInState();
        if (forced >= 0) return forced;
        t -= MoveStep();
    }
    CalcPosition(0.0f);
    if (OpenSound) Sound_Play(OpenSound, nullptr);
    DoSteam();
    ActionState = ACTION_STILL;
    PositionState = POSITION_DOWN;
    MissionTrace("airlock %d: down", id);
    return 3;
}

void AirlockDoor::Despatch(int state, bool isTrigger) {
    // The first entry is state -3, so Init is 0, CheckForTrigger 2, MainLoop 3, MoveUp 4 and
    // MoveDown 5; state 1 is empty. The numbers returned and triggered above depend on this order.
    static int (AirlockDoor::*const kStates[])() = {
        &AirlockDoor::FlagScriptScheduleManager, &AirlockDoor::RunScript, &AirlockDoor::FlagScriptExecutionManager,
        &AirlockDoor::Init, nullptr, &AirlockDoor::CheckForTrigger, &AirlockDoor::MainLoop, &AirlockDoor::MoveUp,
        &AirlockDoor::MoveDown};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the wheel --------------------------------------------------------------------

AirlockDoorHandle::~AirlockDoorHandle() = default;

void AirlockDoorHandle::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    Doors.clear();
    if (!block) return;
    DoorCount = block->ReadSpawnBlockINT(); // a spawned wheel has no list
}

void AirlockDoorHandle::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    Doors.clear();
    if (!record) return;
    int size = 0;
    const unsigned char* block = record->GetInstanceData(size);
    // The first block is the count alone; without it the count is 0 and the list stays empty.
    DoorCount = block && size >= 4 ? static_cast<int>(AirlockWord(block)) : 0;
    if (!block || size < 4)
        DbgPrint("WARNING: AirlockDoorHandle::FromMap: map record %d lacks its door count; no doors.\n", mapIndex);
    Doors = AirlockIndexList(record, DoorCount, "AirlockDoorHandle", mapIndex);
}

void AirlockDoorHandle::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    InitialiseActionMap(AirlockDoorHandleDefaultAnimationActionMap, 2, 0);
}

void AirlockDoorHandle::PlayTurnSound() {
    Sound_SetRange(200.0f, 2000.0f);
    if (TurnSound) Sound_Play(TurnSound, nullptr);
}

void AirlockDoorHandle::Turn(int action) {
    // A model without the turn still "turns": its sound plays.
    if (HasAnimation(action)) MainActionChange(action, 0, ACTION_NORMAL);
    PlayTurnSound();
    ++turns;
    MissionTrace("handle %d: turns %s", id, action == 0 ? "TURN" : "TURN-REVERSED");
}

// A refusal turns nothing, so the wheel stands still when the door does.
void AirlockDoorHandle::OnDoorEventMessage(int code) {
    if (code == MSG_AIRLOCK_CLOSING) Turn(0);
    if (code == MSG_AIRLOCK_OPENING) Turn(1);
}

// Drains the waiting answers by code and not by arrival: closings first, then openings, then
// refusals. Two doors that both open turn the wheel twice.
void AirlockDoorHandle::PollWorldMessage() {
    for (int code : {MSG_AIRLOCK_CLOSING, MSG_AIRLOCK_OPENING, MSG_AIRLOCK_REFUSED}) {
        while (LookForMessage(code)) {
            int door = -1;
            ReadMessageID(door);
            MissionTrace("handle %d: door %d %s", id, door, AirlockAnswerName(code));
            OnDoorEventMessage(code);
        }
    }
}

// The wheel does not turn here if it has doors; it waits for their answers. Its own id goes with
// the trigger so that a door knows whom to answer.
void AirlockDoorHandle::OperateMethod(int sender) {
    if (Doors.empty()) {
        Turn(0);
        return;
    }
    // A wheel still turning ignores the operate.
    if (!MainActionComplete(0)) return;
    WorldEntities* w = EntityWorld();
    if (!w) return;
    MissionTrace("handle %d: operated by %d", id, sender);
    for (int index : Doors) {
        const int door = w->WORLDFindInstantiatedMember(index);
        if (door < 0) continue;
        w->WORLDSendMessage(id, MSG_TRIGGER, door, matrix.row[3].Xyz(), id, nullptr);
    }
}

// The 5 given to OpenMessageData matches the five values added below, and the supplement is closed
// after the message has been sent.
void AirlockDoorHandle::EnquireMethod(int requesterId) {
    WorldEntities* w = EntityWorld();
    packet* supplement = nullptr;
    if (!w || !OpenMessageData(&supplement, 5)) return;
    AddMessagePacketBlockINT(1);
    AddMessagePacketBlockINT(1);
    AddMessagePacketBlockINT(1);
    AddMessagePacketBlockFLOAT(0.0f);
    AddMessagePacketBlockINT(-1);
    w->WORLDSendMessage(id, 0x800040, requesterId, matrix.row[3].Xyz(), 1, supplement);
    CloseMessageData(supplement);
}

int AirlockDoorHandle::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    flagsB |= 0x10;
    SetGravity(false);
    TurnSound = Sound_Load("Sfx\\Strat-specific\\AirlockDoorHandle\\handle-turn.wav");
    return 1;
}

int AirlockDoorHandle::MainLoop() {
    return 1;
}

void AirlockDoorHandle::Despatch(int state, bool isTrigger) {
    // Counted from -3, Init is state 0 and MainLoop state 1, the number both of them return.
    static int (AirlockDoorHandle::*const kStates[])() = {
        &AirlockDoorHandle::FlagScriptScheduleManager, &AirlockDoorHandle::RunScript,
        &AirlockDoorHandle::FlagScriptExecutionManager, &AirlockDoorHandle::Init, &AirlockDoorHandle::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
