/*
 * Drives a sentient entity: its triggers, its moves, the orders of a route and the map scripts it
 * runs. ScriptStart loads a script and sets a trigger for it; RunScript then takes one command at
 * a time through ScriptComplete, which decodes it and passes it to ScriptCommandCallback. Commands
 * that take time sleep in WaitUntil until their step reports that it is done. The methods tell
 * each other how a script ended through bits in flagsB, and share one cursor, one command object,
 * one priority and one wait flag. Flag events run on top of this: one manager picks the event
 * whose level flags match, the other starts its script and sleeps until it ends.
 */
#include "Components/EntityLibs/Sentient.h"

#include <cmath>
#include <cstdlib>

#include "Components/EntityLibs/EntitySound.h"
#include "Components/EntityLibs/MovementModifier.h"
#include "core/CRand.h"
#include "core/DbgPrint.h"
#include "world/World.h"

using MathLib::Vec3f;

namespace {
// First-flag-word bit set when a behaviour entity leaves the world.
constexpr unsigned int kEntityLeftWorld = 0x80000;
} // namespace

// ---- ENTITYsentient_basic ----

void ENTITYsentient_basic::FromSpawn(int parentId, SpawnData* block) {
    ENTITYcollisionable::FromSpawn(parentId, block);
}

void ENTITYsentient_basic::FromMap(PersistData* record, int mapIndex) {
    ENTITYcollisionable::FromMap(record, mapIndex);
}

void ENTITYsentient_basic::InitialiseEntityMembers() {
    ENTITYcollisionable::InitialiseEntityMembers();
}

// The marks are set before the sleep because a behaviour that removes its own entity gives up
// control there; nothing that must happen may come after it.
void ENTITYsentient_basic::RemoveMeFromWorld(bool fromOwnThread) {
    ENTITYcollisionable::RemoveMeFromWorld(fromOwnThread);
    flagsA |= kEntityLeftWorld;
    halted = true;
    if (fromOwnThread) BEHAVIOURMODEL::Sleep();
}

// Behaviour goes first, so that what it orders this frame is already in place when the physics
// steps and the base class run.
void ENTITYsentient_basic::Run() {
    RunBehaviour();
    // When the behaviour was refused its thread, the entity asks to be removed through the flag
    // rather than leaving the world in the middle of its own run.
    if (threadRefused && !(flagsA & ENTITY_REMOVE_REQUEST)) flagsA |= ENTITY_REMOVE_REQUEST;
    PhysicsPreMove();
    ENTITYcollisionable::Run();
}

// ---- ENTITYsentient: life ----

ENTITYsentient::ENTITYsentient() = default;

ENTITYsentient::~ENTITYsentient() {
    // The sound emitters and the world audio may still hold the address of the wait flag, which
    // lies inside this object. They must let go before it is freed.
    WithdrawScriptWaitFlag();
    delete movementModifier;
    delete scriptCommand;
}

void ENTITYsentient::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient_basic::FromSpawn(parentId, block);
}

void ENTITYsentient::FromMap(PersistData* record, int index) {
    ENTITYsentient_basic::FromMap(record, index);
    if (record && !record->flagEvents.empty()) {
        // This condition fires at each check, so the flag events are looked at again and again for
        // as long as the trigger exists.
        AddGlobalTrigger(-3, TRIGGER_FLAG_SCRIPT, 0, 0.0f);
        // The done marks live in the map record, not in the entity, so they are reset when the
        // entity is made from it.
        for (PersistData::FlagEvent& e : record->flagEvents) e.done = 0;
    }
}

void ENTITYsentient::InitialiseEntityMembers() {
    ENTITYsentient_basic::InitialiseEntityMembers();
    routeFlags = 0;
    flagsA |= ENTITY_SENTIENT;
}

// The entity's own objects are released before the base call, because that call may put the
// running thread to sleep and not come back. The pointers are set to null since the destructor
// deletes them again.
void ENTITYsentient::RemoveMeFromWorld(bool fromOwnThread) {
    delete movementModifier;
    movementModifier = nullptr;
    UnRegisterScriptCallbackObject();
    WithdrawScriptWaitFlag();
    ENTITYsentient_basic::RemoveMeFromWorld(fromOwnThread);
}

void ENTITYsentient::Run() {
    // The move is stepped before the behaviour, so a behaviour that waits on MoveCompleted sees
    // this frame's status.
    if (movementModifier) movementModifier->Run();
    ENTITYsentient_basic::Run();
}

void ENTITYsentient::UpdatePosition() {
    // With the no-response bit set no collision is computed, and the displacement keeps its
    // earlier value.
    if (!(collisionStatus & COLLSTAT_NO_RESPONSE)) collisionDisplacement = BasicCollision();
    PhysicsMove();
}

void ENTITYsentient::TriggerChecks(Trigger* t) {
    EvaluateTrigger(t, flagsA, WorldFrameStep());
}

// Sets the fired mark but never clears it. The flags come in by reference because some conditions
// use up their bit.
void ENTITYsentient_basic::EvaluateTrigger(Trigger* t, unsigned int& flags, float frameStep) {
    switch (t->condition) {
    case TRIGGER_SECONDS: {
        float sum = t->accumulator + frameStep;
        // The sum must exceed the threshold, not just reach it: with a threshold of 1.0 and steps
        // of 0.25, the fourth check gives exactly 1.0 and the fifth fires. What goes beyond the
        // threshold is dropped, not carried over.
        if (t->threshold < sum) {
            t->accumulator = 0;
            t->fired = true;
        } else {
            t->accumulator = sum;
        }
        break;
    }
    case TRIGGER_FRAMES: {
        float sum = t->accumulator + 1.0f;
        // Here reaching the threshold is enough, so a threshold of 3 fires on the third check.
        if (t->threshold <= sum) {
            t->accumulator = 0;
            t->fired = true;
        } else {
            t->accumulator = sum;
        }
        break;
    }
    case TRIGGER_COLLIDED:
    case TRIGGER_SIGNAL: {
        unsigned int bit = t->condition == TRIGGER_COLLIDED ? ENTITY_COLLIDED : ENTITY_SELECTION_PENDING;
        if (flags & bit) {
            t->fired = true;
            // The bit is used up by the first trigger that sees it. Another trigger on the same
            // condition, checked later, does not fire until the bit is set again.
            flags &= ~bit;
        }
        break;
    }
    case TRIGGER_FLAG_SCRIPT:
    case TRIGGER_MAP_SCRIPT:
        // No condition to test: such a trigger fires at each check until it is deleted.
        t->fired = true;
        break;
    default:
        break;
    }
}

