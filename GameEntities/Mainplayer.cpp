// The campaign player strat: start-up (companions, camera, gravity, the
// squad's assembly), the main loop through the order menus, the health
// check, the weapons' trigger states and the callbacks they lean on.
#include "GameEntities/HEADERS/Mainplayer.h"

#include "Components/EntityLibs/Behaviour.h"
#include "Components/EntityLibs/Router.h"
#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/GameInfo.h"
#include "core/FileSystem.h"
#include "game/flow/Game.h"
#include "game/player/OrderWords.h"
#include "game/player/PlayerSpawners.h"
#include "platform/host/Settings.h"
#include "platform/host/SquadHooks.h"
#include "world/World.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

constinit EntityFactoryOf<Mainplayer> MainplayerFactoryBase{"Mainplayer", "ENTITYVEXAMainPlayer", 0x1b7bf5c8, 0};

namespace {

// Per-state trigger tables: the area-event prompt is read every frame in
// the loop and menu states; the area-event menu also runs its choice.
const triggerset MainplayerMainLoopTRIGS[] = {{Mainplayer::kStateAreaEventTrigger, TRIGGER_FRAMES, 1.0f}};
const triggerset MainplayerAgentSelectActionTRIGS[] = {{Mainplayer::kStateAreaEventTrigger, TRIGGER_FRAMES, 1.0f}};
const triggerset MainplayerOrderSelectActionTRIGS[] = {{Mainplayer::kStateAreaEventTrigger, TRIGGER_FRAMES, 1.0f}};
const triggerset MainplayerAreaEventOrderActionTRIGS[] = {
    {Mainplayer::kStateAreaEventTrigger, TRIGGER_FRAMES, 1.0f},
    {Mainplayer::kStateAreaEventOrderTrigger, TRIGGER_FRAMES, 1.0f}};

// Compared with a strict greater-than, so a timer at exactly this value does not yet time out.
constexpr float kAreaEventMenuTimeout = 10.0f;

// Keeps the behaviour thread from switching while a callback spawns.
struct MainplayerCallbackHold {
    // Kept from construction, so the destructor lowers the count on the very thread that raised
    // it. Null means there was no thread to hold.
    Thread* thread;
    explicit MainplayerCallbackHold(BEHAVIOURMODEL& strat) : thread(strat.GetCurrentThread()) {
        if (thread) thread->RaiseHoldCount();
    }
    ~MainplayerCallbackHold() {
        if (thread) thread->LowerHoldCount();
    }
    // A copy would lower the hold count a second time, so copying is ruled out.
    MainplayerCallbackHold(const MainplayerCallbackHold&) = delete;
    MainplayerCallbackHold& operator=(const MainplayerCallbackHold&) = delete;
};

} // namespace

// Zero or more is a forced state that the caller must return at once; a negative result means go
// on with the loop.
int Mainplayer::MainplayerSleep() {
    return SleepInState();
}

// The last argument is the table's length and must change with the table. States not listed get no
// triggers here.
void Mainplayer::MainplayerSetUpTriggers(int state) {
    switch (state) {
    case kStateMainLoop:
        SetUpTriggers(state, MainplayerMainLoopTRIGS, 1);
        break;
    case kStateAgentSelectAction:
        SetUpTriggers(state, MainplayerAgentSelectActionTRIGS, 1);
        break;
    case kStateOrderSelectAction:
        SetUpTriggers(state, MainplayerOrderSelectActionTRIGS, 1);
        break;
    case kStateAreaEventOrderAction:
        SetUpTriggers(state, MainplayerAreaEventOrderActionTRIGS, 2);
        break;
    default:
        break;
    }
}

