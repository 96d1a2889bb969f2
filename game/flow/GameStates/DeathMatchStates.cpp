/*
 * Drives the deathmatch flow as a set of states: play, pause, winner announcement, results,
 * session totals and the play-again menu. The state machine calls Enter, Run and Render, and Run
 * returns the name of the next state, or null to stay. The menu states first store that name in
 * pending, let Render play the fade backwards, and return it once the renderer reports the fade
 * finished. Data passes between states through GameStateData records and the global pGameInfo.
 * Enter and Exit receive no context, so work needing GameStateData waits for the first Run or
 * Render.
 */
#include "game/flow/GameStates/DeathMatchStates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/StateCreator.h"
#include "game/player/Player.h"
#include "hud/UniCode.h"
#include "world/GlobalSound.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// ---------------------------------------------------------------- tables

const std::uint32_t PauseText3[5] = {0x417c6717u, 0x2ae9c5bau, 0xb98c6dacu, 0xbdb23e9eu, 0xaafc9c54u};
const std::uint32_t ContinueText3[2] = {0xc30930c8u, 0xbdb23e9eu};
// Headings and widths are parallel arrays indexed by column. DMState_Results::Enter picks a pair
// and sets screen.columns by hand, so a changed table length needs the same change there, and in
// the order in which Render prints its cells.
const std::uint32_t ResultsText1[5] = {0xbdc41a9eu, 0xd8f63f4cu, 0x0b2b430bu, 0xe0e754fcu, 0x0c86db0bu};
const float ResultsWidths1[5] = {0.0f, 100.0f, 0.0f, 0.0f, 200.0f};
const std::uint32_t ResultsText2[6] = {0xbdc41a9eu, 0xd8f63f4cu, 0xbdb3d266u, 0x0b2b430bu, 0xe0e754fcu, 0x0c86db0bu};
const float ResultsWidths2[6] = {0.0f, 100.0f, 60.0f, 0.0f, 0.0f, 200.0f};
const std::uint32_t ResultsText3[6] = {0xbdc41a9eu, 0xd8f63f4cu, 0x1560fe37u, 0x0b2b430bu, 0xe0e754fcu, 0x0c86db0bu};
const float ResultsWidths3[6] = {0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 200.0f};
const std::uint32_t SessionScoresText[4] = {0xbdc41a9eu, 0xd8f63f4cu, 0x61763445u, 0x201c316du};
const float SessionScoresWidths[4] = {0.0f, 100.0f, 0.0f, 0.0f};
// Indexed by row in the sorted table, not by player slot, so the first row shows the first entry
// whoever is in it.
const std::uint32_t RankText[4] = {0x156c68b8u, 0x8326fbf7u, 0x5c505ae3u, 0xe2e5982eu};
const std::uint32_t TeamNames[4] = {0xce5f4aefu, 0x8ac456c2u, 0xe8e0db68u, 0xf6bea979u};
// Three alternative endings for the winner line. DMState_Winner::Enter draws an index for each
// slot, and WinnerLine uses it on this table or on the survivor one.
const std::uint32_t WinnerMessages[3] = {0xc7debaefu, 0xc7debaecu, 0xc7debaedu};
const std::uint32_t SurvivorMessages[3] = {0x1659a739u, 0x1659a73au, 0x1659a73bu};

namespace {

constexpr std::uint32_t kDmPauseTitle = 0xeb91c228u;
constexpr std::uint32_t kDmContinueTitle = 0x9ef4d4ddu;
constexpr std::uint32_t kDmResultsTitle = 0x57518917u;
constexpr std::uint32_t kDmResultsInstruction = 0xfa13f0b6u;
constexpr std::uint32_t kDmSessionInstruction = 0xa438f154u;
constexpr std::uint32_t kDmHighlight = 0xffb2f3fdu;
constexpr std::uint32_t kDmNormal = 0xff5394c0u;
constexpr std::uint32_t kDmShadow = 0xff000000u;
// Offsets handed to Save_Data::F32 through DmsProfileFloat, so they are tied to the layout of the
// saved profile and must move with it.
constexpr int kDmBabyTarget = 212;   // float, hold the baby
constexpr int kDmHillTarget = 240;   // float, king of the hill

// Without game info the type is 0, which matches none of the results tables, so the results screen
// then draws nothing.
int DmsType() {
    return pGameInfo ? pGameInfo->GameType : 0;
}

// The game held in the state data takes precedence over the global instance, as in DmsPresent, so
// both answer for the same game.
int DmsPlayerCount(const GameStateData* data) {
    const Game* game = data && data->game ? data->game : Game::Instance();
    return game ? game->GetPlayerCount() : 0;
}

// Undoes DmsPauseWorld. Clearing just the paused bit leaves the other world flags as they were,
// and the audio has its own pause that must be lifted along with it.
void DmsResumeWorld() {
    if (!theWorld) return;
    theWorld->flags &= ~WORLD_FLAG_PAUSED;
    if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(false);
}

// Every present player's machine to the named state.
void DmsPlayersTo(GameStateData* data, int name) {
    if (!data) return;
    // The machine of slot p sits at index p + 1, so slot 0 uses machines[1]. Slots without a
    // player or without a machine are skipped.
    for (int p = 0; p < Game::kPlayerSlots; ++p)
        if (DmsPresent(data, p) && data->machines[p + 1]) data->machines[p + 1]->SetState(gs_apszStateStrings[name]);
}

// The slot's profile name widened into out (size units, terminated).
void DmsProfileName(int slot, char16_t* out, int size) {
    out[0] = 0;
    const Save_Data* profile = pGameInfo && slot >= 0 && slot < 4 ? pGameInfo->ActiveProfile[slot] : nullptr;
    if (!profile) return;
    const std::string name = profile->Name();
    int i = 0;
    // The cast through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9 and not 0xFFE9.
    for (; i < size - 1 && i < static_cast<int>(name.size()); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(name[static_cast<std::size_t>(i)]));
    out[i] = 0;
}

// Reads from the profile in slot 0 whichever player is being shown, so the match targets are
// common to the whole table. Without a profile the value is 0.
float DmsProfileFloat(int offset) {
    const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    return profile ? profile->F32(offset) : 0.0f;
}

// The three overloads take wide text, narrow text or a text id, and do nothing while pUniCode is
// null, which spares the callers a check at each cell.
void DmsPrint(const char16_t* text, float x, float y, unsigned flags, float scale) {
    if (pUniCode) pUniCode->Print(text, x, y, flags, scale);
}

void DmsPrint(const char* text, float x, float y, unsigned flags, float scale) {
    if (pUniCode) pUniCode->Print(text, x, y, flags, scale);
}

void DmsPrint(std::uint32_t id, float x, float y, unsigned flags, float scale) {
    if (pUniCode) pUniCode->Print(id, x, y, flags, scale);
}

} // namespace