// ---- moves ----

bool ENTITYsentient::MakeMove(Vec3f goal, float range, float speed, float turnRate, int options, int mode) {
    // An entity has at most one move, so a new one discards the old one even if it was not
    // finished. Callers go on with StartMove, which clears the status.
    delete movementModifier;
    movementModifier = new MovementModifier(goal, range, speed, turnRate, options, mode, this);
    return movementModifier != nullptr;
}

void ENTITYsentient::KillMove() {
    delete movementModifier;
    movementModifier = nullptr;
}

// Having no move counts as completed, so a wait on this ends after KillMove as well.
bool ENTITYsentient::MoveCompleted() const {
    return !movementModifier || (movementModifier->status & MOVESTAT_DONE);
}

void ENTITYsentient::StartMove() {
    if (movementModifier) movementModifier->status = 0;
}

bool ENTITYsentient::SeePoint(const Vec3f& point, float angle, bool threeD) {
    return threeD ? PHYSICSSeePoint3D(point, angle, nullptr) : PHYSICSSeePoint2D(point, angle, nullptr);
}

// ---- route orders ----

void ENTITYsentient::ResetRouteOrders() {
    // List, index and count belong together. An index left over from a longer route would make
    // FetchNextRouteCommand skip orders of the new one.
    routeOrders.clear();
    routeOrderIndex = 0;
    routeOrderCount = 0;
}

// Copies the order at the index into the current-order fields and moves the index past it. With
// three orders, the third call sets the last-order flag and leaves the index at 3; a fourth
// returns false and changes nothing.
bool ENTITYsentient::FetchNextRouteCommand() {
    if (routeOrderIndex >= static_cast<int>(routeOrders.size())) return false;
    const RouterOrderRecord& r = routeOrders[static_cast<size_t>(routeOrderIndex)];
    currentOrderCode = r.code;
    currentOrderPosition = r.position;
    currentOrderId = r.id;
    if (routeOrderIndex == static_cast<int>(routeOrders.size()) - 1) routeFlags |= ROUTE_FLAG_LAST_ORDER;
    ++routeOrderIndex;
    return true;
}

// Takes back the latest fetch: after two fetches the index is 2, and this sets it to 1 and loads
// order 1 again, so the next fetch delivers that same order.
void ENTITYsentient::PopLastRouteCommand() {
    --routeOrderIndex;
    if (routeOrderIndex < 0 || routeOrderIndex >= static_cast<int>(routeOrders.size())) return;
    const RouterOrderRecord& r = routeOrders[static_cast<size_t>(routeOrderIndex)];
    currentOrderCode = r.code;
    currentOrderPosition = r.position;
    currentOrderId = r.id;
    // The flag goes only when the reloaded order is not the final one; if it is, the flag is still
    // right.
    if (routeOrderIndex != static_cast<int>(routeOrders.size()) - 1) routeFlags &= ~ROUTE_FLAG_LAST_ORDER;
}

// Sends one request and stores the whole answer of the room router as route orders. Modes 2 and 3
// ask for a node route to a position or an entity, and the others in range ask for a direct one.
// True means at least one order was stored; the caller then fetches them one by one.
bool ENTITYsentient::BuildRouteToGoal(int mode, int& targetId, const Vec3f& goal, bool keepFirst) {
    if ((mode == 2 || mode == 3) && LineOfMovementToPosition(goal)) mode = 0; // a free line needs no node route
    static const PACKETREQUESTOPERATION kOps[6] = {ROUTEREQ_POSITION_DIRECT, ROUTEREQ_ENTITY_DIRECT,
                                                   ROUTEREQ_POSITION_ROUTED, ROUTEREQ_ENTITY_ROUTED,
                                                   ROUTEREQ_ENTITY_DIRECT,   ROUTEREQ_POSITION_DIRECT};
    // A mode outside 0 to 5 gives ROUTEREQ_NONE instead of reading past the table.
    PACKETREQUESTOPERATION op = (mode >= 0 && mode < 6) ? kOps[mode] : ROUTEREQ_NONE;
    // Marks of the previous route are cleared first. The new route starts out as built, and that
    // mark is swapped for the nav-route one when a routed request succeeds.
    routeFlags = (routeFlags & ~(ROUTE_FLAG_1 | ROUTE_FLAG_BUILT | ROUTE_FLAG_NAV_ROUTE | ROUTE_FLAG_LAST_ORDER)) |
                 ROUTE_FLAG_BUILT;
    bool ok = MakeRoutePacketRequest(op, nullptr, goal, targetId);
    if (ok && (mode == 2 || mode == 3)) {
        routeFlags = (routeFlags & ~ROUTE_FLAG_BUILT) | ROUTE_FLAG_NAV_ROUTE;
    } else if (!ok && (mode == 2 || mode == 3)) {
        // If no node route can be had, the same goal is tried directly. The operation is changed
        // too, because the test for skipping the first order must look at the request that was
        // really answered.
        op = mode == 2 ? ROUTEREQ_POSITION_DIRECT : ROUTEREQ_ENTITY_DIRECT;
        ok = MakeRoutePacketRequest(op, nullptr, goal, targetId);
    }
    // Also done when the request failed, so that the entity does not go on along an outdated
    // route.
    ResetRouteOrders();
    if (!ok) return false;
    // For a direct request to an entity the first order is passed over unless the caller wants it.
    // It stays in the list, but the index starts at 1, so the first fetch returns the second
    // order.
    bool skipFirst = op == ROUTEREQ_ENTITY_DIRECT && !keepFirst;
    while (GetNextRouterMessage(ROUTER_ROOM)) {
        // Starts from zeros so that a field the readers do not fill has a known value.
        RouterOrderRecord r{0, {0, 0, 0}, 0};
        ReadRouterOP(ROUTER_ROOM, r.code);
        ReadRouterVector(ROUTER_ROOM, r.position);
        ReadRouterID(ROUTER_ROOM, r.id);
        routeOrders.push_back(r);
        if (skipFirst) {
            ++routeOrderIndex;
            skipFirst = false;
        }
    }
    routeOrderCount = static_cast<int>(routeOrders.size());
    if (routeOrderCount == 0) {
        // An empty answer leaves this code as the current order, so anyone looking at it does not
        // see one from the previous route.
        currentOrderCode = 0x70004;
        return false;
    }
    return true;
}

