// The brain of an AI-driven NPC: a stack of instructions, the top one run by
// the handler of its kind once per full update, with timers on the world
// clock, a short queue of events and the fall-back to the NPC's default
// behaviour (drop to AI) when the stack runs empty.
#pragma once

#include <list>
#include <vector>

#include "Components/MathLib/MathLib"
#include "Components/EntityLibs/SpawnData.h"
#include "game/ai/NPCTuning.h"

class ENTITYVEXAAINPC;
class ENTITYVEXAEnemyNPC;
class ENTITYVEXACivilian;
class CombatPointContainer;
class WorldMapInfoNode;
class ScriptCommandCallbackObject;
struct WorldMapNavNode;
class Path;
namespace Collision {
class MRayObject;
}

// A timer on the world clock; a start of -10000 means never started (so it
// counts as long expired).
class BrainTimer {
public:
    BrainTimer() = default;
    BrainTimer(float s, float d) : start(s), duration(d) {}
    // The world's current time (0 without a world).
    static float Now();
    void StartTimer();
    bool TimerExpired() const;
    // True strictly between start + from and start + to.
    bool TimerExpired(float from, float to) const;
    // A uniform duration in [min, max).
    void SetDuration(float min, float max);
    void SetDuration(float d) { duration = d; }
    float GetTimeElapsed() const;

    float start = -10000.0f;
    float duration = 1.0f;
};

enum BrainInstructionKind : int {
    BIK_IDLE = 0,
    BIK_RUN_SCRIPT = 1,
    BIK_ALERT = 2,
    BIK_GO_TO_POINT = 3,
    BIK_GO_TO_VISIBLE_POINT = 4,
    BIK_GO_TO_ENTITY = 5,
    BIK_AS_PATH = 6,
    BIK_AIM = 7,
    BIK_FIRE = 8,
    BIK_SEEK_TARGET = 9,
    BIK_LOOK_AROUND = 10,
    BIK_TARGET_HIDDEN = 11,
    BIK_WANDER = 12,
    BIK_GO_TO_LAST_KNOWN_POS = 13,
    BIK_COMBAT_POINT = 14,
    BIK_PLAY_ANIM = 15,
    BIK_TURN_TO_POINT = 16,
    BIK_DIE = 17,
    BIK_SCRIPT_START = 18,
    BIK_SCRIPT_END = 19,
    BIK_STRAFE_AND_MOVE = 20,
    BIK_EVADE_GRENADE = 21,
    BIK_RETREAT_TO_COMBAT_POINT = 22,
    BIK_CLOSE_TO_TARGET = 23,
    BIK_PANIC = 24,
    BIK_PANIC_TO_PLAYER = 25,
    BIK_COWER = 26,
    BIK_NUM_KINDS = 27,
};

// Instruction status values.
enum : int { BIS_NEW = 1, BIS_RUNNING = 2, BIS_DONE = 3 };

// The shared header of every instruction. `operand` holds the script number
// of RunScript and the event index of ScriptStart.
class BrainInstruction {
public:
    explicit BrainInstruction(int k) : kind(k) {}
    virtual ~BrainInstruction() = default;
    BrainInstruction(const BrainInstruction&) = delete;
    BrainInstruction& operator=(const BrainInstruction&) = delete;
    static unsigned int GetFlagBit(int n) { return 1u << (static_cast<unsigned>(n) & 31u); }
    bool HasFlag(int n) const { return (flags & GetFlagBit(n)) != 0; }
    void SetFlag(int n) { flags |= GetFlagBit(n); }
    void ClearFlag(int n) { flags &= ~GetFlagBit(n); }

    int kind;
    int status = BIS_NEW;
    unsigned int flags = 0;
    BrainTimer timer{-10000.0f, 1.0f};
    int operand = 0;
};

class BrainInstructionPlayAnim : public BrainInstruction {
public:
    BrainInstructionPlayAnim(int code, int repeat)
        : BrainInstruction(BIK_PLAY_ANIM), animCode(code), repeatCount(repeat) {}
    int animCode;
    int repeatCount; // 1 once, n times, 0 or less for ever
};

