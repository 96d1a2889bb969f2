// The game-type screen.
#include "FrontEnd/GameTypeScreenXp.h"

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/FrontEndInput.h"
#include "FrontEnd/GameInfo.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Runs the match set-up in up to three steps held in Step: player 0 picks a game type on the
// carousel, may answer the team-play question, then each player picks a side. OnSelect decides
// which steps a match needs from the type and the number of players, and OnBack retraces them. The
// choices are written straight into pGameInfo (GameType, TeamPlay, PlayerTeam), while TeamChosen
// here tells whether a player's PlayerTeam counts yet. The pad handlers change values at once and
// set a slide offset; the drawing from PrintLinks runs that offset down to zero, and further
// scrolling waits for it.
const char DM_GameType_Shaders[8][32] = {"",
                                         "",
                                         "homocide.shader",
                                         "countdown.shader",
                                         "survivor.shader",
                                         "bagman.shader",
                                         "containment.shader",
                                         "secure_and_hold.shader"};
// Indexed directly by GameType, like the shader and description tables, so all three must keep the
// same order. Entries 0 and 1 belong to the campaign types, which scrolling steps over.
const std::uint32_t DMGameNames[8] = {1994782623u, 1994782620u, 1994782621u, 1994782618u,
                                      1994782619u, 1994782616u, 1994782615u, 1994782588u};
const std::uint32_t DMGameDescs[8] = {3875060991u, 3875060988u, 3875060989u, 3875060986u,
                                      3875060987u, 3875060984u, 3875060983u, 3875060760u};
// Indexed by TeamPlay: row 0 is play without teams, row 1 team play. Row 1 shares its text id with
// the heading of the question in PrintCarousel.
const std::uint32_t ModeNames[2] = {2057434254u, 3690430561u};
// Picked by player number, not by side: PrintSides lays this over the side icon so that each row
// shows whose pad it is.
const char ColourShaders[4][32] = {"team_con_1.shader", "team_con_2.shader", "team_con_3.shader", "team_con_4.shader"};

namespace {

// Without the store the type reads as 2, which is still a valid index into the tables above.
int MatchType() { return pGameInfo ? pGameInfo->GameType : 2; }
int HighestPlayer() { return pGameInfo ? pGameInfo->HighestPlayerIndex : 0; }

void MatchTrace(const char* what, int value) {
    if (platform::TraceOn("frontend")) scePrintf("frontend: match set-up %s %d\n", what, value);
}

// Moves v towards zero by step and stops at exactly 0 instead of overshooting. The exact stop
// matters because the pad handlers compare the slides with 0.0f: a value swinging round zero would
// lock them out.
float EaseTowardsZero(float v, float step) {
    if (v > 0.0f) return v - step < 0.0f ? 0.0f : v - step;
    if (v < 0.0f) return v + step > 0.0f ? 0.0f : v + step;
    return v;
}

} // namespace

GameTypeScreen::GameTypeScreen()
    : LinkScreen(kGameTypeScreen, kProfileSelect_4PScreen,
                 {kSelectMapScreen, kGameTypeScreen, kGameOptionsScreen, kPlayerOptionsScreen}) {
    mScreenTitleText = 3465657835u;
}

void GameTypeScreen::OnInit() {
    mCursorLocked = true;
    mLinkCursor = 0;
    // OnPad can leave in the middle of a slide. A leftover offset would make the screen ignore
    // scrolling and selecting on its return until drawing had used it up.
    CarouselSlide = 0.0f;
    // TeamChosen needs no reset here, since OnSelect clears it on every entry to step 2.
    Step = 0;
    SqueezePads();
}

