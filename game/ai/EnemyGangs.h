// The three gangs that oppose the player: each fixes the NPC group (the
// vocal sound row and the combat-point dice) and a default NPC kind; the
// rest is the enemy's.
#pragma once

#include "game/ai/EnemyNPC.h"

class ENTITYVEXAStreetGangNPC : public ENTITYVEXAEnemyNPC {
public:
    ENTITYVEXAStreetGangNPC() {
        npcKind = 2;
        npcGroup = 0;
    }
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXAEnemyNPC::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int index) override { ENTITYVEXAEnemyNPC::FromMap(record, index); }
};

class ENTITYVEXADrugGangNPC : public ENTITYVEXAEnemyNPC {
public:
    ENTITYVEXADrugGangNPC() {
        npcKind = 6;
        npcGroup = 1;
    }
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXAEnemyNPC::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int index) override { ENTITYVEXAEnemyNPC::FromMap(record, index); }
};

class ENTITYVEXABrondelNPC : public ENTITYVEXAEnemyNPC {
public:
    ENTITYVEXABrondelNPC() {
        npcKind = 10;
        npcGroup = 2;
    }
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYVEXAEnemyNPC::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int index) override { ENTITYVEXAEnemyNPC::FromMap(record, index); }
};