// The walking fields shared by the kinds that move, and the few fields of
// the kinds built on them (turning, strafing, aiming, firing).
class BrainInstructionWalk : public BrainInstruction {
public:
    explicit BrainInstructionWalk(int k) : BrainInstruction(k) {}
    int legStatus = 1;
    MathLib::Vec3f waypoint{0, 0, 0};
    float distance = 0.0f;
    float previousDistance = 0.0f;
    MathLib::Vec3f legStart{0, 0, 0};
    int movementMode = 0;
    int stuckCount = 0;
    std::vector<MathLib::Vec3f> waypoints; // front first
    int doorId = -1;                       // the door in the way, by id
    // The door was asked to open (or is being kicked) by this NPC, and when
    // the wait for it began.
    bool doorAsked = false;
    float doorWaitStart = 0.0f;
    // This walk was pushed for being stuck: sticking again ends its leg.
    bool pushedForStuck = false;
    int bodyMode = 4;                        // GoToEntity, StrafeAndMove
    int kindStatus = 1;                      // the kind's own status (StrafeAndMove, Fire, retreats, ...)
    MathLib::Vec3f facePoint{0, 0, 0};       // StrafeAndMove
    MathLib::Vec3f endPoint{0, 0, 0};        // StrafeAndMove
    MathLib::Vec3f aimPoint{0, 0, 0};        // Aim and Fire
    int targetMapIndex = -1;                 // Aim and Fire
};

// Walking with a planned route.
class BrainInstructionRoute : public BrainInstructionWalk {
public:
    explicit BrainInstructionRoute(int k) : BrainInstructionWalk(k) {}
    MathLib::Vec3f destination{0, 0, 0};
    int pathStatus = 1;
    MathLib::Vec3f pathDestination{0, 0, 0};
    int entityId = -1; // grenade or player entity id
    MathLib::Vec3f retreatStart{0, 0, 0};
    MathLib::Vec3f threatPoint{0, 0, 0};
    // A retreat pushed by a retreat's own hand-back.
    bool handedBack = false;
};

class BrainInstructionCombatPoint : public BrainInstructionRoute {
public:
    BrainInstructionCombatPoint() : BrainInstructionRoute(BIK_COMBAT_POINT) {}
    CombatPointContainer* combatPoint = nullptr;
    BrainTimer repickTimer{-10000.0f, 1.0f};
    int arrived = 0;
    int sequence = 0;
    int step = 0;
};

// The searches for a lost target: LookAround's node, connection cursor and
// next look time; Wander's three nodes.
class BrainInstructionSearch : public BrainInstructionRoute {
public:
    explicit BrainInstructionSearch(int k) : BrainInstructionRoute(k) {}
    int nodeIndex = -1;
    int cursor = 0;
    float nextLookTime = 0.0f;
    WorldMapNavNode* previous = nullptr;
    WorldMapNavNode* current = nullptr;
    WorldMapNavNode* next = nullptr;
};

// The light-step stamp of one round-robin list: the sequence number, frame
// and world time of the list's last light step taken as a whole. Every brain
// of the list that had no full update in that frame counts as updated then.
struct BrainUpdateStamp {
    unsigned seq = 0;
    int frame = -1;
    float time = 0.0f;
};

class AIController;

// One event for the brain.
struct BrainMessage {
    int kind = 0;
    int id = -1;
    MathLib::Vec3f position{0, 0, 0};
    int extra = 0;
};

// The most instructions a stack holds: a push beyond it is refused.
constexpr int kMaxBrainStackDepth = 64;
// The most events that wait.
constexpr int kMaxBrainMessages = 5;

class Brain : public FlagAgent {
public:
    using Handler = int (Brain::*)(BrainInstruction*);

    explicit Brain(int hostId);
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    // ---- the two updates (run by the AI controller) ----
    // The full update; `inAction`, when given, receives whether brain flag
    // 93 is clear afterwards. A brain whose NPC was removed during the
    // update is deleted when it returns.
    int BrainPeriodicUpdate(bool* inAction = nullptr);
    int BrainEveryTickUpdate();
    // Sets brain flag 93 from the host's body state; always 1.
    int IsMyEntityAlive();

    // ---- the stack ----
    void PushBrainInstruction(BrainInstruction* instruction);
    void ClearInstructionStack();
    void StartScript(int script);
    void PushDropToAIInstruction(int state);
    bool DoingNothing() const;
    int StackDepth() const { return static_cast<int>(stack.size()); }
    BrainInstruction* Top() const { return stack.empty() ? nullptr : stack.front(); }