// The state helpers the match and co-op states share.

GameStateData* DmsData(const IState::Context& c) {
    return static_cast<GameStateData*>(c.user);
}

// Compares the characters and not the pointers, so a name from any source matches. A null name
// matches no state, which lets callers pass an unset pending directly.
bool DmsIs(const char* a, int name) {
    return a && std::strcmp(a, gs_apszStateStrings[name]) == 0;
}

bool DmsMachineIn(IStateMachine* machine, int name) {
    return machine && DmsIs(machine->GetCurrentState().name, name);
}

// A slot counts as occupied when its player id is not -1. The player count is tested first, so a
// game with no players reports its slots empty whatever ids they hold.
bool DmsPresent(const GameStateData* data, int slot) {
    const Game* game = data && data->game ? data->game : Game::Instance();
    return game && game->GetPlayerCount() > 0 && game->GetPlayerID(slot) != -1;
}

// Sets the world flag and pauses the audio together; DmsResumeWorld must reverse both. Pause,
// results, session scores and play-again call this on entry, and the world stays paused across
// moves between them until normal play is entered.
void DmsPauseWorld() {
    if (!theWorld) return;
    theWorld->flags |= WORLD_FLAG_PAUSED;
    if (IWorldAudio* audio = theWorld->GetWorldAudio()) audio->Pause(true);
}

bool DmsWorldPaused() {
    return theWorld && (theWorld->flags & WORLD_FLAG_PAUSED);
}

// ---------------------------------------------------------------- normal play

void DMState_NormalPlay::Enter() {
    DmsResumeWorld();
    if (Game* game = Game::Instance())
        if (IStateMachine* scores = game->Machine(GameStateData::kScores)) scores->SetState(gs_apszStateStrings[SS_SCORES]);
}

void DMState_NormalPlay::Exit() {
    if (Game* game = Game::Instance())
        if (IStateMachine* scores = game->Machine(GameStateData::kScores)) scores->SetState(gs_apszStateStrings[SS_BLANK]);
}

// While the match runs, this just watches for a pause press. Once matchOver is set it adds the
// result to the session totals and leaves in the same call, so one finished match is counted once.
const char* DMState_NormalPlay::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data || !data->game) return nullptr;
    if (!data->matchOver) {
        IGameInput* input = IGameInput::Instance();
        for (int p = 0; p < Game::kPlayerSlots; ++p) {
            if (!DmsPresent(data, p) || !input->IsPressed(p, 3)) continue;
            // Records who paused, so the pause screen can show that player's name, and the state
            // to come back to. The lowest slot wins if two players press in the same frame,
            // because the loop returns at once.
            GameStateRecord& r = data->Current();
            r.playerIndex = p;
            r.playerId = data->game->GetPlayerID(p);
            r.returnState = gs_apszStateStrings[SS_NORMAL_PLAY];
            IGlobalSound::Play("Select", 1.0f);
            FlowTrace("match paused by player %d", p);
            return gs_apszStateStrings[SS_PAUSE];
        }
        return nullptr;
    }
    DmsPlayersTo(data, SS_BLANK);
    if (pGameInfo) {
        GameInfo& gi = *pGameInfo;
        for (int i = 0; i < 4; ++i) {
            // MatchWinner is indexed by team in team play and by player otherwise. If team 1 wins
            // and PlayerTeam is {0, 1, 1, 0}, SessionWins goes up for players 1 and 2; without
            // teams, a win at index 1 credits player 1 alone.
            if (gi.MatchWinner[i]) {
                if (gi.TeamPlay) {
                    for (int k = 0; k < 4; ++k)
                        if (gi.PlayerTeam[k] == i) ++gi.SessionWins[k];
                } else {
                    ++gi.SessionWins[i];
                }
            }
            // Counts the match for the slot whether it won or lost, and without asking whether a
            // player is present. The score screens skip empty slots when they print.
            ++gi.SessionMatches[i];
        }
        FlowTrace("match over: session wins %d %d %d %d, played %d %d %d %d", gi.SessionWins[0], gi.SessionWins[1],
                  gi.SessionWins[2], gi.SessionWins[3], gi.SessionMatches[0], gi.SessionMatches[1],
                  gi.SessionMatches[2], gi.SessionMatches[3]);
    }
    return gs_apszStateStrings[SS_WINNER];
}

