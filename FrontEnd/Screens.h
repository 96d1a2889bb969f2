// The front end's shared screen bases (a screen with a table of links, the
// host of the profile windows), the screen factory, the first screen and the
// hand-off to the movie player.
#pragma once

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/LoadingScreenXp.h"
#include "world/World.h"

// A screen with a table of links: the choice is the link under the cursor.
class LinkScreen : public BaseScreenProcess {
public:
    LinkScreen(kEnumScreen own, kEnumScreen back, std::initializer_list<kEnumScreen> links);
    kEnumScreen GetCurrentEnum() override { return own_; }
    kEnumScreen GetScreenBack() override { return back_; }
    kEnumScreen GetScreenEnumChoice() override { return GetScreenEnum(static_cast<long>(mLinkCursor)); }
    kEnumScreen GetScreenEnum(long link) override;

protected:
    kEnumScreen own_;
    kEnumScreen back_;
    kEnumScreen links_[8] = {};
    int linkTotal_ = 0;
};

// A screen that hosts the profile windows: it draws them every frame and
// passes them its input; windows 0..last (the start-up check: window 0).
class ProfileHostScreen : public LinkScreen {
public:
    using LinkScreen::LinkScreen;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void OnUp(unsigned char player) override;
    void OnDown(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;

protected:
    unsigned char LastWindow() const;
    bool scan_ = false;
    // The multi-window screens pass the pad's controls on while they fade.
    bool padsWhileFading_ = false;
    // The one-player screen ignores the directions while it fades.
    bool directionsWhileFading_ = true;
};

// Draws a volume bar of `level` segments (the font's bar glyph, 15 pixels
// apart, each a little brighter) from (x, y); the colour is not used.
void DisplayVolumeBar(unsigned char level, float x, float y, unsigned int colour);

// The screen the front end opens with, from the game-info store's return
// state and the movie player's argument string (null: none). Unlocked movies
// named by the string's digit are recorded in the store.
BaseScreenProcess* CreateFirstScreen(const char* movieParameter);

// The argument buffers handed to the movie player (16 bytes each).
extern char AttractMovieArgs[16];
extern char BioMovieArgs[16];

// Shuts down what the game runs before the hand-off: the music, the open
// archive and the renderer.
void ShutDownForMoviePlayer();
// Starts the movie player with the one-argument buffer; does not return.
[[noreturn]] void LoadMoviePlayer(char* buffer);

// The screen the front end opens where it would open the start-up check:
// the check, or the screen BRONDELS_FRONTEND's "start=" names.
BaseScreenProcess* CreateStartScreen();