    // ---- events ----
    // The brain owns the message from the call on; a sixth one waiting is
    // deleted unread.
    void DeliverMessage(BrainMessage* message);
    int QueuedMessages() const { return static_cast<int>(messages.size()); }
    // Handles every waiting message, oldest first, and deletes it.
    void CheckEvents();
    // Runs an effect: a map event (fromMap) or a script started directly.
    void ProcessEffect(const effect& e, bool fromMap);
    // Whether a shot by that shooter concerns this NPC (one reaction a second).
    bool WasShotAt(int shooterId);
    void Yell();
    void SingleYell(const MathLib::Vec3f& position);
    void FindTargetCheat();

    // ---- senses and targets ----
    void UpdateMyInfo();
    void Look();
    void Listen();
    void UpdateTargetInfo();
    // The target to take: its id (state in *state when given) or -1.
    int GetClosestTarget(int* state);
    void GetTargetInfoForID(int id, int& state, float& distance);
    bool CanShootTarget(int id);
    bool CanShootTargetFromPoint(int id, const MathLib::Vec3f& point);
    bool IsTargetCrouching();
    bool CanWalkToPoint(const MathLib::Vec3f& point);
    // Hands the brain's requests to the NPC's body.
    void UpdateMyBody();
    // The collision id of the NPC's own model (0xffff: none).
    unsigned short OwnCollisionId();

    // ---- small accessors ----
    ENTITYVEXAAINPC* GetHost();
    ENTITYVEXAEnemyNPC* GetHostEnemy();
    ENTITYVEXACivilian* GetHostCivilian();
    void GoToAlert();
    bool IsAlerted();
    float TimeSinceLastUpdate() const;
    // The world time of the brain's last update: its own when written after
    // its list's last stamp or in the frame of that stamp's full updates,
    // else the stamp's.
    float LastUpdateTime() const;
    void SetLastUpdateTime(float t);
    // ---- the controller's stamps ----
    // Joins a list's stamp (stamps made before do not count for the brain).
    void JoinStamp(AIController* owner, const BrainUpdateStamp* s);
    // Takes the time the stamp gives as the brain's own and leaves it.
    void LeaveStamp();
    // Marks the brain as having its full update in that frame: the list's
    // stamp of the frame does not count for it.
    void PinForFullUpdate(int frame);
    AIController* StampOwner() const { return stampOwner; }
    // Stamps made so far, and tick movements started so far (a list with no
    // brain that has one takes its light step as a stamp).
    static inline unsigned stampSeq = 0;
    static inline unsigned movementsStarted = 0;
    int GetHostId() const { return hostId; }
    int GetDropToAIState() const { return dropToAIState; }
    BrainInstruction* GetCurrentInstruction() const { return currentInstruction; }
    // Called by the NPC when it leaves the world while this brain's update
    // runs: the brain forgets its host and is deleted when the update ends.
    bool IsUpdating() const { return updating; }
    void DeleteAfterUpdate();

    // ---- the handlers, one per kind ----
    int Idle(BrainInstruction* i);
    int RunScript(BrainInstruction* i);
    int Alert(BrainInstruction* i);
    int GoToPoint(BrainInstruction* i);
    int GoToVisiblePoint(BrainInstruction* i);
    int GoToEntity(BrainInstruction* i);
    int ASPath(BrainInstruction* i);
    int Aim(BrainInstruction* i);
    int Fire(BrainInstruction* i);
    int SeekTarget(BrainInstruction* i);
    int LookAround(BrainInstruction* i);
    int TargetHidden(BrainInstruction* i);
    int Wander(BrainInstruction* i);
    int GoToLastKnownPos(BrainInstruction* i);
    int CombatPoint(BrainInstruction* i);
    int PlayAnim(BrainInstruction* i);
    int TurnToPoint(BrainInstruction* i);
    int Die(BrainInstruction* i);
    int ScriptStart(BrainInstruction* i);
    int ScriptEnd(BrainInstruction* i);
    int StrafeAndMove(BrainInstruction* i);
    int EvadeGrenade(BrainInstruction* i);
    int RetreatToCombatPoint(BrainInstruction* i);
    int CloseToTarget(BrainInstruction* i);
    int Panic(BrainInstruction* i);
    int PanicToPlayer(BrainInstruction* i);
    int Cower(BrainInstruction* i);
    // The NPC stands on the record (Idle's step) and the instruction runs on.
    int Stand(BrainInstruction* i);
    // One step at a reached combat point: the next pair of the sequence, or
    // a new sequence chosen by the point's type and room. Always 1.
    int CombatPointArrivedAtPoint(BrainInstructionCombatPoint* point, WorldMapInfoNode* node);
    // A random next node of a wander from current that does not lead back
    // to previous; null at a node of fewer than 2 connections.
    WorldMapNavNode* GetWanderNode(WorldMapNavNode* current, WorldMapNavNode* previous);

