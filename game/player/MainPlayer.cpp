// The squad leader's frame: its members, the agents' records and reports,
// readiness, the world events that switch the agents to dynamic fire, the
// door check of the player's operate control, and the camera focus.
#include "game/player/MainPlayer.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "GameEntities/HEADERS/BreachCharge.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Camera.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "Components/EntityLibs/Operatable.h"
#include "core/DbgPrint.h"
#include "game/ai/EnemyNPC.h"
#include "game/player/OrderWords.h"
#include "game/player/PlayerEvents.h"
#include "hud/PlayerHudBuilders.h"
#include "hud/ScreenManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/SceneView.h"
#include "world/World.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

// Checks the switch before formatting, so a disabled trace costs little. Text beyond 255
// characters is cut off.
void SquadTrace(const char* fmt, ...) {
    if (!platform::TraceOn("squad")) return;
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    scePrintf("squad: %s\n", line);
}

int SquadVectorInt(float v) {
    if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return -1;
    return static_cast<int>(v);
}

// ---------------------------------------------------------------- members

void ENTITYVEXAMainPlayer::InitialiseEntityMembers() {
    // 1.
    ENTITYVEXAPlayer::InitialiseEntityMembers();
    // 2.
    Assembled = 0;
    // 3.
    MakeHud();
    // 4.
    InitInput();
    InitAreaEvent();
    InitAgentMembers();
    InitOrderMembers();
    InitEnterClear();
    InitEnterLift();
    InitFireMode();
    InitLook();
    squadTrace = SquadTraceState{};
}

// Does nothing when a HUD exists, so a repeated initialisation does not register a second one.
// Without a world there is no screen manager to hold it, and none is made.
void ENTITYVEXAMainPlayer::MakeHud() {
    if (Hud || !theWorld) return;
    Hud = CreateMainPlayerHud(this);
    theWorld->AddToScreenManager(Hud, 0);
}

// Takes the HUD off the screen manager before deleting it, so the manager is not left with a
// dangling pointer. Clearing Hud makes a second call harmless, which matters because both removal
// from the world and the destructor come here.
void ENTITYVEXAMainPlayer::DeleteHud() {
    if (!Hud) return;
    if (theWorld) theWorld->RemoveFromScreenManager(Hud, 0);
    delete Hud;
    Hud = nullptr;
}

void ENTITYVEXAMainPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    DeleteHud();
    ENTITYVEXAPlayer::RemoveMeFromWorld(fromOwnThread);
}

ENTITYVEXAMainPlayer::~ENTITYVEXAMainPlayer() {
    DeleteHud();
    ReleaseLookRay();
}

void ENTITYVEXAMainPlayer::FromMap(PersistData* record, int index) {
    ENTITYVEXAPlayer::FromMap(record, index);
    if (!theWorld) return;
    if (WorldSceneView* view = theWorld->WORLDGiveMeASceneView(id)) view->playerIndex = 0;
}

bool ENTITYVEXAMainPlayer::BoneSetTranslationModifier(int bone, const Vec3f& v) {
    ENTITYVEXAPlayer::BoneSetTranslationModifier(bone, v);
    EvaluateLook();
    return true;
}

// Damage whose info names team 5 is dropped. Damage without info still counts, since there is no
// team to test.
void ENTITYVEXAMainPlayer::DecrementHealth(float damage, const void* info) {
    if (info && static_cast<const DamageInfo*>(info)->Team == 5) return;
    ENTITYVEXAPlayer::DecrementHealth(damage, info);
}

// ---------------------------------------------------------------- agent records

namespace {
// AGENT values index the record arrays directly, so the accessors test the range here first and
// fall back to a neutral answer.
bool SquadAgentInRange(AGENT a) {
    return a >= AGENT_SNIPER && a <= AGENT_LEADER;
}
} // namespace

// The leader has no need of a record for itself: its own type answers with this entity's id. For
// the others, -1 means that no agent has been found yet.
int ENTITYVEXAMainPlayer::GetAgentEntityID(AGENT agent) const {
    if (!SquadAgentInRange(agent)) return -1;
    if (agent == PlayerType) return id;
    return AgentRecords[agent].EntityID;
}

