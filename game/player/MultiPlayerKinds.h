// The two multiplayer player kinds: the co-op player and the player of every
// competitive mode. Each is a first-person player without a squad; they
// differ from the base player in their HUD and view, how team mates' damage
// reaches them, how they die in blasts, the competitive player's starting
// health from player one's profile, and its victory sound.
#pragma once

#include "game/player/MultiPlayerBodies.h"
#include "game/player/Player.h"

class BasicDialog;
class Save_Data;
namespace KAV {
class ISndResource;
}

namespace MultiPlayerRules {

// The profile the player number plays with (null outside 0-3 or without one).
const Save_Data* ProfileOf(int playerNumber);
// The body model of a table by its profile byte: a byte outside the table
// (profiles come from memory cards) takes entry 0.
const char* CoopBodyModel(int byte183);
const char* DeathMatchBodyModel(int byte201);
// The competitive starting health from player one's profile (bytes
// 188-191): a value that is not finite or not above 0 reads 500, the
// default, as does a missing profile.
float StartingHealth(const Save_Data* playerOne);
// The friendly-fire rule: whether damage from a source team reaches the
// player. Co-op: byte 1441 at 1 passes everything, otherwise team 4 (a
// player's bullets) is ignored. Competitive: byte 1442 at 1 passes
// everything; otherwise in team play the player's own team is ignored. A
// damage without its record (hasRecord false) is passed on.
bool DamageTaken(bool competitive, int friendlyFireByte, bool teamPlay, bool hasRecord, int sourceTeam,
                 int ownTeam);

} // namespace MultiPlayerRules

class ENTITYVEXACoopMultiMainPlayer : public ENTITYVEXAPlayer {
public:
    ~ENTITYVEXACoopMultiMainPlayer() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    using ENTITYVEXAPlayer::FromSpawn;
    void FromMap(PersistData* record, int mapIndex) override;
    // The base's, then the co-op HUD on screen stack 0, then its own view
    // numbered PlayerNumber.
    void InitialiseEntityMembers() override;
    // The HUD leaves the screen stack with the player.
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    // Blasts, then flash-bangs and shaped charges addressed to it.
    void PollWorldMessage() override;
    void DecrementHealth(float amount, void const* damage) override;
    // Death inside this frame's unobstructed high-explosive blast.
    void ProcessHeExplosion();

    // The co-op HUD (owned), null until the player is set up.
    BasicDialog* Hud = nullptr;

private:
    void DeleteMultiHud();
};

class ENTITYVEXADeathMatchMultiMainPlayer : public ENTITYVEXAPlayer {
public:
    static constexpr const char* kVictorySoundName = "Sfx\\Level-specific\\DMatch-Specific\\SecureAndHold\\Victory.wav";

    ~ENTITYVEXADeathMatchMultiMainPlayer() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    using ENTITYVEXAPlayer::FromSpawn;
    void FromMap(PersistData* record, int mapIndex) override;
    // The base's, then its view numbered PlayerNumber, the competitive HUD
    // on screen stack 0, the weapon raised, the victory sound.
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    // Blasts only: flash-bangs and shaped charges do not reach it.
    void PollWorldMessage() override;
    void DecrementHealth(float amount, void const* damage) override;
    // The base's, then the match's starting health for the player and its
    // three agent records.
    void InitAgentMembers() override;
    void SetWeaponModel() override;
    void ProcessHeExplosion();
    // The team its bullets carry: GameInfo::PlayerTeam of PlayerNumber.
    int PlayerTeamIndex() const;

    KAV::ISndResource* VictorySound = nullptr;
    BasicDialog* Hud = nullptr;

private:
    void DeleteMultiHud();
};
