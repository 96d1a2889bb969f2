// The mission selection: a strip of thumbnails under the mission's picture,
// the profile's results for it, the difficulty question and, with a stored
// restart point, the offer to continue from it.
#pragma once

#include <cstdint>
#include <string>

#include "FrontEnd/Screens.h"

class Save_Data;

class SelectMissionScreen : public LinkScreen {
public:
    SelectMissionScreen();
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void OnUp(unsigned char player) override;
    void OnDown(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;

    float DrawThumbNail(float x, float y, signed char k, signed char current, signed char count, signed char direction);
    // The status byte of the current mission (co-op: the greater of the two
    // players').
    unsigned char MissionAvailable();
    void BringCooperativeProfilesUpToDate();
    void WhichMode();

    // The current mission of the set in play, read from player 0's profile
    // (a byte outside the table counts as the new-profile default).
    int CurrentMission();
    void SetCurrentMission(int mission);
    bool Coop() const;

    float NameAlpha = 0.0f;
    float ThumbSlide = 0.0f;
    unsigned char Stage = 0;
    signed char PreviousMission = -1;
    unsigned char ContinuePrompt = 0;
    unsigned char ContinueAnswer = 0;
    // 1 while the panel saying that the chosen mission's level is not on
    // this disc is shown (Select or Back closes it).
    unsigned char NotOnDisc = 0;

    // The level a mission of the set in play starts on ("4-01"), and
    // whether the disc (or the development folder) holds it. Tests replace
    // the look-up.
    static std::string MissionLevelName(int mission, bool coop);
    static bool (*LevelOnDisc)(const char* level);

    static constexpr int kCampaignMissions = 22;
    static constexpr int kCoopMissions = 10;

private:
    void PrintPrompt();
    void PrintNotOnDisc();
    void PrintCoopPanel(int shown, std::uint32_t alpha);
    void PrintCampaignPanel(int shown, std::uint32_t alpha);
    void Trace(const char* what);
};

struct MissionShaderRecord {
    std::uint8_t unused;
    char picture[40];
    char thumbnail[40];
};

extern const MissionShaderRecord CampaignMissionShaders[SelectMissionScreen::kCampaignMissions];
extern const MissionShaderRecord CooperativeMissionShaders[SelectMissionScreen::kCoopMissions];
extern const std::uint32_t MissionName[SelectMissionScreen::kCampaignMissions];
extern const std::uint32_t CoopMissionName[SelectMissionScreen::kCoopMissions];
extern const std::uint32_t DifficultyNames[3];
extern const std::uint32_t GradeColours[4];
extern float ThumbSizes[SelectMissionScreen::kCampaignMissions];
extern float ArrowAlpha;

// The colour with its alpha faded towards the screen's edges: full within w
// of the centre line, falling linearly outside, sharpened by strength.
std::uint32_t ThumbNailFade(std::uint32_t colour, float x, float w, float strength);
void DrawThumbNailArrows(float slide, std::uint32_t colour, float y);
