#include "game/flow/SinglePlayerGame.h"

#include <cstring>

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
    const MathLib::Vec4f colours[kAgents] = {SinglePlayerMarkerColour(60, 150, 255),
                                             SinglePlayerMarkerColour(60, 255, 100),
                                             SinglePlayerMarkerColour(240, 140, 20)};
    for (int k = 0; k < kAgents; ++k)
        targetMarkers[k] = new GameHUDMarker("HUD\\Multiplayer\\icon_target1.shader",
                                             "HUD\\Multiplayer\\icon_target2.shader",
                                             "HUD\\Multiplayer\\icon_target3.shader", colours[k]);
}

SinglePlayerGame::~SinglePlayerGame() {
    for (GameHUDMarker*& m : targetMarkers) {
        delete m;
        m = nullptr;
    }
}

bool SinglePlayerGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (event == GAME_EVENT_AGENT_TARGET) {
        if (!value) return false;
        GameAgentTarget record;
        std::memcpy(&record, value, sizeof record);
        // An agent index outside 0-2 marks nothing.
        if (record.agent < 0 || record.agent >= kAgents) return false;
        if (agentTargets[record.agent] != record.target)
            HudWidgets::Trace("agent %d marks target %d", record.agent, record.target);
        agentTargets[record.agent] = record.target;
        return true;
    }
    if (event == GAME_EVENT_HUD_PRERENDER) {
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
        return false;
    }
    if (event == GAME_EVENT_HUD_POSTRENDER) {
        for (GameHUDMarker* m : targetMarkers) m->PostRender();
        return false;
    }
    return Game::NotifyGameEvent(event, value);
}
