// The team agent's spine: set-up, the assembly handshake with the leader,
// the behaviour states and their triggers, the frame's run and main loop,
// the messages and world events it reads, collision, removal, queries and
// the entities it spawns.
#include "game/agents/BrondelAgent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/EntityFactory.h"
#include "core/DbgPrint.h"
#include "game/agents/AgentTrace.h"
#include "game/player/OrderWords.h"
#include "world/PersistData.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

BrondelAgent::BrondelAgent() {
    InitActionQueue();
    for (auto& l : soundLists) l.clear();
    for (auto& l : speechLists) l.clear();
}

BrondelAgent::~BrondelAgent() {
    // The queue's raw pointers are owned by the agent, so the events are deleted here. The queue
    // is emptied before DeletePath so that no dead pointer stays in it.
    for (ActionEvent* e : actionQueue) delete e;
    actionQueue.clear();
    DeletePath();
}

// ---------------------------------------------------------------- creation

void BrondelAgent::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAGenericNPC::FromSpawn(parentId, block);
    // The base class takes its part of the block first; the rest is read in the order INT, then
    // EFFECT. With no block, or one without data, mapValue and mapEffect keep the values they had,
    // 0 in a new agent.
    if (!block || !block->HasData()) return;
    mapValue = block->ReadSpawnBlockINT();
    const effect e = block->ReadSpawnBlockEFFECT();
    static_assert(sizeof e == sizeof mapEffect, "the map effect is two words");
    // The effect's bytes are copied unconverted into the two words of mapEffect, which is why the
    // assertion above has to hold: a smaller effect would be read past its end.
    std::memcpy(mapEffect, &e, sizeof mapEffect);
}

void BrondelAgent::FromMap(PersistData* record, int index) {
    ENTITYVEXAGenericNPC::FromMap(record, index);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    int value = 0;
    if (!record->ReadIntData(&value)) value = 0;
    mapValue = value;
    if (!record->ReadEffectData(mapEffect)) mapEffect[0] = mapEffect[1] = 0;
}

void BrondelAgent::InitialiseEntityMembers() {
    agentIndex = static_cast<AGENT>(AgentIndexForMapValue(mapValue));
    ENTITYVEXAGenericNPC::InitialiseEntityMembers();
    // Until Init raises setupComplete, Run calls neither LeaveLevel nor ReturnToLevel; active
    // starts at 1 so that Run goes to the base class meanwhile. An id of -1 means the link has not
    // been made yet, and SendAgentReport drops its reports while playerID is -1.
    setupComplete = 0;
    teamAgentID = -1;
    active = 1;
    playerID = formationControllerID = targetControllerID = -1;
    InitActionQueue();
    InitTarget();
    InitAnimPlay();
    InitAction();
    InitFlags();
    InitHealth();
    InitSound();
    InitBodyRaycasts();
    InitCrouching();
    InitApparatus();
    InitWeapon();
    InitPath();
    InitScript();
    InitCombatPoint();
    InitPlayAnim();
    InitIdle();
    InitMask();
    InitMove();
    InitFallin();
    InitShoot();
    InitShootCover();
    InitShootTarget();
    InitAimFire();
    InitOperate();
    InitDoor();
    InitDoorWait();
    InitRestrain();
    InitDeath();
    InitDebugAnims();
    InitDebugAgent();
    RestartSetup();
}

void BrondelAgent::InitialiseAnimationMaps() {
    InitialiseActionMap(AgentAnimMap(1), kAgentAnimRows, 0);
    if (RegisteredAnimation* r = GetAnimationRegisterEntry(0)) r->SetMainAction(BAMA_STANDIDLE1);
}

void BrondelAgent::RestartSetup() {
    // The restart matrix is chosen by the agent index, which must be 0 or 1
    // by now whatever the map value said.
    agentIndex = static_cast<AGENT>(AgentIndexForMapValue(mapValue));
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    if (!restart) return;
    const int point = restart->GetCurrentRestartPoint();
    if (point == -1) return;
    matrix = restart->GetRestartPointMatrix(point, agentIndex);
}

void BrondelAgent::AgentWorldGroupSetup() {
    // The group's name depends on agentIndex, and RemoveMeFromWorld works it out again to leave
    // the group. The index must therefore not change between the two calls.
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, GetWorldGroupForAgent(agentIndex));
}

void BrondelAgent::ScaleSetup() {
    scale = Vec3f{1.0f, 1.0f, 1.0f};
}

void BrondelAgent::CollisionSetup() {
    SetCollision(COLL_STREE | COLL_FOURTH | COLL_CAPSULES);
}