// Looks the entity up by id on each call instead of using the record's EntityPointer, so an agent
// that has left the world yields null and not a stale pointer. One already flagged as removed
// counts as gone too.
Entity* ENTITYVEXAMainPlayer::GetAgentEntity(AGENT agent) const {
    if (!SquadAgentInRange(agent)) return nullptr;
    if (agent == PlayerType) return const_cast<ENTITYVEXAMainPlayer*>(this);
    const int agentId = AgentRecords[agent].EntityID;
    if (agentId == -1 || !theWorld) return nullptr;
    Entity* e = theWorld->GetEntityFromWorld(agentId);
    return e && !(e->flagsA & ENTITY_REMOVED) ? e : nullptr;
}

// NONE is the answer for an agent outside the records. It differs by field: 1 for the action, -1
// for ids, 0 for states and times.
#define SQUAD_RECORD_GET(NAME, FIELD, TYPE, NONE)                                                                    \
    TYPE ENTITYVEXAMainPlayer::NAME(AGENT agent) const {                                                             \
        return SquadAgentInRange(agent) ? AgentRecords[agent].FIELD : NONE;                                          \
    }
// A write for an agent outside the records is silently dropped.
#define SQUAD_RECORD_SET(NAME, FIELD, TYPE)                                                                          \
    void ENTITYVEXAMainPlayer::NAME(AGENT agent, TYPE v) {                                                           \
        if (SquadAgentInRange(agent)) AgentRecords[agent].FIELD = v;                                                  \
    }
SQUAD_RECORD_GET(GetAgentAction, Action, int, 1)
SQUAD_RECORD_GET(GetAgentActionID, ActionID, int, -1)
SQUAD_RECORD_GET(GetAgentTargetID, TargetID, int, -1)
SQUAD_RECORD_SET(SetAgentTargetID, TargetID, int)
SQUAD_RECORD_GET(GetAgentOperateID, OperateID, int, -1)
SQUAD_RECORD_SET(SetAgentOperateID, OperateID, int)
SQUAD_RECORD_GET(GetAgentOperateTime, OperateTime, float, 0.0f)
SQUAD_RECORD_SET(SetAgentOperateTime, OperateTime, float)
SQUAD_RECORD_GET(GetAgentEnterClearPos, EnterClearPos, Vec3f, (Vec3f{0.0f, 0.0f, 0.0f}))
SQUAD_RECORD_SET(SetAgentEnterClearPos, EnterClearPos, Vec3f)
SQUAD_RECORD_GET(GetAgentEnterClearState, EnterClearState, int, 0)
SQUAD_RECORD_SET(SetAgentEnterClearState, EnterClearState, int)
SQUAD_RECORD_GET(GetAgentEnterClearDoorID, EnterClearDoorID, int, -1)
SQUAD_RECORD_SET(SetAgentEnterClearDoorID, EnterClearDoorID, int)
SQUAD_RECORD_GET(GetAgentEnterClearDoorIDCopy, EnterClearDoorIDCopy, int, -1)
SQUAD_RECORD_SET(SetAgentEnterLiftReady, EnterLiftReady, int)
#undef SQUAD_RECORD_GET
#undef SQUAD_RECORD_SET

void ENTITYVEXAMainPlayer::SetAgentAction(AGENT agent, int action, int entity) {
    // The two values are stored together because ActionID alone decides whether the agent is
    // occupied: an entity of -1 frees it, whatever the action is.
    if (!SquadAgentInRange(agent)) return;
    AgentRecords[agent].Action = action;
    AgentRecords[agent].ActionID = entity;
}

void ENTITYVEXAMainPlayer::SetAgentEnterClearDoorIDCopy(AGENT agent) {
    if (SquadAgentInRange(agent)) AgentRecords[agent].EnterClearDoorIDCopy = AgentRecords[agent].EnterClearDoorID;
}

