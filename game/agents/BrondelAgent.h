// The squad's two computer-controlled team members, the sniper (agent 0)
// and the technical specialist (agent 1). Each takes the leader's orders,
// turns them into a queue of actions worked off by one processor per
// action type, walks paths, keeps formation through the player's formation
// controller, speaks on the radio and reports its state to the leader every
// frame. Member groups are reached only through their accessors.
#pragma once

#include <string>
#include <vector>

#include "game/agents/ActionQueue.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/GenericNPC.h"
#include "world/WorldManagers.h"

class Path;
class CombatPointContainer;
class WorldMapInfoNode;
namespace KAV {
class ISndResource;
}

// The agent flag bits.
enum AgentFlags : int {
    // One bit per flag, so they can be or-ed in a single call: AGENT_FLAG_AC | AGENT_FLAG_AD |
    // AGENT_FLAG_AI is 4 + 16 + 32 = 52, the mask IsDynamic tests. The bits start at 2; 1 has no
    // name here.
    AGENT_FLAG_NCD = 2,
    AGENT_FLAG_AC = 4,
    AGENT_FLAG_ACC = 8,
    AGENT_FLAG_AD = 16,
    AGENT_FLAG_AI = 32,
    AGENT_FLAG_FI = 64,
    // Raised in ProcessMyMessages when an active agent reads MSG_FORMATION_FALLIN.
    AGENT_FLAG_TI = 128,
};

enum AgentReportedAction : int {
    // These values go to the leader in the x of MessagePlayerAction's vector, with the entity id
    // in y, so a renumbering changes what the receiver of that message reads.
    REPORT_NONE = 0,
    REPORT_FALLIN = 1,
    REPORT_HOLD = 2,
    REPORT_MOVE = 3,
    REPORT_COVER = 4,
    REPORT_OPERATE = 5,
    REPORT_ENTERCLEAR = 6,
    REPORT_TARGETING = 7,
    REPORT_OPEN = 8,
    REPORT_RESTRAIN = 9,
};

enum AnimPlayState : int {
    // DefaultPose shows the use: it sets the main row, then ANIMPLAY_LOOP, then the timer to 0.
    // AnimPlayProcess runs late in the frame, after the action processors have had their chance to
    // change the state.
    ANIMPLAY_NONE = -1,
    ANIMPLAY_READY = 0,
    ANIMPLAY_START = 1,
    ANIMPLAY_PLAY = 2,
    ANIMPLAY_STOP = 3,
    ANIMPLAY_LOOP = 4,
};

enum TargetShootMode : int { TARGET_SHOOT_NONE = 0, TARGET_SHOOT_ATTACK = 1, TARGET_SHOOT_DEFEND = 2 };

enum SpeechCategory : int {
    // The values index soundLists and speechLists directly, so they must stay below
    // kSpeechCategories. 0 to 6 and 21 have a list but no name here.
    SPEECH_GRENADE = 7,
    SPEECH_TARGET_SPOTTED = 8,
    SPEECH_TARGET_DOWN = 9,
    SPEECH_FALLIN = 10,
    SPEECH_ACKNOWLEDGE = 11,
    SPEECH_IN_POSITION = 12,
    SPEECH_ROOM_CLEAR = 13,
    SPEECH_ENTRY = 14,
    SPEECH_DOOR_LOCKED = 15,
    SPEECH_LOCK_PICKED = 16,
    SPEECH_NO_DEVICE = 17,
    SPEECH_FRIENDLY_IN_LINE = 18,
    SPEECH_TARGET_TOO_FAR = 19,
    SPEECH_DEFUSED = 20,
    SPEECH_LEADER_SPOTTED = 22,
    SPEECH_PATH_FAILED = 23,
    SPEECH_NO_LINE_OF_SIGHT = 24,
    // A count, not a category: it sizes both list arrays, which gives the valid indices 0 to 24.
    kSpeechCategories = 25,
};

// Action-map rows the agent code names.
enum BrondelAgentAnim : int {
    // The values are row numbers shared by the four action maps of 76 rows, so a row has to stand
    // for the same motion in each map if code is to use one name whatever map is in force. The
    // gaps, such as 7, 8 and 11, are rows without a name here.
    BAMA_AIMHIGHIDLE = 0,
    BAMA_AIMIDLE = 1,
    BAMA_AIMLOWIDLE = 2,
    BAMA_CROUCHAIMHIGHIDLE = 3,
    BAMA_CROUCHAIMIDLE = 4,
    BAMA_CROUCHAIMLOWIDLE = 5,
    BAMA_STANDIDLE1 = 6,
    BAMA_CROUCHIDLE1 = 9,
    BAMA_RUN = 10,
    BAMA_WALK = 12,
    BAMA_BACKWALK = 13,
    BAMA_SIDESTEPLEFT = 15,
    BAMA_SIDESTEPRIGHT = 16,
    BAMA_SHUFFLEFORWARD = 17,
    BAMA_SHUFFLEBACK = 18,
    BAMA_SHUFFLELEFT = 19,
    BAMA_SHUFFLERIGHT = 20,
    BAMA_RELOAD = 25,
    BAMA_CROUCHRELOAD = 26,
    BAMA_TURNLEFT = 27,
    BAMA_TURNRIGHT = 28,
    BAMA_MASKON = 29,
    BAMA_MASKOFF = 30,
    BAMA_LIGHTSTICK = 31,
    BAMA_FLASHBANGCOVER = 32,
    BAMA_RESTRAIN = 33,
    BAMA_VEXADEATH1 = 34,
    BAMA_STAND2CROUCH = 37,
    BAMA_CROUCH2STAND = 38,
    BAMA_ENTERCLEARLEFT = 39,
    BAMA_ENTERCLEARLEFTSTOP = 40,
    BAMA_ENTERCLEARRIGHT = 41,
    BAMA_ENTERCLEARRIGHTSTOP = 42,
    BAMA_OPERATEENDSTEPLEFT = 43,
    BAMA_OPERATEENDSTEPRIGHT = 44,
    BAMA_CRAWL = 45,
    BAMA_CRAWLDEFUSE = 46,
    BAMA_STANDCRAWL = 47,
    BAMA_CRAWLSTAND = 48,
    BAMA_PICKLOCKSTART = 49,
    BAMA_PICKLOCKCYCLE = 50,
    BAMA_PICKLOCKEND = 51,
    BAMA_HACKDEVICESTART = 52,
    BAMA_HACKDEVICECYCLE = 53,
    BAMA_HACKDEVICEEND = 54,
    BAMA_DEFUSECARPARKBOMBSTART = 55,
    BAMA_DEFUSECARPARKBOMBCYCLE = 56,
    BAMA_DEFUSECARPARKBOMBEND = 57,
    BAMA_DEFUSEEMPBOMBSTART = 58,
    BAMA_DEFUSEEMPBOMBCYCLE = 59,
    BAMA_DEFUSEEMPBOMBEND = 60,
    BAMA_BREACHCOWERIDLE = 61,
    BAMA_BREACHSETIDLE = 62,
    BAMA_BREACHSETCOWER = 63,
    BAMA_CHECKDOOR = 64,
    BAMA_CHECKDOORLEFT = 65,
    BAMA_CHECKDOORRIGHT = 66,
    BAMA_OPENDOORLEFT = 67,
    BAMA_OPENDOORRIGHT = 68,
    BAMA_OPENDOORSTEPLEFT = 69,
    // The row count handed to InitialiseActionMap, not a playable row; the last valid row is 75.
    // It must agree with the length of the maps that AgentAnimMap gives.
    kAgentAnimRows = 76,
};