void BrondelAgent::TargetWorldGroupSetup() {
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "WORLD_TARGETS");
}

void BrondelAgent::WeaponSetup() {
    LoadWeapon();
    SetWeaponSlotActive(0);
    SyncApparatus(0, -1);
}

void BrondelAgent::FilterSetup() {
    // Both agents (and, through their guidee, their helpers) take collision
    // id 256: one owner to each other's rays. The second filter word, 512,
    // is kept: the model's id must stay the one the agent's own rays ignore.
    SetCollisionFilter(256);
    collisionFilterB = 512;
}

void BrondelAgent::SoundSetup() {
    LoadSound();
    Sound_SetRange(200.0f, 2000.0f);
}

void BrondelAgent::ShadowSetup() {
    flagsB |= ENTITYB_CASTS_SHADOW;
}

void BrondelAgent::ActionSetup() {
    SetAction(REPORT_FALLIN, -1);
}

void BrondelAgent::ActionQueueSetup() {
    // The agent's own position is stored after the reset and before the action is queued, so the
    // first fall-in has the spot where the agent stands as its goal. The null parent makes it a
    // root action.
    ResetFallin();
    SetFallinPos(MyPos());
    QueueFallinAction(nullptr);
}

int BrondelAgent::GetAssembleInstruction() {
    // A call succeeds only with two assemble messages: the id of the first is the formation
    // controller's, the id of the second the player's. With just the first present the answer is
    // 0, and the next call begins with the controller again.
    if (!LookForMessage(OrderWords::MSG_ORDER_ASSEMBLE)) return 0;
    ReadMessageID(formationControllerID);
    if (!LookForMessage(OrderWords::MSG_ORDER_ASSEMBLE)) {
        AgentTrace("%d assembly: controller %d, waiting for the player", id, formationControllerID);
        return 0;
    }
    ReadMessageID(playerID);
    if (WorldEntities* w = EntityWorld()) w->WORLDMakeDependency(id, playerID);
    AgentTrace("%d assembled: agent %d, controller %d, player %d", id, static_cast<int>(agentIndex),
               formationControllerID, playerID);
    MessagePlayerAssembled();
    return 1;
}

int BrondelAgent::GetTargetControllerID() {
    WorldEntities* w = EntityWorld();
    const int found = w ? w->WORLDFind(0, "TARGETCONTROLLER", 1) : -1;
    if (found == -1) return 0;
    targetControllerID = found;
    return 1;
}

namespace {
// A report of category 0x100 to the leader, handled at once, with the
// agent index in its one INT block.
void SendAgentReport(BrondelAgent* a, int code, int messageId, Vec3f v) {
    WorldEntities* w = EntityWorld();
    if (!w || a->GetPlayerID() == -1) return;
    packet* supplement = nullptr;
    if (!a->OpenMessageData(&supplement, 1)) return;
    a->AddMessagePacketBlockINT(static_cast<int>(a->GetAgentIndex()));
    w->WORLDSendMessageImmediate(a->id, code, a->GetPlayerID(), v, messageId, supplement);
    // The send is an immediate one, so the supplement has been read by the time the call returns
    // and can be closed here. A posted message would be read later and still need it.
    a->CloseMessageData(supplement);
}
} // namespace

void BrondelAgent::MessagePlayerAssembled() {
    SendAgentReport(this, OrderWords::MSG_AGENT_ASSEMBLED, -1, Vec3f{0, 0, 0});
}

void BrondelAgent::MessagePlayerAction() {
    // The action and its entity travel as floats in x and y: a fall-in with no entity goes out as
    // (1, -1, 0).
    SendAgentReport(this, OrderWords::MSG_AGENT_ACTION, -1,
                    Vec3f{static_cast<float>(reportedAction), static_cast<float>(reportedActionID), 0.0f});
}

void BrondelAgent::MessagePlayerHealth() {
    SendAgentReport(this, OrderWords::MSG_AGENT_HEALTH, -1, Vec3f{GetHealth(), 0.0f, 0.0f});
}

void BrondelAgent::SyncAction(int action, int entity) {
    SetAction(action, entity);
    MessagePlayerAction();
}

void BrondelAgent::MessageFormationController(int code) {
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(id, code, formationControllerID, MyPos(), id, nullptr);
}

void BrondelAgent::ResetMessages() {
    // Used while the agent is away, scripted or dead: orders and formation positions that arrive
    // then are thrown away, so they are not carried out once it can act again.
    ClearMyMessagesOfType(OrderWords::MSGCAT_ORDER);
    ClearMySpecificMessages(OrderWords::MSG_FORMATION_POSITION);
}

