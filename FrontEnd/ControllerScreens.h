// The screen-position screen, the controller diagram (also the picture shown
// while a level loads) and the controller options, with the two functions
// that print and change one controller option in the live option block or
// in a player's profile.
#pragma once

#include <cstdint>

#include "FrontEnd/BaseScreenProcess.h"

// Set while the controller diagram is the last front-end screen, shown as
// the chosen level loads.
extern std::uint8_t ControllModeQuit;
// The diagram's vertical offset: 32, 0 in the loading role.
extern float SHIFTY;
extern std::uint32_t ControllerModeLabels[2 * 13];
extern const float PadInfo[13][8];
extern const std::uint32_t ControllerSetupTable[9];
extern const std::uint32_t ControllerSetupHelpTable[7];
extern const std::uint32_t ControllerOffMinMax[3];

// Prints option `row` at (x, y) from the live option block (fromProfile 0)
// or from bytes 36.. of the player's active profile.
void PrintContrllerSettings(float x, float y, unsigned int row, unsigned int flags, long selectedRow,
                            unsigned char player, unsigned char fromProfile);
// Changes option `row` by delta in the same block.
void UpdateControllerOptions(float delta, long row, unsigned char player, unsigned char fromProfile);

class CentreScreenScreen : public BaseScreenProcess {
public:
    CentreScreenScreen();
    kEnumScreen GetCurrentEnum() override { return kCentreScreenScreen; }
    kEnumScreen GetScreenBack() override { return kTvSoundScreen; }
    kEnumScreen GetScreenEnumChoice() override { return GetScreenEnum(0); }
    kEnumScreen GetScreenEnum(long link) override;
    void UpPressed(unsigned char player) override;
    void DownPressed(unsigned char player) override;
    void LeftPressed(unsigned char player) override;
    void RightPressed(unsigned char player) override;
    int OnSelect(unsigned char player) override;
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;
    // Moves the picture: x by dx, y by 2 dy, within -64..64 and -48..64.
    void SetScreenPosition(float dx, float dy);

    kEnumScreen links[1] = {kTvSoundScreen};
};

class ControllerModeScreen : public BaseScreenProcess {
public:
    ControllerModeScreen();
    kEnumScreen GetCurrentEnum() override { return kControllerModeScreen; }
    kEnumScreen GetScreenBack() override { return kOptionsScreen; }
    kEnumScreen GetScreenEnumChoice() override { return GetScreenEnum(0); }
    kEnumScreen GetScreenEnum(long link) override;
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char) override { return 0; }
    int OnBack(unsigned char player) override;
    void PrintLinks() override;

    kEnumScreen links[1] = {kOptionsScreen};
};

class ControllerSetupScreen : public BaseScreenProcess {
public:
    ControllerSetupScreen();
    kEnumScreen GetCurrentEnum() override { return kControllerSetupScreen; }
    kEnumScreen GetScreenBack() override { return kOptionsScreen; }
    kEnumScreen GetScreenEnumChoice() override { return GetScreenEnum(0); }
    kEnumScreen GetScreenEnum(long link) override;
    void OnInit() override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    int OnSelect(unsigned char) override { return 0; }
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;

    kEnumScreen links[1] = {kOptionsScreen};
    float horizontalPhase = 0.0f;
    float verticalPhase = 0.5f;
};
