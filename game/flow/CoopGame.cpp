/*
 * Runs a two-player campaign session on top of the multiplayer base. The constructor restores the
 * restart record first, then creates and places the players, and then installs the state machines
 * that drive the flow, each player slot and the confirmation. Deaths arrive as game events and
 * either spend one of the shared continues or raise a flag in the state the machines share. The
 * gang-leader list links the two event paths: the counting step fills and empties it, and the
 * pre-render step draws one cuff marker per living entry.
 */
#include "game/flow/CoopGame.h"

#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/State.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "hud/GameHud.h"
#include "hud/HudWorld.h"
#include "world/World.h"
#include "world/WorldManagers.h"

namespace {

// The channels come in as 0-255 and alpha is fixed at 1, so 255, 128, 0 becomes about 1.0, 0.5,
// 0.0.
MathLib::Vec4f CoopMarkerColour(int r, int g, int b) {
    return MathLib::Vec4f{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

} // namespace

CoopGame::CoopGame() {
    // Has to come before the players are made: it sets the current restart point, which
    // PlayerReposition reads below.
    MissionSaveDataCheck();
    if (WorldEntities* w = EntityWorld()) {
        CreatePlayers(2, w->ClassIDFromName("CoopMultiMainPlayer"));
        for (int slot = 0; slot < 4; ++slot)
            if (SlotPlayer(slot)) PlayerReposition(slot);
    }
    // Each player slot gets its own machine, whose record names the player.
    for (int p = 0; p < kPlayerSlots; ++p) {
        // Record and machine 0 belong to the flow, so player p uses index p + 1.
        state.records[p + 1].playerIndex = p;
        state.records[p + 1].playerId = players[p].id;
        SetMachine(p + 1, GetCooperativePlayerStateMachine());
    }
    SetMachine(GameStateData::kFlow, GetCoopStateMachine());
    SetMachine(GameStateData::kConfirm, GetConfirmStateMachine());
    FindGangLeaderCount();
    MathLib::Vec4f pulse = CoopMarkerColour(255, 216, 0);
    for (GameHUDMarker*& m : cuffMarkers) {
        m = new GameHUDMarker("HUD\\Multiplayer\\icon_cuffs.shader", nullptr, nullptr, CoopMarkerColour(255, 128, 0));
        m->SetPulsing(2.0f, pulse);
    }
}

CoopGame::~CoopGame() {
    for (GameHUDMarker*& m : cuffMarkers) {
        delete m;
        m = nullptr;
    }
}

bool CoopGame::IsPlayerInControl() const {
    IStateMachine* flow = Machine(GameStateData::kFlow);
    const NamedState now = flow ? flow->GetCurrentState() : NamedState{};
    return now.name && std::strcmp(now.name, gs_apszStateStrings[SS_NORMAL_PLAY]) == 0;
}

void CoopGame::Run(float dt) {
    for (GameHUDMarker* m : cuffMarkers) m->Run(dt);
    MultiPlayerGame::Run(dt);
}

void CoopGame::PlayerReposition(int slot) {
    if (slot < 0 || slot >= 4) return;
    // Both alive flags are down while the player is being moved and go up again after either
    // branch.
    PlayerAlive[slot] = false;
    players[slot].alive = 0;
    ENTITYVEXAPlayer* p = SlotPlayer(slot);
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    // One answer serves both the test and the matrix, so the matrix of
    // restart point -1 is never asked for.
    const int point = restart ? restart->GetCurrentRestartPoint() : -1;
    if (point != -1) {
        // With the restart point at x = 500, slot 0 lands at 500 and slot 1 at 600, so the two
        // players do not share one spot.
        Placement where;
        where.wholeMatrix = true;
        where.matrix = restart->GetRestartPointMatrix(point, AGENT_LEADER);
        where.matrix.row[3].x += 100.0f * static_cast<float>(slot);
        Place(p, slot, where);
    } else {
        Place(p, slot, ChoosePlacement(slot));
    }
    PlayerAlive[slot] = true;
    players[slot].alive = 1;
}

int CoopGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (CountGangLeaderEvent(event, value, gangLeaders)) return MultiPlayerGame::NotifyGameEvent(event, value);
    switch (event) {
    case GE_PLAYER_DEAD: {
        // Each path of this case returns before the base call at the end, so the event is recorded
        // here.
        RecordEvent(event, value);
        if (!value) return 1;
        const int entity = *static_cast<const int*>(value);
        const int slot = FindPlayerNum(entity);
        ENTITYVEXAPlayer* p = slot >= 0 ? SlotPlayer(slot) : nullptr;
        if (!p || !pGameInfo) {
            FlowTrace("co-op death of entity %d, which is no registered player: ignored", entity);
            return 1;
        }
        // Tested before the decrement, so the count cannot pass below zero: with 1 left, the first
        // death respawns and leaves 0, and the next one sets the flag.
        if (pGameInfo->ContinuesLeft == 0) {
            state.teamMemberDied = 1;
            PlayerTrace("%d no continue left", entity);
            FlowTrace("co-op: player %d died with no continue left: team member died", slot);
            return 1;
        }
        p->Respawn();
        PlayerReposition(slot);
        --pGameInfo->ContinuesLeft;
        const MathLib::Vec3f at = p->matrix.row[3].Xyz();
        FlowTrace("co-op: player %d died, a continue spent (%d left), respawned at (%.0f, %.0f, %.0f)", slot,
                  static_cast<int>(pGameInfo->ContinuesLeft), static_cast<double>(at.x), static_cast<double>(at.y),
                  static_cast<double>(at.z));
        return 1;
    }
    case GE_HUD_PRE_RENDER: {
        auto* record = static_cast<HudGameDummy::Record*>(value);
        // A null player draws nothing, but list entries whose entity has gone are still cleared.
        ENTITYVEXAPlayer* player = record ? record->player : nullptr;
        PreRenderCuffMarkers(gangLeaders, cuffMarkers, player);
        break;
    }
    case GE_HUD_POST_RENDER:
        for (GameHUDMarker* m : cuffMarkers) m->PostRender();
        break;
    default:
        break;
    }
    return MultiPlayerGame::NotifyGameEvent(event, value);
}