void DMState_NormalPlay::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data || !data->game || !theWorld) return;
    for (int i = 0; i < data->game->GetPlayerCount() && i < Game::kPlayerSlots; ++i) {
        // The cast gives null both when the world returns no entity for the id and when the entity
        // is of another type, so one test covers both cases.
        auto* player = dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(data->game->GetPlayerID(i)));
        if (!player) continue;
        DoGasEffect(player);
        DoFlashEffect(player);
        DoTranqEffect(player);
    }
}

// ---------------------------------------------------------------- pause

void DMState_Pause::Enter() {
    // Cheats add a fifth entry, index 4, which RunMultiplayerPauseInput maps to the debug state.
    if (g_EnableCheats) count = 5;
    screen.count = count;
    screen.selected = cursor;
    screen.title = kDmPauseTitle;
    phase = 0;
    pending = nullptr;
    DmsPauseWorld();
}

// Going back to play or to debug puts the cursor at the top. Other exits keep it, so a player
// returning from the options menu finds the cursor still on entry 2.
void DMState_Pause::Exit() {
    if (DmsIs(pending, SS_NORMAL_PLAY) || DmsIs(pending, SS_DEBUG)) cursor = 0;
}

// Works in three stages: wait for the fade once a destination is set, wait for the yes/no dialog
// while phase is 1, and otherwise read the menu input. The order matters, since a pending exit
// must block further input.
const char* DMState_Pause::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    if (pending) {
        // Options and equipment select keep the background, so just the menu has to fade. The flag
        // given to IsFadedOut must agree with the same test in Render: waiting for a background
        // that Render is not fading out could hold the exit up.
        const bool menuOnly = DmsIs(pending, SS_OPTIONS) || DmsIs(pending, SS_EQUIPMENT_SELECT);
        if (!g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(!menuOnly)) return pending;
        return nullptr;
    }
    IStateMachine* confirm = data->machines[GameStateData::kConfirm];
    if (phase == 1) {
        if (DmsMachineIn(confirm, SS_YND_YES)) {
            // Puts the dialog back to inactive once its answer is taken, so the same answer is not
            // read again the next time a question is asked.
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
            // The cursor cannot have moved since the question was asked, because input is not read
            // in phase 1, so it still tells which entry is being confirmed.
            if (cursor == 1) {
                // Restarting goes by way of equipment select; returnState tells that screen to
                // carry on with the level restart and not to come back to this menu.
                data->records[GameStateData::kFlow].returnState = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                pending = gs_apszStateStrings[SS_EQUIPMENT_SELECT];
            } else if (cursor == 3) {
                if (pGameInfo) pGameInfo->ReturnState = 3;
                pending = gs_apszStateStrings[SS_DO_QUIT];
            }
            FlowTrace("pause: confirmed, %s", pending ? pending : "(nothing)");
        } else if (DmsMachineIn(confirm, SS_YND_NO)) {
            confirm->SetState(gs_apszStateStrings[SS_YND_INACTIVE]);
            phase = 0;
        }
        return nullptr;
    }
    pending = RunMultiplayerPauseInput(data, confirm, cursor, count, phase, AreYouSureText, ReturnToFrontendText, "pause");
    return nullptr;
}

// Reads one frame of pause menu input from the present players, who share one cursor. Returns the
// chosen state, or null if nothing was chosen or a confirmation was opened, in which case phase
// becomes 1. Cursor and phase are changed in the caller, and data must not be null, since entries
// 1 and 3 write to its records.
const char* RunMultiplayerPauseInput(GameStateData* data, IStateMachine* confirm, int& cursor, int count,
                                     int& phase, std::uint32_t restartText, std::uint32_t quitText,
                                     const char* traceName) {
    const char* next = nullptr;
    IGameInput* input = IGameInput::Instance();
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        if (!DmsPresent(data, p)) continue;
        if (input->IsPressed(p, 4)) {
            // Wraps at both ends: with count 4, moving up from 0 gives 3 and moving down from 3
            // gives 0. Moves do not end the loop, so two players pressing in one frame both take
            // effect.
            if (--cursor < 0) cursor = count - 1;
            IGlobalSound::Play("Scroll", 1.0f);
        }
        if (input->IsPressed(p, 5)) {
            if (++cursor >= count) cursor = 0;
            IGlobalSound::Play("Scroll", 1.0f);
        }
        if (input->IsPressed(p, 1)) {
            next = gs_apszStateStrings[SS_NORMAL_PLAY];
            IGlobalSound::Play("Back", 1.0f);
            // Stops at the first player who backs out or selects, so a later slot cannot replace
            // that choice in the same frame.
            break;
        }
        if (input->IsPressed(p, 0)) {
            IGlobalSound::Play("Select", 1.0f);
            switch (cursor) {
            case 0: next = gs_apszStateStrings[SS_NORMAL_PLAY]; break;
            case 2: next = gs_apszStateStrings[SS_OPTIONS]; break;
            case 4: next = gs_apszStateStrings[SS_DEBUG]; break;
            case 1:
            case 3: {
                // The asking player and the question text are stored before the dialog state is
                // set, so they are in place when it starts. Restart and quit share this path and
                // differ just in the text.
                GameStateRecord& ask = data->records[GameStateData::kConfirm];
                ask.playerIndex = p;
                ask.playerId = data->game ? data->game->GetPlayerID(p) : -1;
                ask.textId = static_cast<int>(cursor == 1 ? restartText : quitText);
                if (confirm) confirm->SetState(gs_apszStateStrings[SS_YES_NO_DIALOG]);
                phase = 1;
                break;
            }
            default: break;
            }
            FlowTrace("%s: entry %d chosen by player %d", traceName, cursor, p);
            break;
        }
    }
    return next;
}

