/*
 * Holds the states of a mission from play to its end: normal play, pause, the end screens,
 * objectives, continue, equipment and the debug menu. Normal play watches objectives, world flags
 * and input and names the next state; the others mostly store it in pending, let Render fade out
 * with negative time, and return it when the fade is done. The current record in GameStateData
 * passes along who opened a screen and, in returnState, where that screen goes next, so it must be
 * filled before the change. Restart and quit requests end in the doRestart, doRestartLevel and
 * doQuit states.
 */
#include "game/flow/GameStates/SinglePlayerStates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/GameInfo.h"
#include "Vorn/VariableManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "game/ai/AIController.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/StateHelpers.h"
#include "game/flow/Pause.h"
#include "game/player/Player.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "world/GlobalSound.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldAudio.h"
#include "world/WorldManagers.h"

// ---------------------------------------------------------------- tables

const std::uint32_t PauseText[7] = {0x417c6717u, 0x13f808b4u, 0x20262609u, 0xb98c6dacu,
                                    0x064f33d8u, 0x19027abbu, 0xaafc9c54u};
// PauseText without its second entry, for when the continues do not suffice. The order has to
// match the actions filled in by State_Pause::Enter.
const std::uint32_t PauseText2[6] = {0x417c6717u, 0x20262609u, 0xb98c6dacu, 0x064f33d8u, 0x19027abbu, 0xaafc9c54u};
const std::uint32_t ContinueText[4] = {0x13f808b4u, 0x20262609u, 0x064f33d8u, 0x19027abbu};
// Entries 1 and 3 of ContinueText, matching the two actions State_Continue offers when the
// continues do not suffice.
const std::uint32_t ContinueText2[2] = {0x20262609u, 0x19027abbu};
// Turns a position in the equipment list into the number stored in the profile: position 1 stores
// weapon 4. StandardWeaponStrings runs parallel to it.
const int StandardWeaponList[3] = {1, 4, 2};
const std::uint32_t StandardWeaponStrings[3] = {0x4ea69a29u, 0x4ea69a2eu, 0x4ea69a28u};
const int SniperWeaponList[1] = {3};
const std::uint32_t SniperWeaponStrings[1] = {0x4ea69a2fu};
const int SecondaryWeaponList[1] = {0};
// Parallel to GrenadeStrings. Type 2 is absent, so a position and its type differ from the third
// entry on.
const int GrenadeList[4] = {0, 1, 3, 4};
const std::uint32_t GrenadeStrings[4] = {0x0c4fc495u, 0x0c4fc496u, 0x0c4fc490u, 0x0c4fc491u};

// Its address is handed to the motion blur manager, so normal play only has to flip the value on
// entry and exit.
bool MotionBlurUtil::instance = false;

void MotionBlurUtil::Register() {
    // Remembers which manager already has the guard. Entering normal play again adds nothing,
    // while a different manager gets the guard once.
    static IMotionBlurManager* registered = nullptr;
    IMotionBlurManager* blur = IMotionBlurManager::GetInstance();
    if (!blur || blur == registered) return;
    blur->AddGuard(&instance);
    registered = blur;
}

namespace {

Save_Data* SpProfile0() {
    return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
}

void SpSound(const char* name) {
    IGlobalSound::Play(name, 1.0f);
}

// The first occupied player slot that pressed the menu button, -1 none.
int AnyPressed(GameStateData* data, int button) {
    // Without data the running game is used. With no game at all, every slot is polled instead of
    // only the occupied ones.
    Game* game = data ? data->game : Game::Instance();
    IGameInput* input = IGameInput::Instance();
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        if (game && game->GetPlayerID(p) == -1) continue;
        if (input->IsPressed(p, button)) return p;
    }
    return -1;
}

// Only the first profile's records matter here; the value -1 means no restart point, as the menus
// test for it.
void EmptyRestartRecords() {
    if (Save_Data* profile = SpProfile0()) {
        profile->Restart[0].SetRestartPoint(-1);
        profile->Restart[1].SetRestartPoint(-1);
    }
}

// Searches the objective group and skips entities that are not objectives, so visit never receives
// null.
template <class Visit> void SpForEachObjective(Visit visit) {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch(GenericObjective::kGroup); e; e = search.Next())
        if (auto* o = dynamic_cast<GenericObjective*>(e)) visit(o);
}

// Inactive objectives are not told about the end of the mission.
void EndObjectives(bool success) {
    SpForEachObjective([&](GenericObjective* o) {
        if (o->Status != GenericObjective::STATUS_INACTIVE) o->MissionEnded(success);
    });
}

// A playerIndex of -1 has a meaning of its own: State_Objectives then waits for a button instead
// of for the held control to be released.
void ClearPlayerFields(GameStateRecord& r) {
    r.playerIndex = -1;
    r.playerId = -1;
}

// Null for an empty slot, a missing entity or one that is not a player, so callers need a single
// check.
ENTITYVEXAPlayer* PlayerEntity(int id) {
    if (!theWorld || id == -1) return nullptr;
    return dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(id));
}

// The continues line under the pause and continue menus.
void ContinuesLine() {
    // Only single player missions outside the timed mode show continues.
    if (!g_pGameMenuRenderer || !pGameInfo || pGameInfo->GameType != 0 || pGameInfo->MissionMode == 1) return;
    // The line comes and goes with the menu: its fade level is the page's
    // (0 with the page fully in). It is also the level a question asked over
    // the menu draws with, so the question shows whole over the menu.
    g_pGameMenuRenderer->SetupForText(1.0f - g_pGameMenuRenderer->GetMenuFade());
    // The label is centred on 320 and the number starts at its right edge: a width of 200 puts the
    // number at 420.
    const float w = fe::StringWidth(0xf97dec0du, 1.0f);
    fe::Print(0xf97dec0du, 320.0f, 370.0f, 18, 1.0f);
    char count[16];
    std::snprintf(count, sizeof count, " %d", static_cast<int>(pGameInfo->ContinuesLeft));
    fe::PrintString(count, 320.0f + w * 0.5f, 370.0f, 16, 1.0f);
}

} // namespace

