// The game object and the menu input.
#include "game/flow/Game.h"

#include <cstdio>

#include "FrontEnd/GameInfo.h"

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

IGameInput* IGameInput::Instance() {
    static IGameInput input;
    return &input;
}