// ---- map scripts ----

PersistData* ENTITYsentient::MyRecord() const {
    // Looked up anew through the map index on each call. Null without a world, or when the map has
    // no entry for this entity.
    WorldEntities* w = EntityWorld();
    WorldMapEntity* m = w ? w->GetWorldMap().GetMapEntity(mapIndex) : nullptr;
    return m ? m->record : nullptr;
}

// Gives the world id of a map entity, -1 while it has not been created and -2 once it is deleted.
// Without a world the answer is -1.
int ENTITYsentient::MapEntityId(int index) {
    WorldEntities* w = EntityWorld();
    return w ? w->GetWorldMap().VerifyEntityInstantiated(index) : -1;
}

int ENTITYsentient::WaitUntilInstantiated(int index) {
    // An index the map has no record for (-1 among them) is never created:
    // treat it as deleted rather than wait for ever.
    WorldEntities* w = EntityWorld();
    if (!w || !w->GetWorldMap().GetMapEntity(index)) {
        DbgPrint("WARNING: ENTITYsentient: script waits for map entity %d, which the map does not have.\n", index);
        return -2;
    }
    // The lambda writes to this variable, so the last answer outlives the wait. Being deleted (-2)
    // ends the wait too, which is why callers test for a value below zero.
    int result = -1;
    WaitUntil([&] { return (result = MapEntityId(index)) != -1; });
    return result;
}

// On failure the cursor is left as it was, so a running script can go on. The stream points
// straight into the map's script data and copies nothing.
bool ENTITYsentient::LoadScript(int script) {
    WorldEntities* w = EntityWorld();
    int words = 0;
    const int* start = w ? w->GetWorldMap().GetScript(mapIndex, script, &words) : nullptr;
    if (!start) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(start);
    // The map counts words and the stream counts bytes: 10 words end 40 bytes after the start. A
    // new stream also has no overrun mark.
    scriptCursor = ScriptStream(bytes, bytes + static_cast<size_t>(words) * 4);
    return true;
}

int ENTITYsentient::ChooseAlternative(const std::vector<PersistData::Alternative>& alternatives) {
    // With fewer than two alternatives there is nothing to choose, so no random number is drawn.
    return ChooseAlternative(alternatives, alternatives.size() >= 2 ? crand::Rand() % 100 : 0);
}

// Both bounds are exclusive: low -1 and high 50 take the numbers 0 to 49. If no range matches, or
// there is a single alternative, the first script is used; an empty list gives -1.
int ENTITYsentient::ChooseAlternative(const std::vector<PersistData::Alternative>& alternatives, int r) {
    if (alternatives.empty()) return -1;
    if (alternatives.size() >= 2)
        for (const PersistData::Alternative& a : alternatives)
            if (a.low < r && r < a.high) return a.script;
    return alternatives.front().script;
}

// Must be called before the flag goes away or is reused, since a sound still playing would
// otherwise write to it later. Setting it to true at the end releases anything that still waits on
// it.
void ENTITYsentient::WithdrawScriptWaitFlag() {
    EntitySoundEmitter::WithdrawFinishedFlag(&scriptWaitFlag);
    if (theWorld && theWorld->GetWorldAudio()) theWorld->GetWorldAudio()->WithdrawDoneFlag(&scriptWaitFlag);
    scriptWaitFlag = true;
}

// Starts script n, or the script chosen by event n. It only prepares the cursor, the bits and the
// trigger; the commands are carried out later by RunScript.
bool ENTITYsentient::ScriptStart(int n, bool isEvent) {
    if (n == -1) return false;
    int script = n;
    if (isEvent) {
        WorldEntities* w = EntityWorld();
        const auto* event =
            static_cast<const PersistData::Event*>(w ? w->GetWorldMap().GetEvent(mapIndex, n) : nullptr);
        // An event of the same priority replaces the running one and a lower one is refused:
        // against priority 5, another 5 starts and 4 does not. With no script running the priority
        // is -1.
        if (!event || event->priority < scriptPriority) return false;
        scriptPriority = event->priority;
        script = ChooseAlternative(event->alternatives);
    }
    if (!LoadScript(script)) return false;
    scriptIndex = script;
    // Deleted here and added again below, so a restart does not leave two triggers for the same
    // script.
    DeleteTrigger(-2, TRIGGER_MAP_SCRIPT, 0.0f, 1);
    // Bits left from the previous script must go: RunScript would take an old jump or run-out bit
    // for the outcome of the new one.
    flagsB &= ~(ENTITYB_SCRIPT_ENDED | ENTITYB_SCRIPT_RESTARTED | ENTITYB_SCRIPT_ENDED_2 | ENTITYB_SCRIPT_JUMP |
                ENTITYB_SCRIPT_RUN_OUT);
    flagsA |= ENTITY_SCRIPT_RUNNING;
    // Drops the command object an interrupted script may have left behind.
    UnRegisterScriptCallbackObject();
    ScriptTriggerManagement(true);
    AddGlobalTrigger(-2, TRIGGER_MAP_SCRIPT, 0, 0.0f);
    // While this bit is set FlagScriptScheduleManager keeps its hands off, and
    // FlagScriptExecutionManager stops waiting for its own script.
    if (isEvent) flagsB |= ENTITYB_EVENT_SCRIPT;
    return true;
}

// Ends the script from outside and puts the shared state back to idle. This also resets the
// priority and the flag event, so a caller that wants to set them has to do so after this call.
void ENTITYsentient::ScriptStop() {
    flagsB &= ~(ENTITYB_SCRIPT_CUT_SHORT | ENTITYB_SCRIPT_ENDED);
    flagsA &= ~ENTITY_SCRIPT_RUNNING;
    ScriptTriggerManagement(false);
    UnRegisterScriptCallbackObject();
    WithdrawScriptWaitFlag();
    scriptPriority = -1;
    DeleteTrigger(-2, TRIGGER_MAP_SCRIPT, 0.0f, 1);
    flagEvent = -1;
}