// ---------------------------------------------------------------- normal play

void State_NormalPlay::Enter() {
    // Undoes the pause set by the menu states, for the world and for its sound.
    if (theWorld) {
        theWorld->flags &= ~WORLD_FLAG_PAUSED;
        if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(false);
    }
    MotionBlurUtil::Register();
    MotionBlurUtil::instance = true;
}

void State_NormalPlay::Exit() {
    MotionBlurUtil::instance = false;
}

// The clock runs down normally while an adjustment is paid in at ten seconds per second. With 5
// seconds owed and dt = 0.1, one step moves 1 second: the adjustment drops to 4 and the countdown
// gains 0.9 overall. The min stops the last payment from overshooting 0.
void State_NormalPlay::RunCountdown(float& countdown, float& adjustment, float dt) {
    countdown -= dt;
    const float step = 10.0f * dt;
    if (adjustment > 0.0f) {
        const float paid = std::min(step, adjustment);
        adjustment -= paid;
        countdown += paid;
    } else if (adjustment < 0.0f) {
        const float paid = std::min(step, -adjustment);
        adjustment += paid;
        countdown -= paid;
    }
}

// Writes the single player results into fixed places of the profile. s holds the NPC statistics by
// index; a missing profile is skipped without effect.
void State_NormalPlay::WriteMissionResults(Save_Data* profile, const int* s, int shots, int hits, float clock,
                                           int continuesLeft, int startingContinues, bool fullHealth,
                                           int failedOptionals) {
    if (!profile) return;
    // This and the next six bytes each store 1 for earned and 0 for not.
    profile->SetU8(1284, continuesLeft == startingContinues ? 1 : 0);
    profile->SetU8(1285, fullHealth ? 1 : 0);
    profile->SetU8(1286, s[3] + s[8] == 0 ? 1 : 0);
    profile->SetU8(1287, s[11] >= 10 ? 1 : 0);
    profile->SetU8(1288, s[10] >= 10 ? 1 : 0);
    profile->SetU8(1289, s[12] >= 10 ? 1 : 0);
    profile->SetU8(1290, s[13] >= 10 ? 1 : 0);
    profile->SetF32(1296, clock);
    int accuracy = 0;
    // Whole per cent, rounded down: 7 hits from 9 shots give 77. The product is taken in 64 bits
    // so that large counts cannot overflow, and no shots at all leave 0.
    if (shots > 0) accuracy = std::clamp(static_cast<int>(static_cast<long long>(hits) * 100 / shots), 0, 100);
    profile->SetU8(1300, static_cast<std::uint8_t>(accuracy));
    // Starts at 5 and loses one per failed optional objective, but never below 1: two failures
    // give 3 and six give 1.
    profile->SetU8(1301, static_cast<std::uint8_t>(std::max(1, 5 - failedOptionals)));
    auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
    profile->SetU16(1302, u16(s[0] - s[3]));
    profile->SetU16(1304, u16(s[3]));
    profile->SetU16(1306, u16(s[5] - s[8] - s[6] - s[7]));
    profile->SetU16(1308, u16(s[8]));
    profile->SetU16(1310, u16(s[6]));
    profile->SetU16(1312, u16(s[4] + s[9]));
    FlowTrace("results: clock %.2f, accuracy %d, grade %d, medals %d%d%d%d%d%d%d, counts %u %u %u %u %u %u", clock,
              accuracy, profile->U8(1301), profile->U8(1284), profile->U8(1285), profile->U8(1286),
              profile->U8(1287), profile->U8(1288), profile->U8(1289), profile->U8(1290), profile->U16(1302),
              profile->U16(1304), profile->U16(1306), profile->U16(1308), profile->U16(1310), profile->U16(1312));
}