// Message and event codes of the agents (the shared ones are in OrderWords;
// the enemies' state question and fire event are the NPCs', in EnemyNPC.h).
enum : int {
    // ReturnSelectionData takes these off the queue and sends no answer.
    MSG_SELECT_REQUEST_AGENT = 0x10040,
    MSG_FORMATION_DETACH = 0xb0004,
    MSG_WEAPON_MODE_0 = 0x1920400,
    // Covert and assault fire have separate codes and handlers, yet both lead an agent without a
    // shoot mode to TARGET_SHOOT_ATTACK.
    EVT_COVERT_FIRE = 0x200,
    EVT_ASSAULT_FIRE = 0x10200,
    EVT_ENEMY_PROJECTILE = 0x6e0200,
};

// Init waits for the routers, the leader's assembly orders and the target controller; after that
// MainLoop sleeps while a frame trigger runs MainLoopProcess. For a living, unscripted agent that
// handles orders, works the action queue, then the target, and last the animation. Animation
// triggers call footsteps, shots, mask and door steps at their moment in a clip. Links to other
// entities are kept as ids, with -1 for none, and looked up when used; the queue's events are
// owned by the agent.
class BrondelAgent : public ENTITYVEXAGenericNPC {
public:
    // One cast of the seven body rays.
    struct BodyRay {
        // start and end describe the cast, hitPoint and hitNormal belong to a hit. A fresh ray
        // reads as no hit, with hit 0 and hitEntity -1.
        MathLib::Vec3f start{0, 0, 0}, end{0, 0, 0};
        int hit = 0;
        MathLib::Vec3f hitPoint{0, 0, 0}, hitNormal{0, 0, 0};
        int hitEntity = -1;
    };

    BrondelAgent();
    ~BrondelAgent() override;

    // ---- the entity's slots ----
    void FromSpawn(int parentId, SpawnData* block) override;
    // The counterpart of FromSpawn: the same map value and effect, taken from a persistent record
    // instead of a spawn block. InitialiseEntityMembers needs the value afterwards to choose the
    // agent's restart matrix.
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYVEXAGenericNPC::FromSpawn;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void UpdatePosition() override;
    void PollWorldMessage() override;
    void ProcessMyMessages() override;
    MathLib::Vec3f BasicCollision() override;
    void DecrementHealth(float amount, const void* source) override;
    bool FlagScriptEventInitHandler(int event, int priority) override;
    bool ScriptMoveToMethod(int flags, bool first, const MathLib::Vec3f& point) override;
    bool ScriptRouteToMethod(int flags, bool first, const MathLib::Vec3f& point) override;
    // The empty body replaces the base handler, so whatever the base class does for this event is
    // not done for an agent.
    void ScriptedMovementHandler(int, const MathLib::Vec3f&) override {}
    bool ScriptedTurnToHandler(int mode, bool first, float speed, float fov, MathLib::Vec3f& point, int id) override;
    void ScriptedIdleHandler() override;
    bool ScriptedCoverAtHandler(int node) override;
    bool ScriptOrderOperateHandler(bool first, int id) override;
    void InitialiseAnimationMaps() override;
    void Despatch(int state, bool isTrigger) override;
    // Called by MainLoopTrigger when the one-frame trigger that Init adds last fires. It calls
    // CommandProcess only for an agent with health above 0 that no script drives.
    virtual void MainLoopProcess();
    virtual void CommandProcess();

    // ---- identity, set-up and the handshake ----
    int GetMapValue() const { return mapValue; }
    AGENT GetAgentIndex() const { return agentIndex; }
    int GetPlayerID() const { return playerID; }
    int GetFormationControllerID() const { return formationControllerID; }
    int GetTargetControllerIDValue() const { return targetControllerID; }
    int GetTeamAgentID() const { return teamAgentID; }
    // 0 between LeaveLevel and ReturnToLevel. It follows the entity's activated flag only after
    // Init is done, and then at the next Run, so the two can differ for a moment.
    int IsActive() const { return active; }
    int IsSetupComplete() const { return setupComplete; }
    // Holds the result of the last BasicCollision, which clears it and raises it again if the
    // player is among the collision records, even when that contact gives no push.
    int IsTouchingPlayer() const { return touchingPlayer; }
    void RestartSetup();
    void AgentWorldGroupSetup();
    void ScaleSetup();
    void CollisionSetup();
    void TargetWorldGroupSetup();
    void WeaponSetup();
    void FilterSetup();
    void SoundSetup();
    void ShadowSetup();
    void ActionSetup();
    void ActionQueueSetup();
    // Answers 1 when both ids have been read. Success also makes the agent dependent on the player
    // and sends the assembled report, so Init calls it only until it first succeeds.
    int GetAssembleInstruction();
    int GetTargetControllerID();
    void MessagePlayerAssembled();
    void MessageFormationController(int code);
    void ResetMessages();
    // The agent index a map value gives: 0 and 1 keep theirs, others are 1.
    static int AgentIndexForMapValue(int value) { return value == 0 || value == 1 ? value : 1; }

    // World events.
    bool ProcessCovertFire();
    bool ProcessAssaultFire();
    bool ProcessEnemyFire();
    bool ProcessFlashBang();
    bool ProcessEnemyProjectile();
    // The projectile path test over the box grown by 50: A or B inside, or
    // the ray from A along B - A meets it (A == B: the inside test only).
    static bool ProjectilePassesBox(const MathLib::BBox3& box, const MathLib::Vec3f& a, const MathLib::Vec3f& b);

    // Queries.
    int IsEntityValid(int id);
    // Looks at the other agent's entity flags, activated and not invisible, rather than at its
    // active field. A team agent that cannot be found in the world gives 0.
    int IsTeamAgentActive();
    // Costs a message round trip: the question is handled inside the call and the reply read from
    // the agent's own queue. One answer serves all three tests below.
    int GetEnemyState(int id);
    static int IsEnemyAlive(int state);
    static int IsEnemyTargetable(int state);
    static int IsEnemyShootable(int state);
    int DefaultPose();
    // Adds a draw from WORLDRandRangeInt(0, count) to first. A count of 0 or less, or no world,
    // answers first without a draw.
    int GetRandomAnim(int first, int count);

    // Spawns.
    void MakeApparatus();
    void MakeGlowstick();
    void MakeMask();
    // Works from the door wait: doorWaitID finds the door and doorWaitCommand picks the side.
    // Nothing is placed while the id names no entity in the world.
    void BreachSetCharge();
    int GetBreachChargeID() const { return breachChargeID; }

