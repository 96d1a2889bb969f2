// The game object and the menu input.
#include "game/flow/Game.h"
#include "game/flow/MultiPlayerGame.h"
#include "game/flow/SinglePlayerGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "Vorn/Vorn.h"
#include "core/InSys.h"
#include "core/MainLoop.h"
#include "core/Ps2Input.h"
#include "core/TrcCheckers.h"
#include "Components/EntityLibs/Collisionable.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "game/flow/GameMission.h"
#include "platform/host/Settings.h"
#include "world/SceneView.h"
#include "world/World.h"
#include "world/WorldManagers.h"

Game* Game::instance = nullptr;

namespace {
int gPlayerSlots[Game::kMaxPlayerSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

// The developer pause menu's render options that the host asks to have on
// from the start, set as that page sets them: the world's debug text,
// trigger-box and sound-region drawing, and the surveillance cameras' cones.
void GameApplyHostRenderSwitches() {
    for (int n : platform::GetSettings().renderSwitches) {
        if (n == 2) {
            CCTVCamera::SetShowCones(true);
            continue;
        }
        if (!theWorld) continue;
        if (n == 0) theWorld->renderDebugSwitches[BrondelsWorld::kRenderDebugText] = true;
        if (n == 1) theWorld->renderDebugSwitches[BrondelsWorld::kRenderTriggerBoxes] = true;
        if (n == 3) theWorld->renderDebugSwitches[BrondelsWorld::kRenderAmbientRegions] = true;
    }
}
} // namespace

int Game::RegisterPlayer(int entityId) {
    for (int slot = 0; slot < kMaxPlayerSlots; ++slot)
        if (gPlayerSlots[slot] == entityId) return slot;
    for (int slot = 0; slot < kMaxPlayerSlots; ++slot) {
        if (gPlayerSlots[slot] != -1) continue;
        gPlayerSlots[slot] = entityId;
        return slot;
    }
    return -1;
}

int Game::FindFreePlayerSlot() {
    for (int slot = 0; slot < 4; ++slot)
        if (gPlayerSlots[slot] == -1) return slot;
    return -1;
}

void Game::UnregisterPlayer(int entityId) {
    for (int& slot : gPlayerSlots)
        if (slot == entityId) slot = -1;
}

void Game::ClearPlayers() {
    for (int& slot : gPlayerSlots) slot = -1;
}

int Game::GetPlayerCount() const {
    int n = 0;
    while (n < kMaxPlayerSlots && gPlayerSlots[n] != -1) ++n;
    return n;
}

ConfigFile g_ConfigFile;

bool Game::NotifyGameEvent(GameEventID_e event, void* value) {
    // The per-frame events are not kept: the list would grow every frame.
    if (event >= 4 && event <= 7) return false;
    std::uint32_t bits = 0;
    if (value) std::memcpy(&bits, value, sizeof bits);
    notifiedEvents.push_back(NotifiedEvent{event, bits});
    if (event == GAME_EVENT_HUD_MESSAGE && value) {
        GameHudMessage* m = static_cast<GameHudMessage*>(value);
        if (m->slot < 0 || m->slot > 3) return false;
        m->text = messageBuffers[m->slot].NewMessage(m->key);
        m->text[0] = 0;
        return true;
    }
    if (event == GAME_EVENT_NOTICE && value) {
        const GameNotice* n = static_cast<const GameNotice*>(value);
        for (int slot = 0; slot < 4; ++slot) {
            if (gPlayerSlots[slot] == -1) continue;
            char16_t* text = messageBuffers[slot].NewMessage(n->key);
            // The line holds 127 characters and the terminator.
            char16_t line[1024] = {};
            char16_t* end = AddStringToBuffer(line, n->textId);
            const long count = std::min<long>(end - line, GameMessageBuffer::kChars - 1);
            std::copy(line, line + count, text);
            text[count] = 0;
        }
        return true;
    }
    return false;
}

void Game::MessagePlacement(float left, float top, float right, float bottom, int players, bool alive, float& x,
                            float& y, bool& centred) {
    const float cx = (left + right) * 0.5f;
    y = (top + bottom) * 0.5f;
    centred = !alive;
    x = alive ? cx - (players < 3 ? 280.0f : 120.0f) : cx;
}

int Game::FindPlayerNum(int entityId) const {
    if (entityId < 0) return -1;
    for (int slot = 0; slot < 4; ++slot)
        if (gPlayerSlots[slot] == entityId) return slot;
    return -1;
}

namespace {

// The fixed camera the game's overlays render through: transparent, so the
// picture is not cleared, and a scene request of 16 (screen triangles only).
class MenuCamera : public Vorn::ICamera {
public:
    explicit MenuCamera(Vorn::IViewport* viewport) : viewport(viewport) {}
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0.0f, 0.0f, 0.0f, 0.0f); }
    int GetSceneRequest() override { return 16; }
    Vorn::IViewport* GetViewport() override { return viewport; }
    const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    // A 60-degree vertical field, near 10, far 50000, aspect 0.75.
    const MathLib::Matrix& GetPerspectiveMatrix() override {
        const float f = 1.0f / std::tan(0.5236f);
        projectionMatrix = MathLib::Matrix::_identity;
        projectionMatrix.row[0].x = 0.75f * f;
        projectionMatrix.row[1].y = f;
        projectionMatrix.row[2].z = 1.0002f;
        projectionMatrix.row[2].w = 1.0f;
        projectionMatrix.row[3].z = -10.002f;
        projectionMatrix.row[3].w = 0.0f;
        projection = Vorn::VornProjectionData{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
        return projectionMatrix;
    }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

private:
    Vorn::IViewport* viewport;
    MathLib::Matrix projectionMatrix = MathLib::Matrix::_identity;
    Vorn::VornProjectionData projection{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
};

} // namespace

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
    const int type = pGameInfo ? pGameInfo->GameType : 0;
    if (type == 1) return new CoopGame;
    if (IsGameTypeCompetitiveMultiplayer(type)) {
        auto* game = new DeathMatchGame;
        game->Init(std::clamp(pGameInfo->HighestPlayerIndex + 1, 1, 4));
        return game;
    }
    if (type == 0) return new SinglePlayerGame;
    return new Game;
}

