// The text language: five flags on a carousel. The choice also selects the
// voice-recognition language; the front end goes on to the title page.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class LanguageSelectScreen : public LinkScreen {
public:
    LanguageSelectScreen();
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char) override { return 0; }
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    void PrintLinks() override;
    // Draws the flag `offset` places from the current language going in
    // `direction` from x; returns the x for the next flag.
    float DrawFlag(int offset, int current, int direction, float x, float y);

    float Slide = 0.0f;
    // Each flag's drawn size (96 normal, 128 chosen).
    static float ThumbSizes[5];
};

extern const std::uint32_t LanguageTable[5];
extern const char Language_Shaders[5][32];
