// The restart manager.
#include "world/Restart.h"

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/RestartPoint.h"
#include "core/DbgPrint.h"
#include "world/World.h"

namespace {

// Offsets in the restart point's frame, by agent (sniper, tech, leader):
// at the level's first restart point the agents stand in front of it, at
// every later one behind it.
const MathLib::Vec3f kFirstOffsets[3] = {{-100.0f, 0.0f, 100.0f}, {100.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 0.0f}};
const MathLib::Vec3f kLaterOffsets[3] = {{-100.0f, 0.0f, -100.0f}, {100.0f, 0.0f, -100.0f}, {0.0f, 0.0f, 0.0f}};

} // namespace

IRestartManager* IRestartManager::Create(World* world) {
    return new RestartManager(world);
}

void RestartManager::SetCurrentRestartPoint(int number) {
    if (number < -1) DbgPrint("WARNING: RestartManager::SetCurrentRestartPoint: Negative restart point?!\n");
    // The number is stored even after the warning; -1 passes silently and stands for no point
    // chosen.
    currentRestartPoint = number;
}

int RestartManager::GetCurrentRestartPoint() {
    // The map is sorted by number, so begin() is the lowest bound number: with 3 and 7 bound and
    // none chosen, the answer is 3.
    if (pGameInfo && pGameInfo->GameType == 0 && currentRestartPoint == -1 && !bindings.empty())
        return bindings.begin()->first;
    return currentRestartPoint;
}

void RestartManager::BindRestartPointToEntity(int number, RestartPoint* point) {
    if (bindings.count(number)) {
        DbgPrint("WARNING: Restart point number %d registed twice.\n", number);
        return;
    }
    // The first binding of a number wins. A null point stores id -1, and the number still counts
    // as bound.
    bindings[number] = point ? point->id : -1;
}

void RestartManager::Restart() {
    // The current number is kept, so it applies again to whatever is bound under it next.
    bindings.clear();
}

bool RestartManager::IsRestartPointBound(int number) {
    return bindings.count(number) != 0;
}

MathLib::Matrix RestartManager::GetRestartPointMatrix(int number, AGENT agent) {
    auto it = bindings.find(number);
    if (it == bindings.end()) {
        DbgPrint("WARNING: RestartManager::GetCurrentRestartPointAsEntity: Requested unbound restart point %d.\n",
                 number);
        return MathLib::Matrix::_identity;
    }
    // Bindings hold ids, not pointers, so the entity is looked up afresh on each request.
    Entity* e = world ? world->GetEntityFromWorld(it->second) : nullptr;
    if (!e) {
        DbgPrint("WARNING: RestartManager::GetCurrentRestartPointAsEntity: Entity bound to restart point %d could not "
                 "be found.\n",
                 number);
        return MathLib::Matrix::_identity;
    }
    if (e->classId != world->ClassIDFromName("RestartPoint"))
        DbgPrint("WARNING: Alleged restart point %d was not of type RestartPoint?!\n", number);
    const MathLib::Matrix* pm = e->GetMatrix();
    const MathLib::Matrix M = pm ? *pm : MathLib::Matrix::_identity;
    MathLib::Vec3f o{0.0f, 0.0f, 0.0f};
    if (agent >= 0 && agent <= 2) {
        // "First" means the lowest number bound now. The find above succeeded, so the map is not
        // empty here.
        o = (number == bindings.begin()->first ? kFirstOffsets : kLaterOffsets)[agent];
    } else {
        DbgPrint("WARNING: RestartManager::GetRestartPointMatrix: agent %d out of range.\n", static_cast<int>(agent));
    }
    MathLib::Matrix out = M;
    // The offset runs along the point's own axes and only the position changes, not the facing.
    // With unrotated axes and a point at (10, 0, 20), agent 0 at the first point lands at (-90, 0,
    // 120).
    out.row[3] = {o.x * M.row[0].x + o.y * M.row[1].x + o.z * M.row[2].x + M.row[3].x,
                  o.x * M.row[0].y + o.y * M.row[1].y + o.z * M.row[2].y + M.row[3].y,
                  o.x * M.row[0].z + o.y * M.row[1].z + o.z * M.row[2].z + M.row[3].z, 1.0f};
    return out;
}