// In step 0 player 0 turns the carousel back; in step 2 each player moves their own icon one place
// left. The places are side 0, undecided, side 1, so a player on side 1 first returns to undecided
// and needs a second press to reach side 0.
void GameTypeScreen::OnLeft(unsigned char player) {
    if (!pGameInfo) return;
    if (Step == 0) {
        if (player != 0 || CarouselSlide != 0.0f) return;
        ScrollSound();
        CarouselSlide = -1.0f;
        int t = pGameInfo->GameType - 1;
        // Types 0 and 1 are no matches, so going back from 2 wraps to 7.
        if (t < 2) t = 7;
        pGameInfo->GameType = t;
        MatchTrace("game type", t);
    } else if (Step == 2 && player < 4 && TeamSlide[player] == 0.0f) {
        bool changed = true;
        if (!TeamChosen[player]) {
            pGameInfo->PlayerTeam[player] = 0;
            TeamChosen[player] = 1;
        } else if (pGameInfo->PlayerTeam[player] == 1) {
            pGameInfo->PlayerTeam[player] = 0;
            TeamChosen[player] = 0;
        } else {
            changed = false;
        }
        if (changed) {
            // The icon already belongs to its new place; the offset of +1 draws it where it came
            // from, and PrintSides lets it glide left.
            TeamSlide[player] = 1.0f;
            ScrollSound();
            MatchTrace("side of player", player);
        }
    }
}

// The mirror of OnLeft: the carousel wraps from 7 to 2, and a player on side 0 passes through
// undecided before reaching side 1.
void GameTypeScreen::OnRight(unsigned char player) {
    if (!pGameInfo) return;
    if (Step == 0) {
        if (player != 0 || CarouselSlide != 0.0f) return;
        ScrollSound();
        CarouselSlide = 1.0f;
        int t = pGameInfo->GameType + 1;
        if (t == 0 || t == 1 || t >= 8) t = 2;
        if (t < 0) t = 7;
        pGameInfo->GameType = t;
        MatchTrace("game type", t);
    } else if (Step == 2 && player < 4 && TeamSlide[player] == 0.0f) {
        bool changed = true;
        if (!TeamChosen[player]) {
            pGameInfo->PlayerTeam[player] = 1;
            TeamChosen[player] = 1;
        } else if (pGameInfo->PlayerTeam[player] == 0) {
            pGameInfo->PlayerTeam[player] = 0;
            TeamChosen[player] = 0;
        } else {
            changed = false;
        }
        if (changed) {
            TeamSlide[player] = -1.0f;
            ScrollSound();
            MatchTrace("side of player", player);
        }
    }
}

// The question has two rows, so a toggle serves for up as well as down, and OnDown simply calls
// this.
void GameTypeScreen::OnUp(unsigned char player) {
    if (player != 0 || Step != 1 || !pGameInfo) return;
    ScrollSound();
    pGameInfo->TeamPlay = pGameInfo->TeamPlay ? 0 : 1;
    MatchTrace("team play", pGameInfo->TeamPlay);
}

void GameTypeScreen::OnDown(unsigned char player) { OnUp(player); }

// Works in step 0 alone, which is also when PrintCarousel shows the extra instruction at the lower
// left.
int GameTypeScreen::OnPad(unsigned int control, unsigned char player) {
    if (control != FE_ACTION1 || player != 0 || Step != 0) return 0;
    JumpToScreen(kPlayerOptionsScreen);
    return 1;
}

// The common way forward. It stores no choice itself, so callers must have settled TeamPlay, and
// the sides where they matter, beforehand.
void GameTypeScreen::Leave() {
    mSelected = true;
    MatchTrace("chosen: game type", MatchType());
}