    // ---- the action queue ----
    void InitActionQueue();
    // Stores the pointer only. The events belong to actionQueue, whose contents the destructor
    // deletes, so the pointer must not be used after its event has been deleted.
    void SetActionEvent(ActionEvent* e) { currentEvent = e; }
    ActionEvent* GetActionEvent() const { return currentEvent; }
    int ActionQueueCount() const { return static_cast<int>(actionQueue.size()); }
    ActionEvent* ActionQueueGetEvent(int index) const;
    ActionEvent* ActionQueueGetActiveEvent() const;
    // Answers -1 for an event that is not in the queue, which is how ProcessMyMessages checks one
    // from its copied list.
    int ActionQueueFindEvent(ActionEvent* e) const;
    void ActionQueueInsertEvent(int index, ActionEvent* e);
    void ActionQueueSwapEvents(int a, int b);
    static ActionEvent* ActionQueueGetRootEvent(ActionEvent* e);
    static bool ActionQueueIsChildEvent(ActionEvent* parent, ActionEvent* child);
    static bool ActionQueueIsActiveEvent(ActionEvent* e);
    bool ActionQueueIsValidActiveEvent(ActionEvent* e) const;
    static bool ActionQueueIsEventType(ActionEvent* e, int type);
    static bool ActionQueueIsImmediateEvent(ActionEvent* e);
    bool ActionQueueIsActiveRootType(int type) const;
    static int ActionQueueCanInterruptEvent(ActionEvent* e);
    int ActionQueueInterruptEvent(ActionEvent* e);
    int ActionQueueRemove(ActionEvent* e);
    void ActionQueueCascadeRemove(ActionEvent* e, int alsoSelf);
    // silent is 1 when the agent is removed from the world and 0 on its death and its return to
    // the level. A new action has to be queued after this call, as death and return do, or it
    // would be cleared with the rest.
    void ActionQueueDeleteAll(int silent);
    void ActionQueueClean();
    // A null parent makes a root event. Otherwise the event is a child, which goes out of the
    // queue together with its root.
    ActionEvent* ActionQueueAdd(int type, int parameter, MathLib::Vec3f v1, ActionEvent* parent);
    ActionEvent* ActionQueueAddEx(int type, int parameter, MathLib::Vec3f v1, MathLib::Vec3f v2, MathLib::Vec3f v3,
                                  ActionEvent* parent);
    int ActionQueueEventProcess(ActionEvent* e);
    // Called once in each branch of MainLoopProcess, scripted, living or dead, so script moves and
    // the death action are worked off by the same code as the leader's orders.
    int ActionQueueProcess();
    // Removes every other active root event of the given types (bit n: type n).
    void RemoveCompetingRoots(ActionEvent* self, unsigned int typeBits);
    // The start and resume of a root action that takes the place of the
    // listed kinds: they are removed, the action's child is no longer
    // awaited, and it goes on processing (from step 0 when it starts). Answers 1.
    int StartOrResumeRootAction(ActionEvent* e, unsigned int typeBits);
    // The removal and interruption of an action: it can no longer be
    // interrupted, and a root takes its children out of the queue with it.
    void LeaveActionQueue(ActionEvent* e);
    // The end of a root action the agent leaves for its place in the
    // formation: the formation controller resets, the fall-in report goes
    // out and the agent falls in after half a second; the action is back at
    // step 0. Answers 1.
    int FallInAfterRootAction(ActionEvent* e);

    // ---- orders ----
    // The enter-and-clear code's second form rewritten to the first.
    static int RewriteEnterClearCode(int code);

    // ---- formation positions, fall-in and moves ----
    void SetFallinPos(MathLib::Vec3f p) { fallinPos = p; }
    MathLib::Vec3f GetFallinPos() const { return fallinPos; }
    void SetFallinTimer(float t) { fallinTimer = t; }
    float GetFallinTimer() const { return fallinTimer; }
    void SetUseFallinDist(int v) { useFallinDist = v; }
    int GetUseFallinDist() const { return useFallinDist; }
    void InitFallin() { ResetFallin(); }
    void ResetFallin();
    void UpdateFallinTimer();
    float GetFallinDist() const;
    ActionEvent* QueueFallinAction(ActionEvent* parent);
    int ProcessFallinAction();

    void InitMove();
    void ResetMove();
    void SetMovePos(MathLib::Vec3f p) { movePos = p; }
    MathLib::Vec3f GetMovePos() const { return movePos; }
    void SetMoveNearDistance(float d) { moveNearDistance = d; }
    float GetMoveNearDistance() const { return moveNearDistance; }
    void SetMoveExitDistance(float d) { moveExitDistance = d; }
    float GetMoveExitDistance() const { return moveExitDistance; }
    void SetMoveCheckAgentProximity(int v) { moveCheckAgentProximity = v; }
    int GetMoveCheckAgentProximity() const { return moveCheckAgentProximity; }
    void SetMoveCheckPlayerBlock(int v) { moveCheckPlayerBlock = v; }
    int GetMoveCheckPlayerBlock() const { return moveCheckPlayerBlock; }
    ActionEvent* QueueMoveAction(ActionEvent* parent);
    int ProcessMoveAction();
    int CheckAgentProximity();
    // One frame of the stuck test on a MOVE event: true when stuck.
    bool MoveStuckTest(ActionEvent* e);

    // Geometry and turning.
    static float GetMagnitude(MathLib::Vec3f a, MathLib::Vec3f b);
    static float GetMagnitudeNoY(MathLib::Vec3f a, MathLib::Vec3f b, float tolerance);
    static float GetHorzAngleEx(MathLib::Vec3f u, MathLib::Vec3f v);
    float GetHorzAngle(MathLib::Vec3f p) const;
    static float GetVertAngle(MathLib::Vec3f a, MathLib::Vec3f b);
    float GetTurnAngle(MathLib::Vec3f p) const;
    void TurnToPos(MathLib::Vec3f p, int direction);
    void TurnAngle(float degrees);
    void TurnToPosEx(MathLib::Vec3f p, float k, int anim);
    MathLib::Vec3f GetEntityPos(int id) const;
    int GetEntityTargetPos(int id, const char* name, MathLib::Vec3f& out) const;
    int GetCollision(MathLib::Vec3f from, MathLib::Vec3f to, unsigned short group, MathLib::Vec3f* hit,
                     MathLib::Vec3f* normal, int* entity);
    // Row 3 of the matrix is the translation, so this is the entity's origin in the world.
    MathLib::Vec3f MyPos() const { return matrix.row[3].Xyz(); }

    // Body rays.
    void InitBodyRaycasts();
    // Lowers the flag only; the seven old results stay readable until the rays are cast again.
    // MainLoopProcess does this in each frame that no script drives the agent.
    void ResetBodyRaycasts() { bodyRaysUpdated = 0; }
    void UpdateBodyRaycasts();
    // n is not checked and must be 0 to 6. Without an UpdateBodyRaycasts in the same frame the ray
    // may be an older frame's.
    const BodyRay& GetBodyRay(int n) const { return bodyRays[n]; }
    int CanMoveLeft();
    int CanMoveRight();
    void InitCrouching() { crouching = 0; }
    void SetCrouching(int v) { crouching = v; }
    int GetCrouching() const { return crouching; }