// An agent that can't take orders counts as ready, so one that is dead, missing or barred does not
// hold up a wait for the lift. The stored flag matters only for an orderable agent.
int ENTITYVEXAMainPlayer::GetAgentEnterLiftReady(AGENT agent) const {
    if (!SquadAgentInRange(agent)) return 0;
    if (!IsAgentOrderable(agent)) return 1;
    return AgentRecords[agent].EnterLiftReady;
}

void ENTITYVEXAMainPlayer::SetOrderOperableByAgent(AGENT agent, int v) {
    if (SquadAgentInRange(agent)) OrderOperableByAgent[agent] = v;
}

int ENTITYVEXAMainPlayer::GetOrderOperableByAgent(AGENT agent) const {
    return SquadAgentInRange(agent) ? OrderOperableByAgent[agent] : 0;
}

// ---------------------------------------------------------------- readiness

void ENTITYVEXAMainPlayer::ReadyAgentMember(AGENT agent) {
    // Runs when an agent reports that it has assembled. If the search finds nobody the record
    // keeps its old values, so a later report can still fill it in.
    if (!SquadAgentInRange(agent) || !theWorld) return;
    const int found = theWorld->WORLDFind(0, GetWorldGroupForAgent(agent), 1);
    if (found == -1) return;
    AgentRecords[agent].EntityID = found;
    AgentRecords[agent].EntityPointer = theWorld->GetEntityFromWorld(found);
    SquadTrace("%d agent %d ready: %d", id, static_cast<int>(agent), found);
}

bool ENTITYVEXAMainPlayer::AreAgentsReady() const {
    // SquadCount is the number of agents besides the leader. With one, either record will do; with
    // two or more, both sniper and tech must have been found.
    if (SquadCount < 1) return true;
    const bool sniper = AgentRecords[AGENT_SNIPER].EntityID != -1;
    const bool tech = AgentRecords[AGENT_TECH].EntityID != -1;
    if (SquadCount == 1) return sniper || tech;
    return sniper && tech;
}

// The entity must exist, be activated and not be the leader. Game flag 5 also bars the sniper and
// flag 6 the tech.
bool ENTITYVEXAMainPlayer::IsAgentOrderable(AGENT agent) const {
    Entity* e = GetAgentEntity(agent);
    if (!e || e == this) return false;
    if (!(e->flagsA & ENTITY_ACTIVATED)) return false;
    if (theWorld) {
        WorldMap& map = theWorld->GetWorldMap();
        if (agent == AGENT_SNIPER && map.IsGameFlagSet(5)) return false;
        if (agent == AGENT_TECH && map.IsGameFlagSet(6)) return false;
    }
    return true;
}

// Only the sniper and the tech can be occupied; the leader always answers false.
bool ENTITYVEXAMainPlayer::IsAgentOccupied(AGENT agent) const {
    if (agent != AGENT_SNIPER && agent != AGENT_TECH) return false;
    return AgentRecords[agent].ActionID != -1;
}

// Bits other than sniper and tech are dropped. If both are asked for and the sniper has ActionID
// 12 while the tech has -1, only the tech bit comes back.
AGENT_BITS ENTITYVEXAMainPlayer::GetNonOccupiedAgents(AGENT_BITS bits) const {
    AGENT_BITS out = 0;
    if ((bits & kAgentBitsSniper) && !IsAgentOccupied(AGENT_SNIPER)) out |= kAgentBitsSniper;
    if ((bits & kAgentBitsTech) && !IsAgentOccupied(AGENT_TECH)) out |= kAgentBitsTech;
    return out;
}

// ---------------------------------------------------------------- the frame

void ENTITYVEXAMainPlayer::Run() {
    // The development hooks' prompts for this level frame.
    if (theWorld) Mainplayer::PostDevelopmentPrompts(theWorld->frameCounter);
    // 1.
    EvaluateAgentDanger();
    // 2. (The player's frame reads the leader's mail as well.)
    ENTITYVEXAPlayer::Run();
    // 3.
    ProcessMyMessages();
    // 4.
    ProcessEnterClear();
    ProcessEnterLift();
    ProcessFireMode();
    // 5.
    ProcessCameraFocus();
    // Comes last so that the trace compares the values this frame ended with.
    TraceSquadState();
}

