// The start-up memory-card check.
#include "FrontEnd/GameOptionsScreenXp.h"

#include "FrontEnd/GameInfo.h"

GameOptionsScreen::GameOptionsScreen() : ProfileHostScreen(kGameOptionsScreen, kGameTypeScreen, {kGameTypeScreen}) {
    mShowTitle = false;
    scan_ = true;
}

void GameOptionsScreen::OnInit() {
    mShowTitle = false;
    if (!pGameInfo) return;
    pGameInfo->GameType = 0;
    pGameInfo->HighestPlayerIndex = 0;
    pGameInfo->MemoryCard.InitMemoryCards(true);
}

// However the check ends, the title page follows.
void GameOptionsScreen::OnUnInit() { SetJumpToScreen(kTitlePageScreen); }