    // Paths.
    void InitPath();
    void CreatePath();
    // RemoveMeFromWorld and the destructor both call it, so it must cope with a path that is
    // already gone.
    void DeletePath();
    void ResetPath();
    int PathProcess();
    // Sets both goals to the same point. A blocked goal that differs has to be set after this
    // call, or it is overwritten.
    void SetPathGoal(MathLib::Vec3f g) { pathGoal = pathBlockedGoal = g; }
    MathLib::Vec3f GetPathGoal() const { return pathGoal; }
    void SetPathBlockedGoal(MathLib::Vec3f g) { pathBlockedGoal = g; }
    MathLib::Vec3f GetPathBlockedGoal() const { return pathBlockedGoal; }
    void SetPathFarAnim(int a) { pathFarAnim = a; }
    int GetPathFarAnim() const { return pathFarAnim; }
    void SetPathNearAnim(int a) { pathNearAnim = a; }
    int GetPathNearAnim() const { return pathNearAnim; }
    void SetPathMoveDirection(int d) { pathMoveDirection = d; }
    int GetPathMoveDirection() const { return pathMoveDirection; }
    void SetPathNearDistance(float d) { pathNearDistance = d; }
    float GetPathNearDistance() const { return pathNearDistance; }
    void SetPathExitDistance(float d) { pathExitDistance = d; }
    float GetPathExitDistance() const { return pathExitDistance; }
    void SetPathSuccess(int s) { pathSuccess = s; }
    int GetPathSuccess() const { return pathSuccess; }
    void SetPathProcessState(int s) { pathState = s; }
    int GetPathProcessState() const { return pathState; }
    // States 2, 3 and 4 count as active; 0, the starting state, 1 and anything from 5 up do not.
    int IsPathActive() const { return pathState >= 2 && pathState <= 4; }
    int IsPathBuildComplete();
    int IsPathBuildError();
    int IsPathGoalVisible();
    int IsPathNextPosVisible();
    int IsPathMarkerAtEnd();
    int IsPathWalkable(MathLib::Vec3f from, MathLib::Vec3f to);
    void EvaluatePathAnims();
    // Lifts the origin by 50 units: an agent at (100, 0, 200) gives (100, 50, 200).
    MathLib::Vec3f GetMyPosForPath() const { return MyPos() + MathLib::Vec3f{0, 50, 0}; }
    void PathAdjust();
    void MovePathMarker();
    MathLib::Vec3f GetPathMarkerPos() const;
    Path* GetPath() const { return path; }
    // Sets the path's hop animations for a goal at that horizontal angle
    // (degrees) and flat distance (the short-hop table).
    void ChooseHopAnims(float angle, float distance);

    // ---- animation ----
    void InitAnimPlay();
    void SetAnimPlayState(int s) { animPlayState = s; }
    int GetAnimPlayState() const { return animPlayState; }
    void SetAnimPlayMain(int a) { animPlayMain = a; }
    int GetAnimPlayMain() const { return animPlayMain; }
    void SetAnimPlaySecondary(int a) { animPlaySecondary = a; }
    int GetAnimPlaySecondary() const { return animPlaySecondary; }
    void SetAnimPlayTimer(float t) { animPlayTimer = t; }
    float GetAnimPlayTimer() const { return animPlayTimer; }
    void UpdateAnimPlayTimer();
    void AnimPlayProcess();
    void UpdateAnimMap();
    void SyncAnimMap();
    // The map the agent's state asks for: 0 stealth single, 1 stealth
    // double, 2 dynamic single, 3 dynamic double.
    int WantedAnimMap() const;
    int IsDynamic() const { return HasFlags(AGENT_FLAG_AC | AGENT_FLAG_AD | AGENT_FLAG_AI); }
    int MainActionChange(int action);
    void InitPlayAnim() { ResetPlayAnim(); }
    // An index of -1 means that no animation is asked for, and a timer of -1 that no time has been
    // set.
    void ResetPlayAnim() {
        playAnimIndex = -1;
        playAnimTimer = -1.0f;
    }
    // Puts the timer back to -1, so SetPlayAnimTimer has to be called after it; the other way
    // round the time is lost.
    void SetPlayAnim(int index) {
        playAnimIndex = index;
        playAnimTimer = -1.0f;
    }
    int GetPlayAnim() const { return playAnimIndex; }
    void SetPlayAnimTimer(float t) { playAnimTimer = t; }
    float GetPlayAnimTimer() const { return playAnimTimer; }
    ActionEvent* QueuePlayAnimAction(ActionEvent* parent);
    // A child animation of the given row and timer under the parent.
    ActionEvent* QueueChildAnim(ActionEvent* parent, int index, float timer);
    static bool IsPlayAnimLooping(int index);
    static bool IsPlayAnimInterruptible(int index);
    int ProcessPlayAnimAction();
    int ProcessIdleAction();
    // The idle action keeps no state of its own, so there is nothing to set up when
    // InitialiseEntityMembers calls this with the other groups.
    void InitIdle() {}
    void ResetIdle() {}
    int GetIdleAnim() const;
    ActionEvent* QueueIdleAction(ActionEvent* parent);

    // ---- speech and footsteps ----
    void InitSound();
    void LoadSound();
    void AddSound(int category, KAV::ISndResource* sound);
    void AddLocalisedSound(int category, unsigned int textId);
    void PlayLocalisedSound(int category, int forced);
    int IsSoundPlaying();
    int CanPlaySound();
    void SetSoundTimer(float t) { soundTimer = t; }
    float GetSoundTimer() const { return soundTimer; }
    void UpdateSoundTimer();
    void FootstepLeft();
    void FootstepRight();
    // The sniper speaks as 1 and the other agent as 2, so this is not the agent index itself.
    int GetSpeaker() const { return agentIndex == AGENT_SNIPER ? 1 : 2; }
    // category is not checked against the 25 lists, so it must be 0 to 24. The reference is to the
    // live list and shows later additions.
    const std::vector<unsigned int>& SpeechList(int category) const { return speechLists[category]; }
    const std::vector<KAV::ISndResource*>& SoundList(int category) const { return soundLists[category]; }

    // ---- reports, flags, health, scripts ----
    void InitAction() {
        reportedAction = 0;
        reportedActionID = -1;
    }
    // Changes the stored report only; the leader hears of it when MessagePlayerAction sends it.
    // SyncAction does both in that order, so its message carries the new values.
    void SetAction(int action, int entity) {
        reportedAction = action;
        reportedActionID = entity;
    }
    int GetAction() const { return reportedAction; }
    int GetActionID() const { return reportedActionID; }
    void SyncAction(int action, int entity);
    void MessagePlayerAction();
    void MessagePlayerHealth();
    void InitFlags() { agentFlags = 0; }
    // Adds bits and leaves the others as they were. With 4 set, UpdateFlags(128) gives 132, and
    // ClearFlags(4) then leaves 128.
    void UpdateFlags(int bits) { agentFlags |= bits; }
    void ClearFlags(int bits) { agentFlags &= ~bits; }
    // Asks for any of the bits, not all: with agentFlags 20 (16 + 4) a question for 52 masks to 20
    // and answers 1, one for 8 answers 0. The test above 0 suits the flags named here, which are
    // positive; the sign bit would fail it.
    int HasFlags(int bits) const { return (agentFlags & bits) > 0 ? 1 : 0; }
    int GetFlags() const { return agentFlags; }
    void InitHealth();
    void SetHealth(float h) { ENTITYcollisionable::SetHealth(h); }
    // MainLoopProcess takes a value above 0 as alive; 0 or less leads into its death branch.
    float GetHealth() const { return MyHealth(); }
    // Called in each unscripted frame, but no health value changes with time here.
    void UpdateHealthTime() {}
    // Read from the entity's own flag, so no separate field has to be kept in step with it.
    int IsVisible() const { return (flagsA & ENTITY_INVISIBLE) ? 0 : 1; }
    void SetVisible(int on);
    void InitScript();
    void SetScriptActive(int v) { scriptActive = v; }
    int GetScriptActive() const { return scriptActive; }
    void BeginScript();
    void EndScript();
    void SetScriptActionQueueCleared(int v) { scriptQueueCleared = v; }
    int GetScriptActionQueueCleared() const { return scriptQueueCleared; }
    void ScriptActionQueueClear();
    ActionEvent* GetScriptMoveEvent() const { return scriptMoveEvent; }
    ActionEvent* QueueGrenadeCowerAction(ActionEvent* parent);
    int ProcessGrenadeCowerAction();
    void InitDeath() { deathFlag = 0; }
    void SetDeath(int v) { deathFlag = v; }
    int GetDeath() const { return deathFlag; }
    ActionEvent* QueueDeathAction(ActionEvent* parent);
    int ProcessDeathAction();