// ---------------------------------------------------------------- behaviour

template <class Test> int BrondelAgent::WaitFor(Test test) {
    // Answers -1 when the test holds, otherwise the state the thread was forced into. The test
    // gets two tries before the first sleep and one after each sleep. As some tests have side
    // effects, such as reading messages, the short-circuit matters: a test that has succeeded is
    // not run again.
    if (test() || test()) return -1;
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
        if (test()) return -1;
    }
}

int BrondelAgent::Init() {
    int forced = -1;
    flagsB |= ENTITYB_CASTS_SHADOW;
    // mapValue itself is corrected, not just the index, because MakeMask writes it into the mask's
    // spawn block.
    if (mapValue != 0 && mapValue != 1) mapValue = 1;
    agentIndex = static_cast<AGENT>(mapValue);
    AgentWorldGroupSetup();
    ScaleSetup();
    CollisionSetup();
    // The waits run one after another: the room and level routers, the assembly, then the target
    // controller. They can take many frames, and a forced state leaves Init at once with
    // setupComplete still 0.
    if ((forced = WaitFor([this] { return GetMyRoomRouter(); })) >= 0) return forced;
    if ((forced = WaitFor([this] { return GetMyLevelRouter(); })) >= 0) return forced;
    if ((forced = WaitFor([this] { return GetAssembleInstruction() != 0; })) >= 0) return forced;
    if ((forced = WaitFor([this] { return GetTargetControllerID() != 0; })) >= 0) return forced;
    TargetWorldGroupSetup();
    flagsA |= 0x400000u;
    WeaponSetup();
    // The maps are built only while entry 0 has none, and the try is repeated until the idle
    // animation is accepted. Collision and the first action come after this wait.
    if ((forced = WaitFor([this] {
             if (!GetActionMap(0)) InitialiseAnimationMaps();
             return MainActionChange(BAMA_STANDIDLE1) != 0;
         })) >= 0)
        return forced;
    MakeMeCollidable();
    FilterSetup();
    SoundSetup();
    ShadowSetup();
    ActionSetup();
    ActionQueueSetup();
    setupComplete = 1;
    if (IsDebugAnimsMode()) return 3;
    // The first argument is the state to run when the trigger fires; for the animation triggers
    // the last is the event's number. Event 18 runs state 5, the left footstep, and event 3 runs
    // state 7, the shot. Debug mode has returned above, so it gets none of these.
    AddGlobalTrigger(4, TRIGGER_SIGNAL, 0, 0.0f);
    AddGlobalTrigger(5, TRIGGER_ANIMATION, 0, 18.0f);
    AddGlobalTrigger(6, TRIGGER_ANIMATION, 0, 19.0f);
    AddGlobalTrigger(7, TRIGGER_ANIMATION, 0, 3.0f);
    AddGlobalTrigger(8, TRIGGER_ANIMATION, 0, 27.0f);
    AddGlobalTrigger(9, TRIGGER_ANIMATION, 0, 28.0f);
    AddGlobalTrigger(10, TRIGGER_ANIMATION, 0, 24.0f);
    AddGlobalTrigger(11, TRIGGER_ANIMATION, 0, 12.0f);
    AddGlobalTrigger(12, TRIGGER_ANIMATION, 0, 5.0f);
    AddGlobalTrigger(13, TRIGGER_ANIMATION, 0, 23.0f);
    AddGlobalTrigger(14, TRIGGER_ANIMATION, 0, 22.0f);
    AddGlobalTrigger(2, TRIGGER_FRAMES, 0, 1.0f);
    return 1;
}

int BrondelAgent::MainLoop() {
    for (;;) {
        // The loop only keeps the state alive; the work is done by trigger state 2. A forced 1 is
        // this state itself and is ignored, while another forced state is returned.
        const int forced = SleepInState();
        if (forced >= 0 && forced != 1) return forced;
    }
}

int BrondelAgent::MainLoopTrigger() {
    MainLoopProcess();
    return 2;
}

int BrondelAgent::DebugAnimsLoop() {
    for (;;) {
        DebugAnimsProcess();
        const int forced = SleepInState();
        if (forced >= 0 && forced != 3) return forced;
    }
}

int BrondelAgent::ReturnSelectionData() {
    int taken = 0;
    // The requests are taken off the queue and not answered. The first two cost no time; from the
    // third on each is followed by a sleep, so five requests take three sleeps. A forced 4 is this
    // state and does not interrupt it.
    while (LookForMessage(MSG_SELECT_REQUEST_AGENT)) {
        if (++taken <= 2) continue;
        const int forced = SleepInState();
        if (forced >= 0 && forced != 4) return forced;
    }
    return 4;
}

