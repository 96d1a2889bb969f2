// The medal screens: the pages of the medals just won after a mission (with
// the page of the mission's ticks and points), and a profile's medal cabinet.
#pragma once

#include <cstdint>

#include "FrontEnd/BaseScreenProcess.h"

extern const char MedalShaders[7][32];
extern const std::uint32_t MedalNames[7];
extern const std::uint32_t MedalTable[7];
extern const std::uint32_t MedalDescriptionTable[7];

class Save_Data;

class GiveMedalScreen : public BaseScreenProcess {
public:
    GiveMedalScreen();
    ~GiveMedalScreen() override;
    kEnumScreen GetScreenBack() override { return kNoScreen; }
    kEnumScreen GetScreenEnumChoice() override { return kDebriefingScreen; }
    kEnumScreen GetScreenEnum(long link) override;
    kEnumScreen GetCurrentEnum() override { return kGiveMedalScreen; }
    void OnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char) override { return 0; }
    void PrintLinks() override;
    // True when the screen may leave (forced, or the mission brought no
    // ticks); otherwise turns to the points page.
    bool checkOtherModes(bool force);

    std::int8_t Medal = -1;
    std::uint8_t Page = 0; // 0 a medal, 1 the points

private:
    void PrintMedalPage();
    void PrintPointsPage();
    void TraceMedal() const;
};

class MedalsAwardsScreen : public BaseScreenProcess {
public:
    MedalsAwardsScreen();
    ~MedalsAwardsScreen() override;
    kEnumScreen GetScreenBack() override { return kPlayerProfileScreen; }
    kEnumScreen GetScreenEnumChoice() override { return kPlayerProfileScreen; }
    kEnumScreen GetScreenEnum(long link) override;
    kEnumScreen GetCurrentEnum() override { return kMedalsAwardsScreen; }
    void OnInit() override;
    int OnSelect(unsigned char) override { return 0; }
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    void PrintLinks() override;

    std::int8_t Medal = 0;
    std::uint8_t MedalCount[7] = {};
};
