// Where players are put: multiplayer spawn points (found by the game modes
// through their world groups) and teleports that move one player to their
// own place the first time one of their level flags is set. Checkpoints are
// RestartPoint (RestartPoint.h).
#pragma once

#include <cstdint>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "GameEntities/HEADERS/RestartPoint.h"

class PlayerSpawnPoint : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    int SpawnGameType = 0;
    int SpawnTeam = 0;
    // The state byte secure the flag clears when its match starts.
    std::uint8_t FlagState = 0;

private:
    int Init();
    int MainLoop();
};

class PlayerTeleport : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    void UpdateState();

    int TeleportPlayer = 0;
    int TeleportFlagCount = 0;
    std::vector<int> TeleportFlags;

private:
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<PlayerSpawnPoint> PlayerSpawnPointFactoryBase;
extern EntityFactoryOf<PlayerTeleport> PlayerTeleportFactoryBase;
