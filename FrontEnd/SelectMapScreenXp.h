// The map of a match: a large picture of the map, its name and description
// and a strip of thumbnails. This build has one map: the screen sets map 1
// in player 0's profile when it opens, and Left and Right do nothing.
#pragma once

#include <cstdint>

#include "FrontEnd/Screens.h"

class SelectMapScreen : public LinkScreen {
public:
    static constexpr int kMaps = 10;

    SelectMapScreen();
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    void OnLeft(unsigned char) override {}
    void OnRight(unsigned char) override {}
    void PrintLinks() override;

    // Draws thumbnail k of the strip from x (direction +1 rightwards, -1
    // leftwards); returns the next x.
    float DrawThumbNail(float x, float y, signed char k, signed char current, signed char count, signed char direction);
    // The map shown: player 0's profile's map, held to the table.
    int CurrentMap() const;

    float NameAlpha = 0.0f;
    float ThumbSlide = 0.0f;
    float ThumbSpeed = 0.0f;
    signed char PreviousMap = -1;
    signed char MapCount = kMaps;
};

extern float DMThumbSizes[SelectMapScreen::kMaps];
extern const char DM_Map_Shaders[SelectMapScreen::kMaps][32];
extern const std::uint32_t DMMaps[SelectMapScreen::kMaps];
extern const std::uint32_t DMMapDescriptions[SelectMapScreen::kMaps];