void Game::LevelFileNameFromGameInfo(char* buffer, unsigned int size) {
    if (!buffer || size == 0) return;
    // Until the mission table exists every mission is mission 1; the
    // profile's byte 255 holds the sub-section (from 1).
    int subSection = 1;
    if (pGameInfo && pGameInfo->RestartType != 0) subSection = pGameInfo->ActiveProfile[0]->U8(SaveOffset::SubSection);
    std::snprintf(buffer, size, "1-%02d", subSection);
}

void Game::Run(float) {
    if (theWorld && (theWorld->flags & WORLD_FLAG_PAUSED)) return;
    const int type = pGameInfo ? pGameInfo->GameType : 0;
    if (!firstRunDone) {
        firstRunDone = true;
        GameApplyHostRenderSwitches();
        // A level restarted from a record gives its objectives their state
        // back; a competitive game shows its mode's props (the deathmatch
        // game's construction has switched on pickups and health points).
        if (type == 0) {
            if (const RESTART_INFO* record = GameMission::CurrentRestartRecord())
                GameMission::RestoreObjectives(*record);
        }
        if (IsGameTypeCompetitiveMultiplayer(type)) GameMission::ShowModeProps(type);
    }
    if (type == 0) missionEnded = GameMission::NormalPlayRules(missionEnded);
    for (int slot = 0; slot < 4; ++slot)
        if (gPlayerSlots[slot] != -1) messageBuffers[slot].Process();
}

void Game::CollectRestartInfo(RESTART_INFO* info) {
    if (!info) return;
    IRestartManager* restart = theWorld ? theWorld->GetRestartManager() : nullptr;
    info->SetRestartPoint(restart ? restart->GetCurrentRestartPoint() : -1);
    GameMission::CollectObjectivesAndCounter(*info);
}

int Game::GetPlayerID(int slot) const {
    if (slot < 0 || slot >= kMaxPlayerSlots) return -1;
    if (gPlayerSlots[slot] != -1) return gPlayerSlots[slot];
    return slot == 0 && GetPlayerCount() == 0 ? 0 : -1;
}

// The overlay pass: the console-requirement messages, then one render
// through the fixed camera, without the game's brightness scaling.
void Game::Render(float) {
    MenuCamera camera(theVorn ? theVorn->GetDisplayViewport() : nullptr);
    Vorn::IGammaManager* gamma = theVorn ? theVorn->GetGammaManager() : nullptr;
    float savedScale = 1.0f;
    if (gamma) {
        savedScale = gamma->GetScale();
        gamma->SetScale(1.0f);
    }
    TrcMessageRenderCallback();
    if (theWorld && !(theWorld->flags & WORLD_FLAG_PAUSED)) {
        const int players = GetPlayerCount();
        for (int slot = 0; slot < 4; ++slot) {
            Entity* player = gPlayerSlots[slot] == -1 ? nullptr : theWorld->GetEntityFromWorld(gPlayerSlots[slot]);
            WorldSceneView* view = player ? player->GetMyWorldSceneView() : nullptr;
            if (!view) continue;
            const RenderViewPort& port = view->GetMyRenderViewPort();
            ENTITYcollisionable* body = dynamic_cast<ENTITYcollisionable*>(player);
            const bool alive = !body || body->MyHealth() > 0.0f;
            float x, y;
            bool centred;
            MessagePlacement(port.left, port.top, port.right, port.bottom, players, alive, x, y, centred);
            messageBuffers[slot].Render(x, y, centred);
        }
    }
    if (theWorld) theWorld->RenderFromCameraView(&camera);
    if (gamma) gamma->SetScale(savedScale);
}

bool Game::IsMultiplayer() const {
    return pGameInfo && pGameInfo->GameType != 0;
}

bool IGameInput::IsPressed(int player, int button) const {
    if (button != 0 || player < 0 || player >= GameInfo::kMaxPlayers || !theVorn || !pGameInfo) return false;
    const int port = pGameInfo->PlayerPort[player];
    auto* manager = static_cast<InSys::Manager*>(theVorn->GetInputManager());
    if (port == GameInfo::kNoPort || !manager) return false;
    const InSys::Device* pad = manager->GetPortDevice(static_cast<unsigned>(port));
    return pad && pad->GetControlSet() == &Ps2Input::dualshock_controlset &&
           (pad->GetControlFlags(Ps2Input::DS_CROSS) & InSys::FLAG_WENT_DOWN) != 0;
}

IGameInput* IGameInput::Instance() {
    static IGameInput input;
    return &input;
}

std::uint8_t Game::DebugOptionDisplayHUD = 1;

bool Game::ShouldHUDRender(int) {
    return DebugOptionDisplayHUD != 0;
}
