/*
 * Runs the single-player rules on top of the base game: it sets up the flow and confirm state
 * machines, shows timed hints, and keeps HUD markers over the agents' targets and for cuffs. Most
 * of the work arrives through NotifyGameEvent, where messages become hints, target events store
 * entity ids, and the HUD render events turn those ids into markers. Hints share one message
 * buffer, guarded by a priority and a timer that Run counts down. The constructor fills every
 * marker slot and the destructor frees them, so the code between uses the markers without null
 * checks.
 */
#include "game/flow/SinglePlayerGame.h"

#include <cstring>

#include "game/flow/FlowTrace.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/flow/State.h"
#include "hud/HudWidgetSupport.h"
#include "hud/HudWorld.h"
#include "world/World.h"

namespace {

// Scales 0-255 channels to 0-1 with full alpha: (240, 140, 20) gives about (0.94, 0.55, 0.08, 1).
MathLib::Vec4f SinglePlayerMarkerColour(int r, int g, int b) {
    return MathLib::Vec4f{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

// Indexed by a marker's shown value in the pre-render trace, so the order must match those values
// and a new one needs an entry here.
const char* const kSinglePlayerMarkerShown[] = {"none", "over it", "over it, hidden", "at the edge"};

} // namespace

SinglePlayerGame::SinglePlayerGame() {
    // The counts first, so a restart record's counts are the ones kept.
    FindGangLeaderCount();
    MissionSaveDataCheck();
    SetMachine(GameStateData::kFlow, GetSinglePlayerStateMachine());
    SetMachine(GameStateData::kConfirm, GetConfirmStateMachine());
    const MathLib::Vec4f colours[kAgents] = {SinglePlayerMarkerColour(60, 150, 255),
                                             SinglePlayerMarkerColour(60, 255, 100),
                                             SinglePlayerMarkerColour(240, 140, 20)};
    for (int k = 0; k < kAgents; ++k)
        targetMarkers[k] = new GameHUDMarker("HUD\\Multiplayer\\icon_target1.shader",
                                             "HUD\\Multiplayer\\icon_target2.shader",
                                             "HUD\\Multiplayer\\icon_target3.shader", colours[k]);
    MathLib::Vec4f pulse = SinglePlayerMarkerColour(255, 216, 0);
    for (GameHUDMarker*& m : cuffMarkers) {
        m = new GameHUDMarker("HUD\\Multiplayer\\icon_cuffs.shader", nullptr, nullptr,
                              SinglePlayerMarkerColour(255, 128, 0));
        m->SetPulsing(2.0f, pulse);
    }
}

// The base registers the id first, since the slot is then looked up by that id; a negative slot
// leaves the alive flags untouched.
void SinglePlayerGame::RegisterPlayer(int entityId) {
    Game::RegisterPlayer(entityId);
    const int slot = FindPlayerNum(entityId);
    if (slot >= 0) players[slot].alive = 1;
}

// True only while the flow machine's current state bears the normal play name; a missing machine
// or a nameless state counts as not in control.
bool SinglePlayerGame::IsPlayerInControl() const {
    IStateMachine* flow = Machine(GameStateData::kFlow);
    if (!flow) return false;
    const NamedState s = flow->GetCurrentState();
    return s.name && std::strcmp(s.name, gs_apszStateStrings[SS_NORMAL_PLAY]) == 0;
}

// A hint is refused when the current priority has reached the threshold. Callers here pass a
// threshold one above the priority, so an equal hint replaces the current one and restarts the
// timer, while a higher one blocks it: with 6 showing, (7, 6) succeeds and (6, 5) fails.
bool SinglePlayerGame::ShowHint(int threshold, int priority, unsigned int colour, unsigned int textId) {
    if (hintPriority >= threshold) return false;
    messageBuffers[0].SetMainMessageBuffer(colour, textId);
    hintPriority = priority;
    hintTimer = kHintTime;
    FlowTrace("hint 0x%08X, priority %d", textId, priority);
    return true;
}

void SinglePlayerGame::Run(float dt) {
    Game::Run(dt);
    for (GameHUDMarker* m : cuffMarkers) m->Run(dt);
    // The range covers the priorities given to ShowHint in this class; a priority outside it would
    // never time out here. The countdown also waits until player slot 0 is filled.
    if (players[0].id != -1 && hintPriority >= 3 && hintPriority <= 8) {
        hintTimer -= dt;
        if (hintTimer < 0.0f) {
            // Back to -1, below every threshold, so that even the lowest hint can show again.
            hintPriority = -1;
            messageBuffers[0].ClearMainMessageBuffer();
        }
    }
}

SinglePlayerGame::~SinglePlayerGame() {
    for (GameHUDMarker*& m : targetMarkers) {
        delete m;
        m = nullptr;
    }
    for (GameHUDMarker*& m : cuffMarkers) {
        delete m;
        m = nullptr;
    }
}

int SinglePlayerGame::NotifyGameEvent(GameEventID_e event, void* value) {
    switch (event) {
    case GE_PLAYER_DEAD:
    case GE_AGENT_DEAD:
        state.teamMemberDied = 1;
        FlowTrace("team member died (event %d)", static_cast<int>(event));
        return Game::NotifyGameEvent(event, value);
    case GE_MESSAGE_TO_PLAYER:
        RecordEvent(event, value);
        if (value) {
            auto* m = static_cast<GameHudMessage*>(value);
            // The sender's message is pointed at this object's scratch buffer, emptied first, so
            // the text stays valid only as long as the game object and until the buffer is next
            // written.
            m->text = scratch;
            scratch[0] = 0;
            if (m->key == kDoorHint && hintPriority < 4) ShowHint(4, 3, 0xffff00u, kDoorHint);
        }
        return 1;
    case GE_MESSAGE_TO_ALL:
        RecordEvent(event, value);
        if (value) {
            const auto* n = static_cast<const GameNotice*>(value);
            if (n->key == 0xc0b7708fu) {
                ShowHint(7, 6, 0xffffffu, n->textId);
            } else if (n->key == 0xffffffffu) {
                bool shown = false;
                switch (n->textId) {
                case 0xe0aa884fu: shown = ShowHint(8, 7, 0xffffffu, n->textId); break;
                case 0xfc37f096u: shown = ShowHint(9, 8, 0xffffffu, n->textId); break;
                case 0xe332ec45u: shown = ShowHint(6, 5, 0xffffffu, n->textId); break;
                case 0x7dc10433u: shown = ShowHint(5, 4, 0xff0000u, n->textId); break;
                default: break;
                }
                // A refused or unlisted text gets a second try in white at priority 6. With 5
                // showing, the red hint (5, 4) is refused but then appears through (7, 6); with 7
                // showing, both tries fail.
                if (!shown) ShowHint(7, 6, 0xffffffu, n->textId);
            }
        }
        return 1;
    default:
        break;
    }
    // This runs before the target and render branches, so an event it claims goes straight to the
    // base and never reaches them.
    if (CountGangLeaderEvent(event, value, gangLeaders)) return Game::NotifyGameEvent(event, value);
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
            // Only the id is kept between frames and looked up again on each pre-render, so a
            // target that has left the world clears its slot instead of leaving a dangling
            // pointer. This happens even when there is no player to draw for.
            Entity* target = theWorld ? theWorld->GetEntityFromWorld(agentTargets[k]) : nullptr;
            if (!target) {
                agentTargets[k] = -1;
                continue;
            }
            if (player) targetMarkers[k]->PreRender(player, target);
        }
        PreRenderCuffMarkers(gangLeaders, cuffMarkers, player);
        // Player 0's view tells the trace what each marker shows.
        if (player && player->PlayerNumber == 0)
            for (int k = 0; k < kAgents; ++k) {
                // Without a target the marker was not pre-rendered and its own value may be old,
                // so 0 is used instead. Comparing with the last value keeps the trace to changes.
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
        for (GameHUDMarker* m : cuffMarkers) m->PostRender();
        return 1;
    }
    return Game::NotifyGameEvent(event, value);
}
