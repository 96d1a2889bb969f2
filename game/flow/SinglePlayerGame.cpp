#include "game/flow/SinglePlayerGame.h"

#include <cstring>

#include "game/flow/GameMission.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/State.h"
#include "hud/HudWidgetSupport.h"
#include "hud/HudWorld.h"
#include "world/World.h"

namespace {

MathLib::Vec4f SinglePlayerMarkerColour(int r, int g, int b) {
    return MathLib::Vec4f{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

const char* const kSinglePlayerMarkerShown[] = {"none", "over it", "over it, hidden", "at the edge"};

} // namespace

SinglePlayerGame::SinglePlayerGame() {
    // The counts first, so a restart record's counts are the ones kept.
    FindGangLeaderCount();
    MissionSaveDataCheck();
    SetMachine(GameStateData::kConfirm, GetConfirmStateMachine());
    const MathLib::Vec4f colours[kAgents] = {SinglePlayerMarkerColour(60, 150, 255),
                                             SinglePlayerMarkerColour(60, 255, 100),
                                             SinglePlayerMarkerColour(240, 140, 20)};
    for (int k = 0; k < kAgents; ++k)
        targetMarkers[k] = new GameHUDMarker("HUD\\Multiplayer\\icon_target1.shader",
                                             "HUD\\Multiplayer\\icon_target2.shader",
                                             "HUD\\Multiplayer\\icon_target3.shader", colours[k]);
}

void SinglePlayerGame::Run(float dt) {
    Game::Run(dt);
    if (!(theWorld && (theWorld->flags & WORLD_FLAG_PAUSED))) missionEnded = GameMission::NormalPlayRules(missionEnded);
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players[s].id != -1) state.records[s + 1].showMessages = 1;
}

SinglePlayerGame::~SinglePlayerGame() {
    for (GameHUDMarker*& m : targetMarkers) {
        delete m;
        m = nullptr;
    }
}

int SinglePlayerGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (event == GE_AGENT_TARGET) {
        if (!value) return 1;
        GameAgentTarget record;
        std::memcpy(&record, value, sizeof record);
        // An agent index outside 0-2 marks nothing.
        if (record.agent < 0 || record.agent >= kAgents) return 1;
        if (agentTargets[record.agent] != record.target)
            HudWidgets::Trace("agent %d marks target %d", record.agent, record.target);
        agentTargets[record.agent] = record.target;
        return 1;
    }
    if (event == GE_HUD_PRE_RENDER) {
        auto* record = static_cast<HudGameDummy::Record*>(value);
        ENTITYVEXAPlayer* player = record ? record->player : nullptr;
        for (int k = 0; k < kAgents; ++k) {
            if (agentTargets[k] == -1) continue;
            Entity* target = theWorld ? theWorld->GetEntityFromWorld(agentTargets[k]) : nullptr;
            if (!target) {
                agentTargets[k] = -1;
                continue;
            }
            if (player) targetMarkers[k]->PreRender(player, target);
        }
        // Player 0's view tells the trace what each marker shows.
        if (player && player->PlayerNumber == 0)
            for (int k = 0; k < kAgents; ++k) {
                const int shown = agentTargets[k] == -1 ? 0 : targetMarkers[k]->shown;
                if (shown != shownMarkers[k])
                    HudWidgets::Trace("marker %d (agent %d's target %d): %s", k, k, agentTargets[k],
                                      kSinglePlayerMarkerShown[shown]);
                shownMarkers[k] = shown;
            }
        return 1;
    }
    if (event == GE_HUD_POST_RENDER) {
        for (GameHUDMarker* m : targetMarkers) m->PostRender();
        return 1;
    }
    return Game::NotifyGameEvent(event, value);
}
