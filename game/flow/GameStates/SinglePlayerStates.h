// The single-player game's flow states: normal play with its mission checks,
// the pause menu, the three end screens, the objectives page, the continue
// menu, the equipment choice before a restart, the developer state, the
// restart and quit states and the in-game options. Every state gets the
// game's GameStateData as its user pointer and works on the record of the
// machine that runs it. The co-op and deathmatch machines reuse the end,
// objectives, equipment, debug, restart and option states.
#pragma once

#include <cstdint>

#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/flow/State.h"

class Pause;
class Save_Data;

// The menu texts (entry order).
extern const std::uint32_t PauseText[7];
extern const std::uint32_t PauseText2[6];
extern const std::uint32_t ContinueText[4];
extern const std::uint32_t ContinueText2[2];
extern const std::uint32_t OptionsText[2];
extern const std::uint32_t Controls[2];
extern const std::uint32_t OffOn[2];
extern const std::uint32_t TargetAidStrings[3];
constexpr std::uint32_t LoseAContinueText = 0x39d7547au;
constexpr std::uint32_t LoseTwoContinuesText = 0x459915e1u;
constexpr std::uint32_t LoseYourProgressText = 0x9eb0c00bu;
constexpr std::uint32_t SaveAndQuitText = 0x62c2ed32u;
constexpr std::uint32_t QuitWithoutSavingText = 0x6a6c875au;
constexpr std::uint32_t YouRanOutOfTimeText = 0xbd494262u;
constexpr std::uint32_t PrimaryObjectivesFailedText = 0x26f0d9fbu;
constexpr std::uint32_t MissionCompleteText = 0x31077ae6u;
constexpr std::uint32_t PrimaryObjectivesAchievedText = 0x61b975a2u;
constexpr std::uint32_t MissionFailedText = 0x396b2420u;
constexpr std::uint32_t AMemberOfYourTeamDiedText = 0x75b7964eu;
constexpr std::uint32_t PrimaryWeaponText = 0xfc7cb170u;
constexpr std::uint32_t GrenadesText = 0x8f72051cu;

// The restart loadouts: weapon profile indexes and grenade types.
extern const int StandardWeaponList[3];
extern const std::uint32_t StandardWeaponStrings[3];
extern const int SniperWeaponList[1];
extern const std::uint32_t SniperWeaponStrings[1];
extern const int SecondaryWeaponList[1];
extern const int GrenadeList[4];
extern const std::uint32_t GrenadeStrings[4];

// The profile copy an option page takes when it opens (its cancel restores it).
extern Save_Data SaveBackup;

// The developer key sequence that unlocks the pause menu's debug entry:
// up, up, down, down, left, right, left, right of player 0.
constexpr int kDeveloperSequence[8] = {32, 32, 33, 33, 34, 35, 34, 35};

// The motion-blur guard: raised only while normal play runs.
struct MotionBlurUtil {
    static bool instance;
    // Registers the guard with the world's blur manager once per manager.
    static void Register();
};

class State_NormalPlay : public IState {
public:
    void Enter() override;
    void Exit() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    // The timed mode's countdown for one frame: dt off, the adjustment paid
    // at ten seconds per second.
    static void RunCountdown(float& countdown, float& adjustment, float dt);
    // The mission results written into a profile at mission completion.
    static void WriteMissionResults(Save_Data* profile, const int* stats, int shots, int hits, float clock,
                                    int continuesLeft, int startingContinues, bool fullHealth, int failedOptionals);
};

class State_Pause : public IState {
public:
    explicit State_Pause(int baseEntries = 6) : base(baseEntries) {}
    void Enter() override;
    void Exit() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int base = 6;
    int actions[7] = {};
    int count = 0;
    int selection = 0;
    std::uint8_t waiting = 0;
    GMScreen screen;
    char16_t name[16] = {};
    const char* pending = nullptr;
};

// The three end screens share their timing and leaving.
class State_EndScreen : public IState {
public:
    State_EndScreen(std::uint32_t title, std::uint32_t message, std::uint32_t tint);
    void Enter() override;
    void Render(const Context& context) override;