// Returns 1 exactly when the screen is done and Leave was called; moving on to another step
// returns 0.
int GameTypeScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f || CarouselSlide != 0.0f || !pGameInfo) return 0;
    const int type = MatchType();
    if (Step == 0) {
        if (type < 2 || type > 7) return 0;
        // HighestPlayerIndex counts from 0, so this means three or more players, enough for teams
        // to be a question.
        if (HighestPlayer() >= 2) {
            if (type == 2 || type == 3 || type == 6) {
                // Starts the question on the row without teams, whatever the last match used.
                pGameInfo->TeamPlay = 0;
                SelectSound();
                Step = 1;
                return 0;
            }
            if (type == 4 || type == 5) {
                pGameInfo->TeamPlay = 0;
                Leave();
                return 1;
            }
            // Type 7 is left, which is played in teams: the question is skipped and the sides come
            // next.
            pGameInfo->TeamPlay = 1;
            SelectSound();
            // PlayerTeam keeps its old values, but with TeamChosen cleared they do not count, so
            // everyone must choose again.
            for (int p = 0; p < 4; ++p) TeamChosen[p] = 0, TeamSlide[p] = 0.0f;
            Step = 2;
            return 0;
        }
        // With two players the sides can only be one against one, so they are dealt out here
        // without asking.
        if (type == 7) {
            pGameInfo->TeamPlay = 1;
            pGameInfo->PlayerTeam[0] = 0;
            pGameInfo->PlayerTeam[1] = 1;
        } else {
            pGameInfo->TeamPlay = 0;
        }
        Leave();
        return 1;
    }
    if (Step == 1) {
        if (!pGameInfo->TeamPlay) {
            Leave();
            return 1;
        }
        SelectSound();
        for (int p = 0; p < 4; ++p) TeamChosen[p] = 0, TeamSlide[p] = 0.0f;
        Step = 2;
        return 0;
    }
    if (!AreTeamsSelected()) return 0;
    Leave();
    return 1;
}

int GameTypeScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f || CarouselSlide != 0.0f) return 0;
    BackSound();
    if (Step == 0) {
        JumpToScreen(kGameSelectScreen);
        return 1;
    }
    // Type 7 went from step 0 straight to 2, so it returns to 0. The other types reach step 2
    // through the question and go back to it.
    Step = Step == 1 || MatchType() == 7 ? 0 : 1;
    return 0;
}

bool GameTypeScreen::AreTeamsSelected() const {
    if (!pGameInfo) return false;
    bool red = false, blue = false;
    // Checks just the players taking part. With three of them, sides 0, 0 and 1 pass, while 0, 0
    // and 0 fail because side 1 would be empty.
    for (int p = 0; p <= HighestPlayer() && p < 4; ++p) {
        if (!TeamChosen[p]) return false;
        (pGameInfo->PlayerTeam[p] == 0 ? red : blue) = true;
    }
    return red && blue;
}

void GameTypeScreen::OnUnInit() {
    mLinkCursor = 0;
    if (mGoingForward || !FrontEnd) return;
    FrontEnd->CloseFrontEndWAD(true);
    FrontEnd->LoadWAD(true, 0);
}

std::uint32_t GameTypeScreen::BadgeFade(std::uint32_t colour, float x) const {
    x = x < 0.0f ? 0.0f : x > 640.0f ? 640.0f : x;
    float a = 1.0f;
    if (x > 448.0f)
        a = (640.0f - x) / 192.0f;
    else if (x < 192.0f)
        a = x / 192.0f;
    // Stretches the ramp so that the colour is already clear 96 pixels from the edge. For example
    // x = 144 gives 0.75, then 0.5, and x = 96 gives 0.5, then 0.
    a = 2.0f * a - 1.0f;
    if (a < 0.0f) a = 0.0f;
    return (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * a) << 24);
}