// Works only until this player has a scene view. It then waits for a focus message, finds the
// sender's view and takes that view over. If the sender or its view can't be found, it warns and
// returns, leaving a later message to try again.
void ENTITYVEXAMainPlayer::ProcessCameraFocus() {
    if (GetMyWorldSceneView()) return;
    if (!LookForMessage(Camera::MAKE_CAMERA_FOCUS)) {
        ClearMyMessagesOfType(0);
        return;
    }
    int sender = -1;
    ReadMessageID(sender);
    Entity* from = theWorld && sender != -1 ? theWorld->GetEntityFromWorld(sender) : nullptr;
    if (!from) {
        DbgPrint("WARNING:ENTITYVEXAMainPlayer::Run: Got MAKE_CAMERA_FOCUS message, but could not resolve sender.\n");
        return;
    }
    WorldSceneView* view = from->GetMyWorldSceneView();
    if (!view) {
        DbgPrint("WARNING:ENTITYVEXAMainPlayer::Run: Got MAKE_CAMERA_FOCUS message, but sender didn't have scene "
                 "view.\n");
        return;
    }
    // Passes the request on to this player's own camera, with this entity as the sender and its
    // position attached.
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, Camera::MAKE_CAMERA_FOCUS, CameraID, matrix.row[3].Xyz(), id, nullptr);
    // The existing view changes hands instead of a new one being made: its owner and HUD become
    // this player's.
    view->owner = this;
    view->hud = Hud;
    flagsB |= ENTITYB_HAS_SCENE_VIEW;
    SquadTrace("%d camera focus from %d", id, sender);
}

void ENTITYVEXAMainPlayer::ProcessMyMessages() {
    // Reports are read first, so a fall-in order in the same frame works with up-to-date agent
    // records.
    ProcessAgentToPlayerMessages();
    if (LookForMessage(OW::MSG_FORMATION_FALLIN)) {
        Vec3f at = LookPoint;
        ProcessOrderCommand(OW::MSG_ORDER_FALLIN_QUIET, kAgentBitsBoth, at, -1, 1);
    }
}