int BrondelAgent::DoLeftFootstep() {
    FootstepLeft();
    return 5;
}
int BrondelAgent::DoRightFootstep() {
    FootstepRight();
    return 6;
}
int BrondelAgent::ShootProcess() {
    ShootAction();
    return 7;
}
int BrondelAgent::MaskOnProcess() {
    MakeMask();
    return 8;
}
int BrondelAgent::MaskOffProcess() {
    DeleteMask();
    return 9;
}
// The door events come from the entry clips, which only a door wait plays;
// an entry clip still running out after its door wait has ended (the next
// action's blend) fires them again with no door to act on, so they count,
// kick and push only while the agent waits at a door.
int BrondelAgent::DoorPushProcess() {
    if (doorWaitID != -1) DoorPushAction();
    return 10;
}
int BrondelAgent::DoorCountProcess() {
    if (doorWaitID != -1) {
        ++doorWaitCount;
        MessagePlayerDoorCount();
    }
    return 11;
}
int BrondelAgent::DoorKickProcess() {
    if (doorWaitID != -1) DoorKickAction();
    return 12;
}
int BrondelAgent::BreachSetChargeProcess() {
    BreachSetCharge();
    return 13;
}
int BrondelAgent::DoorBreachProcess() {
    if (doorWaitID != -1) DoorBreachAction();
    return 14;
}