// The table starts at state -3, so state n sits at index n + 3: MainLoop, state 17, is entry 20.
// The null entries keep the later states at their numbers and must not be removed.
void Mainplayer::Despatch(int state, bool isTrigger) {
    static int (Mainplayer::*const kStates[])() = {
        &Mainplayer::FlagScriptScheduleManager,
        &Mainplayer::RunScript,
        &Mainplayer::FlagScriptExecutionManager,
        &Mainplayer::Init,                 // 0
        &Mainplayer::Die,                  // 1
        nullptr,                           // 2
        nullptr,                           // 3
        nullptr,                           // 4
        &Mainplayer::EmitBarrelSmoke,      // 5
        nullptr,                           // 6
        nullptr,                           // 7
        &Mainplayer::MakeFire,             // 8
        nullptr,                           // 9
        &Mainplayer::MakeShell,            // 10
        &Mainplayer::HealthCheck,          // 11
        nullptr,                           // 12
        nullptr,                           // 13
        &Mainplayer::Reload,               // 14
        nullptr,                           // 15
        nullptr,                           // 16
        &Mainplayer::MainLoop,             // 17
        &Mainplayer::AgentSelectAction,    // 18
        &Mainplayer::OrderSelectAction,    // 19
        &Mainplayer::AreaEventOrderAction, // 20
        &Mainplayer::AreaEventTrigger,     // 21
        &Mainplayer::AreaEventOrderTrigger, // 22
    };
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---------------------------------------------------------------- start-up

int Mainplayer::Init() {
    // 1.
    if (Game* game = Game::Instance()) {
        // Registration comes first, because the slot number is then looked up by this id.
        game->RegisterPlayer(id);
        playerSlot = game->FindPlayerNum(id);
    }
    // 2.
    SpawnGunFlare();
    // The development hook: the front end's cheat.
    if (!use_cd && platform::GetSettings().cheats) g_EnableCheats = true;
    // 3. The routers (a level that places its own keeps them).
    if (WorldEntities* w = EntityWorld()) {
        // Each router is spawned only when none is found, with this player as parent, so one
        // placed by the level is not doubled.
        SpawnData spawn;
        spawn.type = SPAWN_PARENT_MATRIX;
        if (!GetMyLevelRouter()) w->WORLDSpawnEntityAfterParent(w->ClassIDFromName("BrondelLevelRouter"), id, &spawn);
        if (!GetMyRoomRouter()) w->WORLDSpawnEntityAfterParent(w->ClassIDFromName("RoomRouter"), id, &spawn);
    }
    // 4.
    SpawnCamera();
    // 5. (Arms without an animation for the action are granted it at once.)
    while (!(!GetAnimationRegisterEntry(0) || !HasAnimation(0) || MainActionChange(0, 0, ACTION_CHANGE_STATE(0)))) {
        // The action change is tried again after each sleep until it is accepted.
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // Both springs start at rest at zero and keep the tension they already have.
    ForwardSpring.Init(0.0f, 0.0f, ForwardSpring.Tension);
    LateralSpring.Init(0.0f, 0.0f, LateralSpring.Tension);
    // Gravity on: the player stands on its arms model's foot point from here
    // (scenes without a floor clear GravityOnInit).
    if (GravityOnInit) SetGravity(true);
    // 6.
    while (!GetMyLevelRouter()) {
        // The assembly order waits until a level router can be found, however long that takes.
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // Five more sleeps pass between finding the router and giving the first order.
    for (int i = 0; i < 5; ++i) {
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // 7.
    Vec3f eye = FormationPoint;
    SquadTrace("%d assembling (squad count %d)", id, SquadCount);
    ProcessOrderCommand(OW::MSG_ORDER_ASSEMBLE, kAgentBitsBoth, eye, -1, 0);
    // 8.
    while (!AreAgentsReady()) {
        // There is no time limit: start-up stays here until both agents report ready or a state is
        // forced.
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    MessageAgentsTeamMembers();
    // Brings LookPoint up to date before the fall-in orders below use it as their place.
    EvaluateLook();
    for (int i = 0; i < 2; ++i) {
        // Copied anew on each pass, so both orders start from the same LookPoint.
        Vec3f at = LookPoint;
        ProcessOrderCommand(OW::MSG_ORDER_FALLIN_QUIET, kAgentBitsBoth, at, -1, 0);
    }
    // Added only now, so this trigger cannot send the player to Die while the squad is still
    // assembling.
    AddGlobalTrigger(kStateHealthCheck, TRIGGER_FRAMES, 0, 1.0f);
    // Set last because MainPlayerSwitch::IsPlayerValid takes it as the sign that the player may be
    // switched.
    Assembled = 1;
    SquadTrace("%d assembled (sniper %d, tech %d)", id, GetAgentEntityID(AGENT_SNIPER), GetAgentEntityID(AGENT_TECH));
    return kStateMainLoop;
}

// Sleeps until another state is forced. A request for the die state itself is ignored, so repeated
// death triggers do not restart it.
int Mainplayer::Die() {
    for (;;) {
        const int forced = MainplayerSleep();
        if (forced >= 0 && forced != kStateDie) return forced;
    }
}

// Runs as a trigger and returns its own number, as the other trigger states do. Health of 0.001 or
// less counts as dead, so 0.0005 is set to exactly 0 and the player dies.
int Mainplayer::HealthCheck() {
    if (MyHealth() > 0.001f) return kStateHealthCheck;
    SetHealth(0.0f);
    // The old triggers go before the new state is requested; in the other order the request could
    // be wiped with them.
    KillAllTriggers();
    TriggerNewState(kStateDie);
    SquadTrace("%d dies", id);
    return kStateHealthCheck;
}

// ---------------------------------------------------------------- menus

int Mainplayer::MainLoop() {
    // Waits for one of two things, an order key or an area event whose id the trigger has brought
    // in. Input is read before the first sleep, so a key already down is answered without delay.
    MainplayerSetUpTriggers(kStateMainLoop);
    OrderAgents = 0;
    AgentSelectActive = 0;
    OrderSelectActive = 0;
    InputOrderBegin = 0;
    for (;;) {
        ReadInputOrderBegin();
        if (InputOrderBegin || AreaEventID != -1) break;
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // Orders win when both are present. AreaEventID is left untouched here, so the event can still
    // be taken when this state is entered again.
    if (InputOrderBegin) {
        ClearInputOrderBegin();
        // OrderAgents was zeroed on entry, so a value here was set during the wait; the agent menu
        // is then skipped.
        if (OrderAgents == 0) {
            AgentSelectActive = 1;
            return kStateAgentSelectAction;
        }
        OrderSelectActive = 1;
        return kStateOrderSelectAction;
    }
    // Drops an old choice, which AreaEventOrderTrigger would otherwise take as the answer to the
    // new prompt.
    InputAreaEventOrder = -1;
    return kStateAreaEventOrderAction;
}

// Stays until OrderAgents is non-zero, sends the order to those agents and hands them on to the
// order menu through that same field.
int Mainplayer::AgentSelectAction() {
    MainplayerSetUpTriggers(kStateAgentSelectAction);
    OrderAgents = 0;
    AgentSelectActive = 1;
    OrderSelectActive = 0;
    for (;;) {
        ReadInputAgentSelect();
        if (OrderAgents != 0) break;
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // The aim is cleared before the order menu opens, so that menu starts without a target from
    // earlier.
    SetAimID(-1);
    Vec3f at = LookPoint;
    ProcessOrderCommand(OrderCommand, OrderAgents, at, -1, 1);
    AgentSelectActive = 0;
    OrderSelectActive = 1;
    return kStateOrderSelectAction;
}

int Mainplayer::OrderSelectAction() {
    MainplayerSetUpTriggers(kStateOrderSelectAction);
    // MSG_ORDER_NONE is the loop's mark for nothing chosen yet; the previous order left here would
    // close the menu at once.
    OrderCommand = OW::MSG_ORDER_NONE;
    ClearInputOrderTimer();
    for (;;) {
        ReadInputOrderSelect();
        if (OrderCommand != OW::MSG_ORDER_NONE) break;
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // Cancelling returns before ProcessOrderCommand, so the agents receive no order from this
    // menu.
    if (OrderCommand == OW::MSG_ORDER_CANCEL) {
        SquadTrace("%d order menu cancelled", id);
        return kStateMainLoop;
    }
    Vec3f at = LookPoint;
    // The aimed entity is passed along first and cleared afterwards, so it serves one order only.
    ProcessOrderCommand(OrderCommand, OrderAgents, at, GetAimID(), 1);
    SetAimID(-1);
    AgentSelectActive = 0;
    OrderSelectActive = 1;
    return kStateMainLoop;
}

int Mainplayer::AreaEventOrderAction() {
    MainplayerSetUpTriggers(kStateAreaEventOrderAction);
    // Reset for the same reason as in the order menu. The answer can come from the input read
    // below or from AreaEventOrderTrigger, which runs while this state sleeps.
    AreaEventOrder = OW::MSG_AREA_EVENT_NONE;
    ClearInputOrderTimer();
    for (;;) {
        ReadInputAreaEventOrder();
        if (AreaEventOrder != OW::MSG_AREA_EVENT_NONE) break;
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    InputAreaEventOrder = -1;
    // The timed-out mark is internal to the menu and is turned into the message the event expects;
    // other answers pass unchanged.
    const int answer = AreaEventOrder == OW::MSG_AREA_EVENT_TIMED_OUT ? OW::MSG_AREA_EVENT_TIMEOUT : AreaEventOrder;
    ProcessAreaEventOrder(answer, AreaEventID);
    // Must be cleared after the answer has used it, or MainLoop would open the same menu again.
    AreaEventID = -1;
    return kStateMainLoop;
}

int Mainplayer::AreaEventTrigger() {
    ReadAreaEventPrompt();
    return kStateAreaEventTrigger;
}

// Runs each frame beside the menu and reports through AreaEventOrder. The choice is handled after
// the timeout, so if the timer passes 10 in the same frame as choice 2, the command for choice 2
// replaces the timeout.
int Mainplayer::AreaEventOrderTrigger() {
    IncInputOrderTimer();
    if (InputOrderTimer > kAreaEventMenuTimeout) {
        AreaEventOrder = OW::MSG_AREA_EVENT_TIMED_OUT;
        ClearInputOrderTimer();
    }
    // Only 0 to 3 are choices; -1 stands for no input.
    if (InputAreaEventOrder >= 0 && InputAreaEventOrder <= 3) {
        AreaEventOrder = GetAreaEventCommand(InputAreaEventOrder);
        if (AreaEventOrder != OW::MSG_AREA_EVENT_NONE) ClearInputOrderTimer();
    }
    // Each choice is used up after one look, whether or not it gave a command.
    InputAreaEventOrder = -1;
    return kStateAreaEventOrderTrigger;
}

// ---------------------------------------------------------------- weapon trigger states

int Mainplayer::MakeFire() {
    MakeFireFunc();
    return kStateMakeFire;
}

int Mainplayer::MakeShell() {
    MakeShellProc();
    return kStateMakeShell;
}

int Mainplayer::Reload() {
    // The weapon is looked up when the trigger fires, so it is the one active at that moment.
    Inventory.GetActiveWeapon().Reload();
    return kStateReload;
}

// Lets the smoke fade, then idles until another state is forced. The level is capped at 1 and
// falls by the frame step, so smoke lasts about one second at most after the last increase.
int Mainplayer::EmitBarrelSmoke() {
    while (BarrelSmokeLevel > 0.0f) {
        if (BarrelSmokeLevel > 1.0f) BarrelSmokeLevel = 1.0f;
        const float dt = WorldFrameStep();
        BarrelSmokeLevel -= dt;
        // Ties the number of puffs to time, not to frame rate. With evenly spread draws, a step of
        // 0.01 gives a puff in about one frame of five, or some 20 a second; from steps above 0.05
        // on, each frame gives one.
        if (theWorld && theWorld->WORLDRandRange(0.0f, 0.05f) < dt) {
            // Starts from the player's own position so that at holds a defined place before the
            // bone lookup.
            Vec3f at = matrix.row[3].Xyz();
            GetBoneWorldPos(2, at);
            PlayerSpawners::SpawnBarrelSmokePuff(*this, at);
        }
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
    // The last subtraction usually goes below zero, for example 0.01 - 0.03 = -0.02, so the level
    // is put back to exactly 0.
    BarrelSmokeLevel = 0.0f;
    for (;;) {
        const int forced = MainplayerSleep();
        if (forced >= 0) return forced;
    }
}

// ---------------------------------------------------------------- callbacks

int Mainplayer::AddWeaponFiringTriggers() {
    MainplayerCallbackHold hold(*this);
    // The values 3 and 6 tell the two animation triggers apart from the reload one, which uses 4;
    // RemoveWeaponFiringTriggers must pass the same pair.
    AddGlobalTrigger(kStateMakeFire, TRIGGER_ANIMATION, 0, 3.0f);
    AddGlobalTrigger(kStateMakeShell, TRIGGER_ANIMATION, 0, 6.0f);
    return 1;
}

int Mainplayer::RemoveWeaponFiringTriggers() {
    MainplayerCallbackHold hold(*this);
    // State, kind and value repeat those used when adding. Change them in both places together.
    DeleteTrigger(kStateMakeFire, TRIGGER_ANIMATION, 3.0f, 1);
    DeleteTrigger(kStateMakeShell, TRIGGER_ANIMATION, 6.0f, 1);
    return 1;
}

int Mainplayer::AddReloadTrigger() {
    MainplayerCallbackHold hold(*this);
    // Paired with RemoveReloadTrigger through the value 4.
    AddGlobalTrigger(kStateReload, TRIGGER_ANIMATION, 0, 4.0f);
    return 1;
}

int Mainplayer::RemoveReloadTrigger() {
    MainplayerCallbackHold hold(*this);
    DeleteTrigger(kStateReload, TRIGGER_ANIMATION, 4.0f, 1);
    return 1;
}

int Mainplayer::MakeShellProc() {
    // A named local, so the hold lasts until the spawn in the return statement has finished.
    MainplayerCallbackHold hold(*this);
    return PlayerSpawners::SpawnShell(*this);
}

int Mainplayer::SpawnGlowStick() {
    MainplayerCallbackHold hold(*this);
    return PlayerSpawners::SpawnGlowStick(*this, true);
}

// ---------------------------------------------------------------- development hooks

void Mainplayer::PostDevelopmentPrompts(long long levelFrame) {
    // Does nothing when use_cd is set. Frame numbers of 0 or less switch a hook off, and the
    // equality test fires it only in the matching frame.
    if (use_cd || !theWorld) return;
    const platform::SquadHooks& s = platform::GetSquadHooks();
    const int leaderId = theWorld->WORLDFind(0, "PLAYER", 1);
    auto* leader = dynamic_cast<Mainplayer*>(leaderId != -1 ? theWorld->GetEntityFromWorld(leaderId) : nullptr);
    if (!leader) return;
    if (s.areaPromptFrame > 0 && s.areaPromptFrame == levelFrame) {
        Entity* router = leader->levelRouter;
        // Without a router the prompt is sent with -1 as its sender.
        const int from = router ? router->id : -1;
        packet* supplement = nullptr;
        if (!s.areaPromptCommands.empty()) {
            // The packet is opened with the number of commands and then filled with exactly that
            // many integers. If it cannot be opened the function returns, and the lift request
            // below is not sent in that frame either.
            if (!leader->OpenMessageData(&supplement, static_cast<int>(s.areaPromptCommands.size()))) return;
            for (int c : s.areaPromptCommands) leader->AddMessagePacketBlockINT(c);
        }
        theWorld->WORLDSendMessage(from, OW::MSG_AREA_EVENT_PROMPT, leader->id, Vec3f{0.0f, 0.0f, 0.0f}, from,
                                   supplement);
        // Closed only after the message has been sent with it, and only when a command list caused
        // it to be opened.
        if (supplement) leader->CloseMessageData(supplement);
    }
    if (s.liftRequestFrame > 0 && s.liftRequestFrame == levelFrame) {
        // The hook names a map member, which is turned into the id of its live entity before it is
        // used as the sender.
        const int lift = theWorld->WORLDFindInstantiatedMember(s.liftRequestEntity);
        theWorld->WORLDSendMessage(lift, OW::MSG_LIFT_BOARD_REQUEST, leader->id, Vec3f{0.0f, 0.0f, 0.0f}, lift,
                                   nullptr);
    }
}