// The checks run in a fixed order, and the first that applies ends the frame: failure, completion,
// a dead team member, the countdown, then the players' input. When failure and completion fall in
// the same frame, the mission therefore counts as failed.
const char* State_NormalPlay::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    Game* game = data->game;
    GameStateRecord& record = data->Current();
    // 1. The message lines show this frame.
    for (int p = 0; p < Game::kPlayerSlots; ++p) data->records[p + 1].showMessages = 1;
    // 2-3. A failed mandatory objective or the failure flag.
    bool failed = theWorld && (theWorld->flags & WORLD_FLAG_MISSION_FAILED);
    // Only mandatory objectives can fail the mission; failed optional ones are counted later and
    // lower the grade.
    SpForEachObjective([&](GenericObjective* o) {
        if (o->IsOptional == 0 && o->Status == GenericObjective::STATUS_FAILED) failed = true;
    });
    if (failed) {
        MissionTrace("mission failed");
        // The objectives are told the outcome before the state changes, since this state will not
        // run again for them.
        EndObjectives(false);
        // Clears the player who last opened a menu, so the objectives screen after the end screen
        // waits for a button.
        ClearPlayerFields(record);
        FlowTrace("normal play: mission failed");
        return gs_apszStateStrings[SS_MISSION_FAILED];
    }
    // 4. Completion (the level script raises the flag).
    if (theWorld && (theWorld->flags & WORLD_FLAG_MISSION_COMPLETE)) {
        MissionTrace("mission complete");
        EndObjectives(true);
        ClearPlayerFields(record);
        if (pGameInfo) pGameInfo->ReturnState = 1;
        // A finished mission must not be resumed from one of its restart points.
        EmptyRestartRecords();
        NPCGameStat stats;
        if (AIController* ai = theWorld->GetAIController()) ai->GetStats(&stats, -1);
        int failedOptionals = 0;
        SpForEachObjective([&](GenericObjective* o) {
            if (o->IsOptional != 0 && o->Status == GenericObjective::STATUS_FAILED) ++failedOptionals;
        });
        // Stays false when player 0's entity is gone.
        bool fullHealth = false;
        if (ENTITYVEXAPlayer* leader = PlayerEntity(game ? game->GetPlayerID(0) : -1))
            fullHealth = leader->MyHealth() == leader->GetAgentHealthMax(AGENT_LEADER);
        WriteMissionResults(SpProfile0(), stats.values, pGameInfo ? pGameInfo->StatShots[0] : 0,
                            pGameInfo ? pGameInfo->StatHits[0] : 0, data->clock,
                            pGameInfo ? pGameInfo->ContinuesLeft : 0, Game::GetStartingContinues(), fullHealth,
                            failedOptionals);
        FlowTrace("normal play: mission complete");
        return gs_apszStateStrings[SS_MISSION_COMPLETE];
    }
    // 5. A team member died.
    if (data->teamMemberDied) {
        MissionTrace("mission failed: team member died");
        EndObjectives(false);
        ClearPlayerFields(record);
        FlowTrace("normal play: team member died");
        return gs_apszStateStrings[SS_TEAM_MEMBER_DIED];
    }
    // 6. The timed mode's countdown.
    if (pGameInfo && pGameInfo->MissionMode == 1 && !(theWorld && (theWorld->flags & WORLD_FLAG_CUTSCENE))) {
        RunCountdown(data->countdown, data->countdownAdjustment, c.frameTime);
        // Set back to exactly 0 so that a later screen does not show a negative time.
        // State_MissionFailed chooses its message from the timed mode.
        if (data->countdown < 0.0f) {
            data->countdown = 0.0f;
            ClearPlayerFields(record);
            FlowTrace("normal play: out of time");
            return gs_apszStateStrings[SS_MISSION_FAILED];
        }
    }
    // 7. The objectives control held, or pause.
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        // Without a game only slot 0 is taken as occupied.
        const int id = game ? game->GetPlayerID(p) : (p == 0 ? 0 : -1);
        if (id == -1) continue;
        // Objectives open while the control is held beyond 0.1, and State_Objectives closes them
        // when it falls below the same value. They take precedence over pause if both are used in
        // one frame.
        const float held = theWorld ? theWorld->WORLDControlRead(p, 30, CONTROLMODE_ANALOG) : 0.0f;
        const char* next = nullptr;
        if (held > 0.1f) next = gs_apszStateStrings[SS_OBJECTIVES];
        else if (IGameInput::Instance()->IsPressed(p, 3)) next = gs_apszStateStrings[SS_PAUSE];
        if (next) {
            // The opened screen reads these to know whose control to watch and which state to go
            // back to.
            record.playerIndex = p;
            record.playerId = id;
            record.returnState = gs_apszStateStrings[SS_NORMAL_PLAY];
            FlowTrace("%s opened by player %d", next, p);
            return next;
        }
    }
    return nullptr;
}

void State_NormalPlay::Render(const Context& c) {
    // The countdown, the meters and the screen effects all stay hidden in cutscenes.
    if (theWorld && (theWorld->flags & WORLD_FLAG_CUTSCENE)) return;
    GameStateData* data = DmsData(c);
    Game* game = data ? data->game : nullptr;
    const int players = game ? game->GetPlayerCount() : 1;
    // 1. The timed mode's countdown.
    if (data && pGameInfo && pGameInfo->MissionMode == 1) {
        int m, t, u, d;
        BreakUpTime(data->countdown, m, t, u, d);
        char line[64];
        std::snprintf(line, sizeof line, "%d : %d%d : %d", m, t, u, d);
        fe::SetFont(1);
        // With more than one player the countdown moves close to the middle of the 480 high
        // screen.
        const float y = players == 1 ? 95.0f : 217.5f;
        fe::SetColours(0xff5394c0u, data->countdownAdjustment > 0.0f ? 0xff20a020u : 0xffc00000u, 0xff000000u,
                       0xff000000u);
        fe::PrintString(line, 320.0f, y, fe::kPrintCentre, 1.0f);
        // The amount still to be paid is shown under the clock and disappears when RunCountdown
        // has brought it to 0.
        if (data->countdownAdjustment != 0.0f) {
            const float a = data->countdownAdjustment;
            BreakUpTime(a < 0.0f ? -a : a, m, t, u, d);
            const char* sign = a > 0.0f ? "+ " : "- ";
            // Minutes are left out when there are none: 75 seconds reads "+ 1 : 15 : 0" and 5
            // seconds "+ 05 : 0".
            if (m > 0) std::snprintf(line, sizeof line, "%s%d : %d%d : %d", sign, m, t, u, d);
            else std::snprintf(line, sizeof line, "%s%d%d : %d", sign, t, u, d);
            fe::PrintString(line, 320.0f, y + 25.0f, fe::kPrintCentre, 1.0f);
        }
        fe::SetFont(0);
    }
    if (!game || !theWorld) return;
    // 2. Per player: compliance bar, voice indicator and tints.
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        ENTITYVEXAPlayer* player = PlayerEntity(game->GetPlayerID(p));
        if (!player) continue;
        // Only the first two slots have a place for the meter: the middle of the screen for a
        // single player, otherwise 120 and 360, the middles of the upper and lower halves.
        if (p < 2 && player->ComplianceFade > 0.01f && g_pGameMenuRenderer) {
            const float y = players == 1 ? 240.0f : (p == 0 ? 120.0f : 360.0f);
            g_pGameMenuRenderer->AddComplianceBar(static_cast<unsigned int>(player->ComplianceColour),
                                                  player->ComplianceValue, player->ComplianceMax, 320.0f, y);
        }
        if (pGameInfo && pGameInfo->VoiceControlEnabled[p] && g_pGameMenuRenderer)
            if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::GetInstance()) {
                unsigned c1 = 0, c2 = 0;
                if (voice->GetIconColours(p, &c2, &c1)) g_pGameMenuRenderer->AddVoiceRecIndicator(p, c1, c2);
            }
        DoGasEffect(player);
        DoTranqEffect(player);
        if (players >= 2) DoFlashEffect(player);
    }
}

