// The player statistics: a read-only table of fourteen lines, each with two
// values, one from each of the two statistics blocks of player 0's profile.
#pragma once

#include <cstdint>
#include <string>

#include "FrontEnd/Screens.h"

class Save_Data;

class PlayerStatisticsScreen : public LinkScreen {
public:
    static constexpr int kLines = 14;
    // The two blocks of 52 bytes in the profile record.
    static constexpr int kBlockA = 1332;
    static constexpr int kBlockB = 1384;
    // Line 6 prints the text whose id is this plus the block's byte 20.
    static constexpr std::uint32_t kFavouriteWeaponTexts = 39466;

    PlayerStatisticsScreen();
    int OnSelect(unsigned char) override { return 0; }
    void PrintLinks() override;

    // The value of line 1-14 (not 11) of the block at `block`, as shown, and
    // the print flags it is shown with.
    static std::string LineValue(const Save_Data& profile, int block, int line, int* flags = nullptr);
    // The y of line 1-14.
    static float LineY(int line);
};

extern const std::uint32_t StatsTable[15];
