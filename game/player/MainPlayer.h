// The squad leader of the single-player campaign: the player entity plus
// what makes it the leader of the two team agents. It keeps what it knows
// of each agent (filled from their reports), works out what it looks at and
// which orders that offers, reads the order menus, sends order words through
// its formation controller, runs the enter-and-clear and lift sequences,
// switches the agents to dynamic fire on world events and hands its camera
// focus to other entities on request.
#pragma once

#include <cstdint>

#include "game/player/Player.h"

class BasicDialog;

// Agent bits: 1 sniper, 2 tech, 4 leader.
using AGENT_BITS = int;
inline constexpr AGENT_BITS kAgentBitsSniper = 1;
inline constexpr AGENT_BITS kAgentBitsTech = 2;
inline constexpr AGENT_BITS kAgentBitsBoth = 3;

// The "squad" trace channel: one line per change (assembly, aim context
// and slot statuses, menus, orders sent or refused, reports, door and lift
// states, go, fire mode, camera focus).
void SquadTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A vector component read as an integer: truncated; a value that is not
// finite or lies outside the int range reads -1.
int SquadVectorInt(float v);

class ENTITYVEXAMainPlayer : public ENTITYVEXAPlayer {
public:
    ~ENTITYVEXAMainPlayer() override;
    // The strat kinds supply the behaviour.
    void Despatch(int state, bool isTrigger) override = 0;
    bool BoneSetTranslationModifier(int bone, const MathLib::Vec3f& v) override;
    // The player's, then a scene view of its own as player 0's view.
    void FromMap(PersistData* record, int mapIndex) override;
    using ENTITYVEXAPlayer::FromSpawn;
    void InitialiseEntityMembers() override;
    void Run() override;
    void PollWorldMessage() override;
    void ProcessMyMessages() override;
    void DecrementHealth(float damage, const void* info) override;
    void OnChangeWeapon() override;
    int OperableDoorAgentClearCheck(int door) override;
    void StartGasMask() override;
    void EndGasMask() override;
    void StartNightVision() override;
    void EndNightVision() override;
    void RemovingEquipment() override;
    int ProcessFlashBangExplosion() override;
    int ProcessShapedChargeExplosion() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;

    // The campaign strat's weapon callbacks (MainPlayerWeapons.cpp).
    int MakeFlare() override;
    int MakeBullet() override;
    int LobGrenade() override;
    int SpawnDoorGrenade() override;
    int SpawnZoomCamera() override;
    // Spawns the muzzle flash the strat's Init makes.
    void SpawnGunFlare();

    // ---- agents and readiness (MainPlayer.cpp) ----
    int GetAgentEntityID(AGENT agent) const;
    // The agent's entity, looked up by its recorded id on each call (null
    // once it is gone); the player itself for its own type.
    Entity* GetAgentEntity(AGENT agent) const;
    void SetAgentAction(AGENT agent, int action, int entity);
    int GetAgentAction(AGENT agent) const;
    int GetAgentReportedAction(AGENT agent) const { return GetAgentAction(agent); }
    int GetAgentActionID(AGENT agent) const;
    void SetAgentTargetID(AGENT agent, int v);
    int GetAgentTargetID(AGENT agent) const;
    void SetAgentOperateID(AGENT agent, int v);
    int GetAgentOperateID(AGENT agent) const;
    void SetAgentOperateTime(AGENT agent, float v);
    float GetAgentOperateTime(AGENT agent) const;
    void SetAgentEnterClearPos(AGENT agent, MathLib::Vec3f v);
    MathLib::Vec3f GetAgentEnterClearPos(AGENT agent) const;
    void SetAgentEnterClearState(AGENT agent, int v);
    int GetAgentEnterClearState(AGENT agent) const;
    void SetAgentEnterClearDoorID(AGENT agent, int v);
    int GetAgentEnterClearDoorID(AGENT agent) const;
    void SetAgentEnterClearDoorIDCopy(AGENT agent);
    int GetAgentEnterClearDoorIDCopy(AGENT agent) const;
    void SetAgentEnterLiftReady(AGENT agent, int v);
    int GetAgentEnterLiftReady(AGENT agent) const;