// ---------------------------------------------------------------- pause

void State_Pause::Enter() {
    // The seventh entry, action 6, opens the debug menu and exists only with cheats on.
    base = g_EnableCheats ? 7 : 6;
    Game* game = Game::Instance();
    const int players = game ? game->GetPlayerCount() : 1;
    const int continues = pGameInfo ? pGameInfo->ContinuesLeft : 0;
    // A restart costs one continue per player, so with fewer continues than players action 1 is
    // dropped and the remaining rows are mapped to their actions. Row 1 then means action 2.
    // Without cheats count is 5, and the last copied action is out of reach.
    if (players > continues) {
        count = base - 1;
        const int a[6] = {0, 2, 3, 4, 5, 6};
        std::copy(a, a + 6, actions);
    } else {
        count = base;
        for (int i = 0; i < 7; ++i) actions[i] = i;
    }
    // The selection survives a trip into a submenu, but the menu may have become shorter since
    // then.
    if (selection >= count) selection = 0;
    pending = nullptr;
    waiting = 0;
    screen.count = count;
    screen.selected = selection;
    screen.title = 0xeb91c228u;
    screen.instructionChoice = 1;
    DmsPauseWorld();
    SpSound("Select");
}

// Going back to play or into the debug menu resets the selection; other exits keep it.
void State_Pause::Exit() {
    if (pending && (std::strcmp(pending, gs_apszStateStrings[SS_NORMAL_PLAY]) == 0 ||
                    std::strcmp(pending, gs_apszStateStrings[SS_DEBUG]) == 0))
        selection = 0;
}

const char* State_Pause::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    GameStateRecord& record = data->Current();
    if (pending) {
        if (!g_pGameMenuRenderer) return pending;
        // Options and equipment are drawn over the same dark background, so for them the wait does
        // not include the background's fade. Render makes the same distinction and the two must
        // agree.
        const bool options = std::strcmp(pending, gs_apszStateStrings[SS_OPTIONS]) == 0 ||
                             std::strcmp(pending, gs_apszStateStrings[SS_EQUIPMENT_SELECT]) == 0;
        return g_pGameMenuRenderer->IsFadedOut(!options) ? pending : nullptr;
    }
    IStateMachine* confirm = data->machines[GameStateData::kConfirm];
    // A question is open in the confirm machine. Until it is answered this menu takes no input,
    // and each answer sets that machine back to inactive so that the next question starts fresh.
    if (waiting) {
        if (DmsMachineIn(confirm, SS_YND_NO)) {
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
            waiting = 0;
        } else if (DmsMachineIn(confirm, SS_YND_YES)) {
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
            waiting = 0;
            switch (actions[selection]) {
            case 1: pending = gs_apszStateStrings[SS_DO_RESTART]; break;
            // Without a stored second restart record the equipment is chosen first, and
            // returnState sends that screen on to the level restart. Otherwise the restart follows
            // directly.
            case 2: {
                Save_Data* profile = SpProfile0();
                if (!profile || profile->Restart[1].RestartPoint() == -1) {
                    record.returnState = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                    pending = gs_apszStateStrings[SS_EQUIPMENT_SELECT];
                } else {
                    pending = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                }
                break;
            }
            case 4:
                if (pGameInfo) pGameInfo->ReturnState = 3;
                pending = gs_apszStateStrings[SS_DO_QUIT];
                break;
            // Leaving without saving also empties the restart records, which action 4 keeps.
            case 5:
                if (pGameInfo) pGameInfo->ReturnState = 4;
                EmptyRestartRecords();
                pending = gs_apszStateStrings[SS_DO_QUIT];
                break;
            default: break;
            }
            if (pending) FlowTrace("pause: confirmed, %s", pending);
        }
        return nullptr;
    }
    if (AnyPressed(data, 4) >= 0) {
        // Adding count - 1 steps back without going negative: from 0 of 6 entries it gives 5. The
        // max avoids dividing by zero.
        selection = (selection + count - 1) % std::max(count, 1);
        SpSound("Scroll");
    }
    if (AnyPressed(data, 5) >= 0) {
        selection = (selection + 1) % std::max(count, 1);
        SpSound("Scroll");
    }
    if (AnyPressed(data, 1) >= 0) {
        SpSound("Back");
        // Back resumes play; any occupied slot may press it, not just the one that paused.
        pending = gs_apszStateStrings[SS_NORMAL_PLAY];
        return nullptr;
    }
    const int p = AnyPressed(data, 0);
    if (p < 0) return nullptr;
    SpSound("Select");
    const int action = actions[selection];
    switch (action) {
    case 0: pending = gs_apszStateStrings[SS_NORMAL_PLAY]; break;
    case 3: pending = gs_apszStateStrings[SS_OPTIONS]; break;
    case 6: pending = gs_apszStateStrings[SS_DEBUG]; break;
    // Actions 1, 2, 4 and 5 lose progress or end the session, so they ask first. The pressing
    // player and the text go into the confirm record before its machine is switched to the dialog.
    default: {
        Game* game = data->game;
        GameStateRecord& ask = data->records[GameStateData::kConfirm];
        ask.playerIndex = p;
        ask.playerId = game ? game->GetPlayerID(p) : -1;
        const int players = game ? game->GetPlayerCount() : 1;
        ask.textId = static_cast<int>(action == 1   ? (players == 1 ? LoseAContinueText : LoseTwoContinuesText)
                                      : action == 2 ? LoseYourProgressText
                                      : action == 4 ? SaveAndQuitText
                                                    : QuitWithoutSavingText);
        if (confirm) confirm->SetState(gs_apszStateStrings[SS_YES_NO_DIALOG]);
        waiting = 1;
        break;
    }
    }
    if (pending) FlowTrace("pause: entry %d (action %d), %s", selection, action, pending);
    return nullptr;
}

