// The start-up memory-card check: scans the cards until every slot has
// answered, then always leads to the title page.
#pragma once

#include "FrontEnd/Screens.h"

class GameOptionsScreen : public ProfileHostScreen {
public:
    GameOptionsScreen();
    void OnInit() override;
    void OnUnInit() override;
};