    void ReadyAgentMember(AGENT agent);
    bool AreAgentsReady() const;
    bool IsAgentOrderable(AGENT agent) const;
    bool IsAgentOccupied(AGENT agent) const;
    AGENT_BITS GetNonOccupiedAgents(AGENT_BITS bits) const;
    void EvaluateAgentDanger() {}
    void ProcessAgentToPlayerMessages();
    int ProcessEnemyFire();
    int ProcessPlayerAssaultFire();
    int ProcessDoorKicked();
    int ProcessDoorBreached();
    int ProcessHeExplosion();

    // ---- look (MainPlayerLook.cpp) ----
    void InitLook();
    void EvaluateLook();
    void EvaluateLookPoint();
    void EvaluateLookOrders();
    void SetLookPoint(MathLib::Vec3f v) { LookPoint = v; }
    MathLib::Vec3f GetLookPoint() const { return LookPoint; }
    void SetLookDistance(float v) { LookDistance = v; }
    float GetLookDistance() const { return LookDistance; }
    void SetLookID(int v) {
        LookIDPrev = LookID;
        LookID = v;
    }
    int GetLookID() const { return LookID; }
    int GetLookIDPrev() const { return LookIDPrev; }
    void SetLookCollidable(int v) { LookCollidable = v; }
    bool IsLookCollidable() const { return LookCollidable != 0; }
    void SetLookWalkable(int v) { LookWalkable = v; }
    bool IsLookWalkable() const { return LookWalkable != 0; }
    void SetAimContext(int v) { AimContext = v; }
    int GetAimContext() const { return AimContext; }
    void SetAimSubContext(int v) { AimSubContext = v; }
    int GetAimSubContext() const { return AimSubContext; }
    void SetAimTime(float v) { AimTime = v; }
    float GetAimTime() const { return AimTime; }
    void SetOrderOperableType(int v) { OrderOperableType = v; }
    void SetOrderOperableByAgent(AGENT agent, int v);
    int GetOrderOperableByAgent(AGENT agent) const;
    void SetOrderOperableAction(int v) { OrderOperableAction = v; }
    bool HasLookContextChanged() const { return LookID != LookIDPrev; }
    // The voice layer's part of the look evaluation (MainPlayerVoice.cpp).
    void OrdersVoiceRecognitionUpdate();
    // The latest accepted voice command of this player (-1 none) and its
    // clearing (MainPlayerVoice.cpp).
    int GetLatestVoiceCommand() const;
    void ClearLatestVoiceCommand();
    bool IsLatestAgentOrder() const {
        const int c = GetLatestVoiceCommand();
        return c >= 4 && c <= 16;
    }

    // ---- order input (MainPlayerInput.cpp) ----
    void InitInput();
    int ReadInputOrderBegin();
    int ReadInputAgentSelect();
    int ReadInputOrderSelect();
    int ReadInputAreaEventOrder();
    void SetAgentSelectActive(int v) { AgentSelectActive = v; }
    bool IsAgentSelectActive() const { return AgentSelectActive != 0; }
    void SetOrderSelectActive(int v) { OrderSelectActive = v; }
    bool IsOrderSelectActive() const { return OrderSelectActive != 0; }
    void ClearInputOrderBegin() { InputOrderBegin = 0; }
    void SetAgentSelectDisableAuto(int v) { AgentSelectDisableAuto = v; }
    int GetAgentSelectDisableAuto() const { return AgentSelectDisableAuto; }
    void ClearInputAreaEventOrder() { InputAreaEventOrder = -1; }
    void ClearInputOrderTimer() { InputOrderTimer = -1.0f; }
    float GetInputOrderTimer() const { return InputOrderTimer; }
    void IncInputOrderTimer();
    void InitAreaEvent();
    void ReadAreaEventPrompt();
    int GetAreaEventCommand(int slot) const;
    void ProcessAreaEventOrder(int command, int entity);
    void SetAreaEventID(int v) { AreaEventID = v; }
    int GetAreaEventID() const { return AreaEventID; }
    void SetAreaEventOrder(int v) { AreaEventOrder = v; }
    int GetAreaEventOrder() const { return AreaEventOrder; }
    void SetAreaEventPadAction(int v) { AreaEventPadAction = v; }
    // Whether the menus read the pad: the pad drives this player and the
    // equipment control is not held.
    bool OrderInputAllowed() const;
    // Control read for the order menus (0 without a world).
    bool OrderControlOn(int control, int mode) const;
    // The automatic menu's context test: a door, a device, or a restrainable
    // person.
    bool IsAutoOrderContext() const;

