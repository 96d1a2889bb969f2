// The level's combat points: info nodes of types 4 to 7 turned into records
// once the level has started, with the lean, step and roll room found near
// each, the set of points whose zone holds a player, and their owners.
#pragma once

#include <list>
#include <vector>

#include "game/ai/Brain.h"

class WorldMapInfoNode;

class CombatPointContainer {
public:
    int nodeIndex = -1;
    int owner = -1;
    unsigned int flags = 0;
    // The info node of the point (null when the map no longer has it).
    WorldMapInfoNode* Node() const;
};

// Space bits of a point.
enum : unsigned int {
    CPF_LEAN_A = 0x2,
    CPF_LEAN_B = 0x4,
    CPF_STEP_PLUS = 0x8,
    CPF_STEP_MINUS = 0x10,
    CPF_ROLL_PLUS = 0x20,
    CPF_ROLL_MINUS = 0x40,
};

class CombatPointManager {
public:
    using Iterator = std::list<CombatPointContainer*>::iterator;

    CombatPointManager();
    ~CombatPointManager();
    CombatPointManager(const CombatPointManager&) = delete;
    CombatPointManager& operator=(const CombatPointManager&) = delete;

    bool CombatPointManagerUpdate();
    void Update() { CombatPointManagerUpdate(); }
    void Init();
    static unsigned int CheckLeanPoint(const WorldMapInfoNode& node);
    static unsigned int CheckPointForRollAndStepSpace(const WorldMapInfoNode& node);
    CombatPointContainer* GetClosestValidCombatPoint(int owner, const MathLib::Vec3f& position);
    CombatPointContainer* GetClosestCombatPoint(int owner, const MathLib::Vec3f& position);
    bool ReleaseCombatPoint(int owner);
    Iterator BeginCombatPointListIterator() { return points.begin(); }
    CombatPointContainer* NextCombatPointContainer(Iterator& it);
    void DebugCombatPoints();
    static void RenderCombatPoint(const WorldMapInfoNode& node, unsigned int colour);

    bool IsInitialised() const { return initialised != 0; }
    const std::list<CombatPointContainer*>& Points() const { return points; }
    const std::list<CombatPointContainer*>& ValidPoints() const { return validPoints; }

private:
    // The valid points' positions side by side (one array a coordinate, in
    // list order, padded to whole groups of eight), so that the closest-point
    // search reads one small table four points at a time instead of each
    // point's info node. Rebuilt when the valid list changes or the map's
    // info-node storage is not the one it was built from.
    void RefreshValidTable();

    static CombatPointContainer* Closest(const std::list<CombatPointContainer*>& list, int owner,
                                         const MathLib::Vec3f& position);
    void UpdateZones();

    std::list<CombatPointContainer*> points;
    Iterator cursor;
    std::list<CombatPointContainer*> validPoints;
    std::vector<float> validX, validY, validZ;
    std::vector<CombatPointContainer*> validContainers;
    std::vector<float> validRanks; // scratch of the search
    bool validTableStale = true;
    const WorldMapInfoNode* validTableNodes = nullptr;
    int validTableNodeCount = 0;
    int initialised = 0;
    BrainTimer startTimer{-10000.0f, 1.0f};
    int startTimerRunning = 0;
};

// The world's "Show CombatPoints" debug switch.
extern unsigned char gShowCombatPoints;
