// The entity of an info node that has scripts: it starts the node's events
// when the players enter or leave the node's area.
#pragma once

#include <vector>

#include "Components/EntityLibs/Sentient.h"

class WorldMapInfoNode;

class InfoNodeSentient : public ENTITYsentient {
public:
    struct TriggerEvent {
        int kind;  // 0 start once, 1 on entering, 2 on leaving
        int event; // event index of the record
    };
    ~InfoNodeSentient() override;
    void FromMap(PersistData* record, int mapIndex) override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void Despatch(int state, bool isTrigger) override;
    bool TriggerBoxIsEntered();

    unsigned char started = 0;
    int triggerMode = 0; // 0 no area event yet, 1 entered, 2 left
    std::vector<TriggerEvent> triggerEvents;

private:
    WorldMapInfoNode* MyNode();
    int Idle();
};

// The players-in-area condition of a node: the members of the world group
// "PLAYER" against the node's area.
bool PlayersInArea(const WorldMapInfoNode& node);