// Takes over the command and deletes the previous one, so no pointer to the earlier command may be
// used afterwards.
void ENTITYsentient::RegisterScriptCallbackObject(ScriptCommandCallbackObject* command) {
    delete scriptCommand;
    scriptCommand = command;
}

void ENTITYsentient::UnRegisterScriptCallbackObject() {
    delete scriptCommand;
    scriptCommand = nullptr;
}

// The script's end: the trigger ends itself, the bits say so and the main
// thread resumes.
int ENTITYsentient::RunScript() {
    // Whether a command took a frame since this run began or the script last
    // came back to its start: a script of restarts alone would loop for ever
    // inside one frame.
    bool waited = false;
    // ScriptComplete's answer steers the loop: below -1 means go on with the next command after a
    // frame, -1 means look at the bits, and 0 or more is a state to change to.
    for (;;) {
        int r = ScriptComplete();
        if (r < -1) {
            sleptInState = true;
            waited = true;
            int forced = BEHAVIOURMODEL::Sleep();
            // A sleep that returns a state number means the behaviour was told to change state, so
            // the script lets go at once and passes the number up.
            if (forced >= 0) return forced;
            continue;
        }
        // The callback of command 5 has already put the cursor on the new script. Returning
        // without ending the trigger lets that script carry on from there.
        if (flagsB & ENTITYB_SCRIPT_JUMP) {
            flagsB &= ~ENTITYB_SCRIPT_JUMP;
            return -2;
        }
        // A state number comes from command 4; the run-out bit covers the normal end, an unknown
        // command and one cut off by the end of the script.
        if (r >= 0 || (flagsB & ENTITYB_SCRIPT_RUN_OUT)) {
            EndCurrentTrigger();
            DeleteTrigger(-1, TRIGGER_FLAG_SCRIPT, 0.0f, 1);
            flagEvent = -1;
            scriptPriority = -1;
            flagsB = (flagsB | ENTITYB_SCRIPT_ENDED | ENTITYB_SCRIPT_ENDED_2) & ~ENTITYB_EVENT_SCRIPT;
            flagsA &= ~ENTITY_SCRIPT_RUNNING;
            if (r >= 0) {
                TriggerNewState(r);
                return r;
            }
            ScriptTriggerManagement(false);
            return -2;
        }
        // Command 20: from the beginning again.
        if (!waited) {
            // The warning is given once per entity, while the one-frame pause below happens each
            // time.
            if (!scriptLoopReported) {
                DbgPrint("WARNING: ENTITYsentient::RunScript: script %d restarts without a command that waits; it "
                         "goes on next frame.\n",
                         scriptIndex);
                scriptLoopReported = true;
            }
            sleptInState = true;
            int forced = BEHAVIOURMODEL::Sleep();
            if (forced >= 0) return forced;
        }
        waited = false;
        // FlagScriptExecutionManager reads the restart bit when its wait is over. Clearing the
        // event bit lets flag events be considered again from the second round on.
        flagsB = (flagsB | ENTITYB_SCRIPT_RESTARTED) & ~ENTITYB_EVENT_SCRIPT;
        // Loading again is the way back to the first command. If it fails, an empty cursor makes
        // the next ScriptComplete report the end, instead of running on from the restart command.
        if (!LoadScript(scriptIndex)) scriptCursor = ScriptStream();
    }
}

// Carries out one command, which may itself sleep over many frames. The result is -2 to go on, -1
// for an end, jump or restart told apart by the bits, or the state from command 4.
int ENTITYsentient::ScriptComplete() {
    if (scriptCursor.AtEnd() || scriptCursor.Peek() == -1) {
        flagsB |= ENTITYB_SCRIPT_RUN_OUT;
        return -1;
    }
    // Kept so that a command whose entity does not exist yet can be read again from its opcode.
    const unsigned char* commandStart = scriptCursor.cursor;
    int op = scriptCursor.ReadInt();
    if (op == 9 || op == 12 || op == 29) return -2; // retired: nothing to do
    if (op < 0 || op >= 60) {
        // The operands of an unknown command cannot be told apart from the
        // next commands: stop here rather than misread them.
        DbgPrint("WARNING: ENTITYsentient::ScriptComplete: Unknown script command %d, script stopped.\n", op);
        scriptCursor.cursor = scriptCursor.end;
        flagsB |= ENTITYB_SCRIPT_RUN_OUT;
        return -1;
    }
    // Handled before decoding because it acts on the map and needs no command object.
    if (op == 22) {
        int index = scriptCursor.ReadInt();
        WorldEntities* w = EntityWorld();
        // After an overrun the cursor has less than one word left, so the next call finds the end
        // of the script by itself.
        if (scriptCursor.Overrun() || index == -1 || !w) return -2;
        WorldMap& map = w->GetWorldMap();
        map.CreateWorldEntity(index);
        WorldMapEntity* m = map.GetMapEntity(index);
        // If the direct creation did not mark the entity as instantiated, it is put in line for
        // creation and the map is told to bring its entities up to date now.
        if (m && !(m->state & MAPENTITY_INSTANTIATED)) {
            m->UpdateState(MAPENTITY_TO_CREATE);
            map.SynchronizeEntitiesByState(false);
        }
        return -2;
    }
    bool valid = true;
    ScriptCommandCallbackObject* command = DecodeScriptCommand(op, scriptCursor, valid);
    // Comes before the other tests, because operands read past the end are zeros and could look
    // valid. The command is not registered yet, so it has to be deleted by hand.
    if (scriptCursor.Overrun()) {
        DbgPrint("WARNING: ENTITYsentient::ScriptComplete: Script command %d runs past the script, script stopped.\n",
                 op);
        delete command;
        scriptCursor.overrun = false;
        scriptCursor.cursor = scriptCursor.end;
        flagsB |= ENTITYB_SCRIPT_RUN_OUT;
        return -1;
    }
    if (!command) {
        DbgPrint("ERROR: ENTITYsentient::ScriptComplete: no memory for script command %d.\n", op);
        // The operands were read all the same, so the script can go on with the following command.
        return -2;
    }
    // From here on the entity owns the command, and a script that is stopped while the command
    // waits can release it.
    RegisterScriptCallbackObject(command);
    // 28 and 42 are read for their operands alone and then dropped, as is a command that failed
    // its checks. Each still costs the script a frame.
    if (!valid || op == 28 || op == 42) {
        UnRegisterScriptCallbackObject();
        return -2;
    }
    bool done = ScriptCommandCallback(command);
    int result = -2;
    switch (op) {
    case 16:
    case 17:
    case 23:
    case 43:
    case 57:
        // The object is thrown away below and decoded anew next frame, so no half-done state is
        // kept.
        if (!done) scriptCursor.cursor = commandStart; // the whole command again next frame
        break;
    case 25:
    case 26:
    case 27:
    case 38:
    case 46:
        if (!done) {
            ScriptCommandCallbackObject* wait = new ScriptCommandCallbackObject(-1);
            // Registering the wait object deletes the sound command, so it must not be used after
            // this. Opcode -1 makes the callback sleep until the wait flag is set.
            RegisterScriptCallbackObject(wait);
            if (wait) ScriptCommandCallback(wait);
        }
        break;
    case 4:
        // Both signals are needed: the bit marks the script as finished, and the number tells
        // RunScript which state comes next.
        flagsB |= ENTITYB_SCRIPT_RUN_OUT;
        result = static_cast<ScriptCommandCallbackDropToAIObject*>(command)->state;
        break;
    case 5:
        // RunScript tests this bit before the run-out bit, so the script goes on in its new place
        // instead of ending.
        flagsB |= ENTITYB_SCRIPT_JUMP;
        result = -1;
        break;
    case 20:
        // With neither the jump nor the run-out bit set, -1 can only mean a restart to RunScript.
        flagsB &= ~ENTITYB_SCRIPT_JUMP;
        result = -1;
        break;
    default:
        break;
    }
    UnRegisterScriptCallbackObject();
    return result;
}