    // ---- targeting ----
    void InitTarget();
    void RequestTarget(int current);
    void TargetProcess();
    void SetTargetIncomingID(int v);
    int GetTargetIncomingID() const { return targetIncomingID; }
    void SetTargetID(int v);
    int GetTargetID() const { return targetID; }
    void SetTargetGangLeader(int v) { targetGangLeader = v; }
    int GetTargetGangLeader() const { return targetGangLeader; }
    void SetTargetTimer(float t) { targetTimer = t; }
    float GetTargetTimer() const { return targetTimer; }
    int GetTargetShootMode() const { return targetShootMode; }
    void SetTargetShootMode(int v) { targetShootMode = v; }
    int GetTargetConeOnly() const { return targetConeOnly; }
    // Starts at 1. A projectile that passes close to an agent without a target sets it to 0, and
    // one that passes an agent with a target leaves it alone.
    void SetTargetConeOnly(int v) { targetConeOnly = v; }
    int GetLastAnnouncedTarget() const { return targetAnnounced; }
    void SetWasHit(int v) { targetWasHit = v; }
    int GetWasHit() const { return targetWasHit; }
    // This pair and SetTargetNearMiss with its getter work on the same field, targetNearMiss, so a
    // write through either name shows in both.
    void SetWasNearMiss(int v) { targetNearMiss = v; }
    int GetWasNearMiss() const { return targetNearMiss; }
    int GetTargetNearMiss() const { return targetNearMiss; }
    void SetTargetNearMiss(int v) { targetNearMiss = v; }
    int IsTargetGangLeader(int target);
    void UpdateTargetTimer();
    void UpdateTargetShootMode();
    void MessagePreferredTarget(int target);
    void MessagePlayerTarget();
    void MessageGameTarget();
    void MessageGameTargetEx(int target);

    // ---- apparatus ----
    void InitApparatus();
    int GetApparatusID() const { return apparatusID; }
    int GetApparatusType() const { return apparatusType; }
    int GetApparatusSubType() const { return apparatusSubtype; }
    void SetApparatusID(int v) { apparatusID = v; }
    // Stores the kind to make and spawns nothing. MakeApparatus reads it: 0 gives a gun, another
    // value the equipment entity.
    void SetApparatusType(int v) { apparatusType = v; }
    void SetApparatusSubType(int v) { apparatusSubtype = v; }
    void SyncApparatus(int type, int subtype);
    // Clears the type and subtype as well as the entity, so a caller that wants the same kind
    // again must save them first, as MakeApparatus does.
    void DeleteApparatus();

    // ---- weapons and shooting ----
    void InitWeapon();
    void LoadWeapon();
    void SetWeaponSlotActive(int slot);
    void SetWeaponSlotActiveForce(int slot);
    int GetWeaponSlotActive() const { return weaponSlotActive; }
    void SetWeaponSlotSave(int v);
    int GetWeaponSlotSave() const { return weaponSlotSave; }
    void SetWeaponSlotSaved(int v) { weaponSlotSaved = v; }
    int GetWeaponSlotSaved() const { return weaponSlotSaved; }
    // Slots outside 0-2 read type -1.
    int GetWeaponType(int slot) const { return slot >= 0 && slot < 3 ? weaponTypes[slot] : -1; }
    // A slot outside 0 to 2 is ignored, in line with the getter's -1 for it.
    void SetWeaponType(int slot, int type) {
        if (slot >= 0 && slot < 3) weaponTypes[slot] = type;
    }
    // Before a slot is made active weaponSlotActive is -1, and so is the answer.
    int GetActiveWeaponType() const { return GetWeaponType(weaponSlotActive); }
    // Only type 21 is single-handed. Type -1, no weapon, therefore counts as double-handed: with
    // slot -1, GetWeaponType gives -1 and this gives 1.
    static int IsWeaponDoubleHanded(int type) { return type == 21 ? 0 : 1; }
    int IsActiveWeaponDoubleHanded() const { return IsWeaponDoubleHanded(GetActiveWeaponType()); }
    // The overload without an argument asks about the active weapon; the static one takes a type.
    int IsWeaponDoubleHanded() const { return IsActiveWeaponDoubleHanded(); }
    void SetWeaponShotsLeft(int v) { weaponShotsLeft = v; }
    int GetWeaponShotsLeft() const { return weaponShotsLeft; }
    // Stops at 0, so a call on an empty count changes nothing.
    void DecrementWeaponShotsLeft() {
        if (weaponShotsLeft > 0) --weaponShotsLeft;
    }
    void MessageWeaponMode();
    // The gun tuning row of the active weapon, -1 for the all-zero row.
    int GetActiveWeaponGunRow() const;
    float GetActiveWeaponTuning(int column) const;
    float GetActiveWeaponFireDelay(int target) const;
    // Columns 4 and 5 of the tuning row give the fire angle and the accuracy time. With gun row -1
    // the all-zero row makes both 0.0.
    float GetActiveWeaponFireAngle() const { return GetActiveWeaponTuning(4); }
    float GetActiveWeaponAccuracyTime() const { return GetActiveWeaponTuning(5); }
    void InitShoot() { ResetShoot(); }
    void ResetShoot();
    void SetShootID(int v) { shootID = v; }
    int GetShootID() const { return shootID; }
    void SetShootTime(float t) { shootTime = t; }
    float GetShootTime() const { return shootTime; }
    void UpdateShootTime();
    void SetShootEntityPos(MathLib::Vec3f p) { shootEntityPos = p; }
    MathLib::Vec3f GetShootEntityPos() const { return shootEntityPos; }
    void SetShootAimPos(MathLib::Vec3f p) { shootAimPos = p; }
    MathLib::Vec3f GetShootAimPos() const { return shootAimPos; }
    void SetShootGunPoint(MathLib::Vec3f p) { shootGunPoint = p; }
    MathLib::Vec3f GetShootGunPoint() const { return shootGunPoint; }
    void SetShootHorzAngle(float a) { shootHorzAngle = a; }
    float GetShootHorzAngle() const { return shootHorzAngle; }
    // The stored vertical angle with its hysteresis around the high band.
    void SetShootVertAngle(float a);
    // May differ from the last angle passed in, because the setter applies its hysteresis before
    // storing.
    float GetShootVertAngle() const { return shootVertAngle; }
    void EvaluateShootVariables();
    MathLib::Vec3f MakeShootRandomDirection(MathLib::Vec3f dir, float angle, float accuracy);
    void ShootAction();
    float GetShootAccuracy() const;
    int GetShootFriendlyInfo(MathLib::Vec3f from, MathLib::Vec3f to, float& angle, float& distance);
    int GetShootFriendlyStatus();
    // The status for an agent index, a friendly (or -1), its angle and distance.
    static int ShootFriendlyStatusFor(int agent, int friendly, float angle, float distance);
    int GetShootIdleAnim() const;
    int GetShootAnim();
    // Depends on crouching alone: row 26 when it is non-zero, else row 25.
    int GetShootReloadAnim() const { return crouching ? BAMA_CROUCHRELOAD : BAMA_RELOAD; }
    ActionEvent* QueueShootAction(ActionEvent* parent);
    int ProcessShootAction();
    // The processors of the slot and rules-of-engagement actions (12-16).
    int ProcessWeaponModeAction();
    ActionEvent* QueuePrimaryWeaponAction(ActionEvent* parent);
    ActionEvent* QueueSecondaryWeaponAction(ActionEvent* parent);
    ActionEvent* QueueStealthFireAction(ActionEvent* parent);
    ActionEvent* QueueDynamicFireAction(ActionEvent* parent);

