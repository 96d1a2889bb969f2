// The main menu.
#include "FrontEnd/GameSelectScreenXp.h"

#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/MemoryCard.h"
#include "FrontEnd/SaveData.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

const std::uint32_t GameModesTable[GameSelectScreen::kEntries] = {1399970556u, 2274215933u, 117966374u,  1158213089u,
                                                                  1840983821u, 3112988076u, 1114716088u};

GameSelectScreen::GameSelectScreen()
    : LinkScreen(kGameSelectScreen, kTitlePageScreen,
                 {kProfileSelect_1PScreen, kProfileSelect_2PScreen, kProfileSelect_4PScreen, kOptionsScreen,
                  kExtrasScreen}) {
    mRememberAsPrevious = true;
    mScreenTitleText = 1916714738u;
}

void GameSelectScreen::OnInit() {
    if (pGameInfo) {
        pGameInfo->ReturnState = 0;
        pGameInfo->NewGameSession();
    }
    // The demo build offers single player, multiplayer and the options; the
    // test hook BRONDELS_FRONTEND=menu=all opens the other entries too.
    const bool all = platform::GetSettings().frontEndMenuAll;
    for (int i = 0; i < kEntries; ++i) mLinkEnabled[i] = all || !(i == 1 || i == 2 || i == 3 || i == 6);
    DisplayBackgroundGroup = true;
    ControllModeQuit = 0;
    if (pGameInfo) {
        pGameInfo->MissionMode = 0;
        pGameInfo->PlayerSlotsLocked = 0;
    }
    mGridX = 48;
    mGridY = 100;
    mGridWidth = 300;
    mLinkCount = 0;
    mChoiceCount = kEntries;
    mChoiceCursor = 0;
    SetDefaultCursor();
}

void GameSelectScreen::PrintLinks() {
    fe::Quad("magic3.shader", 360, -20, 256, 512, 0, 0, 1, 1, ApplyFadeToColour(0xFFFFFFFFu));
    for (int i = 0; i < kEntries; ++i) {
        const bool current = i == mChoiceCursor;
        int flags = current ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
        if (!mLinkEnabled[i]) flags = fe::kPrintAltColour;
        fe::Print(GameModesTable[i], 64, 108.0f + 25.0f * static_cast<float>(i), flags, current && mLinkEnabled[i] ? 1.0f : 0.0f);
    }
    PrintInstructions(3706226608u, 592, 422, fe::kPrintAlignRight);
}

int GameSelectScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    InitLogo();
    const int entry = static_cast<int>(mChoiceCursor);
    if (entry < 0 || entry >= kEntries || !mLinkEnabled[entry]) return 0;
    static const kEnumScreen kJumps[kEntries] = {kProfileSelect_1PScreen, kProfileSelect_1PScreen,
                                                 kProfileSelect_2PScreen, kProfileSelect_2PScreen,
                                                 kProfileSelect_4PScreen, kOptionsScreen,
                                                 kExtrasScreen};
    if (pGameInfo && (entry == 1 || entry == 3)) pGameInfo->MissionMode = 1;
    SelectSound();
    Chosen = entry;
    if (platform::TraceOn("frontend")) scePrintf("frontend: main menu entry %d\n", entry);
    JumpToScreen(kJumps[entry]);
    return 0;
}

int GameSelectScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    BackSound();
    DisplayBackgroundGroup = false;
    mBacked = true;
    return 1;
}

void GameSelectScreen::OnUnInit() {
    if (!mGoingForward || !pGameInfo) return;
    if (Save_Data* profile = pGameInfo->ActiveProfile[0]) profile->ResetProfile();
    if (Chosen != 0 && Chosen != 2) return;
    // A card that holds a profile (the start-up check read the cards) opens
    // the profile screen, where the player loads a saved campaign or makes a
    // new profile: without it a saved profile could never be played again.
    // With no profile on any card a new player goes straight to the
    // missions with the default profile.
    bool saved = false;
    for (const Memory_Card::Card& card : Memory_Card::CardInfo) saved |= card.profileCount != 0;
    if (saved) {
        if (platform::TraceOn("frontend"))
            scePrintf("frontend: main menu: a card holds a profile: the profile screen opens\n");
        return;
    }
    // Single player and co-op skip the profile screens: the session is set
    // as those screens would set it, so a campaign chosen after a match does
    // not keep the match's game type.
    StoredMissionMode = 0;
    if (Chosen == 0) {
        pGameInfo->GameType = 0;
        pGameInfo->HighestPlayerIndex = 0;
    } else {
        pGameInfo->GameType = 1;
        pGameInfo->HighestPlayerIndex = 1;
        pGameInfo->PlayerSlotsLocked = 1;
    }
    SetJumpToScreen(kSelectMissionScreen);
}
