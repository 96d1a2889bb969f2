// The front end: title, menus and profiles, run until the player has chosen
// what to play.
#pragma once

namespace Vorn {
class IInputManager;
} // namespace Vorn

class FrontEndGUI {
public:
    FrontEndGUI();
    ~FrontEndGUI();
    // Runs the whole front end until the player has chosen what to play.
    void Update();
    // Set up and tear down without running (used when the front end is skipped).
    void Initialise(bool fromGame);
    void Exit();
    // Stops the front-end music (none plays yet).
    void StopMusic();

private:
    // The title page: waits for Start from player 1, or hands over to the
    // movie player after its idle time.
    void RunTitlePage(class TitlePageScreen* screen);

    bool initialised = false;
    class BaseScreenProcess* firstScreen = nullptr;
};

extern FrontEndGUI* FrontEnd;

// Fills the game info's player-to-controller table from the input manager's
// ports; the slot map is kept while GameInfo::PlayerSlotsLocked is set.
void ScanJoypads(Vorn::IInputManager* manager);
// Calls of ScanJoypads still to skip (1 at start-up: the first scan reads nothing).
extern unsigned char DontreadPadsfirsttime;