void DMState_Pause::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    screen.entries = PauseText3;
    screen.count = count;
    screen.instructionChoice = 1;
    screen.selected = cursor;
    // With no state data the index is -1, which DmsProfileName turns into an empty subtitle. The
    // text goes into a member because screen keeps a pointer to it; a local buffer would be gone
    // after Render.
    DmsProfileName(data ? data->records[GameStateData::kFlow].playerIndex : -1, name, 16);
    screen.subtitle = name;
    if (!g_pGameMenuRenderer) return;
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, c.frameTime);
    } else {
        if (!DmsIs(pending, SS_OPTIONS) && !DmsIs(pending, SS_EQUIPMENT_SELECT))
            g_pGameMenuRenderer->RunBackgroundFade(-c.frameTime);
        // A negative frame time runs the fade backwards. This must go on each frame while pending
        // is set, because Run is waiting for IsFadedOut.
        g_pGameMenuRenderer->AddMenuScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- winner

namespace {

// Passing true makes the players invulnerable and false makes them vulnerable again, whatever they
// were before.
void DmsPlayersDamage(bool off) {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("PLAYER"); e; e = search.Next())
        if (auto* p = dynamic_cast<ENTITYVEXAPlayer*>(e)) p->Invulnerable = off;
}

} // namespace

// The winner screen does not pause the world, so the players are made invulnerable until Exit. The
// messages are picked once here; picking them in Render would change the wording from frame to
// frame.
void DMState_Winner::Enter() {
    firstRun = 1;
    DmsPlayersDamage(true);
    for (int& pick : picks) pick = theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
    if (pGameInfo)
        for (int i = 0; i < 4; ++i)
            if (pGameInfo->MatchWinner[i])
                FlowTrace("winner: %s %d", pGameInfo->TeamPlay ? "team" : "player", i);
}

void DMState_Winner::Exit() {
    DmsPlayersDamage(false);
}

const char* DMState_Winner::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    // The HUD stays hidden for as long as this state runs, and has to be switched back on below
    // before leaving.
    data->records[GameStateData::kFlow].showHUD = 0;
    if (firstRun) {
        firstRun = 0;
        DmsPlayersTo(data, SS_BLANK);
    }
    if (c.timeInState > WINNER_SCREEN_TIME) {
        data->records[GameStateData::kFlow].showHUD = 1;
        return gs_apszStateStrings[SS_RESULTS];
    }
    return nullptr;
}

// Builds the team or player name followed by a message, then copies it into out. Size must be at
// least 1. With the 128 places Render supplies, at most 127 characters are kept and the last place
// is for the terminator.
void DMState_Winner::WinnerLine(int index, int pick, char16_t* out, int size) {
    out[0] = 0;
    if (!pGameInfo || size < 2) return;
    char16_t line[1024] = {};
    char16_t* end = line;
    if (pGameInfo->TeamPlay) {
        end = AddStringToBuffer(end, TeamNames[index & 3]);
    } else {
        char16_t name[16];
        DmsProfileName(index, name, 16);
        end = AddStringToBuffer(end, name);
    }
    const std::uint32_t* table = pGameInfo->GameType == 4 ? SurvivorMessages : WinnerMessages;
    // A pick outside 0 to 2 falls back to the first message, so the table is not read past its
    // end.
    end = AddStringToBuffer(end, table[pick >= 0 && pick < 3 ? pick : 0]);
    const long n = std::min<long>(end - line, size - 1);
    std::copy(line, line + n, out);
    out[n] = 0;
}

// One or two players share a centred column in large text: index 0 at (320, 120) and index 1 at
// (320, 360). With three or more, each index has its own quarter: 0 at (160, 120), 1 at (480,
// 120), 2 at (160, 360) and 3 at (480, 360).
void DMState_Winner::WinnerPlace(int index, int players, float& x, float& y, float& scale) {
    if (players < 3) {
        scale = 1.5f;
        x = 320.0f;
        y = index == 1 ? 360.0f : 120.0f;
    } else {
        scale = 1.0f;
        x = index == 1 || index == 3 ? 480.0f : 160.0f;
        y = index >= 2 ? 360.0f : 120.0f;
    }
}

void DMState_Winner::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!pGameInfo || !pUniCode) return;
    Quad_Z = 0.0f;
    pUniCode->SetColours(kDmHighlight, kDmNormal, kDmShadow);
    pUniCode->SetFont(2);
    const int players = DmsPlayerCount(data);
    for (int i = 0; i < 4; ++i) {
        if (!pGameInfo->MatchWinner[i]) continue;
        // With fewer than three players only two places exist.
        if (players < 3 && i > 1) continue;
        char16_t line[128];
        WinnerLine(i, picks[i], line, 128);
        float x, y, scale;
        WinnerPlace(i, players, x, y, scale);
        pUniCode->Print(line, x, y, 10, scale);
    }
    // Goes back to font 0 so that text drawn later does not inherit the font chosen above.
    pUniCode->SetFont(0);
}

