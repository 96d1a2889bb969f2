/*
 * Three closing states that end the current play: restart from a restart point, restart the level,
 * and quit to the front end. Each pauses the world on entry, and its first Run writes the request
 * into the world's flags, pGameInfo or a global switch. None of them names a next state: after
 * that one pass Run keeps returning null, and whatever acts on the requests ends the state.
 */
#include <algorithm>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "core/MainLoop.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/flow/GameStates/StateHelpers.h"
#include "world/World.h"
#include "world/WorldAudio.h"
#include "world/WorldManagers.h"

namespace {

// Setting -1 leaves the restart manager with no current restart point. A missing world or manager
// is skipped.
void NoRestartPoint() {
    if (theWorld)
        if (IRestartManager* restart = theWorld->GetRestartManager()) restart->SetCurrentRestartPoint(-1);
}

} // namespace

void State_DoRestart::Enter() {
    done = 0;
    DmsPauseWorld();
}

const char* State_DoRestart::Run(const Context& c) {
    // The requests are made once; the state then waits for the teardown.
    if (done) return nullptr;
    // Set before anything else so that a later frame cannot take the continues a second time.
    done = 1;
    if (theWorld) theWorld->flags |= WORLD_FLAG_RESTART_KEEP_MAP_STATE;
    GameStateData* data = DmsData(c);
    // Counts one player when there is no game to ask.
    const int players = data && data->game ? data->game->GetPlayerCount() : 1;
    // The subtraction is done in int and clamped before the cast to a byte: one continue left with
    // two players gives -1 and is stored as 0, not 255.
    if (pGameInfo) {
        // One continue per player, never below none.
        pGameInfo->ContinuesLeft = static_cast<std::uint8_t>(std::max(0, pGameInfo->ContinuesLeft - players));
        pGameInfo->RestartType = 2;
    }
    FlowTrace("doRestart: keep map state, restart type 2, continues left %d",
              pGameInfo ? pGameInfo->ContinuesLeft : 0);
    return nullptr;
}

void State_DoRestartLevel::Enter() {
    done = 0;
    DmsPauseWorld();
}

const char* State_DoRestartLevel::Run(const Context& c) {
    // The requests are made once; the state then waits for the teardown.
    if (done) return nullptr;
    done = 1;
    // Without game info the level restart is treated as type 0.
    const int type = pGameInfo ? pGameInfo->GameType : 0;
    if (pGameInfo) {
        pGameInfo->RestartType = 0;
        pGameInfo->ClearMultiplayerScoring();
    }
    // These would otherwise carry the last attempt's result into the new one: State_NormalPlay
    // leaves at once when teamMemberDied is set.
    if (GameStateData* data = DmsData(c)) {
        data->teamMemberDied = 0;
        data->matchOver = 0;
        data->objectiveHolder = -1;
        data->clock = 0.0f;
    }
    // Both stored records and the manager's current point are emptied, so the level cannot resume
    // halfway.
    if (type == 0 || type == 1) {
        if (pGameInfo && pGameInfo->ActiveProfile[0]) {
            pGameInfo->ActiveProfile[0]->Restart[0].SetRestartPoint(-1);
            pGameInfo->ActiveProfile[0]->Restart[1].SetRestartPoint(-1);
        }
        NoRestartPoint();
    }
    // Past the first sub-section, raising the switch replaces the restart flag; the two requests
    // are never made together.
    if (type == 0 && !Game::IsFirstSubSection()) {
        g_bResetToFirstSubSection = true;
        FlowTrace("doRestartLevel: restart type 0, first sub-section requested");
        return nullptr;
    }
    if (theWorld) theWorld->flags |= WORLD_FLAG_RESTART_LEVEL;
    FlowTrace("doRestartLevel: restart type 0, restart level");
    return nullptr;
}

void State_DoQuit::Enter() {
    done = 0;
    DmsPauseWorld();
}

const char* State_DoQuit::Run(const Context& c) {
    // The requests are made once; the state then waits for the teardown.
    if (done) return nullptr;
    done = 1;
    if (theWorld) theWorld->flags |= WORLD_FLAG_RETURN_TO_FRONTEND;
    NoRestartPoint();
    GameStateData* data = DmsData(c);
    // Only the timed single player mode keeps its remaining time, which lets the countdown outlive
    // this state.
    if (pGameInfo && pGameInfo->GameType == 0 && pGameInfo->MissionMode == 1 && data)
        pGameInfo->MissionTime = data->countdown;
    FlowTrace("doQuit: return to the front end, return state %d", pGameInfo ? pGameInfo->ReturnState : 0);
    return nullptr;
}
