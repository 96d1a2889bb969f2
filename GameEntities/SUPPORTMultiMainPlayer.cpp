// The steps the two multiplayer strats share: Init, the barrel smoke, the
// weapon and reload triggers, and the third-person body.
#include <algorithm>

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/Camera.h"
#include "GameEntities/HEADERS/MultiMainPlayers.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "game/player/PlayerSpawners.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"

namespace MultiMainPlayerStrat {

namespace {

// Spawns a companion of the class right after the player at its matrix,
// without values; -1 when none was made.
int SpawnMultiCompanion(ENTITYVEXAPlayer& player, const char* className) {
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    return w->WORLDSpawnEntityAfterParent(w->ClassIDFromName(className), player.id, &spawn);
}

void SpawnMultiCamera(ENTITYVEXAPlayer& player) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    // A block that cannot be set up skips the camera: no id, no messages.
    if (!spawn.MakeSpawnData(kCameraBlockBytes)) return;
    spawn.SetSpawnBlockINT(0);
    spawn.SetSpawnBlockFLOAT(ENTITYVEXAPlayer::DefaultPlayerCamFOV);
    spawn.SetSpawnBlockFLOAT(1.0f);
    spawn.SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 170.0f, 0.0f});
    spawn.SetSpawnBlockFLOAT(1.0f);
    spawn.SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 0.0f, 10000.0f});
    spawn.SetSpawnBlockFLOAT(1.0f);
    spawn.SetSpawnBlockINT(-1);
    const int made = w->WORLDSpawnEntityAfterParent(CameraFactoryBase.GetEntityID(), player.id, &spawn);
    if (made == -1) return;
    player.CameraID = player.cameraId = made;
    const MathLib::Vec3f at = player.matrix.row[3].Xyz();
    w->WORLDSendMessage(player.id, Camera::MSG_CAMERA_FOLLOW, made, at, player.id, nullptr);
    w->WORLDSendMessage(player.id, Camera::MSG_CAMERA_FOLLOW_BONE, made, at, 0, nullptr);
    w->WORLDSendMessage(player.id, Camera::MAKE_CAMERA_FOCUS, made, at, player.id, nullptr);
}

} // namespace

int Init(ENTITYVEXAPlayer& player) {
    // 1.
    player.SetWeaponModel();
    player.MakeThirdPersonPlayer();
    // 2.
    PlayerSpawners::SpawnGunFlare(player);
    // 3.
    SpawnMultiCompanion(player, "BrondelLevelRouter");
    SpawnMultiCompanion(player, "RoomRouter");
    // 4-5.
    SpawnMultiCamera(player);
    // 6. An action the arms have no animation for (no arms model on this
    // build) is granted at once, as the controls grant theirs.
    int forced = RetryUntil(player, [&player] {
        if (!player.GetAnimationRegisterEntry(0) || !player.HasAnimation(0)) return true;
        return player.MainActionChange(0, 0, ENTITYanimatedsentient::ACTION_NORMAL);
    });
    if (forced >= 0) return forced;
    // 7.
    player.RunTimer = player.IdleTimer = 0.0f;
    // (Scenes without a floor clear GravityOnInit, as for the squad strat.)
    if (ENTITYVEXAPlayer::GravityOnInit) player.SetGravity(true);
    // 8.
    forced = RetryUntil(player, [&player] { return player.GetMyLevelRouter(); });
    if (forced >= 0) return forced;
    PlayerTrace("%d strat ready: camera %d, flash %s", player.id, player.CameraID, player.GunFlare ? "made" : "none");
    return STATE_MAIN_LOOP;
}

int EmitBarrelSmoke(ENTITYVEXAPlayer& player) {
    if (!(player.BarrelSmokeLevel > 0.0f)) {
        player.BarrelSmokeLevel = 0.0f;
        return STATE_EMIT_BARREL_SMOKE;
    }
    const float dt = theWorld ? theWorld->frameStep : 0.0f;
    player.BarrelSmokeLevel = std::min(player.BarrelSmokeLevel, 1.0f) - dt;
    // A puff at the body's bone 2 when a draw in [0, 0.05) falls below the
    // frame time.
    if (theWorld && theWorld->WORLDRandRange(0.0f, 0.05f) < dt) {
        MathLib::Vec3f at = player.matrix.row[3].Xyz();
        player.GetBoneWorldPos(2, at);
        PlayerSpawners::SpawnBarrelSmokePuff(player, at);
    }
    if (player.BarrelSmokeLevel <= 0.0f) player.BarrelSmokeLevel = 0.0f;
    return STATE_EMIT_BARREL_SMOKE;
}

int AddWeaponFiringTriggers(ENTITYVEXAPlayer& player) {
    PlayerSpawners::ThreadHold hold(player);
    player.AddGlobalTrigger(STATE_MAKE_FIRE, TRIGGER_ANIMATION, 0, 3.0f);
    player.AddGlobalTrigger(STATE_MAKE_SHELL, TRIGGER_ANIMATION, 0, 6.0f);
    return 1;
}

int RemoveWeaponFiringTriggers(ENTITYVEXAPlayer& player) {
    PlayerSpawners::ThreadHold hold(player);
    player.DeleteTrigger(STATE_MAKE_FIRE, TRIGGER_ANIMATION, 3.0f, 1);
    player.DeleteTrigger(STATE_MAKE_SHELL, TRIGGER_ANIMATION, 6.0f, 1);
    return 1;
}

int AddReloadTrigger(ENTITYVEXAPlayer& player) {
    PlayerSpawners::ThreadHold hold(player);
    player.AddGlobalTrigger(STATE_RELOAD, TRIGGER_ANIMATION, 0, 4.0f);
    return 1;
}

int RemoveReloadTrigger(ENTITYVEXAPlayer& player) {
    PlayerSpawners::ThreadHold hold(player);
    player.DeleteTrigger(STATE_RELOAD, TRIGGER_ANIMATION, 4.0f, 1);
    return 1;
}

int MakeThirdPersonPlayer(ENTITYVEXAPlayer& player, const char* model) {
    PlayerSpawners::ThreadHold hold(player);
    WorldEntities* w = EntityWorld();
    const int made =
        w ? SpawnMultiCompanion(player, "ThirdPersonPlayer") : -1;
    player.SetThirdPersonPlayer(made);
    auto* body = dynamic_cast<ThirdPersonPlayer*>(player.GetThirdPersonPlayer());
    if (!body) return 0;
    body->DoImmediateWeaponSwitch(&player.Inventory.GetActiveWeapon().GetProfileAsWeaponProfile());
    const bool loaded = body->ENTITYLoadModel(model, nullptr);
    PlayerTrace("%d body %d made (\"%s\"%s)", player.id, made, model, loaded ? "" : ", not found");
    return 0;
}

} // namespace MultiMainPlayerStrat
