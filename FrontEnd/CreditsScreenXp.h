// The scrolling credits, with their end-of-campaign mode (entered after a
// completed mission: Select updates the players' profiles and goes on to the
// profile screens, which save them), and the two placeholder screens: the
// logos and the online service.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class CreditsScreen : public LinkScreen {
public:
    static constexpr int kTableBytes = 260;
    static constexpr int kEntries = 149;
    // The script's codes: a line is 1-250, then the end and the four styles.
    static constexpr std::uint8_t kEnd = 251;

    CreditsScreen();
    void OnInit() override;
    void PrintLinks() override;
    void UpPressed(unsigned char player) override;
    void DownPressed(unsigned char player) override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;

    // The style a code 252-255 sets.
    struct Style {
        std::uint32_t colour;
        float scale;
        float gap; // extra space before the next line
    };
    static Style StyleOf(std::uint8_t code);
    // The colour's alpha faded towards the top and bottom of the scroll.
    static std::uint32_t ScrollFade(std::uint32_t colour, float y);

    float Scroll = 0.0f;
    std::uint8_t EndOfCampaign = 0;
    // The script walked (tests give their own; null: CreditTable).
    const std::uint8_t* Script = nullptr;
    int ScriptBytes = kTableBytes;
};

extern const std::uint8_t CreditTable[CreditsScreen::kTableBytes];
extern const std::uint32_t CreditTextEntries[CreditsScreen::kEntries];

// No Back; Select goes on to the language choice.
class LogosScreen : public LinkScreen {
public:
    LogosScreen();
};

// Select and Back return to the extras.
class XBOX_LIVEScreen : public LinkScreen {
public:
    XBOX_LIVEScreen();
};