// ---------------------------------------------------------------- results

namespace {
// Bubble sort of slot numbers, highest key first, with absent slots sinking to the end whatever
// their key. Equal keys are not swapped, so the order they came in survives; SortRows depends on
// this to build tie-breaks. Keys {3, 7, 7, 1} with all present turn 0, 1, 2, 3 into 1, 2, 0, 3.
// Three passes are enough for four entries.
template <typename Key> void DMSortRows(int order[4], const bool present[4], const Key key[4]) {
    for (int pass = 0; pass < 3; ++pass) {
        for (int j = 0; j < 3 - pass; ++j) {
            const int a = order[j], b = order[j + 1];
            if (!present[b]) continue;
            if (!present[a] || key[a] < key[b]) {
                order[j] = b;
                order[j + 1] = a;
            }
        }
    }
}
} // namespace

// The template is private to this file, so these two overloads are what code elsewhere can call.
// Order must already hold the four slot numbers, because it is rearranged and not filled in.
void DMSortByKey(int order[4], const bool present[4], const int key[4]) {
    DMSortRows(order, present, key);
}

void DMSortByKey(int order[4], const bool present[4], const float key[4]) {
    DMSortRows(order, present, key);
}

// Picks the table layout from the game type and works out the awards. The rows are not sorted yet,
// as that needs to know who is present; sortNeeded leaves it to the first Render.
void DMState_Results::Enter() {
    DmsPauseWorld();
    firstRun = 0;
    const int type = DmsType();
    // Starting from a fresh screen leaves headings unset for a type with no table, and Render
    // relies on that to stop early.
    screen = GMResultScreen{};
    if (type >= 2 && type <= 4) {
        screen.headings = ResultsText1;
        screen.widths = ResultsWidths1;
        screen.columns = 5;
    } else if (type == 5 || type == 6) {
        screen.headings = ResultsText2;
        screen.widths = ResultsWidths2;
        screen.columns = 6;
    } else if (type == 7) {
        screen.headings = ResultsText3;
        screen.widths = ResultsWidths3;
        screen.columns = 6;
    }
    screen.title = kDmResultsTitle;
    // Render takes the x position of each column from this member array after handing the screen
    // to AddResultsScreen.
    screen.centres = centres;
    screen.top = 86.0f;
    screen.height = 288.0f;
    screen.leftInstruction = 1;
    screen.leftInstructionText = kDmResultsInstruction;
    pending = nullptr;
    for (int i = 0; i < 4; ++i) order[i] = i;
    sortNeeded = 1;
    ComputeAwards();
}

// Finds the holder of each statistic over the four slots; AwardFor then chooses among them. Both
// comparisons are strict, so on a tie the lower slot keeps the award.
void DMState_Results::ComputeAwards() {
    for (DMAwardHolder& a : awards) a = DMAwardHolder{};
    // The minimums (fewest shots, fewest shots per kill) start unset.
    awards[4].value = -1;
    awards[5].value = -1;
    if (!pGameInfo) return;
    const GameInfo& gi = *pGameInfo;
    auto most = [](DMAwardHolder& h, int p, int v) {
        if (v > h.value) h = DMAwardHolder{p, v};
    };
    auto fewest = [](DMAwardHolder& h, int p, int v) {
        if (h.value == -1 || v < h.value) h = DMAwardHolder{p, v};
    };
    for (int p = 0; p < 4; ++p) {
        int assisted = 0, shared = 0, explosions = 0;
        for (int q = 0; q < 4; ++q) {
            // The indices are the other way round from the two lines below: this adds up what the
            // others have recorded against p, while those add up p's own row.
            assisted += gi.StatAssists[q][p];
            shared += gi.StatKillsShared[p][q];
            explosions += gi.StatExplosionKills[p][q];
        }
        most(awards[0], p, gi.StatShots[p] - gi.StatHits[p]);
        most(awards[1], p, gi.MatchDeaths[p]);
        most(awards[2], p, assisted);
        most(awards[3], p, shared);
        fewest(awards[4], p, gi.StatShots[p]);
        // Players without kills are left out, which also avoids a division by zero. The division
        // is whole-number: 50 shots for 12 kills counts as 4, so close ratios can tie.
        if (gi.MatchKills[p] > 0) fewest(awards[5], p, gi.StatShots[p] / gi.MatchKills[p]);
        most(awards[6], p, gi.StatWeaponChanges[p]);
        most(awards[7], p, gi.StatCrouches[p]);
        most(awards[8], p, explosions);
        most(awards[9], p, gi.MatchSuicides[p]);
    }
}