    // ---- combat points and aim-fire ----
    void InitCombatPoint();
    // A null pointer lets the current point go; RemoveMeFromWorld passes one so that the agent
    // holds no point once it has left.
    void SetCombatPoint(CombatPointContainer* p);
    CombatPointContainer* GetCombatPoint() const { return combatPoint; }
    int GetCombatPointAction() const;
    void SetCombatAction(int v) { combatAction = v; }
    void SetCombatActionCurrent(int v) { combatActionCurrent = v; }
    int GetCombatActionCurrent() const { return combatActionCurrent; }
    static const WorldMapInfoNode* GetCombatNode(const CombatPointContainer* p);
    static MathLib::Vec3f GetCombatPointPosEx(const CombatPointContainer* p);
    static CombatPointContainer* GetCombatPointEx(int node);
    void GetValidCombatPoints(MathLib::Vec3f pos, float radius, std::vector<CombatPointContainer*>& out) const;
    void GetVisibleCombatPoints(MathLib::Vec3f pos, const std::vector<CombatPointContainer*>& in,
                                std::vector<CombatPointContainer*>& out);
    static CombatPointContainer* GetClosestCombatPoint(MathLib::Vec3f pos, const std::vector<CombatPointContainer*>& in);
    static int IsPosInCombatPoint(const CombatPointContainer* p, MathLib::Vec3f pos);
    static MathLib::Vec3f GetCombatNodeStandPos(const WorldMapInfoNode* node, int action);
    // Action 4 resolved to 3, or to 2 on a draw above 0.5.
    static int ResolveCombatAction(int action);
    void InitAimFire();
    void ResetAimFire();
    void SetAimFireCommand(int c) { aimFireCommand = c; }
    int GetAimFireCommand() const { return aimFireCommand; }
    void SetAimFireID(int v) { aimFireID = v; }
    int GetAimFireID() const { return aimFireID; }
    void SetAimFirePos(MathLib::Vec3f p) { aimFirePos = p; }
    MathLib::Vec3f GetAimFirePos() const { return aimFirePos; }
    void SetAimFireStandNode(int n) { aimFireStandNode = n; }
    int GetAimFireStandNode() const { return aimFireStandNode; }
    void SetAimFireStandPos(MathLib::Vec3f p) { aimFireStandPos = p; }
    MathLib::Vec3f GetAimFireStandPos() const { return aimFireStandPos; }
    void SetAimFireFacePos(MathLib::Vec3f p) { aimFireFacePos = p; }
    MathLib::Vec3f GetAimFireFacePos() const { return aimFireFacePos; }
    void EvaluateAimFireStandPos();
    ActionEvent* QueueAimFireAction(ActionEvent* parent);
    int ProcessAimFireAction();
    // The side-step the other agent asks for: 15, 16 or -1.
    int AimFireSideStep();
    // True when the line between the two heads is clear.
    bool HeadToHeadClear(int target);
    MathLib::Vec3f GetBoneWorldPoint(int entity, const char* bone);

    // ---- shoot-target and shoot-cover ----
    void InitShootTarget() { shootTargetID = -1; }
    void ResetShootTarget() { shootTargetID = -1; }
    void SetShootTargetID(int v) { shootTargetID = v; }
    int GetShootTargetID() const { return shootTargetID; }
    ActionEvent* QueueShootTargetAction(ActionEvent* parent);
    int ProcessShootTargetAction();
    void InitShootCover() { shootCoverReload = 0; }
    void ResetShootCover() { shootCoverReload = 0; }
    void SetShootCoverReload(int v) { shootCoverReload = v; }
    int GetShootCoverReload() const { return shootCoverReload; }
    ActionEvent* QueueShootCoverAction(ActionEvent* parent);
    int ProcessShootCoverAction();
    // The side-step the player in the line asks for: 15, 16 or -1.
    int PlayerInLineSideStep(int target);

    // ---- masks ----
    void InitMask();
    void SetMaskID(int v) { maskEntityID = v; }
    int GetMaskID() const { return maskEntityID; }
    // The type MakeMask builds next. maskActiveType is the one worn, and MakeMask sets it only
    // after the spawn has succeeded, so the two can differ while a new mask is still to be put on.
    void SetMaskType(int t) { maskType = t; }
    int GetMaskType() const { return maskType; }
    void SetMaskActiveType(int t) { maskActiveType = t; }
    int GetMaskActiveType() const { return maskActiveType; }
    // Called by MakeMask ahead of a new mask and by the removal order, so it has to work with no
    // mask on too.
    void DeleteMask();
    int InGasCloudProximity();
    // The automatic gas mask: queues a gas-mask MASKON when in gas.
    void AutoGasMask();
    ActionEvent* QueueMaskOnAction(ActionEvent* parent);
    ActionEvent* QueueMaskOffAction(ActionEvent* parent);
    int ProcessMaskOnAction();
    int ProcessMaskOffAction();

    // ---- operate, restrain, light stick ----
    void InitOperate() { ResetOperate(); }
    // Drops the answer held about an earlier entity along with the order, so its type and time are
    // not taken for those of the next one.
    void ResetOperate() {
        operateID = -1;
        operateInfoID = -1;
        operateInfoType = -1;
        operateInfoTime = 0.0f;
    }
    void SetOperateID(int v) { operateID = v; }
    int GetOperateID() const { return operateID; }
    int GetOperateInfoID() const { return operateInfoID; }
    int GetOperateInfoType() const { return operateInfoType; }
    void SetOperateInfoType(int v) { operateInfoType = v; }
    float GetOperateInfoTime() const { return operateInfoTime; }
    void SetOperateInfoTime(float t) { operateInfoTime = t; }
    MathLib::Vec3f GetOperateStandPos(int entity) const;
    MathLib::Vec3f GetOperateFacePos(int entity) const;
    void RequestOperateInfo(int entity);
    void MessagePlayerOperate(int entity, float seconds);
    void MessageEnemyRestrain(int npc);
    ActionEvent* QueueOperateAction(ActionEvent* parent);
    ActionEvent* QueueRestrainAction(ActionEvent* parent);
    ActionEvent* QueueLightStickAction(ActionEvent* parent);
    int ProcessOperateAction();
    int ProcessRestrainAction();
    int ProcessLightStickAction();
    void InitRestrain() { restrainID = -1; }
    void ResetRestrain() { restrainID = -1; }
    void SetRestrainID(int v) { restrainID = v; }
    int GetRestrainID() const { return restrainID; }
    // Queues a child animation of that row (timer -1: none) and marks the
    // event's child pending.
    void QueueChildAnimPending(ActionEvent* e, int index, float timer);
    // The step-away at the end of an operation, by the player's side.
    void QueueStepAwayAnim(ActionEvent* e);
    // A move child to the point (combat point released).
    void QueueMoveChild(ActionEvent* e, MathLib::Vec3f to, int checkPlayerBlock, float exitDistance);
    // The fall-in after an action ends (unless a script drives the agent).
    void FallInAfterAction(float timer, int useFallinDist);
    // A report to the leader at once, the agent index in its one INT block.
    void SendAgentReportNow(int code, int messageId, MathLib::Vec3f v);
    // One message from the agent to an entity (vector = own position, id =
    // own id), posted or handled at once.
    void SendToEntity(int code, int receiver, bool immediate);