    GMEndScreen screen;
    const char* pending = nullptr;
    std::uint8_t firstFrame = 1;

protected:
    // Whether the screen may be left this frame: fully shown, and 5 s gone
    // or select/back pressed by a player.
    bool ReadyToLeave(const Context& context);
    // With a name pending, once the screen is gone: show-HUD back, the name.
    const char* Leaving(const Context& context);
};

class State_MissionCompleted : public State_EndScreen {
public:
    State_MissionCompleted() : State_EndScreen(MissionCompleteText, PrimaryObjectivesAchievedText, 0x000010u) {}
    void Enter() override;
    const char* Run(const Context& context) override;
    // The arrested gang leaders into the mission's (or co-op level's)
    // record; points for a better count. False when the index is outside
    // its table (nothing written).
    static bool UpdateMissionRecord(Save_Data* profile, int gameType, int mode, int mission, int arrested);
    // A co-op player's result block in its own profile: the clock, its
    // accuracy (hits x 100 / shots, 0 without shots, at most 100), the
    // counts the campaign's lines of the same labels show (stats 3, 8 and
    // 4 + 9, the team's), the player's own arrests in place of the team's
    // stat 6, and the grade by the campaign's rule.
    static void WriteCoopResults(Save_Data* profile, int player, const int* stats, int arrests, int shots, int hits,
                                 float clock, int failedOptionals);
};

class State_MissionFailed : public State_EndScreen {
public:
    State_MissionFailed() : State_EndScreen(MissionFailedText, 0, 0x300000u) {}
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    std::uint8_t timed = 0;

private:
    void FirstFrame();
};

class State_TeamMemberDied : public State_EndScreen {
public:
    State_TeamMemberDied() : State_EndScreen(MissionFailedText, AMemberOfYourTeamDiedText, 0x300000u) {}
    const char* Run(const Context& context) override;
};

class State_Objectives : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    const char* pending = nullptr;
    GMObjectivesScreen screen;
};

class State_Continue : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    int actions[4] = {};
    int count = 0;
    int selection = 0;
    GMScreen screen;
    const char* pending = nullptr;
};

class State_EquipmentSelect : public IState {
public:
    State_EquipmentSelect();
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int cursor = 0;
    int weapon = 0;
    int secondary = 0;
    int grenade = 0;
    std::uint8_t sniper = 0;
    GMOptionsScreen screen;
    GMOption options[2];
    const char* pending = nullptr;
    std::uint8_t firstFrame = 1;

private:
    void FirstFrame(const Context& context);
};

class State_Debug : public IState {
public:
    ~State_Debug() override;
    void Enter() override;
    void Exit() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    Pause* menu = nullptr;
    int phase = 0;
    const char* pending = nullptr;
};

class State_DoRestart : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    std::uint8_t done = 0; // the requests are made once
};
class State_DoRestartLevel : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    std::uint8_t done = 0; // the requests are made once
};
class State_DoQuit : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    std::uint8_t done = 0; // the requests are made once
};

class State_Options : public IState {
public:
    State_Options();
    void Enter() override;
    void Exit() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int cursor = 0;
    GMScreen screen;
    const char* pending = nullptr;
    int sequence[8] = {};
    int progress = 0;
};

// An option page editing the menu player's profile in place.
class State_OptionPage : public IState {
public:
    State_OptionPage(bool controller, int lines);
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    bool controller;
    int cursor = 0;
    GMOptionsScreen screen;
    GMOption lines[10];
    int lineCount;
    const char* pending = nullptr;
    std::uint8_t firstFrame = 1;
    // The audio/video page's volumes ("Music", "Speaker", "Game3D") as it
    // last sent them; -1 until it sends them on its first frame.
    int sentVolumes[3] = {-1, -1, -1};

private:
    void EveryFrame(const Context& context);
    void Apply(int player);
};
class State_ControllerOptions : public State_OptionPage {
public:
    State_ControllerOptions() : State_OptionPage(true, 10) {}
};
class State_AudioVideoOptions : public State_OptionPage {
public:
    State_AudioVideoOptions() : State_OptionPage(false, 4) {}
};