// A player may hold several awards but is shown one, so the order of these tests is the priority.
// Most lines also ask for a non-zero value, so that nobody is named for something that did not
// happen. Someone who holds nothing gets the last text.
std::uint32_t DMState_Results::AwardFor(int p) const {
    const int kills = pGameInfo ? pGameInfo->MatchKills[p & 3] : 0;
    auto holds = [&](int i) { return awards[i].player == p; };
    if (holds(3) && awards[3].value != 0) return GungHoTrooperText;
    if (holds(5) && kills != 0) return OfficerInChargeText;
    if (holds(0) && awards[0].value > 0) return FranticSpecialistText;
    if (holds(8) && awards[8].value != 0) return ConcussionKingText;
    if (pGameInfo && pGameInfo->StatFirstKill == p) return FirstBloodText;
    if (holds(1) && awards[1].value > 0) return BodyBagText;
    if (holds(2) && awards[2].value > 0) return PurpleHeartText;
    if (holds(4)) return LessThanLethalText;
    if (holds(6) && awards[6].value != 0) return HighSpeedLowDragText;
    if (holds(7) && awards[7].value != 0) return DefeatistMindsetText;
    if (holds(9) && awards[9].value != 0) return SelfInflictorText;
    return AverageJoeText;
}

// Sorts in layers. Each stable sort keeps the previous order among equals, so the last key applied
// counts most and kills minus suicides settles ties. Team winners, elimination places and empty
// slots are then handled in that order, each step able to override the one before.
void DMState_Results::SortRows(const bool present[4], const int eliminationPlace[4]) {
    if (!pGameInfo) return;
    const GameInfo& gi = *pGameInfo;
    const int type = gi.GameType;
    // Suicides count against kills, so 5 kills and 2 suicides score 3, and a score may be
    // negative. Render prints these same values.
    for (int p = 0; p < 4; ++p) score[p] = present[p] ? gi.MatchKills[p] - gi.MatchSuicides[p] : 0;
    DMSortByKey(order, present, score);
    if (type == 5 || type == 6) {
        DMSortByKey(order, present, gi.MatchHoldTime);
    } else if (type == 7) {
        int flags[4];
        // Team mates get the same key, the score of their team, so the earlier sort still decides
        // the order between them.
        for (int p = 0; p < 4; ++p) flags[p] = gi.TeamScore[gi.PlayerTeam[p] & 3];
        DMSortByKey(order, present, flags);
    }
    if (gi.TeamPlay) {
        for (int pos = 1; pos < 4; ++pos) {
            const int p = order[pos];
            if (!gi.MatchWinner[gi.PlayerTeam[p] & 3]) continue;
            // Moves a member of a winning team up past members of other teams and stops below a
            // team mate. With order 0, 1, 2, 3, teams {0, 1, 0, 1} and team 1 winning, the result
            // is 1, 3, 0, 2, so both sides keep their inner order.
            for (int at = pos; at > 0 && gi.PlayerTeam[order[at - 1]] != gi.PlayerTeam[p]; --at) {
                order[at] = order[at - 1];
                order[at - 1] = p;
            }
        }
    }
    if (type == 4) {
        for (int i = 0; i < 4; ++i) {
            const int place = eliminationPlace[i];
            // A place outside 0 to 3, such as the -1 used when there is no state data, leaves the
            // player where the score put it.
            if (place < 0 || place > 3) continue;
            int at = 0;
            while (at < 4 && order[at] != i) ++at;
            if (at == 4) continue;
            // Shifts the slot one step at a time, so the rows it passes keep their order. Slot 0
            // with place 2 turns 0, 1, 2, 3 into 1, 2, 0, 3.
            while (at < place) {
                std::swap(order[at], order[at + 1]);
                ++at;
            }
            while (at > place) {
                std::swap(order[at], order[at - 1]);
                --at;
            }
        }
    }
    // Empty slots last, the others in their order.
    int packed[4], n = 0;
    for (int r = 0; r < 4; ++r)
        if (present[order[r]]) packed[n++] = order[r];
    for (int r = 0; r < 4; ++r)
        if (!present[order[r]]) packed[n++] = order[r];
    std::copy(packed, packed + 4, order);
}

const char* DMState_Results::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    if (!firstRun) {
        firstRun = 1;
        DmsPlayersTo(data, SS_BLANK);
    }
    // IsFadedOut gets false because Render leaves the background up on the way out: the next
    // screens use it too. Without a renderer there is no fade to wait for.
    if (pending) return !g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false) ? pending : nullptr;
    IGameInput* input = IGameInput::Instance();
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        if (!DmsPresent(data, p)) continue;
        if (input->IsPressed(p, 0)) {
            pending = gs_apszStateStrings[SS_CONTINUE];
            IGlobalSound::Play("Select", 1.0f);
            break;
        }
        if (input->IsPressed(p, 2)) {
            pending = gs_apszStateStrings[SS_SESSION_SCORES];
            IGlobalSound::Play("Back", 1.0f);
            break;
        }
    }
    return nullptr;
}

// The statistics are cleared just on the way to the play-again menu. A visit to the session scores
// must keep them, since coming back runs Enter again and rebuilds the table and the awards from
// them.
void DMState_Results::Exit() {
    if (DmsIs(pending, SS_CONTINUE) && pGameInfo) {
        pGameInfo->ClearMultiplayerStatistics();
        FlowTrace("results left for the play-again menu: statistics cleared");
    }
}

