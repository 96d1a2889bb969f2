// The voice settings: voice control on or off, the phrasing of each of the
// 17 voice commands, and a live test of the headset's recognition with a
// confidence meter per phrasing.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class VEXAVoiceRecognition;

class VoiceRecognitionScreen : public LinkScreen {
public:
    VoiceRecognitionScreen();
    void OnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void OnUp(unsigned char player) override;
    void OnDown(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    void PrintLinks() override;

    // The non-zero phrasings of the command in the current voice language
    // (at most 5).
    int NumberOfVariations(int command) const;
    // The phrasing (0-4) of the command whose phrase is `phrase`, or -1.
    int WhichVariations(int command, int phrase) const;
    bool VoiceRecPluggedIn();
    void SwitchOnTestVoiceRec(bool fromList);
    void SwitchOffTestVoiceRec();
    // List mode with 11 rows.
    void IsVoiceRecOn();
    // The command's chosen phrase (an index into the phrase table); a byte
    // outside the command's five counts as its first.
    int ChosenPhrase(int command);

    std::uint8_t Blink = 0;
    std::uint8_t Mode = 1; // 1 list, 2 test, 3 choose
    std::int8_t Scroll = 0;
    std::uint8_t Command = 0;
    float PeakLevel[5] = {};
    float ShownLevel[5] = {};
    float FlashLevel[5] = {};
    std::uint8_t FlashState[5] = {2, 2, 2, 2, 2};
    float FlashHold[5] = {};

private:
    void PrintList(bool usable);
    void PrintPhrasings(bool test);
};

extern VEXAVoiceRecognition* pVoiceRec;