// ---- command callbacks ----

bool ENTITYsentient::ScriptMoveToMethod(int kind, bool start, const Vec3f& goal) {
    // The first call, with start true, sets up the move; later calls, one per frame, just check
    // it. The result is true once it is over.
    if (start) {
        MakeMove(goal, 40.0f, 0.0f, 180.0f, 2, 1);
        StartMove();
    }
    // A script that is cut short counts as having arrived, so the waiting command ends instead of
    // blocking the stop.
    if (MoveCompleted() || (flagsB & ENTITYB_SCRIPT_CUT_SHORT)) {
        KillMove();
        return true;
    }
    ScriptedMovementHandler(kind, goal);
    return false;
}

bool ENTITYsentient::ScriptRouteToMethod(int kind, bool start, const Vec3f& goal) {
    // Called with the class name, so an override of the straight move in a derived class is not
    // used here.
    return ENTITYsentient::ScriptMoveToMethod(kind, start, goal);
}

bool ENTITYsentient::ScriptOrderOperateHandler(bool, int target) {
    // This version does its work by sending one message and is finished at once; a derived class
    // can take several frames.
    if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(id, 0x20004, target, Position(), id, nullptr);
    return true;
}

// Finds the point to face and turns toward it one step per call: kind 1 is a fixed point, 4 an
// entity and 8 the player. Adding 16 asks just for the point, which is then written to the target.
// True means facing it, or nothing there to face.
bool ENTITYsentient::ScriptedTurnToHandler(int kind, bool threeD, float speed, float fov, Vec3f& target, int who) {
    Vec3f point = target;
    WorldEntities* w = EntityWorld();
    // Removes the 16 so that both uses share one lookup: 20 is treated as 4, and 24 as 8.
    switch (kind & ~16) {
    case 1:
        break;
    case 4: {
        Entity* e = w ? w->GetEntityFromWorld(who) : nullptr;
        // The entity has gone, so the turn counts as finished; otherwise the script would wait for
        // it without end.
        if (!e) return true;
        point = e->matrix.row[3].Xyz();
        break;
    }
    case 8: {
        tnode* group = w ? w->FindGroup("PLAYER") : nullptr;
        if (!group) return true;
        if (!group->Members().empty()) {
            Entity* player = group->Members().front();
            if (!player) return true;
            point = player->matrix.row[3].Xyz();
        }
        break;
    }
    default:
        break;
    }
    if (kind & 16) {
        target = point;
        return false;
    }
    // The view is tested before the turn, so the step that reports success still turns a little
    // further.
    bool seen = threeD ? PHYSICSSeePoint3D(point, fov, nullptr) : PHYSICSSeePoint2D(point, fov, nullptr);
    return ScriptedTurnToCallback(seen, point, threeD, speed);
}

bool ENTITYsentient::ScriptedTurnToCallback(bool seen, const Vec3f& point, bool threeD, float speed) {
    if (threeD)
        PHYSICSTowardPoint3D(point, speed, speed);
    else
        PHYSICSTowardPoint2D(point, speed, 1); // the speed as the largest turn, facing forward
    return seen;
}

