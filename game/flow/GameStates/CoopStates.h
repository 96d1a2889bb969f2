// The co-op campaign's own states (game type 1). The flow machine (slot 0)
// takes the single-player states for most names but its own pause menu
// (resume, restart, options, quit and, with cheats, the developer menu; the
// continues line under it) and continue menu (restart or quit after a
// failed mission). Each player's machine (slots 1-4) holds a normal play
// that does nothing and the player's own weapon and grenade choice, which
// the flow's equipment wait opens before a restart from the level's start.
#pragma once

#include <cstdint>

#include "game/flow/GameStates/GameMenuRenderer.h"
#include "game/flow/State.h"

extern const std::uint32_t COPauseText[5];
extern const std::uint32_t COContinueText[2];
constexpr std::uint32_t CoopPauseTitle = 0xeb91c228u;
constexpr std::uint32_t CoopContinueTitle = 0x8d20e8d7u;
constexpr std::uint32_t CoopContinuesText = 0xf97dec0du;
constexpr std::uint32_t CoopEquipmentTitle = 0xcdd5cb32u;
constexpr std::uint32_t CoopEquipmentInstruction = 0x3ec14a3bu;

class COState_Pause : public IState {
public:
    COState_Pause(int count, int cursor) : count(count), cursor(cursor) {}
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    void Exit() override;
    // The continues line: the text, a space and the continues left
    // (terminated within size units).
    static void ContinuesLine(char16_t* out, int size);

    int count = 4;
    int cursor = 0;
    int phase = 0; // 0 the menu takes input, 1 a question is open
    GMScreen screen;
    const char* pending = nullptr;
};

class COState_Continue : public IState {
public:
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;

    int cursor = 0;
    GMScreen screen;
    const char* pending = nullptr;
};

class COPState_NormalPlay : public IState {
public:
    const char* Run(const Context&) override { return nullptr; }
};

class COPState_EquipmentSelect : public IState {
public:
    COPState_EquipmentSelect();
    void Enter() override;
    const char* Run(const Context& context) override;
    void Render(const Context& context) override;
    // The first index 0..last whose entry is `value`; 0 when none or when
    // last is negative.
    static int FindCurrentWeaponInList(const int* list, int last, int value);

    int cursor = 0;
    int weapon = 0;
    int secondary = 0;
    int grenade = 0;
    GMOptionsScreen screen;
    GMOption options[2];
    const char* pending = nullptr;
    std::uint8_t firstRun = 1;

private:
    void SetUp(const Context& context);
    // Whether the page stands aside (another paused state over the world).
    static bool Aside(const struct GameStateData* data);
};