    // ---- doors ----
    void InitDoor() { ResetDoor(); }
    void ResetDoor();
    void InitDoorInfo();
    void InitDoorKickInfo();
    void InitDoorPickInfo();
    void InitDoorDeviceInfo();
    void SetDoorCommand(int c) { doorCommand = c; }
    int GetDoorCommand() const { return doorCommand; }
    void SetDoorID(int v) { doorID = v; }
    int GetDoorID() const { return doorID; }
    // The getters read fixed slots of doorInfo: 1 known, 2 locked, 3 breachable, 4 clearable, 5
    // sliding. Slot 0 holds the door's id. A change in the array's order has to be made here too.
    int GetDoorInfoKnown() const { return doorInfo[1]; }
    int GetDoorInfoLocked() const { return doorInfo[2]; }
    int GetDoorInfoBreachable() const { return doorInfo[3]; }
    int GetDoorInfoClearable() const { return doorInfo[4]; }
    int GetDoorInfoSliding() const { return doorInfo[5]; }
    void SetDoorInfoSliding(int v) { doorInfo[5] = v; }
    void SetDoorInfoLocked(int v) { doorInfo[2] = v; }
    int GetDoorKickInfoStop() const { return doorKickStop; }
    void SetDoorKickInfoStop(int v) { doorKickStop = v; }
    float GetDoorPickInfoTime() const { return doorPickTime; }
    int GetDoorDeviceInfoDeviceID() const { return doorDeviceID; }
    int GetDoorDeviceInfoDeviceVisible() const { return doorDeviceVisible; }
    void RequestDoorInfo(int door);
    void RequestDoorKickInfo(int door);
    void RequestDoorPickInfo(int door);
    void RequestDoorDeviceInfo(int door);
    void RequestDoorInfoEx(int door, int command);
    MathLib::Vec3f GetDoorStandPos(int command, int door) const;
    MathLib::Vec3f GetDoorFacePos(int command, int door) const;
    MathLib::Vec3f GetDoorWaitStandPos(int command, int entity) const;
    MathLib::Vec3f GetDoorWaitFacePos(int command, int entity) const;
    MathLib::Vec3f DoorWaitStandPosHelper(int entity, const char* a, const char* b, float distance) const;
    MathLib::Vec3f DoorNodeOrEntity(int entity, const char* name) const;
    int GetDoorWaitIdleAnim(int command) const;
    int GetDoorWaitAnim(int command) const;
    static bool IsDoorWaitEnterClear(int c);
    static bool IsDoorWaitEnterLift(int c);
    static bool IsDoorWaitBreach(int c);
    static bool IsDoorWaitOpen(int c);
    // While this is set, a room-clear order makes the agent speak and a mark order makes it queue
    // a light stick. The mark order also lowers it, which ends the agent's part in that room.
    void SetDoorClearRoom(int v) { doorClearRoom = v; }
    int GetDoorClearRoom() const { return doorClearRoom; }
    void InitDoorWait();
    void ResetDoorWait();
    void SetDoorWaitGo(int v) { doorWaitGo = v; }
    int GetDoorWaitGo() const { return doorWaitGo; }
    void SetDoorWaitCommand(int c) { doorWaitCommand = c; }
    int GetDoorWaitCommand() const { return doorWaitCommand; }
    // -1 means no door wait, and then the push, count, kick and breach events of the clips do
    // nothing. The id must be set before those events fire.
    void SetDoorWaitID(int v) { doorWaitID = v; }
    int GetDoorWaitID() const { return doorWaitID; }
    // Goes up by one for each count event that DoorCountProcess accepts, which then calls
    // MessagePlayerDoorCount.
    int GetDoorWaitCount() const { return doorWaitCount; }
    void SetDoorWaitCount(int v) { doorWaitCount = v; }
    void MessagePlayerDoorCount();
    void MessagePlayerDoorWaitReady();
    void MessagePlayerDoorWaitAbort();
    void DoorPushAction();
    void DoorKickAction();
    void DoorBreachAction();
    void DoorClearAggressives();
    ActionEvent* QueueDoorWaitAction(ActionEvent* parent);
    ActionEvent* QueueDoorAction(ActionEvent* parent);
    int ProcessDoorAction();
    int ProcessDoorWaitAction();
    // Releases the door a DOORWAIT event holds (once).
    void ReleaseDoorHold(ActionEvent* e);

    // ---- debug display ----
    void InitDebugAnims();
    void InitDebugAgent();
    void ResetDebugAgent();
    int IsDebugAnimsMode() const;
    void DebugAnimsProcess();
    void DebugAgentProcess();
    void DebugAgentAddInfo2(const char* text);
    static const char* DebugAnimName(int index);
    static const char* DebugAgentActionEventType(int type);
    static const char* DebugAgentActionEventState(int state);
    static const char* DebugAgentAnimPlayState(int state);
    static const char* DebugAgentActionText(int action);
    static const char* DebugAgentTargetShootMode(int mode);
    // The panel's lines as they are drawn (tests read them).
    std::vector<std::string> DebugAgentInfoLines() const;
    const std::vector<std::string>& DebugLog() const { return debugLog; }
    int GetDebugAnimIndex() const { return debugAnimIndex; }
    int GetDebugAnimMap() const { return debugAnimMap; }
    void StepDebugAnim(int by);

    // Behaviour states.
    int Init();
    int MainLoop();
    int MainLoopTrigger();
    int DebugAnimsLoop();
    int ReturnSelectionData();
    // From here the states are run by animation triggers, as numbers 5 to 14 in this order, and
    // answer their own number. The numbers must agree between the table in Despatch, the triggers
    // added in Init and the values returned.
    int DoLeftFootstep();
    int DoRightFootstep();
    int ShootProcess();
    int MaskOnProcess();
    int MaskOffProcess();
    int DoorPushProcess();
    int DoorCountProcess();
    int DoorKickProcess();
    int BreachSetChargeProcess();
    int DoorBreachProcess();

    // Queue bookkeeping the tests read.
    int ProcessorDepth() const { return processorDepth; }

private:
    // The template's body is in BrondelAgent.cpp, so it can be used from there only. A result of
    // -1 means the test held; 0 or more is a forced state that the caller has to return.
    template <class Test> int WaitFor(Test test);
    void LeaveLevel();
    void ReturnToLevel();
    int CurrentAnimMapIndex() const;