// Handles agent reports until none is left. The vector carries most values, the message id an
// entity, and the supplement the number of the agent reporting. A report without that number is
// skipped, as there is no record to apply it to.
void ENTITYVEXAMainPlayer::ProcessAgentToPlayerMessages() {
    while (LookForMessageOfType(OW::MSGCAT_AGENT_REPORT)) {
        int code = 0, word = -1, agentIndex = -1;
        Vec3f v{0.0f, 0.0f, 0.0f};
        ReadMessageOP(code);
        ReadMessageID(word);
        ReadMessageVector(v);
        if (!ReadMessageSupplement(nullptr) || !ReadSupplementINT(agentIndex)) continue;
        // An index outside the three records is ignored.
        if (!AgentIndexValid(agentIndex)) continue;
        const AGENT a = static_cast<AGENT>(agentIndex);
        switch (code) {
        case OW::MSG_AGENT_ASSEMBLED:
            ReadyAgentMember(a);
            break;
        case OW::MSG_AGENT_ACTION:
            // The action travels in x and its entity in y: a vector of (4, 17, 0) records action 4
            // on entity 17.
            SetAgentAction(a, SquadVectorInt(v.x), SquadVectorInt(v.y));
            break;
        case OW::MSG_AGENT_HEALTH:
            SetAgentHealthCurrent(a, v.x);
            break;
        case OW::MSG_AGENT_OPERATE:
            // Here the entity comes in the message id, and x holds the time.
            SetAgentOperateID(a, word);
            SetAgentOperateTime(a, v.x);
            break;
        case OW::MSG_AGENT_TARGET:
            SetAgentTargetID(a, SquadVectorInt(v.x));
            break;
        case OW::MSG_AGENT_DOORWAIT_READY:
            // State 2 marks the agent as waiting at its door.
            SetAgentEnterClearState(a, 2);
            SquadTrace("%d agent %d ready at its door", id, agentIndex);
            break;
        case OW::MSG_AGENT_DOOR_COUNT:
            // A count that is not a number is ignored.
            if (EnterClearCommand == 2 && std::isfinite(v.x)) {
                // Keeps the highest count reported: 3 followed by 2 stays 3. Counts that arrive
                // when command 2 is not running are ignored.
                const int n = SquadVectorInt(v.x);
                if (n > EnterClearCount) EnterClearCount = n;
            }
            break;
        case OW::MSG_AGENT_LIFT_READY:
            SetAgentEnterLiftReady(a, 1);
            SquadTrace("%d agent %d ready in the lift", id, agentIndex);
            break;
        case OW::MSG_AGENT_DOORWAIT_ABORT:
            SquadTrace("%d agent %d aborts the door wait", id, agentIndex);
            // One agent giving up cancels the command for the whole team.
            CancelEnterClear();
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------- world events

int ENTITYVEXAMainPlayer::ProcessEnemyFire() {
    // Shots ask for fire mode 1, whereas a kicked or breached door asks for mode 2.
    CommandFireMode(1);
    Inventory.GoDynamic(false);
    return 1;
}

int ENTITYVEXAMainPlayer::ProcessPlayerAssaultFire() {
    CommandFireMode(1);
    Inventory.GoDynamic(false);
    return 1;
}

int ENTITYVEXAMainPlayer::ProcessDoorKicked() {
    CommandFireMode(2);
    Inventory.GoDynamic(false);
    return 1;
}

int ENTITYVEXAMainPlayer::ProcessDoorBreached() {
    return ProcessDoorKicked();
}

// Asks Explosion directly instead of looking for a message. A leader caught inside the blast is
// reported as an explosion death, with the blast's owner and position, and the fire mode is left
// alone. An explosion anywhere else only switches the fire mode and the inventory.
int ENTITYVEXAMainPlayer::ProcessHeExplosion() {
    if (!Explosion::Anywhere()) return 1;
    Vec3f at{0.0f, 0.0f, 0.0f};
    int owner = -1;
    if (Explosion::IsInside(this, 0.5f, &at, &owner, nullptr)) {
        NotifyGameOfExplosionDeath(owner, at);
    } else {
        CommandFireMode(1);
        Inventory.GoDynamic(false);
    }
    return 1;
}

// Sets the fire mode first, then leaves the effect on the leader to the base class.
int ENTITYVEXAMainPlayer::ProcessFlashBangExplosion() {
    CommandFireMode(1);
    return ENTITYVEXAPlayer::ProcessFlashBangExplosion();
}

int ENTITYVEXAMainPlayer::ProcessShapedChargeExplosion() {
    CommandFireMode(1);
    return ENTITYVEXAPlayer::ProcessShapedChargeExplosion();
}

// Turns world events into reactions, in a fixed order. When an enemy shot and a kicked door arrive
// in the same poll, CommandFireMode gets 1 and then 2. Without a message board nothing is checked,
// not even explosions.
void ENTITYVEXAMainPlayer::PollWorldMessage() {
    WorldEntities* w = EntityWorld();
    if (!w || !w->GetMessageBoard()) return;
    if (w->WORLDLookForMessage(-1, EVT_ENEMY_FIRE, nullptr)) ProcessEnemyFire();
    if (w->WORLDLookForMessage(-1, PlayerEvents::EVT_ASSAULT_FIRE, nullptr)) ProcessPlayerAssaultFire();
    if (w->WORLDLookForMessage(-1, EVT_DOOR_KICKED, nullptr)) ProcessDoorKicked();
    if (w->WORLDLookForMessage(-1, EVT_DOOR_BREACHED, nullptr)) ProcessDoorBreached();
    ProcessHeExplosion();
    if (w->WORLDLookForMessage(-1, BulletGrenade::EVT_FLASHBANG, nullptr)) ProcessFlashBangExplosion();
    if (w->WORLDLookForMessage(-1, PlayerEvents::EVT_SHAPED_CHARGE, nullptr)) ProcessShapedChargeExplosion();
    // Game flag 4 switches the squad only while FireMode is 0, so a mode already chosen by an
    // event is not overridden.
    if (theWorld && theWorld->GetWorldMap().IsGameFlagSet(4) && FireMode == 0) {
        CommandFireMode(1);
        Inventory.GoDynamic(false);
    }
}

// ---------------------------------------------------------------- the player's door check

int ENTITYVEXAMainPlayer::OperableDoorAgentClearCheck(int door) {
    // Answers 0, sending nothing, when the squad is already entering and clearing through this
    // very door. For another door the running command is cancelled first; then the activation is
    // sent and the answer is 1.
    if (EnterClearCommand == 2 && GetEnterClearInProgressDoorID() == door) return 0;
    if (EnterClearCommand == 2) CancelEnterClear();
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(id, MSG_ACTIVATE, door, matrix.row[3].Xyz(), id, nullptr);
    return 1;
}

// ---------------------------------------------------------------- trace

void ENTITYVEXAMainPlayer::TraceSquadState() {
    // Returns before the comparisons, so the remembered values change only while the trace is on.
    if (!platform::TraceOn("squad")) return;
    SquadTraceState& t = squadTrace;
    // Each group of values is compared with what was last printed and stored after printing, which
    // gives one line per change and not one per frame.
    const bool aimChanged = t.context != AimContext || t.sub != AimSubContext || t.agents != OrderAgents ||
                            t.status[0] != OrderStatus[0] || t.status[1] != OrderStatus[1] ||
                            t.status[2] != OrderStatus[2] || t.status[3] != OrderStatus[3] || t.lookID != LookID;
    if (aimChanged) {
        SquadTrace("%d aim context %d (0x%x) look %d agents %d slots %d %d %d %d", id, AimContext,
                   static_cast<unsigned>(AimSubContext), LookID, OrderAgents, OrderStatus[0], OrderStatus[1],
                   OrderStatus[2], OrderStatus[3]);
        t.context = AimContext;
        t.sub = AimSubContext;
        t.agents = OrderAgents;
        for (int i = 0; i < 4; ++i) t.status[i] = OrderStatus[i];
        t.lookID = LookID;
    }
    // Picks one menu when several flags are set: agent selection comes before orders, and orders
    // before an area event. The number indexes kMenus, so with only an area event open it is 3.
    const int menu = AgentSelectActive ? 1 : (OrderSelectActive ? 2 : (AreaEventID != -1 ? 3 : 0));
    if (menu != t.menu) {
        static const char* const kMenus[] = {"closed", "agent selection", "orders", "area event"};
        SquadTrace("%d menu %s%s", id, kMenus[menu], OrderAutoDisplayed && menu == 2 ? " (auto)" : "");
        t.menu = menu;
    }
    // EnterClearCount is printed but not compared, so a new count alone prints no line; it shows
    // up with the next change of command, lift or agent state.
    bool doorChanged = t.enterClear != EnterClearCommand || t.enterLift != EnterLiftID;
    for (int a = 0; a < 3; ++a) doorChanged = doorChanged || t.agentState[a] != AgentRecords[a].EnterClearState;
    if (doorChanged) {
        SquadTrace("%d enter-and-clear %d (states %d %d %d, count %d) lift %d", id, EnterClearCommand,
                   AgentRecords[0].EnterClearState, AgentRecords[1].EnterClearState, AgentRecords[2].EnterClearState,
                   EnterClearCount, EnterLiftID);
        t.enterClear = EnterClearCommand;
        t.enterLift = EnterLiftID;
        for (int a = 0; a < 3; ++a) t.agentState[a] = AgentRecords[a].EnterClearState;
    }
}