void DMState_Results::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    const int type = DmsType();
    if (!screen.headings) return; // a game type without a results table
    if (g_pGameMenuRenderer) {
        if (!pending) {
            g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
            g_pGameMenuRenderer->AddResultsScreen(&screen, c.frameTime);
        } else {
            g_pGameMenuRenderer->AddResultsScreen(&screen, -c.frameTime);
        }
    }
    bool present[4];
    for (int p = 0; p < 4; ++p) present[p] = DmsPresent(data, p);
    // Runs once per visit, on the first frame drawn, now that presence and elimination places are
    // available. Later frames reuse order and score.
    if (sortNeeded) {
        sortNeeded = 0;
        const int noPlaces[4] = {-1, -1, -1, -1};
        SortRows(present, data ? data->eliminationPlace : noPlaces);
        static const char* const kAwardNames[12] = {"gung-ho trooper", "officer in charge", "frantic specialist",
                                                    "concussion king", "first blood", "body bag", "purple heart",
                                                    "less than lethal", "high speed low drag", "defeatist mindset",
                                                    "self inflictor", "average joe"};
        // Parallel to kAwardNames and used just for the trace. The search below stops at index 11,
        // so an id that is not found is reported as the last name; a new award needs an entry in
        // both arrays and a new limit.
        static const std::uint32_t kAwardIds[12] = {
            GungHoTrooperText, OfficerInChargeText, FranticSpecialistText, ConcussionKingText,
            FirstBloodText,    BodyBagText,         PurpleHeartText,       LessThanLethalText,
            HighSpeedLowDragText, DefeatistMindsetText, SelfInflictorText,  AverageJoeText};
        for (int r = 0; r < 4; ++r) {
            const int p = order[r];
            if (!present[p]) continue;
            const std::uint32_t award = AwardFor(p);
            int a = 0;
            while (a < 11 && kAwardIds[a] != award) ++a;
            FlowTrace("results row %d: player %d, score %d, deaths %d, award %s", r, p, score[p],
                      pGameInfo ? pGameInfo->MatchDeaths[p] : 0, kAwardNames[a]);
        }
    }
    if (!pGameInfo || !pUniCode || !g_pGameMenuRenderer) return;
    const GameInfo& gi = *pGameInfo;
    // Rows start at 86 + 35 = 121 and step by 30, so four players appear at 121, 151, 181 and 211.
    // Empty slots take no space.
    float y = screen.top + 35.0f;
    for (int r = 0; r < 4; ++r) {
        const int p = order[r];
        if (!present[p]) continue;
        const std::uint32_t colour = g_pGameMenuRenderer->GetPlayerColour(p, true);
        pUniCode->SetColours(colour);
        char16_t name[16];
        DmsProfileName(p, name, 16);
        char text[32];
        DmsPrint(RankText[r], centres[0], y, 0x12, 0.0f);
        DmsPrint(name, centres[1], y, 0x12, 0.0f);
        // Counts the cells after rank and name. For types 5, 6 and 7 an extra cell takes column 2,
        // moving score, deaths and award to 3, 4 and 5; otherwise they use 2, 3 and 4. This has to
        // match the headings chosen in Enter.
        int col = 2;
        if (type == 5 || type == 6) {
            const float target = DmsProfileFloat(type == 5 ? kDmBabyTarget : kDmHillTarget);
            const float held = gi.TeamPlay ? gi.TeamHoldTime[gi.PlayerTeam[p] & 3] : gi.MatchHoldTime[p];
            int m, t, u, tenths;
            // Shows what is left and not what was held: a target of 120 with 85 held passes 35. In
            // team play the time of the whole team is used. The tenths are fetched but not
            // printed.
            BreakUpTime(target - held, m, t, u, tenths);
            std::snprintf(text, sizeof text, "%d : %d%d", m, t, u);
            DmsPrint(text, centres[col++], y, 0x12, 0.0f);
        } else if (type == 7) {
            std::snprintf(text, sizeof text, "%d [%d]", gi.TeamScore[gi.PlayerTeam[p] & 3],
                          data ? data->flagCount : 0);
            DmsPrint(text, centres[col++], y, 0x12, 0.0f);
        }
        std::snprintf(text, sizeof text, "%d", score[p]);
        DmsPrint(text, centres[col++], y, 0x12, 0.0f);
        std::snprintf(text, sizeof text, "%d", gi.MatchDeaths[p]);
        DmsPrint(text, centres[col++], y, 0x12, 0.0f);
        DmsPrint(AwardFor(p), centres[col], y, 0x12, 0.0f);
        y += 30.0f;
    }
}

// ---------------------------------------------------------------- session scores

void DMState_SessionScores::Enter() {
    DmsPauseWorld();
    firstRun = 0;
    pending = nullptr;
    screen = GMResultScreen{};
    screen.columns = 4;
    screen.headings = SessionScoresText;
    screen.widths = SessionScoresWidths;
    screen.title = kDmResultsTitle;
    screen.centres = centres;
    screen.top = 86.0f;
    screen.height = 288.0f;
    screen.leftInstruction = 1;
    screen.leftInstructionText = kDmSessionInstruction;
    for (int i = 0; i < 4; ++i) order[i] = i;
    sortNeeded = 1;
}

const char* DMState_SessionScores::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    if (!firstRun) {
        firstRun = 1;
        DmsPlayersTo(data, SS_BLANK);
    }
    if (pending) return !g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false) ? pending : nullptr;
    IGameInput* input = IGameInput::Instance();
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        if (!DmsPresent(data, p)) continue;
        // Any of the three buttons leads back to the results, the single way out of this screen.
        // Results::Enter then starts afresh.
        if (input->IsPressed(p, 1) || input->IsPressed(p, 2) || input->IsPressed(p, 0)) {
            IGlobalSound::Play("Select", 1.0f);
            pending = gs_apszStateStrings[SS_RESULTS];
            break;
        }
    }
    return nullptr;
}

