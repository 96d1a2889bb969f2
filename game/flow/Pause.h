// The developer's in-game tuning menu, opened from the pause menu's debug
// entry (the debug state makes it for its player, updates it every frame and
// deletes it): a main menu of eight option pages and two restart commands,
// printed as plain text over the paused level. The pages edit live values at
// once; nothing is saved.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class ENTITYVEXAPlayer;

// One line of an option page: its label and the last value shown.
struct DebugOption {
    const char* label;
    std::uint8_t flag;
    float real;
    std::int32_t integer;
};

extern DebugOption debugOptions_General[19];
extern DebugOption debugOptions_Player[25];
extern DebugOption debugOptions_Weapon[17];
extern DebugOption debugOptions_Weapon2[14];
extern DebugOption debugOptions_Agent[21];
extern DebugOption debugOptions_Restart[1];
extern DebugOption debugOptions_Another[12];
extern DebugOption debugOptions_Render[11];

class Pause {
public:
    static constexpr int kMainEntries = 10;
    // The menu's logical controls (read newly pressed).
    enum : int { kUp = 32, kDown = 33, kLeft = 34, kRight = 35, kAccept = 24, kBack = 25 };

    explicit Pause(int player);
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

    // One frame: input, the current page, its text. The active flag.
    std::uint8_t Update();
    // The same frame with these controls newly pressed in place of the
    // pad's (kUp ... kBack; the tests' way in).
    std::uint8_t UpdateWithPresses(std::initializer_list<int> controls);

    int GetPlayerWeaponType(int slot);
    void ChangePlayerWeapon(int slot);
    int GetPlayerGrenadesType();
    void SetPlayerGrenades(int type);
    void SetPlayerSpeedValue();
    void SetPlayerTensionValue();
    void SetPlayerWeaponInertiaRatioValue();
    void SaveDebugConfigFile() {}

    void Init_GeneralDebugMenu();
    void Init_PlayerDebugMenu();
    void Init_WeaponDebugMenu();
    void Init_Weapon2DebugMenu();
    void Init_AgentDebugMenu();
    void Init_RestartDebugMenu();
    void Init_AnotherDebugMenu();
    void Init_RenderDebugMenu() {}

    // The grenade count's steps (accept, left, right) and how it is shown.
    // The general page's primary weapon step: pistol or shotgun to assault
    // rifle, assault rifle to machine gun, machine gun to sniper rifle (a
    // type 0 player or a multiplayer game) or shotgun, the rest to shotgun.
    static int NextPrimaryType(int type, int playerType, bool multiplayer);
    // Sets that next primary (slot 0 only) beside the current secondary.
    static void ChangeWeaponOf(ENTITYVEXAPlayer* p, int slot, bool multiplayer);
    // The secondary entry: both weapons set again as they are.
    static void SetBothWeaponsAgain(ENTITYVEXAPlayer* p);
    // "Less Than Lethal": on sets shotgun and pistol, both non-lethal; off
    // makes both weapons lethal again.
    static void SetLessThanLethal(ENTITYVEXAPlayer* p, bool on);
    static int GrenadeCountAccept(int count);
    static int GrenadeCountLeft(int count);
    static int GrenadeCountRight(int count);
    // The restart point's steps (-1 none).
    static int RestartPointLeft(int point);
    static int RestartPointRight(int point);
    // The render page's switch 0-3 and 10 (2 the cameras' cones); the
    // host's BRONDELS_RENDER_SWITCHES sets its switches through it.
    static bool GetRenderSwitch(int option);
    static void SetRenderSwitch(int option, bool on);
    // "%s <%f>" under the cursor, "%s  %f" otherwise.
    static std::string NumberLine(const char* label, float value, bool selected);
    // The weapon page's upgrade options: the step after `step` of the kind
    // (0 magazine ... 4 camouflage) on the weapon profile, wrapping within
    // 0..3 past the steps the profile does not have; the name of an upgrade
    // value of the kind ("SMALL PISTOL CLIP" ...), null outside its table.
    static int NextUpgradeStep(int profile, int kind, int step);
    static const char* UpgradeName(int kind, int value);
    // Moves the active weapon's upgrade of the kind to its next step and
    // applies it (with the magazine or scope model for those kinds).
    static void StepUpgrade(ENTITYVEXAPlayer* p, int kind);

    std::uint8_t active = 1;
    int page = 0;
    int cursor = 0;
    int player = 0;
    // The lines printed in the last Update (text and colour), for the trace.
    struct Line {
        std::string text;
        float x, y;
        std::uint32_t colour;
    };
    std::vector<Line> printed;

private:
    bool Pressed(int control);
    void Print(float x, float y, std::uint32_t colour, const std::string& text);
    ENTITYVEXAPlayer* Player();
    void MainMenu();
    void GeneralPage();
    void PlayerPage();
    void RestartPage();
    void RenderPage();
    void WeaponPage();
    void Weapon2Page();
    void AgentPage();
    void AnotherPage();
    // The frame after the controls are read into `pressed`.
    std::uint8_t RunFrame();
    // -1 for left, 1 for right, 0 for neither this frame.
    float Direction() const;
    // Wraps the cursor into the page's range; back returns to the main menu.
    bool PageStart(int count);
    std::uint8_t pressed[40] = {};
};
