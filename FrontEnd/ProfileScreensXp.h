// The profile screens: the choice of profiles for one, two or four players,
// which bind the session's players to their profiles through the
// memory-card windows (and save them after a mission), and the profile
// page, a read-only view of player 0's record with its grade counts.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class Save_Data;

// One player of the single-player campaign.
class ProfileSelect_1PScreen : public ProfileHostScreen {
public:
    ProfileSelect_1PScreen();
    void OnInit() override;
    void OnUnInit() override;
};

// Two players of a co-operative campaign, a window each.
class ProfileSelect_2PScreen : public ProfileHostScreen {
public:
    ProfileSelect_2PScreen();
    void OnInit() override;
    void OnUnInit() override;
};

// Up to four players of a match: player 0's window is open, the others join
// with select. Leaving forward goes to the game-type choice with the
// multiplayer archives loaded.
class ProfileSelect_4PScreen : public ProfileHostScreen {
public:
    ProfileSelect_4PScreen();
    void OnInit() override;
    void OnUnInit() override;
};

// The way back from a mission (return state 1, a mission completed) or a
// Save And Quit (3) in the campaign, single player or co-op: the profiles in
// play get their update (Save_Data::UpdateProfileData: the mission's medals
// and grade into its record, play time, date and save count, as the
// credits' end-of-campaign Select does) and the one- or two-player profile
// screen opens, whose windows save every playing window's profile before
// DoWeNeedToDoDebriefing leads on. Null for a match (game type 2), whose
// players go back as they came.
BaseScreenProcess* CreateSaveAfterMissionScreen();

// After a profile screen: with return state 1 the medal screen (a medal
// pending on player 0's profile in the single-player game) or the
// debriefing, with 3 the title page; otherwise no jump.
void DoWeNeedToDoDebriefing();

class PlayerProfileScreen : public LinkScreen {
public:
    static constexpr int kRows = 6;
    static constexpr int kGradeColumns = 4;
    static constexpr int kGrades = 6;

    PlayerProfileScreen();
    void OnInit() override;
    int OnSelect(unsigned char) override { return 0; }
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;

    // Fills the grade count table from a profile: the grade bytes of the
    // first mission set at each difficulty in columns 0-2, the second set's
    // difficulty-1 grades in column 3; a byte outside 0-5 is not counted.
    void CountGrades(const Save_Data& profile);

    std::uint8_t GradeCount[kGradeColumns][kGrades] = {};
    long long SecondCursor = 0;
    float ValueOffset = 0.0f;
};

extern const std::uint32_t PlayerProfileTable[PlayerProfileScreen::kRows];