// Walks to the start of a path or to a node, then along the rest without stopping between points.
// For nodes, the rest comes from the move commands that follow in the script, which are used up
// here.
bool ENTITYsentient::NodeOrPathMove(ScriptCommandCallbackObject* command) {
    WorldEntities* w = EntityWorld();
    if (!w) return true;
    WorldMap& map = w->GetWorldMap();
    int op = command->opcode;
    const WorldMapPath* path = nullptr;
    int kind;
    Vec3f start;
    if (op <= 1) {
        auto* c = static_cast<ScriptCommandCallbackMoveToPathObject*>(command);
        path = map.GetMapPath(c->path);
        if (!path) return true;
        // 1 and 2 are the two ways of moving. The choice is kept for the whole walk and decides
        // below which following commands may be joined.
        kind = c->flag ? 2 : 1;
        start = path->points[static_cast<size_t>(c->first)];
    } else {
        auto* c = static_cast<ScriptCommandCallbackMoveToPosObject*>(command);
        kind = c->flag ? 2 : 1;
        start = c->position;
    }
    // 1: to the start.
    bool direct = LineOfMovementToPosition(start);
    // Straight or routed was decided once above and does not change on the way, so the call that
    // starts the move and those that check it use the same method.
    auto step = [&](bool first) {
        return direct ? ScriptMoveToMethod(kind, first, start) : ScriptRouteToMethod(kind, first, start);
    };
    step(true);
    WaitUntil([&] { return step(false); });

    // 2: the orders.
    ResetRouteOrders();
    Vec3f goal{};
    if (path) {
        auto* c = static_cast<ScriptCommandCallbackMoveToPathObject*>(command);
        // The path can be walked either way: from 5 to 2 the step is -1 and the orders are 5, 4,
        // 3, 2.
        int dir = c->last >= c->first ? 1 : -1;
        for (int i = c->first;; i += dir) {
            routeOrders.push_back({MSG_ROUTE_WAYPOINT, path->points[static_cast<size_t>(i)], 0});
            // Tested after the point is stored, so the last point is included and a path of one
            // point works.
            if (i == c->last) break;
        }
        goal = path->points[static_cast<size_t>(c->last)];
    } else {
        bool taken = false;
        bool firstFits = true;
        // Joins move commands as long as they are of the same way of moving; 44 fits both. After a
        // first command 2, the sequence 2, 44, 3 adds two points and stops at 3.
        while (!scriptCursor.AtEnd()) {
            // Works on a copy: the real cursor moves only when the point is accepted, so a refused
            // command is still there for ScriptComplete to run normally.
            ScriptStream peek = scriptCursor;
            int next = peek.ReadInt();
            bool fits = (next == 2 && kind == 1) || (next == 3 && kind == 2) || next == 44;
            if (!fits) break;
            if (firstFits) {
                // The place where the entity stands gives the first line check its starting point.
                routeOrders.push_back({MSG_ROUTE_WAYPOINT, Position(), 0});
                firstFits = false;
            }
            int node = peek.ReadInt();
            if (peek.Overrun()) break;
            Vec3f pos;
            if (next == 44) {
                WorldMapInfoNode* n = map.GetMapInfoNode(node);
                if (!n) break;
                pos = n->position;
            } else {
                const WorldMapNavNode* n = map.GetMapNavNode(node);
                if (!n) break;
                pos = n->position;
            }
            // Set for the line test below and removed right after it, so other movement tests do
            // not see it.
            movementSurfaceMask |= 0x40000;
            bool clear = LineOfMovementFromPositionToPosition(routeOrders.back().position, pos);
            movementSurfaceMask &= ~0x40000;
            // A blocked line ends the joining, and that command later walks to its node by itself,
            // by a route if need be.
            if (!clear) break;
            routeOrders.push_back({MSG_ROUTE_WAYPOINT, pos, 0});
            scriptCursor = peek;
            goal = pos;
            taken = true;
        }
        // No further point was added, so the entity is already where the command wanted it.
        if (!taken) return true;
    }
    // 3: follow them.
    routeOrderCount = static_cast<int>(routeOrders.size());
    // Loads the first order before the move begins. The kind becomes 5 or 6 from here on, which
    // sets following the orders apart from the walk to the start.
    FetchNextRouteCommand();
    ScriptMoveToMethod(kind + 4, true, goal);
    WaitUntil([&] { return ScriptMoveToMethod(kind + 4, false, goal); });
    return true;
}

// Finds out what to face, fixes a turning speed from how far off it is, then turns until it is in
// view.
bool ENTITYsentient::TurnCommand(ScriptCommandCallbackObject* command) {
    Vec3f target{};
    bool threeD;
    int kind, who = -1;
    float fov;
    if (command->opcode == 13 || command->opcode == 14) {
        auto* c = static_cast<ScriptCommandCallbackFacePositionObject*>(command);
        target = c->position;
        threeD = c->threeD;
        kind = 1;
        fov = 5.0f;
    } else {
        auto* c = static_cast<ScriptCommandCallbackFaceEntityObject*>(command);
        threeD = c->threeD;
        if (command->opcode == 15) {
            who = WaitUntilInstantiated(c->entity);
            // Deleted, or unknown to the map: there is nothing to face, and the command is done.
            if (who < 0) return true;
            kind = 4;
            fov = 5.0f;
        } else {
            kind = 8;
            // The player is held to be in view within a much wider angle than a point or another
            // entity, which use 5.
            fov = 45.0f;
        }
        // A first call with 16 added fetches the target's place without turning, because the speed
        // below depends on it.
        if (ScriptedTurnToHandler(kind + 16, threeD, 0.0f, fov, target, who)) return true;
    }
    float offset = 0.0f;
    if (threeD)
        PHYSICSSeePoint3D(target, 45.0f, &offset);
    else
        PHYSICSSeePoint2D(target, 45.0f, &offset);
    // The offset can be negative, hence the absolute value. An offset of 50 with a frame step of
    // 0.1 gives 1.0; the speed is then kept for the whole turn.
    float speed = std::fabs(offset * WorldFrameStep() * 0.2f);
    // For an entity or the player the place is looked up again in each call, so a moving target is
    // followed.
    return WaitUntil([&] { return ScriptedTurnToHandler(kind, threeD, speed, fov, target, who); });
}

// False tells ScriptComplete to wait for the flag, true to go straight on.
bool ENTITYsentient::SoundCommand(ScriptCommandCallbackPlaySoundObject* c) {
    KAV::ISndResource* sound = theWorld ? theWorld->LoadSound(c->name) : nullptr;
    bool* flag = nullptr;
    if (c->wait) {
        // Must be cleared before the sound is started, because the flag may be set during that
        // very call.
        scriptWaitFlag = false;
        flag = &scriptWaitFlag;
    }
    KAV::ISndVoice* voice = nullptr;
    bool started = false;
    if (c->opcode == 27) {
        // The world audio sets the flag at once when nothing can play.
        IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
        if (audio && sound) {
            audio->Play(sound, c->position, c->volume, c->nearRange, c->farRange, flag);
            // A flag that is already set means nothing is playing, so it is not counted as
            // started.
            started = !flag || !*flag;
        }
    } else {
        Entity* target = this;
        if (c->opcode == 26) {
            WorldEntities* w = EntityWorld();
            // This does not wait for the entity to be created: without one no sound is played and
            // the script goes on.
            int who = MapEntityId(c->entity);
            target = w && who >= 0 ? w->GetEntityFromWorld(who) : nullptr;
        }
        if (target) {
            target->Sound_SetRange(c->nearRange, c->farRange);
            voice = target->Sound_PlayWithVolume(sound, c->volume, flag, 30);
        }
    }
    // Nothing plays: nothing will set the flag, so there is nothing to wait for.
    if (!voice && !started && flag) {
        // Takes the flag back from whoever may have received it and sets it, before the script
        // continues.
        WithdrawScriptWaitFlag();
        return true;
    }
    return !c->wait;
}

