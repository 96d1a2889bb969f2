// The front end's screens, as far as they are built: the common base with its
// fade, the title page, the extras screen (its movie hand-off) and the game
// options screen, with the hand-off to the movie player.
#pragma once

enum kEnumScreen {
    kNoScreen = -1,
    kLanguageSelectScreen = 0,
    kTitlePageScreen,
    kGameSelectScreen,
    kGameOptionsScreen,
    kExtrasScreen,
    kCreditsScreen,
};

class BaseScreenProcess {
public:
    virtual ~BaseScreenProcess() = default;
    virtual kEnumScreen GetCurrentEnum() = 0;
    virtual void OnInit() {}
    virtual void OnUnInit() {}

    // Starts leaving the screen: the fade to black takes `frames` frames.
    void ExitThisScreen(int frames = 20);
    // One frame of the fade; true once the screen is fully faded out.
    bool StepFade();
    // 0 fully shown, 1 fully black.
    float FadeLevel() const { return mFadeLevel; }
    bool IsFadingOut() const { return mFadeFrames > 0 && !mFinished; }
    bool IsFinished() const { return mFinished; }
    bool GoingForward() const { return mForward; }

    // The screen the front end shows; set by the front end's constructor.
    static BaseScreenProcess* mCurrentScreen;

protected:
    float mFadeLevel = 0.0f;
    int mFadeFrames = 0;
    int mFadeStep = 0;
    bool mFinished = false;
    bool mForward = false;
};

class TitlePageScreen : public BaseScreenProcess {
public:
    kEnumScreen GetCurrentEnum() override { return kTitlePageScreen; }
    kEnumScreen GetScreenBack() { return kLanguageSelectScreen; }
    void OnInit() override;
    // Hands over to the movie player when the screen timed out.
    void OnUnInit() override;
    // Start from player slot 0: accepted while waiting and fully faded in.
    int OnSelect(int player);
    int OnBack(int) { return 0; }
    // The screen's work of one frame: the idle count and the time-out.
    void PrintLinks();
    void SetMode(unsigned char mode);

    unsigned char Mode = 0; // 0 waiting for Start, 1 timed out
    float IdleFrames = 0.0f;
    bool Selected = false;

    static constexpr float kIdleLimit = 1800.0f;
};

class ExtrasScreen : public BaseScreenProcess {
public:
    kEnumScreen GetCurrentEnum() override { return kExtrasScreen; }
    kEnumScreen GetScreenBack() { return kGameSelectScreen; }
    // Hands over to the movie player with a biography movie: 0 "tolvard",
    // 1 "ryk", 2 "pelkina"; does not return.
    void PlayBioMovie(unsigned char movie);
};

class GameOptionsScreen : public BaseScreenProcess {
public:
    kEnumScreen GetCurrentEnum() override { return kGameOptionsScreen; }
};

// The screen the front end opens with, from the game-info store's return
// state and the movie player's argument string (null: none). Unlocked movies
// named by the string's digit are recorded in GameInfo::UnlockedBioMovies.
BaseScreenProcess* CreateFirstScreen(const char* movieParameter);

// The argument buffers handed to the movie player (16 bytes each).
extern char AttractMovieArgs[16];
extern char BioMovieArgs[16];