    // ---- movement and combat helpers ----
    void PushGoToEntityInstruction(int bodyMode, float duration);
    bool CheckForReload();
    bool CanSidestepToUncoverTarget();
    // Pushes a Fire instruction (flags as given, timer duration).
    void PushFire(float duration, unsigned int flags = 0);
    void PushPlayAnim(int code, int repeat = 1);
    // Turns a route into the instruction's waypoints (first node the
    // waypoint, the rest queued); false when the route has no nodes.
    bool TakeRoute(BrainInstructionWalk* w, const Path* p);

    // ---- script commands ----
    // 1 when the brain handled the command, else 0.
    int ReadScriptCommand(ScriptCommandCallbackObject* command);

    // The name of a kind for traces ("?" outside the kinds).
    static const char* KindName(int kind);

    // ---- fields ----
    int hostId;
    ENTITYVEXAAINPC* host = nullptr;
    BrainInstruction* currentInstruction = nullptr;
    std::list<BrainInstruction*> stack; // front = top
    BrainInstruction* tickMovementInstruction = nullptr;
    Handler handlers[BIK_NUM_KINDS];
    int dropToAIState = 0;
    std::list<BrainMessage*> messages;
    MathLib::Vec3f myForward{0, 0, 1};
    MathLib::Vec3f mySide{-1, 0, 0};
    BrainTimer hearingTimer{-10000.0f, 0.5f};
    int activity = 1;
    MathLib::Vec3f bodyLookPoint{0, 0, 0};
    int targetState = 0;
    int mainTargetId = -1;
    BrainTimer targetChoiceTimer;
    BrainTimer reactionTimer;
    MathLib::Vec3f targetLastSeen{0, 0, 0};
    BrainTimer shotAtTimer{-10000.0f, 1.0f};
    BrainTimer yellTimer;
    MathLib::Vec3f pointOfInterest{0, 0, 0};
    // False until the brain first sees or hears something (or is told where
    // its target is): before that the point of interest is no place at all.
    bool pointOfInterestSet = false;
    Path* path = nullptr;
    WorldMapNavNode* previousNode = nullptr;
    WorldMapNavNode* currentNode = nullptr;
    float actedOnTime = 0.0f;
    float turnRate = 32.0f;
    Collision::MRayObject* rays[5] = {};

private:
    // Runs the top instruction (the in-action step).
    void InstructionStep();
    // Runs scripts only (the out-of-action step).
    void OutOfActionStep();
    // The host's default AI state: -1 when the NPC is neither an enemy nor
    // a civilian.
    int DefaultAIState();
    void DeleteRecord(BrainInstruction* i);
    // Registers a yell or grunt world event carrying the position.
    void RegisterYell(const MathLib::Vec3f& position, bool grunt);
    void SetPointOfInterest(const MathLib::Vec3f& position) {
        pointOfInterest = position;
        pointOfInterestSet = true;
    }
    // True while the NPC is out of action (body states 0, 1, 4, 5, 7, 8,
    // 10, 11 and 12).
    bool HostOutOfAction();

    float ownUpdateTime = 0.0f;
    AIController* stampOwner = nullptr;
    const BrainUpdateStamp* stamp = nullptr;
    unsigned pinSeq = 0;
    int walkedFrame = -1;
    bool updating = false; // a periodic or tick update runs
    bool deleteAfterUpdate = false;
    bool handlerRunning = false; // records cleared now wait in `cleared`
    std::vector<BrainInstruction*> cleared;
};
