// The front end. Until its screens exist, Update chooses the profile's
// mission in progress at once.
#include "FrontEnd/FrontEndGUI.h"

#include "FrontEnd/GameInfo.h"

FrontEndGUI* FrontEnd = nullptr;

FrontEndGUI::FrontEndGUI() {}
FrontEndGUI::~FrontEndGUI() {}

void FrontEndGUI::Update() {
    Initialise(false);
    GameInfo::GameType = 0;
    Exit();
}

void FrontEndGUI::Initialise(bool) {
    initialised = true;
}

void FrontEndGUI::Exit() {
    initialised = false;
}

// The port queries come with the input library's manager; until then the
// table keeps its start: one pad in port 0 for player 0.
void ScanJoypads(Vorn::IInputManager*) {}