void State_Pause::Render(const Context& c) {
    // The table with or without the restart entry, decided by the same count that Enter used for
    // the actions.
    screen.entries = count == base ? PauseText : PauseText2;
    screen.count = count;
    screen.selected = selection;
    // The pausing player's profile name.
    screen.subtitle = nullptr;
    GameStateData* data = DmsData(c);
    const int p = data ? data->Current().playerIndex : 0;
    if (pGameInfo && p >= 0 && p < 4 && pGameInfo->ActiveProfile[p]) {
        const Save_Data* profile = pGameInfo->ActiveProfile[p];
        // Copies at most NameBytes - 1 characters, widening each byte, so the terminator has room.
        // The copy is kept in a member because screen.subtitle points at it after this call.
        int i = 0;
        for (; i < SaveOffset::NameBytes - 1 && profile->U8(SaveOffset::Name + i); ++i)
            name[i] = static_cast<char16_t>(profile->U8(SaveOffset::Name + i));
        name[i] = 0;
        screen.subtitle = name;
    }
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, c.frameTime);
    } else {
        const bool keepVeil = std::strcmp(pending, gs_apszStateStrings[SS_OPTIONS]) == 0 ||
                              std::strcmp(pending, gs_apszStateStrings[SS_EQUIPMENT_SELECT]) == 0;
        // The background brightens again only when play or a closing state follows; a submenu
        // takes over the dark one.
        if (!keepVeil) g_pGameMenuRenderer->RunBackgroundFade(-c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, -c.frameTime);
    }
    ContinuesLine();
}

// ---------------------------------------------------------------- end screens

State_EndScreen::State_EndScreen(std::uint32_t title, std::uint32_t message, std::uint32_t tint) {
    screen.title = title;
    screen.message = message;
    screen.tint = tint;
}

// shown is the screen's clock: AddEndScreen moves it up to 3 on the way in and back to 0 on the
// way out.
void State_EndScreen::Enter() {
    screen.shown = 0.0f;
    pending = nullptr;
    firstFrame = 1;
}

bool State_EndScreen::ReadyToLeave(const Context& c) {
    // Presses are ignored until title and message are fully in, about 1.5 seconds. After that a
    // button leaves at once, and without one the screen leaves after 5 seconds in the state.
    if (screen.shown < 3.0f) return false;
    const bool select = AnyPressed(DmsData(c), 0) >= 0;
    const bool back = AnyPressed(DmsData(c), 1) >= 0;
    return c.timeInState > 5.0f || select || back;
}

const char* State_EndScreen::Leaving(const Context& c) {
    // The HUD comes back only when the screen has played out entirely, in the same frame as the
    // change of state.
    if (screen.shown > 0.0f) return nullptr;
    if (GameStateData* data = DmsData(c)) data->Current().showHUD = 1;
    return pending;
}

void State_EndScreen::Render(const Context& c) {
    if (!g_pGameMenuRenderer) {
        // Without a renderer the screen's time still moves.
        screen.shown = std::clamp(screen.shown + 2.0f * (pending ? -c.frameTime : c.frameTime), 0.0f, 3.0f);
        return;
    }
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddEndScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddEndScreen(&screen, -c.frameTime);
    }
}

// The base part must run too, as it resets the clock, pending and the first frame flag.
void State_MissionCompleted::Enter() {
    State_EndScreen::Enter();
    EmptyRestartRecords();
}

// Stores the arrests, raises the mission's best result and marks the mission finished. Returns
// false without a profile or for a mission outside the table.
bool State_MissionCompleted::UpdateMissionRecord(Save_Data* profile, int gameType, int mode, int mission,
                                                 int arrested) {
    if (!profile) return false;
    // Written before the table check, so it is stored even for a mission that has no record.
    profile->SetU8(SaveOffset::Score, static_cast<std::uint8_t>(std::clamp(arrested, 0, 255)));
    const bool coop = gameType == 1;
    // The table sizes follow from these counts at 16 bytes a mission: 10 take 160 bytes per mode
    // and 22 take 352.
    const int missions = coop ? 10 : 22;
    if (mode < 0 || mode > 1 || mission < 0 || mission >= missions) {
        FlowTrace("mission record: mission %d of mode %d is outside the table; no record updated", mission, mode);
        return false;
    }
    // Mission 3 of mode 1 in single player lies 352 + 48 = 400 bytes into its table.
    const int at = (coop ? SaveOffset::CoopTable + 160 * mode : SaveOffset::MissionTable + 352 * mode) + 16 * mission;
    const int best = profile->U8(at + 11);
    if (arrested > best) {
        if (!coop) {
            // Only the improvement earns points: a best of 2 beaten by 3 arrests gives 1 point,
            // and repeating an equal result gives none. Co-op raises the best without giving
            // points.
            const int gained = arrested - best;
            profile->SetU16(SaveOffset::UpgradePoints,
                            static_cast<std::uint16_t>(profile->U16(SaveOffset::UpgradePoints) + gained));
            profile->SetU8(SaveOffset::Improvement, static_cast<std::uint8_t>(gained));
        }
        profile->SetU8(at + 11, static_cast<std::uint8_t>(std::min(arrested, 255)));
    }
    // The mission is finished (status 2) and the next one opens: the strip
    // and the profile page's count (byte 16, or 17 in co-op) follow it.
    profile->FinishMission(mode, mission, coop);
    FlowTrace("mission record %d (mode %d): best arrests %d, points %u, finished %d", mission, mode,
              profile->U8(at + 11), profile->U16(SaveOffset::UpgradePoints),
              profile->U8(coop ? SaveOffset::CoopMissionsDone : SaveOffset::MissionsDone));
    return true;
}