void BrondelAgent::Despatch(int state, bool isTrigger) {
    // An entry's index is its state number plus 3, since the table starts at state -3: Init is
    // state 0 at index 3, the left footstep state 5 at index 8. Inserting an entry would shift the
    // numbers that the states return and that Init's triggers use.
    static int (BrondelAgent::*const kStates[])() = {
        &BrondelAgent::FlagScriptScheduleManager,
        &BrondelAgent::RunScript,
        &BrondelAgent::FlagScriptExecutionManager,
        &BrondelAgent::Init,
        &BrondelAgent::MainLoop,
        &BrondelAgent::MainLoopTrigger,
        &BrondelAgent::DebugAnimsLoop,
        &BrondelAgent::ReturnSelectionData,
        &BrondelAgent::DoLeftFootstep,
        &BrondelAgent::DoRightFootstep,
        &BrondelAgent::ShootProcess,
        &BrondelAgent::MaskOnProcess,
        &BrondelAgent::MaskOffProcess,
        &BrondelAgent::DoorPushProcess,
        &BrondelAgent::DoorCountProcess,
        &BrondelAgent::DoorKickProcess,
        &BrondelAgent::BreachSetChargeProcess,
        &BrondelAgent::DoorBreachProcess,
    };
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---------------------------------------------------------------- the frame

void BrondelAgent::LeaveLevel() {
    // The apparatus goes together with its type, so ReturnToLevel has to ask for type 0 again.
    // With active at 0, Run stops calling the base class's Run and deals with messages only.
    DeleteApparatus();
    SetVisible(0);
    MakeMeNonCollidable();
    active = 0;
    AgentTrace("%d leaves the level", id);
}

void BrondelAgent::ReturnToLevel() {
    // Old actions go before the fresh fall-in is queued, or the clearing would remove that too.
    // active is raised last, when gun, visibility and collision are back.
    ActionQueueDeleteAll(0);
    ActionSetup();
    ActionQueueSetup();
    SyncApparatus(0, -1);
    SetVisible(1);
    MakeMeCollidable();
    CollisionSetup();
    active = 1;
    AgentTrace("%d returns to the level", id);
}

void BrondelAgent::Run() {
    const bool scriptRunning = (flagsA & ENTITY_SCRIPT_RUNNING) != 0;
    // The script calls are made on the flag's edges. BeginScript runs after scriptActive is raised
    // and EndScript before it is lowered, so both are entered with it at 1.
    if (scriptRunning && !scriptActive) {
        scriptActive = 1;
        BeginScript();
    } else if (!scriptRunning && scriptActive) {
        EndScript();
        scriptActive = 0;
    }
    if (setupComplete) {
        // Only a difference between the entity's activated flag and active calls ReturnToLevel or
        // LeaveLevel. This is settled before the branch below, so an agent that comes back gets
        // its base class Run in the same frame.
        const bool present = (flagsA & ENTITY_ACTIVATED) != 0;
        if (present && !active)
            ReturnToLevel();
        else if (!present && active)
            LeaveLevel();
    }
    if (active)
        ENTITYVEXAGenericNPC::Run();
    else
        ResetMessages();
    // Called whether or not the agent is active; the fall-in loop inside tests active for itself.
    ProcessMyMessages();
}

void BrondelAgent::UpdatePosition() {
    ENTITYsentient::UpdatePosition();
}

void BrondelAgent::MainLoopProcess() {
    MessagePlayerHealth();
    // Under a script, orders are thrown away and no target or death handling is done. The action
    // queue and the animation still run, because script moves and operations are held as queue
    // events too.
    if (scriptActive) {
        ResetMessages();
        ActionQueueProcess();
        AnimPlayProcess();
        DebugAgentProcess();
        return;
    }
    UpdateShootTime();
    UpdateHealthTime();
    ResetBodyRaycasts();
    UpdateFallinTimer();
    UpdateTargetTimer();
    UpdateTargetShootMode();
    UpdateSoundTimer();
    UpdateAnimMap();
    AutoGasMask();
    if (GetHealth() > 0.0f) {
        CommandProcess();
        ActionQueueProcess();
        TargetProcess();
    } else {
        // Runs once, as SetDeath(1) bars it in later frames. The queue is emptied before the death
        // action goes in, otherwise that action would be removed as well.
        if (!GetDeath()) {
            AgentTrace("%d dies", id);
            // The body's capsules stand where the agent stood: the fallen
            // agent is met by no ray (the NPCs lay theirs on the floor).
            SetCollision(COLL_UNREGISTER);
            ActionQueueDeleteAll(0);
            QueueDeathAction(nullptr);
            SetDeath(1);
        }
        ResetMessages();
        ActionQueueProcess();
    }
    // Shared by the living and the dead branch and placed after the queue, so it works with what
    // the processors chose in this frame.
    AnimPlayProcess();
    DebugAgentProcess();
}

void BrondelAgent::ProcessMyMessages() {
    ENTITYVEXAGenericNPC::ProcessMyMessages();
    while (LookForMessage(OrderWords::MSG_TEAM_MEMBER)) {
        ReadMessageID(teamAgentID);
        AgentTrace("%d team agent %d", id, teamAgentID);
    }
    while (LookForMessage(OrderWords::MSG_ORDER_ROOM_NOT_CLEAR)) {
    }
    while (LookForMessage(OrderWords::MSG_ORDER_ROOM_CLEAR))
        if (GetDoorClearRoom()) PlayLocalisedSound(SPEECH_ROOM_CLEAR, 0);
    // The flag is lowered with the first stick, so a second mark order read by this loop queues
    // none. The room-clear order above leaves the flag up, which lets the mark order follow it.
    while (LookForMessage(OrderWords::MSG_ORDER_ROOM_MARK))
        if (GetDoorClearRoom()) {
            QueueLightStickAction(nullptr);
            SetDoorClearRoom(0);
        }
    if (active)
        while (LookForMessage(OrderWords::MSG_FORMATION_FALLIN)) {
            MessageFormationController(OrderWords::MSG_FORMATION_RESET);
            UpdateFlags(AGENT_FLAG_TI);
            ResetFallin();
            SetFallinPos(MyPos());
            QueueFallinAction(nullptr);
        }
    while (LookForMessage(OrderWords::MSG_ORDER_REMOVE_MASK)) {
        // The loop walks a copy because ActionQueueRemove alters actionQueue, which would upset a
        // running iteration. Only active mask actions without a parent are taken out.
        const std::vector<ActionEvent*> snapshot = actionQueue;
        for (ActionEvent* e : snapshot)
            if (ActionQueueIsActiveEvent(e) && !e->parent && (e->type == MASKON || e->type == MASKOFF) &&
                ActionQueueFindEvent(e) != -1)
                ActionQueueRemove(e);
        DeleteMask();
    }
}

// ---------------------------------------------------------------- world events

void BrondelAgent::PollWorldMessage() {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    w->WORLDLookForMessage(id, EVT_COVERT_FIRE, static_cast<MESSAGEPACKET::Handler>(&BrondelAgent::ProcessCovertFire));
    w->WORLDLookForMessage(id, EVT_ASSAULT_FIRE,
                           static_cast<MESSAGEPACKET::Handler>(&BrondelAgent::ProcessAssaultFire));
    w->WORLDLookForMessage(id, EVT_ENEMY_FIRE, static_cast<MESSAGEPACKET::Handler>(&BrondelAgent::ProcessEnemyFire));
    w->WORLDLookForMessage(id, OrderWords::MSG_FLASHBANG,
                           static_cast<MESSAGEPACKET::Handler>(&BrondelAgent::ProcessFlashBang));
    w->WORLDLookForMessage(id, EVT_ENEMY_PROJECTILE,
                           static_cast<MESSAGEPACKET::Handler>(&BrondelAgent::ProcessEnemyProjectile));
}

bool BrondelAgent::ProcessCovertFire() {
    // Only an agent with no shoot mode reacts, so the first kind of fire decides: after enemy fire
    // has set DEFEND, covert fire does not turn it to ATTACK, nor the reverse.
    if (targetShootMode == TARGET_SHOOT_NONE) {
        targetShootMode = TARGET_SHOOT_ATTACK;
        AgentTrace("%d shoot mode 1 (covert fire)", id);
    }
    return true;
}

bool BrondelAgent::ProcessAssaultFire() {
    if (targetShootMode == TARGET_SHOOT_NONE) {
        targetShootMode = TARGET_SHOOT_ATTACK;
        AgentTrace("%d shoot mode 1 (assault fire)", id);
    }
    return true;
}

bool BrondelAgent::ProcessEnemyFire() {
    if (targetShootMode == TARGET_SHOOT_NONE) {
        targetShootMode = TARGET_SHOOT_DEFEND;
        AgentTrace("%d shoot mode 2 (enemy fire)", id);
    }
    return true;
}

bool BrondelAgent::ProcessFlashBang() {
    WorldEntities* w = EntityWorld();
    Vec3f bang{0, 0, 0};
    if (!w || !w->WORLDReadMessageVector(bang)) return true;
    // The limit is strict: a bang 499 away makes the agent shout and cower, one at exactly 500
    // does nothing. An unreadable position has ended the handler before this.
    if (GetMagnitude(bang, MyPos()) < 500.0f) {
        AgentTrace("%d: grenade", id);
        PlayLocalisedSound(SPEECH_GRENADE, 0);
        QueueGrenadeCowerAction(nullptr);
    }
    return true;
}

bool BrondelAgent::ProjectilePassesBox(const MathLib::BBox3& box, const Vec3f& a, const Vec3f& b) {
    auto inside = [&box](const Vec3f& p) {
        return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
               p.z <= box.max.z;
    };
    if (inside(a) || inside(b)) return true;
    const Vec3f d = b - a;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return false; // A == B: the inside test only
    float t = 0.0f;
    // t is not looked at, so a box lying beyond B on the same line is not excluded here: a shot
    // from x 0 to x 100 can count for a box at x 300.
    return Util::GetIntersectionRayBBox(a, d, box, t);
}

bool BrondelAgent::ProcessEnemyProjectile() {
    WorldEntities* w = EntityWorld();
    if (!w || !w->WORLDReadMessageSupplement()) return true;
    Vec3f a{0, 0, 0}, b{0, 0, 0};
    if (!w->WORLDReadSupplementVECTOR(a) || !w->WORLDReadSupplementVECTOR(b)) return true;
    MathLib::BBox3 own;
    MyBounds(own);
    // Turning can swap which corner is the smaller, so min and max sort them again. For a half
    // width of 30 at x 1000 and a half turn, c0.x is 1030 and c1.x is 970; lo.x becomes 920 and
    // hi.x 1080.
    const Vec3f c0 = matrix.TransformPoint(MathLib::Vec4f{own.min.x, own.min.y, own.min.z, 1.0f}).Xyz();
    const Vec3f c1 = matrix.TransformPoint(MathLib::Vec4f{own.max.x, own.max.y, own.max.z, 1.0f}).Xyz();
    const Vec3f lo{std::min(c0.x, c1.x) - 50.0f, std::min(c0.y, c1.y) - 50.0f, std::min(c0.z, c1.z) - 50.0f};
    const Vec3f hi{std::max(c0.x, c1.x) + 50.0f, std::max(c0.y, c1.y) + 50.0f, std::max(c0.z, c1.z) + 50.0f};
    if (!ProjectilePassesBox(MathLib::BBox3(lo, hi), a, b)) return true;
    if (GetTargetID() == -1) {
        SetTargetConeOnly(0);
        AgentTrace("%d: projectile passes, any target", id);
    } else {
        SetTargetNearMiss(1);
        AgentTrace("%d: projectile passes, near miss", id);
    }
    return true;
}

// ---------------------------------------------------------------- collision

MathLib::Vec3f BrondelAgent::BasicCollision() {
    Vec3f total{0, 0, 0};
    touchingPlayer = 0;
    WorldEntities* w = EntityWorld();
    while (!collisionModel.records.empty()) {
        COLLISION_REC rec = collisionModel.records.front();
        collisionModel.records.pop_front();
        if (rec.otherKind == 0) {
            UpdateCollisionDisplacement(rec.push, total);
            flagsA |= ENTITY_COLLIDED;
            continue;
        }
        if (rec.otherKind != 1) continue;
        Entity* other = w ? w->GetEntityFromWorld(rec.otherId) : nullptr;
        if (!other) continue;
        if (!(other->flagsA & ENTITY_IGNORED_BY_HUMANOID)) {
            // AGENT_FLAG_NCD leaves out the push from other entities, but the collided flag is
            // still raised. Pushes of kind 0 above are applied without asking for the flag.
            if (!HasFlags(AGENT_FLAG_NCD)) UpdateCollisionDisplacement(rec.push, total);
            flagsA |= ENTITY_COLLIDED;
        }
        if (other->id == playerID) touchingPlayer = 1;
    }
    return total;
}

// ---------------------------------------------------------------- removal

void BrondelAgent::RemoveMeFromWorld(bool fromOwnThread) {
    // The agent's own links go first: path, queued events, combat point and groups; the base
    // removal comes last. ENTITYhumanoid is named directly, so a version in a class between it and
    // the agent would be passed over.
    DeletePath();
    ActionQueueDeleteAll(1);
    ResetDebugAgent();
    SetCombatPoint(nullptr);
    if (WorldEntities* w = EntityWorld()) {
        w->WORLDRemoveFromWorldGroup(id, GetWorldGroupForAgent(agentIndex));
        w->WORLDRemoveFromWorldGroup(id, "SELECTABLEITEMS");
    }
    ENTITYhumanoid::RemoveMeFromWorld(fromOwnThread);
}

// ---------------------------------------------------------------- queries

int BrondelAgent::IsEntityValid(int other) {
    if (other == -1) return 0;
    WorldEntities* w = EntityWorld();
    return Entity::IsEntityAlive(other) && w && w->GetEntityFromWorld(other) ? 1 : 0;
}

int BrondelAgent::IsTeamAgentActive() {
    Entity* e = EntityFromWorld(teamAgentID);
    return e && (e->flagsA & ENTITY_ACTIVATED) && !(e->flagsA & ENTITY_INVISIBLE) ? 1 : 0;
}

int BrondelAgent::GetEnemyState(int other) {
    if (other == -1) return -1;
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    // The request is handled at once, so the reply is looked for in the next line without waiting.
    // An answer of -1 stands for no entity, no world or no reply, and the three tests below count
    // it as not alive, not targetable and not shootable.
    w->WORLDSendMessageImmediate(id, MSG_ENEMY_STATE_REQUEST, other, Vec3f{0, 0, 0}, id, nullptr);
    if (!LookForMessage(MSG_ENEMY_STATE_REPLY)) return -1;
    Vec3f v{0, 0, 0};
    ReadMessageVector(v);
    return AgentVecInt(v.x);
}

int BrondelAgent::IsEnemyAlive(int s) {
    return s == -1 || s == 0 || s == 1 || s == 10 || s == 12 || s == 16 ? 0 : 1;
}

int BrondelAgent::IsEnemyTargetable(int s) {
    // The lists nest: 7, 8 and 11 are alive but not targets, and 4 and 5 are targets but not to be
    // shot at. A state shut out here must stay shut out of IsEnemyShootable too.
    return s == -1 || s == 0 || s == 1 || s == 7 || s == 8 || s == 10 || s == 11 || s == 12 || s == 16 ? 0 : 1;
}

int BrondelAgent::IsEnemyShootable(int s) {
    return s == -1 || s == 0 || s == 1 || s == 4 || s == 5 || s == 7 || s == 8 || s == 10 || s == 11 || s == 12 ||
                   s == 16
               ? 0
               : 1;
}

int BrondelAgent::DefaultPose() {
    const int idle = GetIdleAnim();
    SetAnimPlayMain(idle);
    SetAnimPlayState(ANIMPLAY_LOOP);
    SetAnimPlayTimer(0.0f);
    return idle;
}

int BrondelAgent::GetRandomAnim(int first, int count) {
    if (count <= 0 || !theWorld) return first;
    return first + theWorld->WORLDRandRangeInt(0, count);
}

// ---------------------------------------------------------------- spawns

namespace {
// Raises the running behaviour thread's no-switch count for the life of
// the object, so a spawn is never suspended half-way.
struct AgentSpawnHold {
    Thread* thread;
    AgentSpawnHold() : thread(Thread::Running()) {
        if (thread) thread->RaiseHoldCount();
    }
    ~AgentSpawnHold() {
        if (thread) thread->LowerHoldCount();
    }
    AgentSpawnHold(const AgentSpawnHold&) = delete;
    AgentSpawnHold& operator=(const AgentSpawnHold&) = delete;
};
} // namespace

void BrondelAgent::MakeApparatus() {
    // The old apparatus goes, but the type and subtype to make stay: the
    // removal clears them, and a cleared type would make every gun an
    // equipment of kind -1 that never fires.
    const int type = apparatusType, subtype = apparatusSubtype;
    DeleteApparatus();
    apparatusType = type;
    apparatusSubtype = subtype;
    AgentSpawnHold hold;
    const bool gun = apparatusType == 0;
    // A gun's block holds two INTs, 8 bytes, and an equipment's one, 4 bytes. The size asked for
    // must match the writes below.
    if (!SetUpSpawnBlock(id, SPAWN_PARENT_MATRIX, gun ? 8 : 4)) return;
    EntitySpawnBlock->SetSpawnBlockINT(apparatusSubtype);
    if (gun) EntitySpawnBlock->SetSpawnBlockINT(5);
    const int made = SpawnEntityAfterMe(EntityClassIDFromName(gun ? "Gun" : "BrondelEquipment"), SPAWN_PARENT_MATRIX);
    DeleteSpawnBlock();
    if (made == -1) return;
    apparatusID = made;
    if (gun) MessageWeaponMode();
}

void BrondelAgent::MakeGlowstick() {
    AgentSpawnHold hold;
    // The 28 bytes are the four INTs (16) and the last vector (12). The two leading vectors are
    // not counted, as in BreachSetCharge, where the size of 4 covers the door id alone.
    if (!SetUpSpawnBlock(id, SPAWN_RELATIVE, 28)) return;
    EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 100});
    EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
    for (int i = 0; i < 4; ++i) EntitySpawnBlock->SetSpawnBlockINT(0);
    EntitySpawnBlock->SetSpawnBlockVECTOR(Vec3f{0, 0, 0});
    SpawnEntity(EntityClassIDFromName("Glowstick"), SPAWN_RELATIVE);
    DeleteSpawnBlock();
}