bool ENTITYsentient::EntityCommand(ScriptCommandCallbackEntityObject* c) {
    WorldEntities* w = EntityWorld();
    int who = MapEntityId(c->entity);
    // Doors come before the test for a missing entity: with no such door the command is done,
    // while the other commands are tried again next frame.
    if (c->opcode == 40 || c->opcode == 41) {
        if (who != -1 && w)
            w->WORLDSendMessage(id, c->opcode == 40 ? 0x1e0004 : 0x1f0004, who, Position(), id, nullptr);
        return true;
    }
    if (who == -1) return false; // not created yet: again next frame
    if (who == -2) return true;  // deleted
    Entity* e = w ? w->GetEntityFromWorld(who) : nullptr;
    switch (c->opcode) {
    case 16:
        if (w) w->WORLDSendMessage(id, 0x20004, who, Position(), id, nullptr);
        return true;
    case 17:
        // Removal is requested by flag and carried out later, so the entity stays valid for the
        // rest of this frame.
        if (e) e->flagsA |= ENTITY_REMOVE_REQUEST;
        return true;
    case 23:
        if (e) e->flagsA |= 0x10000000u;
        return true;
    case 43:
        if (e) e->flagsA &= ~0x10000000u;
        return true;
    case 57: {
        bool started = false;
        // Two stages: the order is repeated with true until it has been taken up, then with false
        // until it is finished.
        WaitUntil([&] { return started = ScriptOrderOperateHandler(true, who); });
        WaitUntil([&] { return ScriptOrderOperateHandler(false, who); });
        (void)started;
        return true;
    }
    default:
        return true;
    }
}

// True means the command is complete. What false leads to is up to ScriptComplete: entity commands
// are read again next frame and sound commands wait for the flag. Opcodes not handled here go to
// the world.
bool ENTITYsentient::ScriptCommandCallback(ScriptCommandCallbackObject* command) {
    WorldEntities* w = EntityWorld();
    switch (command->opcode) {
    case -1: // wait for the sound or the world to set the wait flag
        return WaitUntil([&] { return scriptWaitFlag; });
    case 0:
    case 1:
    case 2:
    case 3:
    case 44:
        return NodeOrPathMove(command);
    case 4:
    case 20:
        return true;
    case 5: {
        int script = static_cast<ScriptCommandCallbackRunScriptObject*>(command)->script;
        // The index changes only with a successful load, so a later restart command goes back to
        // the start of the script that is really running.
        if (LoadScript(script)) scriptIndex = script;
        return true;
    }
    case 6:
    case 21: {
        float time = static_cast<ScriptCommandCallbackIdleObject*>(command)->time;
        if (time <= 0) return true;
        // The time is counted down by the frame step: 0.5 with steps of 0.25 sleeps twice and ends
        // on the third check. Opcode 21 waits in the same way, but without calling the idle
        // handler.
        return WaitUntil([&] {
            if (time <= 0) return true;
            if (command->opcode == 6) ScriptedIdleHandler();
            time -= WorldFrameStep();
            return false;
        });
    }
    case 7: {
        auto* c = static_cast<ScriptCommandCallbackPlayAnimationObject*>(command);
        WaitUntil([&] { return ScriptPlayAnimationMethod(c->action, c->loops, true); });
        if (c->wait) {
            // The waiting calls pass the loop count inverted, so 3 becomes -4. -1 is kept as it
            // is, since inverting it would give 0.
            int loops = c->loops == -1 ? -1 : ~c->loops;
            WaitUntil([&] { return ScriptPlayAnimationMethod(c->action, loops, false); });
        }
        return true;
    }
    case 8:
    case 13:
    case 14:
    case 15:
        return TurnCommand(command);
    case 10:
    case 11: {
        auto* c = static_cast<ScriptCommandCallbackModifyFlagObject*>(command);
        // -1 passes the decoder as valid but names no flag, so nothing may be changed for it.
        if (w && c->flag != -1) {
            if (c->set)
                w->GetWorldMap().SetLevelFlag(c->flag);
            else
                w->GetWorldMap().ClearLevelFlag(c->flag);
        }
        return true;
    }
    case 16:
    case 17:
    case 23:
    case 40:
    case 41:
    case 43:
    case 57:
        return EntityCommand(static_cast<ScriptCommandCallbackEntityObject*>(command));
    case 18:
    case 19:
        if (theWorld)
            theWorld->flags |= command->opcode == 18 ? WORLD_FLAG_MISSION_COMPLETE : WORLD_FLAG_MISSION_FAILED;
        return true;
    case 24: {
        auto* c = static_cast<ScriptCommandCallbackSetOperableObject*>(command);
        int who = WaitUntilInstantiated(c->entity);
        Entity* e = who >= 0 && w ? w->GetEntityFromWorld(who) : nullptr;
        if (e) e->flagsA = c->operable ? (e->flagsA | 0x2000000u) : (e->flagsA & ~0x2000000u);
        return true;
    }
    case 25:
    case 26:
    case 27:
    case 38:
        return SoundCommand(static_cast<ScriptCommandCallbackPlaySoundObject*>(command));
    case 47:
        Sound_StopAll();
        return true;
    case 48: {
        auto* c = static_cast<ScriptCommandCallbackPositionAtNodeObject*>(command);
        int who = WaitUntilInstantiated(c->entity);
        Entity* e = who >= 0 && w ? w->GetEntityFromWorld(who) : nullptr;
        WorldMapInfoNode* node = w ? w->GetWorldMap().GetMapInfoNode(c->node) : nullptr;
        // Copies the whole matrix, so the entity takes over the node's orientation along with its
        // place.
        if (e && node) e->matrix = node->matrix;
        return true;
    }
    case 49:
        for (const char* group : {"SNIPERAGENT", "TECHAGENT"}) {
            // At most one member of each group is looked up and told; an empty group is passed
            // over.
            int member = w ? w->WORLDFind(0, group) : -1;
            if (member != -1) w->WORLDSendMessageImmediate(id, 0xe0004, member, Position(), id, nullptr);
        }
        return true;
    case 51: {
        int node = static_cast<ScriptCommandCallbackCoverAtNodeObject*>(command)->value;
        return WaitUntil([&] { return ScriptedCoverAtHandler(node); });
    }
    case 52:
    case 53: {
        auto* c = static_cast<ScriptCommandCallbackActivateNodeObject*>(command);
        if (w) {
            if (c->activate)
                w->GetWorldMap().ActivateInfoNode(c->node);
            else
                w->GetWorldMap().DeactivateInfoNode(c->node);
        }
        return true;
    }
    default:
        if (!theWorld) return true;
        // The world gets the address of the wait flag so that it can set it later. This is why
        // WithdrawScriptWaitFlag also has to ask the world audio to forget it.
        return theWorld->ScriptCommandCallback(this, command, &scriptWaitFlag);
    }
}