// Writes one player's co-op results to places separate from the single player ones, so neither
// overwrites the other.
void State_MissionCompleted::WriteCoopResults(Save_Data* profile, int player, const int* s, int arrests, int shots,
                                              int hits, float clock, int failedOptionals) {
    if (!profile) return;
    int accuracy = 0;
    if (shots > 0) accuracy = std::clamp(static_cast<int>(static_cast<long long>(hits) * 100 / shots), 0, 100);
    auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
    profile->SetF32(1316, clock);
    profile->SetU8(1320, static_cast<std::uint8_t>(accuracy));
    profile->SetU16(1322, u16(s[3]));
    // The arrests come from a subtraction in the caller and are kept from going below 0 before the
    // cast to 16 bits.
    profile->SetU16(1326, u16(std::max(0, arrests)));
    profile->SetU16(1324, u16(s[8]));
    profile->SetU16(1328, u16(s[4] + s[9]));
    profile->SetU8(1330, static_cast<std::uint8_t>(std::max(1, 5 - failedOptionals)));
    FlowTrace("co-op results of player %d: clock %.2f, accuracy %d, counts %u %u %u %u, grade %d", player, clock,
              accuracy, profile->U16(1322), profile->U16(1326), profile->U16(1324), profile->U16(1328),
              profile->U8(1330));
}

const char* State_MissionCompleted::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    GameStateRecord& record = data->Current();
    // The bookkeeping must happen once only, as the state runs for many frames while the screen is
    // shown.
    if (firstFrame) {
        firstFrame = 0;
        const int type = pGameInfo ? pGameInfo->GameType : 0;
        Save_Data* profile = SpProfile0();
        if ((type == 0 || type == 1) && profile && pGameInfo) {
            const int mode = pGameInfo->MissionMode;
            const int offset = type == 1 ? SaveOffset::CoopCurrentMission : SaveOffset::CurrentMission;
            // An unknown mode gives -1, which UpdateMissionRecord refuses and the co-op branch
            // below skips.
            const int mission = mode >= 0 && mode <= 1 ? profile->U8(offset + mode) : -1;
            UpdateMissionRecord(profile, type, mode, mission, data->gangLeadersArrested);
            // In co-op the second player's own profile keeps the finished
            // mission too, for when it plays the strip as player 1.
            if (type == 1 && mission >= 0)
                if (Save_Data* second = pGameInfo->ActiveProfile[1]; second && second != profile)
                    second->FinishMission(mode, mission, true);
        }
        if (type == 1 && pGameInfo && data->game) {
            NPCGameStat stats;
            AIController* ai = theWorld ? theWorld->GetAIController() : nullptr;
            if (ai) ai->GetStats(&stats, -1);
            // Each player is credited with the enemies held restrained
            // (stat 6) less those the other players restrained: its own
            // arrests, plus those no player can be named for (made by an
            // officer, or carried over a restart point as a total).
            auto arrestsOf = [&](int player) {
                // With 5 restrained, of which the first player made 2 and the second 2, each is
                // credited with 3: the one without a name counts for both.
                int arrests = stats.values[6];
                for (int q = 0; q < Game::kPlayerSlots; ++q)
                    if (q != player && ai) arrests -= ai->RestrainedBy(data->game->GetPlayerID(q));
                return arrests;
            };
            int failedOptionals = 0;
            SpForEachObjective([&](GenericObjective* o) {
                if (o->IsOptional != 0 && o->Status == GenericObjective::STATUS_FAILED) ++failedOptionals;
            });
            for (int p = 0; p < Game::kPlayerSlots; ++p) {
                // Empty slots are skipped; an occupied slot without a profile is dropped inside
                // WriteCoopResults.
                if (data->game->GetPlayerID(p) == -1) continue;
                WriteCoopResults(pGameInfo->ActiveProfile[p], p, stats.values, arrestsOf(p),
                                 pGameInfo->StatShots[p], pGameInfo->StatHits[p], data->clock, failedOptionals);
            }
        }
        record.showHUD = 0;
    }
    if (pending) return Leaving(c);
    if (!ReadyToLeave(c)) return nullptr;
    // The cleared fields make the objectives screen wait for a button, and returnState makes that
    // screen lead on to doQuit.
    ClearPlayerFields(record);
    record.returnState = gs_apszStateStrings[SS_DO_QUIT];
    if (pGameInfo) pGameInfo->ReturnState = 1;
    EmptyRestartRecords();
    pending = gs_apszStateStrings[SS_OBJECTIVES];
    SpSound("Select");
    FlowTrace("mission complete: objectives, then doQuit (return state 1)");
    return nullptr;
}

void State_MissionFailed::Enter() {
    State_EndScreen::Enter();
    timed = 0;
}

// The message depends on the mode, which is read on the first frame. Both Run and Render call
// this, so the right text is set before the first drawing whichever comes first.
void State_MissionFailed::FirstFrame() {
    if (!firstFrame) return;
    firstFrame = 0;
    timed = pGameInfo && pGameInfo->MissionMode == 1 ? 1 : 0;
    screen.message = timed ? YouRanOutOfTimeText : PrimaryObjectivesFailedText;
}

void State_MissionFailed::Render(const Context& c) {
    FirstFrame();
    State_EndScreen::Render(c);
}

const char* State_MissionFailed::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    FirstFrame();
    GameStateRecord& record = data->Current();
    record.showHUD = 0;
    if (pending) return Leaving(c);
    if (!ReadyToLeave(c)) return nullptr;
    // An objective failure shows the objectives screen before the continue menu; running out of
    // time goes to the menu directly.
    if (!timed) {
        record.returnState = gs_apszStateStrings[SS_CONTINUE];
        pending = gs_apszStateStrings[SS_OBJECTIVES];
    } else {
        record.returnState = nullptr;
        pending = gs_apszStateStrings[SS_CONTINUE];
    }
    SpSound("Select");
    FlowTrace("mission failed: %s", pending);
    return nullptr;
}

// The same course as a failed mission, but straight to the continue menu and with the text given
// at construction.
const char* State_TeamMemberDied::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    firstFrame = 0;
    data->Current().showHUD = 0;
    if (pending) return Leaving(c);
    if (!ReadyToLeave(c)) return nullptr;
    pending = gs_apszStateStrings[SS_CONTINUE];
    SpSound("Select");
    FlowTrace("team member died: continue");
    return nullptr;
}