    // Identity and links.
    int mapValue = 0;
    // The unconverted words of the effect from the spawn block or the map record; both are 0 when
    // the record's effect cannot be read.
    unsigned int mapEffect[2] = {0, 0};
    // 0 or 1 once InitialiseEntityMembers has run. It selects the world group, the restart matrix
    // and the speaker.
    AGENT agentIndex = AGENT_SNIPER;
    // Read from the second assemble message; until then the -1 holds back the reports to the
    // leader.
    int playerID = -1;
    int formationControllerID = -1;
    int targetControllerID = -1;
    int teamAgentID = -1;
    int active = 1;
    int setupComplete = 0;
    int touchingPlayer = 0;
    // The last charge spawned; a failed spawn leaves the earlier id in place.
    int breachChargeID = -1;
    // 0xffff until FilterSetup puts 512 in it, late in Init.
    unsigned short collisionFilterB = 0xffff;

    // Queue.
    std::vector<ActionEvent*> actionQueue;
    ActionEvent* currentEvent = nullptr;
    int processorDepth = 0;

    // Reports, flags, script, death.
    int reportedAction = 0;
    int reportedActionID = -1;
    int agentFlags = 0;
    int scriptActive = 0;
    int scriptQueueCleared = 0;
    ActionEvent* scriptMoveEvent = nullptr;
    ActionEvent* scriptOperateEvent = nullptr;
    int scriptRouteIndex = 0;
    int deathFlag = 0;

    // Speech.
    std::vector<KAV::ISndResource*> soundLists[kSpeechCategories];
    std::vector<unsigned int> speechLists[kSpeechCategories];
    float soundTimer = 0.0f;

    // Body rays, crouching.
    int bodyRaysUpdated = 0;
    BodyRay bodyRays[7];
    int crouching = 0;

    // Path.
    Path* path = nullptr;
    int pathState = 0;
    MathLib::Vec3f pathGoal{0, 0, 0}, pathBlockedGoal{0, 0, 0};
    int pathFarAnim = BAMA_RUN, pathNearAnim = BAMA_WALK, pathMoveDirection = 1;
    float pathNearDistance = 130.0f, pathExitDistance = 20.0f;
    int pathSuccess = 1;
    int goalVisibleCache = -1;
    MathLib::Vec3f goalVisiblePos{0, 0, 0};

    // Move and fall-in.
    MathLib::Vec3f movePos{0, 0, 0};
    // The defaults equal the path's, 130 and 20, but the fields are separate: setting a move
    // distance does not by itself change the distance the path uses.
    float moveNearDistance = 130.0f, moveExitDistance = 20.0f;
    int moveCheckAgentProximity = 0, moveCheckPlayerBlock = 0;
    MathLib::Vec3f moveCheckpoint{0, 0, 0};
    int moveLastAnim = -1;
    float moveHighestSpeed = 0.0f;
    MathLib::Vec3f fallinPos{0, 0, 0};
    float fallinTimer = 0.0f;
    int useFallinDist = 0;

    // Animation.
    int animPlayState = ANIMPLAY_READY;
    // A row of the action map, -1 before one has been chosen.
    int animPlayMain = -1;
    int animPlaySecondary = -1;
    float animPlayTimer = 0.0f;
    int playAnimIndex = -1;
    float playAnimTimer = -1.0f;
    // A one-shot whose clip the set lacks was ended once for that row.
    int missingClipWarned = -1;

    // Targeting.
    int targetIncomingID = -1;
    int targetID = -1;
    int targetGangLeader = 0;
    float targetTimer = 0.0f;
    int targetShootMode = TARGET_SHOOT_NONE;
    int targetConeOnly = 1;
    int targetAnnounced = -1;
    int targetWasHit = 0;
    int targetNearMiss = 0;
    // Apparatus and weapons.
    int apparatusID = -1;
    int apparatusType = -1;
    int apparatusSubtype = -1;
    int weaponSlotActive = -1;
    int weaponTypes[3] = {-1, -1, -1};
    // Six shots to start with; DecrementWeaponShotsLeft takes them down to 0.
    int weaponShotsLeft = 6;
    int weaponSlotSave = 0;
    int weaponSlotSaved = 0;
    // Shooting.
    int shootID = -1;
    float shootTime = 0.0f;
    MathLib::Vec3f shootEntityPos{0, 0, 0}, shootAimPos{0, 0, 0}, shootGunPoint{0, 0, 0};
    // The friendly in the line of fire and its status as last traced (the
    // trace prints on change).
    int tracedFriendly = -1, tracedFriendlyStatus = 0;
    float shootHorzAngle = 0.0f, shootVertAngle = 0.0f;
    // Combat points and aim-fire.
    CombatPointContainer* combatPoint = nullptr;
    int combatAction = 0;
    int combatActionCurrent = 0;
    int aimFireCommand = -1;
    int aimFireID = -1;
    MathLib::Vec3f aimFirePos{0, 0, 0};
    int aimFireStandNode = -1;
    MathLib::Vec3f aimFireStandPos{0, 0, 0};
    MathLib::Vec3f aimFireFacePos{0, 0, 0};
    // Shoot-target and shoot-cover.
    int shootTargetID = -1;
    int shootCoverReload = 0;
    // Masks.
    int maskType = 0;
    int maskActiveType = 0;
    int maskEntityID = -1;
    // Operate and restrain.
    int operateID = -1;
    int operateInfoID = -1;
    int operateInfoType = -1;
    float operateInfoTime = 0.0f;
    int restrainID = -1;
    // Doors: order, info {id, known, locked, breachable, clearable, sliding},
    // kick, pick, device; the door wait.
    int doorCommand = -1;
    int doorID = -1;
    // Slot 0 starts at -1, so no door's answers are held at first; the five others are yes/no
    // values that start at no.
    int doorInfo[6] = {-1, 0, 0, 0, 0, 0};
    int doorKickID = -1, doorKickStop = 0;
    int doorPickID = -1;
    float doorPickTime = 0.0f;
    int doorDeviceDoorID = -1, doorDeviceID = -1, doorDeviceVisible = 0;
    int doorClearRoom = 0;
    int doorWaitGo = 0;
    int doorWaitCommand = -1;
    int doorWaitID = -1;
    int doorWaitCount = 0;

    // Debug.
    std::vector<std::string> debugLog;
    int debugInts[2] = {0, 0};
    MathLib::Vec3f debugVector{0, 0, 0};
    int debugAnimIndex = 0;
    int debugAnimPause = 1;
    int debugAnimMap = 0;
    int debugAnimSecondary = 0;
};

// The four action maps: 0 stealth single, 1 stealth double, 2 dynamic
// single, 3 dynamic double; 76 rows each.
const ENTITYanimatedsentient::animactionmap* AgentAnimMap(int map);
// The secondary (firing) map of the single (false) or double (true) maps.
const ENTITYanimatedsentient::animsecondarymap* AgentSecondaryMap(bool doubleHanded);

// The agents' line keys: category c of agent a holds AgentLineCount(a, c)
// keys AgentLineKey(a, c, 0..n-1); the sound name our text table gives each.
int AgentLineCount(int agent, int category);
// n must be below AgentLineCount for the same agent and category, so a count of 0 leaves no key to
// ask for.
unsigned int AgentLineKey(int agent, int category, int n);
const char* AgentLineSoundName(unsigned int key);

// The formation members following (raised when linked, lowered on detach).
extern int numberOfMembersFollowing;
