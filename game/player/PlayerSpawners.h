// The weapon callbacks every player strat shares (the campaign leader's and
// the two multiplayer kinds'): the muzzle flash, bullets, thrown and door
// grenades, glow sticks and the zoom camera. Each strat's override calls the
// one it needs with its own values, so the spawn blocks are written once.
#pragma once

#include "Components/MathLib/MathLib"

class ENTITYVEXAPlayer;
class Thread;

namespace PlayerSpawners {

// Keeps the behaviour thread from switching while a callback spawns.
class ThreadHold {
public:
    explicit ThreadHold(ENTITYVEXAPlayer& player);
    ~ThreadHold();
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

private:
    Thread* thread;
};

// Spawns the muzzle-flash entity after the player (kept in GunFlare; null
// when it could not be made).
void SpawnGunFlare(ENTITYVEXAPlayer& player);
// The barrel smoke, the last-flash time, the body's and the muzzle flash's
// flash for the active weapon. Answers 1.
int MakeFlare(ENTITYVEXAPlayer& player);
// One bullet per pellet from the eye towards the aim point, with the team
// word and the damage factor the strat gives. Answers 1.
int MakeBullet(ENTITYVEXAPlayer& player, int team, float damageScale);
// A thrown (or dropped, when the fuse is out) grenade, or one dropped
// through a door (thrown false, door the door's id). Answers 1.
int SpawnGrenade(ENTITYVEXAPlayer& player, bool thrown, int door);
// A glow stick after the player, added to its glow-stick list; the campaign
// strat first sets the throw speed to 500 (setSpeed), the multiplayer
// strats keep the current one. Answers 1.
int SpawnGlowStick(ENTITYVEXAPlayer& player, bool setSpeed);
// The spent shell of a shot, after the player relative to its shell-eject
// bone: {VECTOR 0, VECTOR 0, INT 3, INT weapon, VECTOR eject velocity,
// INT 3}; nothing in the scope view or with the magazine empty. Answers 1.
int SpawnShell(ENTITYVEXAPlayer& player);
// One barrel-smoke puff: a particle system at `at` (the body's bone 2) with
// the 232-byte smoke block. Answers the new entity's id, -1 when none.
int SpawnBarrelSmokePuff(ENTITYVEXAPlayer& player, const MathLib::Vec3f& at);
// The zoom camera ({INT 1, FLOAT 53}) after the player: its id goes to
// ZoomCameraID (-1 when none). Answers whether one was made.
int SpawnZoomCamera(ENTITYVEXAPlayer& player);

} // namespace PlayerSpawners
