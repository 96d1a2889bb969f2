// The campaign's player strats: "Mainplayer" and its three kinds
// "MainPlayerLeader", "MainPlayerSniper" and "MainPlayerTech" (which
// character the player is comes from the map record). They share one
// behaviour: the start-up that spawns the player's companions and assembles
// the squad, the main loop through the agent-selection, order and
// area-event menus, the health check, and the weapons' trigger states.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "game/player/MainPlayer.h"

class Mainplayer : public ENTITYVEXAMainPlayer {
public:
    ~Mainplayer() override = default;
    void Despatch(int state, bool isTrigger) override;

    int SpawnGlowStick() override;
    int AddWeaponFiringTriggers() override;
    int RemoveWeaponFiringTriggers() override;
    int MakeShellProc() override;
    int AddReloadTrigger() override;
    int RemoveReloadTrigger() override;

    // The states, by number.
    enum {
        kStateInit = 0,
        kStateDie = 1,
        kStateEmitBarrelSmoke = 5,
        kStateMakeFire = 8,
        kStateMakeShell = 10,
        kStateHealthCheck = 11,
        kStateReload = 14,
        kStateMainLoop = 17,
        kStateAgentSelectAction = 18,
        kStateOrderSelectAction = 19,
        kStateAreaEventOrderAction = 20,
        kStateAreaEventTrigger = 21,
        kStateAreaEventOrderTrigger = 22,
    };

    int Init();
    int Die();
    int EmitBarrelSmoke();
    int MakeFire();
    int MakeShell();
    int HealthCheck();
    int Reload();
    int MainLoop();
    int AgentSelectAction();
    int OrderSelectAction();
    int AreaEventOrderAction();
    int AreaEventTrigger();
    int AreaEventOrderTrigger();

    // The development hooks that offer an area-event menu or ask for a lift
    // to be boarded (BRONDELS_AREA_PROMPT, BRONDELS_LIFT_REQUEST), posted to
    // the leader at their level frame.
    static void PostDevelopmentPrompts(long long levelFrame);

private:
    // Sleeps one frame; a forced state (0 or more) is returned.
    int MainplayerSleep();
    void MainplayerSetUpTriggers(int state);
};

class MainPlayerLeader : public Mainplayer {
public:
    ~MainPlayerLeader() override;
};

class MainPlayerSniper : public Mainplayer {
public:
    ~MainPlayerSniper() override;
};

class MainPlayerTech : public Mainplayer {
public:
    ~MainPlayerTech() override;
};

extern EntityFactoryOf<Mainplayer> MainplayerFactoryBase;
extern EntityFactoryOf<MainPlayerLeader> MainPlayerLeaderFactoryBase;
extern EntityFactoryOf<MainPlayerSniper> MainPlayerSniperFactoryBase;
extern EntityFactoryOf<MainPlayerTech> MainPlayerTechFactoryBase;
