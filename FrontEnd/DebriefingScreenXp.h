// The debriefing: the result of the mission just completed, nine lines for
// the single-player campaign or seven lines in two player columns for the
// co-operative one. Select goes on to mission selection; nothing else does
// anything, and the screen writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "FrontEnd/BaseScreenProcess.h"

class Save_Data;

extern const std::uint32_t DebriefingTable[9];
extern const float ItemSpacing[9];
extern const float GreyLineSpacing[9];
extern const std::uint32_t COOP_DebriefingTable[7];
extern const float COOP_ItemSpacing[7];
extern const float COOP_GreyLineSpacing[7];

class DebriefingScreen : public BaseScreenProcess {
public:
    DebriefingScreen();
    ~DebriefingScreen() override;
    kEnumScreen GetScreenBack() override { return kGiveMedalScreen; }
    kEnumScreen GetScreenEnumChoice() override { return kSelectMissionScreen; }
    kEnumScreen GetScreenEnum(long link) override;
    kEnumScreen GetCurrentEnum() override { return kDebriefingScreen; }
    void OnInit() override;
    void OnUnInit() override {}
    int OnBack(unsigned char) override { return 0; }
    void PrintLinks() override;

    // The text of a value: line 0..8 of the single-player layout, or 0..6
    // of the co-op layout for a profile's column (the timed mode's line 0
    // from the game-info store's countdown).
    static std::string SingleValue(const Save_Data& profile, int line);
    static std::string CoopValue(const Save_Data& profile, int line);
    // One grade letter: 1 'E' .. 5 'A', anything else '-'.
    static char GradeLetter(std::uint8_t grade);
    static std::string TimeText(float seconds);
};