// ---------------------------------------------------------------- objectives

void State_Objectives::Enter() {
    DmsPauseWorld();
    // The list is sorted before its two parts are fetched, and the screen keeps pointers to them
    // while it is open.
    g_SortedObjectivesList.SortList();
    screen.primary = g_SortedObjectivesList.GetPrimaryObjectives();
    screen.secondary = g_SortedObjectivesList.GetSecondaryObjectives();
    pending = nullptr;
}

const char* State_Objectives::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    GameStateRecord& record = data->Current();
    if (pending) {
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false)) return pending;
        return nullptr;
    }
    // Two ways to close. Opened from play, the screen stays for as long as that player holds the
    // control; opened after an end screen, it has no player and waits for select or back from
    // anyone.
    if (record.playerIndex >= 0) {
        const float held = theWorld ? theWorld->WORLDControlRead(record.playerIndex, 30, CONTROLMODE_ANALOG) : 0.0f;
        if (held < 0.1f) {
            // Read before the record is used again by another state; a missing returnState leads
            // to normal play.
            pending = record.returnState ? record.returnState : gs_apszStateStrings[SS_NORMAL_PLAY];
            ClearPlayerFields(record);
            FlowTrace("objectives released: %s", pending);
        }
        return nullptr;
    }
    if (AnyPressed(data, 1) >= 0 || AnyPressed(data, 0) >= 0) {
        pending = record.returnState ? record.returnState : gs_apszStateStrings[SS_NORMAL_PLAY];
        SpSound("Select");
        FlowTrace("objectives closed: %s", pending);
    }
    return nullptr;
}

void State_Objectives::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    screen.data = data;
    // Decides how AddObjectivesScreen fades, whether it draws the frame and instructions, and
    // whether undecided leaders get the query sign.
    screen.missionOver = (theWorld && (theWorld->flags & (WORLD_FLAG_MISSION_COMPLETE | WORLD_FLAG_MISSION_FAILED))) ||
                                 (data && data->teamMemberDied)
                             ? 1
                             : 0;
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddObjectivesScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddObjectivesScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- continue

void State_Continue::Enter() {
    Game* game = Game::Instance();
    const int players = game ? game->GetPlayerCount() : 1;
    // All four entries need one continue per player. Otherwise only actions 1 and 3 remain, the
    // level restart and quitting without keeping the restart records.
    if (pGameInfo && pGameInfo->ContinuesLeft >= players) {
        count = 4;
        for (int i = 0; i < 4; ++i) actions[i] = i;
        screen.entries = ContinueText;
    } else {
        count = 2;
        actions[0] = 1;
        actions[1] = 3;
        screen.entries = ContinueText2;
    }
    selection = 0;
    pending = nullptr;
    screen.count = count;
    screen.selected = 0;
    screen.title = 0x8d20e8d7u;
    screen.subtitle = nullptr;
    screen.instructionChoice = 0;
    DmsPauseWorld();
    FlowTrace("continue menu: %d entries (continues %d)", count, pGameInfo ? pGameInfo->ContinuesLeft : 0);
}

const char* State_Continue::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    if (pending) {
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false)) return pending;
        return nullptr;
    }
    // The full menu wraps around, while the one with two entries stops at its ends.
    const bool wrap = count == 4;
    if (AnyPressed(data, 4) >= 0) {
        selection = selection > 0 ? selection - 1 : (wrap ? count - 1 : 0);
        SpSound("Scroll");
    }
    if (AnyPressed(data, 5) >= 0) selection = selection < count - 1 ? selection + 1 : (wrap ? 0 : count - 1);
    const int p = AnyPressed(data, 0);
    if (p < 0) return nullptr;
    SpSound("Select");
    GameStateRecord& record = data->Current();
    switch (actions[selection]) {
    case 0: pending = gs_apszStateStrings[SS_DO_RESTART]; break;
    case 1: {
        Save_Data* profile = SpProfile0();
        // With a second restart record stored, the equipment choice is skipped and the state
        // changes at once, without the fade.
        if (profile && profile->Restart[1].RestartPoint() != -1) {
            FlowTrace("continue: doRestartLevel");
            return gs_apszStateStrings[SS_DO_RESTART_LEVEL];
        }
        // The equipment screen needs the player whose weapons it reads and the state that follows
        // it.
        record.playerIndex = p;
        record.playerId = data->game ? data->game->GetPlayerID(p) : -1;
        record.returnState = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
        pending = gs_apszStateStrings[SS_EQUIPMENT_SELECT];
        break;
    }
    case 2:
        // ReturnState 3 keeps the restart records, while 4 below goes together with emptying them,
        // as in the pause menu.
        if (pGameInfo) pGameInfo->ReturnState = 3;
        pending = gs_apszStateStrings[SS_DO_QUIT];
        break;
    default:
        if (pGameInfo) pGameInfo->ReturnState = 4;
        EmptyRestartRecords();
        pending = gs_apszStateStrings[SS_DO_QUIT];
        break;
    }
    FlowTrace("continue: entry %d, %s", selection, pending);
    return nullptr;
}

void State_Continue::Render(const Context& c) {
    screen.selected = selection;
    screen.count = count;
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddMenuScreen(&screen, -c.frameTime);
    }
    // Drawn after the menu because the line takes its fade level from it.
    ContinuesLine();
}

// ---------------------------------------------------------------- equipment

State_EquipmentSelect::State_EquipmentSelect() {
    screen.title = 0xcdd5cb32u;
    screen.valueOffset = 190.0f;
    screen.count = 2;
    screen.lines = options;
}

// The lines themselves are built in FirstFrame, once the record can tell which player is choosing.
void State_EquipmentSelect::Enter() {
    cursor = 0;
    pending = nullptr;
    firstFrame = 1;
    screen.count = 2;
    screen.valueOffset = 190.0f;
    screen.title = 0xcdd5cb32u;
    screen.lines = options;
}

