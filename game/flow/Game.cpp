// The game object and the menu input.
#include "game/flow/Game.h"

#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "Vorn/Vorn.h"
#include "core/InSys.h"
#include "core/MainLoop.h"
#include "core/Ps2Input.h"
#include "core/TrcCheckers.h"

Game* Game::instance = nullptr;

Game::Game() {
    instance = this;
}

Game::~Game() {
    if (instance == this) instance = nullptr;
}

Game* Game::Instance() {
    return instance;
}

Game* Game::CreateFromGameInfo() {
    return new Game;
}

void Game::LevelFileNameFromGameInfo(char* buffer, unsigned int size) {
    if (!buffer || size == 0) return;
    const Save_Data& profile = GameInfo::ActiveProfile[0];
    int subSection = GameInfo::RestartType == 0 ? 1 : profile.SubSection + 1;
    std::snprintf(buffer, size, "%d-%02d", profile.Mission, subSection);
}

void Game::Run(float) {}

void Game::CollectRestartInfo(RESTART_INFO*) {}

int Game::GetPlayerID(int slot) const {
    return slot == 0 ? 0 : -1;
}

void Game::Render(float) {
    TrcMessageRenderCallback();
}

bool Game::IsMultiplayer() const {
    return GameInfo::GameType != 0;
}

bool IGameInput::IsPressed(int player, int button) const {
    if (button != 0 || player < 0 || player >= GameInfo::kMaxPlayers || !theVorn) return false;
    const int port = GameInfo::PlayerPort[player];
    auto* manager = static_cast<InSys::Manager*>(theVorn->GetInputManager());
    if (port < 0 || !manager) return false;
    const InSys::Device* pad = manager->GetPortDevice(static_cast<unsigned>(port));
    return pad && pad->GetControlSet() == &Ps2Input::dualshock_controlset &&
           (pad->GetControlFlags(Ps2Input::DS_CROSS) & InSys::FLAG_WENT_DOWN) != 0;
}

IGameInput* IGameInput::Instance() {
    static IGameInput input;
    return &input;
}
