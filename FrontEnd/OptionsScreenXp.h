// The options menu: four links to the settings screens in two columns.
#pragma once

#include "FrontEnd/Screens.h"

class OptionsScreen : public LinkScreen {
public:
    OptionsScreen();
    // Back returns to whichever screen last recorded itself as previous.
    int OnBack(unsigned char player) override;
    void PrintLinks() override;
};