// Starts the two lines from what the player carries. Without a player entity everything stays at
// the first standard choice.
void State_EquipmentSelect::FirstFrame(const Context& c) {
    if (!firstFrame) return;
    firstFrame = 0;
    GameStateData* data = DmsData(c);
    ENTITYVEXAPlayer* player = PlayerEntity(data ? data->Current().playerId : -1);
    weapon = 0;
    grenade = 0;
    secondary = 0;
    sniper = 0;
    if (player) {
        const int profile = player->Inventory.GetWeapon(0).GetProfile();
        const int* found = std::find(StandardWeaponList, StandardWeaponList + 3, profile);
        // The sniper set applies only to exactly the sniper profile; a weapon found in neither
        // list counts as standard and starts at position 0.
        const bool standard = found != StandardWeaponList + 3 || profile != SniperWeaponList[0];
        sniper = standard ? 0 : 1;
        if (standard) weapon = found == StandardWeaponList + 3 ? 0 : static_cast<int>(found - StandardWeaponList);
        const int type = player->Inventory.GetGrenades().GetType();
        const int* g = std::find(GrenadeList, GrenadeList + 4, type);
        // A type missing from the list starts at the first grenade; type 3 starts at position 2.
        grenade = g == GrenadeList + 4 ? 0 : static_cast<int>(g - GrenadeList);
    }
    // The lines keep pointers to weapon and grenade, so ProcessInput changes the members directly.
    // The sniper line has the range 0 to 0 and cannot be changed.
    if (sniper) options[0] = GMOption::ListInt(PrimaryWeaponText, SniperWeaponStrings, &weapon, 0, 0);
    else options[0] = GMOption::ListInt(PrimaryWeaponText, StandardWeaponStrings, &weapon, 0, 2);
    options[1] = GMOption::ListInt(GrenadesText, GrenadeStrings, &grenade, 0, 3);
    FlowTrace("equipment: %s set, weapon %d, grenades %d", sniper ? "sniper" : "standard", weapon, grenade);
}

const char* State_EquipmentSelect::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    FirstFrame(c);
    GameStateRecord& record = data->Current();
    if (pending) {
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false)) return pending;
        return nullptr;
    }
    const int p = record.playerIndex >= 0 && record.playerIndex < 4 ? record.playerIndex : 0;
    screen.selected = cursor;
    screen.ProcessInput(p);
    // The choice is stored every frame, not just on select, so the profile already holds what is
    // shown when the screen leaves.
    if (pGameInfo && pGameInfo->ActiveProfile[p]) {
        Save_Data* profile = pGameInfo->ActiveProfile[p];
        const int w = sniper ? SniperWeaponList[0] : StandardWeaponList[std::clamp(weapon, 0, 2)];
        profile->SetU8(SaveOffset::Equipment, static_cast<std::uint8_t>(w));
        // The sniper set fills both weapon places with 3; the standard set stores 0 as the second
        // weapon.
        profile->SetU8(SaveOffset::Equipment + 1,
                       static_cast<std::uint8_t>(sniper ? SniperWeaponList[0] : SecondaryWeaponList[0]));
        profile->SetU8(SaveOffset::Equipment + 2, static_cast<std::uint8_t>(GrenadeList[std::clamp(grenade, 0, 3)]));
    }
    IGameInput* input = IGameInput::Instance();
    if (input->IsPressed(p, 4) && cursor > 0) {
        --cursor;
        SpSound("Scroll");
    }
    if (input->IsPressed(p, 5) && cursor < 1) {
        ++cursor;
        SpSound("Scroll");
    }
    screen.selected = cursor;
    // Select is the only way out; there is no cancel here.
    if (input->IsPressed(p, 0)) {
        pending = record.returnState ? record.returnState : gs_apszStateStrings[SS_DO_RESTART_LEVEL];
        SpSound("Select");
        FlowTrace("equipment chosen: weapon %d, grenades %d, %s", weapon, grenade, pending);
    }
    return nullptr;
}

void State_EquipmentSelect::Render(const Context& c) {
    FirstFrame(c);
    screen.selected = cursor;
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddOptionsScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddOptionsScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- debug

State_Debug::~State_Debug() {
    // The state owns the menu. Enter and Exit delete it too and set the pointer to null, so
    // deleting it here again does no harm.
    delete menu;
}

void State_Debug::Enter() {
    // Phase 0 makes the next Render create a new menu, even if an old one was still left over.
    phase = 0;
    delete menu;
    menu = nullptr;
    pending = nullptr;
    DmsPauseWorld();
}

void State_Debug::Exit() {
    // The engine keeps the developer menu's debug-controls switch.
    if (Vorn::IVariableManager* variables = theVorn ? theVorn->GetVariableManager() : nullptr)
        if (theWorld) variables->SetVariable("DebugControlsEnabled", theWorld->debugControlsEnabled ? 1 : 0);
    delete menu;
    menu = nullptr;
}

const char* State_Debug::Run(const Context& c) {
    // Render sets pending when the menu closes itself, so the change happens on the next Run, with
    // no fade.
    if (pending) return pending;
    GameStateData* data = DmsData(c);
    if (AnyPressed(data, 3) >= 0) {
        SpSound("Select");
        return gs_apszStateStrings[SS_NORMAL_PLAY];
    }
    if (AnyPressed(data, 1) >= 0) {
        SpSound("Back");
        return gs_apszStateStrings[SS_NORMAL_PLAY];
    }
    return nullptr;
}

void State_Debug::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    // Created on the first drawing, for the player who opened the pause menu, or 0 without data.
    if (phase == 0) {
        menu = new Pause(data ? data->Current().playerIndex : 0);
        phase = 1;
    }
    // The menu is both updated and drawn through Update here, and a result of 0 means it is
    // finished.
    if (menu && menu->Update() == 0) pending = gs_apszStateStrings[SS_NORMAL_PLAY];
}
