// The main menu: single player, co-operative and multiplayer entries, the
// options and the extras.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class GameSelectScreen : public LinkScreen {
public:
    GameSelectScreen();
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void PrintLinks() override;

    static constexpr int kEntries = 7;
    // The entry chosen, kept for the leave (-1 none).
    int Chosen = -1;
};

// The main menu's text ids, one per entry.
extern const std::uint32_t GameModesTable[GameSelectScreen::kEntries];
