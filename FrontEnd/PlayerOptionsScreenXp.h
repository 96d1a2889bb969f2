// The match options that the multiplayer modes read from the players'
// profiles: five common rows and the chosen game type's rows; every change
// is copied to all players' profiles, "Choose action1" undoes them all.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class PlayerOptionsScreen : public LinkScreen {
public:
    PlayerOptionsScreen();
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char) override { return 0; }
    void OnUp(unsigned char player) override;
    void OnDown(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;

    void PrintGameOptions();
    void IncPlayerOptions(float step);
    void IncGameOptions(float step);
    void CopyIntoAllProfiles();
    // The rows on this game type's page (5 common plus its own).
    int Rows() const;
    // The game option number of a game row (5 and up).
    int GameOption(int row) const;

    std::int8_t Row = 0;

    static const std::uint32_t PlayerOptionTable[5];
    static const std::uint32_t GameOptionTable[24];
};

extern const std::uint8_t GameEntries[10];
extern const std::uint8_t GameIndexes[50];
extern const std::uint32_t TraitTable[5];
extern const std::uint32_t SpeedTable[3];
extern const std::uint32_t DMGameNamesOptions[8];