    // ---- orders (MainPlayerOrders.cpp) ----
    int GetValidPlayerCommand(int slot) const;
    int GetOrderCommand(int order) const;
    int GetOrderCommand() const { return OrderCommand; }
    void SetOrderCommand(int v) { OrderCommand = v; }
    void SetOrderStatus(int slot, int status);
    int GetOrderStatus(int slot) const;
    int GetOrderStatusEx(int order) const;
    void SetOrderAgents(AGENT_BITS bits) { OrderAgents = ValidateOrderAgents(bits); }
    AGENT_BITS GetOrderAgents() const { return OrderAgents; }
    bool IsOrderForAgent(AGENT agent) const { return (OrderAgents & (1 << agent)) != 0; }
    AGENT_BITS ValidateOrderAgents(AGENT_BITS bits) const;
    void SetOrderOrder(int v) { OrderOrder = v; }
    int GetOrderOrder() const { return OrderOrder; }
    void SetOrderAgentCopy(AGENT_BITS v) { OrderAgentCopy = v; }
    AGENT_BITS GetOrderAgentCopy() const { return OrderAgentCopy; }
    void InitOrderMembers();
    void ProcessOrderCommand(int order, AGENT_BITS agents, MathLib::Vec3f& position, int id, int validate);
    void IssueOrderCommand(int order, AGENT_BITS agents, MathLib::Vec3f& position, int id);
    void CommandFireMode(int mode);
    void ProcessFireMode();
    void InitFireMode() { FireMode = 0; }
    void SetFireMode(int v) { FireMode = v; }
    int GetFireMode() const { return FireMode; }
    void MessageAgentsTeamMembers();
    // The quick regroup (game control 7 or the voice's fall-in).
    void QuickRegroup();
    // Sends one order word to the formation controller: id word the
    // recipient, with an INT block of `about` unless it is plain.
    void SendOrderWord(int order, int recipient, MathLib::Vec3f const& position, bool withId, int about);
    // The fall-in pair: the formation's fall-in signal, then the order.
    void SendFallinPair(int order, int recipient, MathLib::Vec3f const& position);

    // ---- door and lift orders (MainPlayerDoorOrders.cpp) ----
    void IssueEnterClearOrderCommand(int recipient, MathLib::Vec3f& position, int door);
    void IssueBreachCommand(int recipient, MathLib::Vec3f& position, int door);
    void IssueOpenCommand(int recipient, MathLib::Vec3f& position, int door);
    void IssueEnterLiftOrderCommand(int recipient, MathLib::Vec3f& position, int lift);
    int EvaluateAgentsClosestSide(MathLib::Vec3f a, MathLib::Vec3f b, int& sniper, int& tech);
    void InitEnterClear() {
        EnterClearCommand = 0;
        EnterClearCount = 0;
    }
    void SetEnterClearCommand(int v) { EnterClearCommand = v; }
    int GetEnterClearCommand() const { return EnterClearCommand; }
    void SetEnterClearCount(int v) { EnterClearCount = v; }
    int GetEnterClearCount() const { return EnterClearCount; }
    bool IsEnterClearInProgress() const { return EnterClearCommand == 2; }
    int GetEnterClearInProgressDoorID() const { return GetAgentEnterClearDoorIDCopy(AGENT_LEADER); }
    void ProcessEnterClear();
    void CancelEnterClear();
    void InitEnterLift() { EnterLiftID = -1; }
    void SetEnterLiftID(int v) { EnterLiftID = v; }
    int GetEnterLiftID() const { return EnterLiftID; }
    void ProcessEnterLift();
    // The world's "AgentWaitForPlayer" developer option.
    static bool AgentWaitForPlayer();

