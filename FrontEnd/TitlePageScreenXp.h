// The title page: the logo, the request for Start, and after 1,800 idle
// frames the hand-off to the movie player's attract movie.
#pragma once

#include "FrontEnd/Screens.h"

class TitlePageScreen : public LinkScreen {
public:
    TitlePageScreen();
    void OnInit() override;
    // Hands over to the movie player when the screen timed out.
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char) override { return 0; }
    void NoPadsPluggedIn() override;
    void PrintLinks() override;
    void SetMode(unsigned char mode);

    unsigned char Mode = 0; // 0 waiting for Start, 1 timed out
    float IdleFrames = 0.0f;

    static constexpr float kIdleLimit = 1800.0f;
};