void BrondelAgent::MakeMask() {
    // The old mask goes before maskEntityID is overwritten, or it could no longer be found through
    // it. If the spawn then fails, the new type is not marked as active.
    DeleteMask();
    AgentSpawnHold hold;
    if (!SetUpSpawnBlock(id, SPAWN_PARENT_MATRIX, 8)) return;
    EntitySpawnBlock->SetSpawnBlockINT(mapValue);
    EntitySpawnBlock->SetSpawnBlockINT(maskType);
    const int made = SpawnEntity(EntityClassIDFromName("Mask"), SPAWN_PARENT_MATRIX);
    DeleteSpawnBlock();
    if (made == -1) return;
    maskEntityID = made;
    SetMaskActiveType(maskType);
    AgentTrace("%d mask %d on (entity %d)", id, maskActiveType, made);
}

void BrondelAgent::BreachSetCharge() {
    // Without a door to wait at there is nowhere to place the charge.
    Entity* door = EntityFromWorld(doorWaitID);
    if (!door) {
        AgentTrace("%d: no door for the charge", id);
        return;
    }
    AgentSpawnHold hold;
    Vec3f at = door->matrix.row[3].Xyz() + Vec3f{0, 100, 0};
    Vec3f angles{0, 0, 0};
    // A door at (500, 0, 300) gives (500, 100, 302) turned by 180 for this command and (500, 100,
    // 298) unturned for the others. The 2 units are measured along world z, whichever way the door
    // faces.
    if (doorWaitCommand == 0x540080) {
        at.z += 2.0f;
        angles = Vec3f{0, 180, 0};
    } else {
        at.z -= 2.0f;
    }
    if (!SetUpSpawnBlock(id, SPAWN_WORLD, 4)) return;
    EntitySpawnBlock->SetSpawnBlockVECTOR(at);
    EntitySpawnBlock->SetSpawnBlockVECTOR(angles);
    EntitySpawnBlock->SetSpawnBlockINT(doorWaitID);
    const int made = SpawnEntity(EntityClassIDFromName("BreachCharge"), SPAWN_WORLD);
    DeleteSpawnBlock();
    if (made != -1) breachChargeID = made;
}