void GameTypeScreen::PrintCarousel() {
    if (Step == 0) AutoRepeatTime[0] = 0.0f;
    CarouselSlide = EaseTowardsZero(CarouselSlide, 0.05f);
    const int type = MatchType();
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    for (int k = -2; k <= 2; ++k) {
        int index = type + k;
        if (index == 0 || index == 1) index += k >= 0 ? 1 : -1;
        if (index < 2) index = 7;
        if (index > 7) index = 2;
        // The chosen badge rests at 192 to 448, the middle of the 640-wide screen, with its
        // neighbours 256 pixels away. At a slide of 1 it starts at 448, where the right-hand
        // neighbour was.
        const float x = (static_cast<float>(k) + CarouselSlide) * 256.0f + 192.0f;
        if (x + 128.0f < 0.0f || x > 640.0f) continue;
        // Each badge is drawn as two halves so that its middle gets a fade of its own; one quad
        // would blend straight from edge to edge.
        const std::uint32_t c0 = BadgeFade(white, x), c1 = BadgeFade(white, x + 128), c2 = BadgeFade(white, x + 256);
        const std::uint32_t left[4] = {c0, c1, c0, c1};
        const std::uint32_t right[4] = {c1, c2, c1, c2};
        fe::QuadCorners(DM_GameType_Shaders[index], x, 50, 128, 256, 0.0f, 0, 0.5f, 1, left, false);
        fe::QuadCorners(DM_GameType_Shaders[index], x + 128, 50, 128, 256, 0.5f, 0, 0.5f, 1, right, false);
    }
    SetArrowColour();
    const float d = (1.0f - Arrowtimer) * 16.0f;
    DisplayArrows(48 + d, 572 - d, 170, 0, 1024, 1024, 1.25f);
    fe::SetColour(0, white);
    const int shown = type >= 0 && type < 8 ? type : 2;
    PrintMiniHeader(DMGameNames[shown], 0xFFFFu, 0xFFFFu, 48, 300, 544, 1);
    fe::Print(DMGameDescs[shown], 320, 330, fe::kPrintCentre, 0.0f);
    if (Step == 0) PrintInstructions(1664232370u, 48, 422, 0);
    PrintInstructions(3706283837u, 592, 422, fe::kPrintAlignRight);
    if (Step == 1) {
        Quad_Z = 0.1f;
        // The question lies over the carousel, which stays drawn beneath this dark sheet. With
        // mFade at 0 the sheet ends at 412, just above the instructions at 422.
        DrawFlatRect(0, 0, 640, 0, 0, 412 + 66 * mFade, 640, 412 + 66 * mFade, ApplyFadeToColour(0xC0000000u));
        Quad_Z = 0.99f;
        PrintMiniHeader(3690430561u, 0xFFFFu, 0xFFFFu, 176, 169, 289, 1);
        const int team = pGameInfo ? pGameInfo->TeamPlay : 0;
        for (int i = 0; i < 2; ++i)
            fe::Print(ModeNames[i], 192, 193.0f + 25.0f * static_cast<float>(i),
                      i == team ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight, i == team ? 1.0f : 0.0f);
    }
}

void GameTypeScreen::PrintSides() {
    PrintMiniHeader(3211668823u, 0xFFFFu, 0xFFFFu, 48, 64, 192, 1);
    PrintMiniHeader(829561068u, 0xFFFFu, 0xFFFFu, 400, 64, 192, 1);
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    for (int p = 0; p < 4; ++p) {
        const float y = 70.0f + 80.0f * static_cast<float>(p);
        TeamSlide[p] = EaseTowardsZero(TeamSlide[p], 0.1f);
        const char* icon = "ps2team_con_nutr.shader";
        float x = 256.0f;
        std::uint32_t colour = white;
        if (p > HighestPlayer()) {
            colour = ApplyFadeToColour(0x40ffffffu);
        } else if (TeamChosen[p] && pGameInfo) {
            const bool red = pGameInfo->PlayerTeam[p] == 0;
            icon = red ? "ps2team_con_red.shader" : "ps2team_con_blue.shader";
            x = red ? 80.0f : 432.0f;
        } else if (TeamSlide[p] == 0.0f) {
            SetArrowColour();
            DisplayArrows(236.0f - 8.0f * Arrowtimer, 370.0f + 8.0f * Arrowtimer, y + 50, 0, 1024, 1024, 1.25f);
        }
        // The three resting places are 176 apart: 80, 256 and 432. A player going from undecided
        // to side 0 has x = 80 and a slide of 1, so the icon starts at 256 and moves to 80 in
        // about ten draws.
        fe::Quad(icon, x + 176.0f * TeamSlide[p] + 16, y + 16, 96, 96, 0, 0, 1, 1, colour);
        fe::Quad(ColourShaders[p], x + 32 + 176.0f * TeamSlide[p], y + 32, 64, 64, 0, 0, 1, 1, colour);
    }
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
    // Uses the same test as OnSelect, so the prompt changes as soon as a press would be accepted.
    PrintInstructions(AreTeamsSelected() ? 3706226608u : 1205360193u, 592, 422, fe::kPrintAlignRight);
}

void GameTypeScreen::PrintLinks() {
    if (Step == 2) {
        mTitleText = 1193787082u;
        PrintSides();
    } else {
        mTitleText = 3465657835u;
        PrintCarousel();
    }
}