// ---- flag events ----

bool ENTITYsentient::FlagEventConditionsHold(int n) const {
    PersistData* record = MyRecord();
    WorldEntities* w = EntityWorld();
    if (!record || !w || n < 0 || n >= static_cast<int>(record->flagEvents.size())) return false;
    const PersistData::FlagEvent& e = record->flagEvents[static_cast<size_t>(n)];
    // An event without conditions never holds; otherwise it would start at the first check.
    if (e.conditions.empty()) return false;
    for (size_t k = 0; k < e.conditions.size(); ++k) {
        bool set = w->GetWorldMap().IsLevelFlagSet(e.conditions[k].levelFlag);
        // Each condition wants its level flag either set or clear, and one mismatch is enough to
        // fail. With conditions "3 set" and "7 clear", setting flag 7 makes the event fail.
        if (set != record->FlagEventTriggerOnTrue(n, static_cast<int>(k))) return false;
    }
    return true;
}

// Decides which flag event should run and marks it as due; FlagScriptExecutionManager then starts
// the script. It returns -3 in each case.
int ENTITYsentient::FlagScriptScheduleManager() {
    // A script started by an ordinary event is not interrupted by flag events.
    if (flagsB & ENTITYB_EVENT_SCRIPT) return -3;
    PersistData* record = MyRecord();
    if (!record) return -3;
    // The running event ends as soon as its level flags no longer match, even in the middle of its
    // script.
    if (flagEvent != -1 && !FlagEventConditionsHold(flagEvent)) {
        flagsB &= ~ENTITYB_FLAG_EVENT_DUE;
        ScriptStop();
        FlagScriptEventTerminateHandler();
    }
    for (int i = 0; i < static_cast<int>(record->flagEvents.size()); ++i) {
        if (i == flagEvent || !record->FlagEventStillValid(i, scriptPriority) || !FlagEventConditionsHold(i)) continue;
        int priority = record->flagEvents[static_cast<size_t>(i)].priority;
        // Raised inside the loop, so events further on are judged against the one just chosen, not
        // the one that ran before.
        scriptPriority = priority;
        if (FlagScriptEventInitHandler(i, priority)) {
            flagsB |= ENTITYB_FLAG_EVENT_DUE;
            record->flagEvents[static_cast<size_t>(i)].done = 1;
        }
    }
    return -3;
}

bool ENTITYsentient::FlagScriptEventInitHandler(int event, int priority) {
    DeleteTrigger(-1, TRIGGER_FLAG_SCRIPT, 0.0f, 1);
    // Comes before the two assignments below because it sets both the priority and the flag event
    // back to -1.
    ScriptStop();
    AddGlobalTrigger(-1, TRIGGER_FLAG_SCRIPT, 0, 0.0f);
    scriptPriority = priority;
    flagEvent = event;
    return true;
}

void ENTITYsentient::FlagScriptEventTerminateHandler() {
    DeleteTrigger(-1, TRIGGER_FLAG_SCRIPT, 0.0f, 1);
}

// Runs the script of the event that is due and sleeps until it ends. The due bit is cleared first,
// so if it shows up again during the wait, another event has been chosen.
int ENTITYsentient::FlagScriptExecutionManager() {
    if (!(flagsB & ENTITYB_FLAG_EVENT_DUE)) return -1;
    flagsB &= ~ENTITYB_FLAG_EVENT_DUE;
    flagsA |= ENTITY_SCRIPT_RUNNING;
    PersistData* record = MyRecord();
    // The number is checked against the current record. If no script can be chosen or loaded, the
    // loop below ends at once and the state is reset.
    if (record && flagEvent >= 0 && flagEvent < static_cast<int>(record->flagEvents.size()))
        scriptIndex = ChooseAlternative(record->flagEvents[static_cast<size_t>(flagEvent)].alternatives);
    for (;;) {
        if (!ScriptStart(scriptIndex, false)) break;
        // The wait ends when the script has finished or was cut short, or when another flag event
        // or an ordinary event takes over.
        const unsigned int stop =
            ENTITYB_SCRIPT_ENDED_2 | ENTITYB_SCRIPT_CUT_SHORT | ENTITYB_FLAG_EVENT_DUE | ENTITYB_EVENT_SCRIPT;
        bool forced = false;
        int state = -1;
        while (!(flagsB & stop)) {
            state = BEHAVIOURMODEL::Sleep();
            if (state >= 0) {
                forced = true;
                break;
            }
        }
        // A forced change of state returns straight away, without the resetting done below.
        if (forced) return state;
        // A script that had gone back to its beginning is started again. ScriptStart clears the
        // bit, so each round is judged by what happened in it.
        if (!(flagsB & ENTITYB_SCRIPT_RESTARTED)) break;
    }
    ScriptStop();
    flagEvent = -1;
    scriptPriority = -1;
    return -1;
}
