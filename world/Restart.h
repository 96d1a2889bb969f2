// Restart points: which entity carries which restart number, the current
// one, and where the squad is placed at each.
#pragma once

#include <map>

#include "world/WorldManagers.h"

class RestartManager : public IRestartManager {
public:
    explicit RestartManager(World* world) : world(world) {}
    void SetCurrentRestartPoint(int number) override;
    int GetCurrentRestartPoint() override;
    MathLib::Matrix GetRestartPointMatrix(int number, AGENT agent) override;
    void BindRestartPointToEntity(int number, RestartPoint* point) override;
    void Restart() override;
    bool IsRestartPointBound(int number) override;

private:
    int currentRestartPoint = -1;
    World* world;
    std::map<int, int> bindings; // restart number to entity id
};
