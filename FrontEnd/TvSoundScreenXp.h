// The TV and sound settings: blood, the three volumes and the sound output
// mode; "Choose action1" puts back the stored settings, "Choose action2"
// opens the screen-position screen.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class TvSoundScreen : public LinkScreen {
public:
    TvSoundScreen();
    void OnInit() override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    int OnPad(unsigned int control, unsigned char player) override;
    int OnSelect(unsigned char) override { return 0; }
    void PrintLinks() override;
    // Changes the value of the row under the cursor by delta (-1 or +1).
    void ChangeVariables(int delta);

    static constexpr int kRows = 5;
};

extern const std::uint32_t TvSoundScreenTable[TvSoundScreen::kRows];
extern const std::uint32_t SoundModeTable[3];
extern const std::uint32_t SoundDescriptions[6];
// The on and off texts of the settings screens.
constexpr std::uint32_t kOnText = 0x67136c61u;
constexpr std::uint32_t kOffText = 0xc635eee6u;
