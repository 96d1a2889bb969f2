// The options menu.
#include "FrontEnd/OptionsScreenXp.h"

// Links to four settings screens and draws them after a backdrop quad. Back works for player 0
// alone and only once mFade is zero; it jumps straight to PreviousScreen, so OnBack returns 0 in
// either case.
OptionsScreen::OptionsScreen()
    : LinkScreen(kOptionsScreen, kGameSelectScreen,
                 {kTvSoundScreen, kControllerSetupScreen, kControllerModeScreen, kVoiceRecognitionScreen}) {
    mNavigationMode = 3;
    mLinkCount = 4;
    mGridX = 48;
    mGridY = 320;
    mGridWidth = 544;
    mColumnStep = 1.0f;
}

int OptionsScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    BackSound();
    JumpToScreen(PreviousScreen);
    return 0;
}

void OptionsScreen::PrintLinks() {
    fe::Quad("options.shader", 64, 64, 512, 256, 0, 0, 1, 1, ApplyFadeToColour(0xFFFFFFFFu));
    LinkScreen::PrintLinks();
    PrintInstructions(0xdce887b0u, 592, 422, fe::kPrintAlignRight);
}