    // ---- camera focus (MainPlayer.cpp) ----
    void ProcessCameraFocus();

    // ---- members, in order ----
    int Assembled = 0;
    int AgentSelectActive = 0;
    int OrderSelectActive = 0;
    int InputOrderBegin = 0;
    int OrderAutoDisplayed = 0;
    // The world frame whose direction-pad press the order menu took for an
    // order (-1 none): the main loop, entered again in that frame, does not
    // read the same press as an agent button or the quick regroup.
    int OrderSlotFrame = -1;
    int AgentSelectDisableAuto = 0;
    int InputAreaEventOrder = -1;
    float InputOrderTimer = -1.0f;
    AGENT_BITS OrderAgents = 0;
    int OrderOrder = -1;
    AGENT_BITS OrderAgentCopy = 0;
    int AimContext = 0;
    int AimSubContext = -1;
    float AimTime = 0.0f;
    int OrderStatus[4] = {0, 0, 0, 0};
    int OrderOperableType = -1;
    int OrderOperableByAgent[3] = {0, 0, 0};
    int OrderOperableAction = 0;
    int VoicePrevAimContext = -1;
    std::uint8_t VoicePrevAgentSelectActive = 0, VoicePrevAgentsSelected = 0, VoiceListenPending = 0;
    int OrderCommand = 0;
    int AreaEventID = -1;
    int AreaEventCommand[4] = {-1, -1, -1, -1};
    int AreaEventOrder = -1;
    int AreaEventPadAction = -1;
    int EnterClearCommand = 0;
    int EnterClearCount = 0;
    int EnterLiftID = -1;
    int FireMode = 0;
    MathLib::Vec3f LookPoint{0.0f, 0.0f, 0.0f};
    float LookDistance = 0.0f;
    int LookID = -1, LookIDPrev = -1;
    int LookCollidable = 0, LookWalkable = 0;

    // The leader's HUD dialog (owned), null until the player is set up.
    BasicDialog* Hud = nullptr;
    // The radio squelch of the voice update, loaded at its first use.
    KAV::ISndResource* VoiceSquelchSound = nullptr;

    // What the squad trace printed last, to print on change.
    struct SquadTraceState {
        int context = -2, sub = -2, agents = -1, status[4] = {-1, -1, -1, -1};
        int lookID = -2;
        int menu = -1;
        int enterClear = -1, enterLift = -2;
        int agentState[3] = {-1, -1, -1};
        int refusedOrder = -1;
        const char* refusedWhy = nullptr;
    } squadTrace;
    void TraceSquadState();
    void TraceRefusal(int order, const char* why);

protected:
    // The last look when the view has no forward axis.
    MathLib::Vec3f LastLookDirection{0.0f, 0.0f, 1.0f};
    // The look's second (downward) ray, made on first use and given back
    // with the leader, as the player's own rays are (one ray kept for every
    // leader would outlive the collision manager that made it).
    Collision::MRayObject* LookDownRay = nullptr;
    void ReleaseLookRay();

private:
    int SpawnGrenade(bool thrown, int door);
    // Builds the leader's HUD and adds it to screen stack 0.
    void MakeHud();
    void DeleteHud();
    // The agent index of a report (-1 when it has none or is out of range).
    bool AgentIndexValid(int a) const { return a >= 0 && a <= 2; }
};

// The strat kinds that levels place.
#include "GameEntities/HEADERS/Mainplayer.h"