void DMState_SessionScores::Render(const Context& c) {
    GameStateData* data = DmsData(c);
    if (g_pGameMenuRenderer) {
        if (!pending) {
            g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
            g_pGameMenuRenderer->AddResultsScreen(&screen, c.frameTime);
        } else {
            g_pGameMenuRenderer->AddResultsScreen(&screen, -c.frameTime);
        }
    }
    if (!pGameInfo) return;
    const GameInfo& gi = *pGameInfo;
    bool present[4];
    for (int p = 0; p < 4; ++p) present[p] = DmsPresent(data, p);
    if (sortNeeded) {
        sortNeeded = 0;
        // Sorted by wins alone, so players with equal wins stay in slot order. The sort also puts
        // empty slots last, so no repacking is needed here.
        DMSortByKey(order, present, gi.SessionWins);
        for (int r = 0; r < 4; ++r)
            if (present[order[r]])
                FlowTrace("session row %d: player %d, %d won, %d played", r, order[r], gi.SessionWins[order[r]],
                          gi.SessionMatches[order[r]]);
    }
    if (!pUniCode || !g_pGameMenuRenderer) return;
    float y = screen.top + 35.0f;
    for (int r = 0; r < 4; ++r) {
        const int p = order[r];
        if (!present[p]) continue;
        pUniCode->SetColours(g_pGameMenuRenderer->GetPlayerColour(p, true));
        char16_t name[16];
        DmsProfileName(p, name, 16);
        char text[32];
        DmsPrint(RankText[r], centres[0], y, 0x12, 0.0f);
        DmsPrint(name, centres[1], y, 0x12, 0.0f);
        std::snprintf(text, sizeof text, "%d", gi.SessionWins[p]);
        DmsPrint(text, centres[2], y, 0x12, 0.0f);
        std::snprintf(text, sizeof text, "%d", gi.SessionMatches[p]);
        DmsPrint(text, centres[3], y, 0x12, 0.0f);
        y += 30.0f;
    }
}

// ---------------------------------------------------------------- play again

void DMState_Continue::Enter() {
    cursor = 0;
    screen.count = 2;
    screen.title = kDmContinueTitle;
    screen.selected = 0;
    screen.subtitle = nullptr;
    pending = nullptr;
    DmsPauseWorld();
}

const char* DMState_Continue::Run(const Context& c) {
    GameStateData* data = DmsData(c);
    if (!data) return nullptr;
    if (pending) return !g_pGameMenuRenderer || g_pGameMenuRenderer->IsFadedOut(false) ? pending : nullptr;
    IGameInput* input = IGameInput::Instance();
    for (int p = 0; p < Game::kPlayerSlots; ++p) {
        if (!DmsPresent(data, p)) continue;
        if (input->IsPressed(p, 4)) {
            if (--cursor < 0) cursor = 1;
            IGlobalSound::Play("Scroll", 1.0f);
        }
        if (input->IsPressed(p, 5)) {
            if (++cursor >= 2) cursor = 0;
            IGlobalSound::Play("Scroll", 1.0f);
        }
        if (input->IsPressed(p, 0)) {
            IGlobalSound::Play("Select", 1.0f);
            // Acts at once, without the yes/no dialog of the pause menu. Playing again uses the
            // same route as a restart from there: equipment select first, then the level restart
            // named in returnState.
            if (cursor == 0) {
                GameStateRecord& r = data->records[GameStateData::kFlow];
                r.playerIndex = p;
                r.playerId = data->game ? data->game->GetPlayerID(p) : -1;
                r.returnState = gs_apszStateStrings[SS_DO_RESTART_LEVEL];
                pending = gs_apszStateStrings[SS_EQUIPMENT_SELECT];
            } else {
                if (pGameInfo) pGameInfo->ReturnState = 3;
                pending = gs_apszStateStrings[SS_DO_QUIT];
            }
            FlowTrace("play-again menu: %s chosen by player %d", cursor == 0 ? "play again" : "quit", p);
            break;
        }
    }
    return nullptr;
}

void DMState_Continue::Render(const Context& c) {
    screen.entries = ContinueText3;
    screen.selected = cursor;
    screen.instructionChoice = 0;
    if (!g_pGameMenuRenderer) return;
    // The background is faded in but not out, in line with the false that Run passes to
    // IsFadedOut.
    if (!pending) {
        g_pGameMenuRenderer->RunBackgroundFade(c.frameTime);
        g_pGameMenuRenderer->AddMenuScreen(&screen, c.frameTime);
    } else {
        g_pGameMenuRenderer->AddMenuScreen(&screen, -c.frameTime);
    }
}

// ---------------------------------------------------------------- makers

IState* IStateCreator::Create_DMState_NormalPlay() { return new DMState_NormalPlay; }
// These makers return a new object through a raw pointer and keep no copy, so releasing it is up
// to the caller.
IState* IStateCreator::Create_DMState_Pause() { return new DMState_Pause(0, 4); }
IState* IStateCreator::Create_DMState_Winner() { return new DMState_Winner; }
IState* IStateCreator::Create_DMState_Results() { return new DMState_Results; }
IState* IStateCreator::Create_DMState_SessionScores() { return new DMState_SessionScores; }
IState* IStateCreator::Create_DMState_Continue() { return new DMState_Continue; }
