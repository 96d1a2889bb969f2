// The match set-up's first screen: a carousel of the six multiplayer game
// types, then the question about team play and each player's side.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class GameTypeScreen : public LinkScreen {
public:
    GameTypeScreen();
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

    // The colour with its alpha faded towards the carousel's edges.
    std::uint32_t BadgeFade(std::uint32_t colour, float x) const;
    // Every player has chosen a side and both sides hold someone.
    bool AreTeamsSelected() const;

    float CarouselSlide = 0.0f;
    float TeamSlide[4] = {};
    std::uint8_t Step = 0; // 0 game type, 1 team play, 2 sides
    std::uint8_t TeamChosen[4] = {};

private:
    void PrintCarousel();
    void PrintSides();
    void Leave();
};

extern const char DM_GameType_Shaders[8][32];
extern const std::uint32_t DMGameNames[8];
extern const std::uint32_t DMGameDescs[8];
extern const std::uint32_t ModeNames[2];
extern const char ColourShaders[4][32];
