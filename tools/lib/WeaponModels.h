// The models of what the weapons throw and drop in a level: each grenade
// kind's own can (the thrown grenade's model by its type, and the plain
// fragmentation grenade), the three shell casings and the bean-bag round.
// Small lit shapes in the models' own units (the grenade about 14 tall, a
// casing 2 to 6 long), each kind told apart by its proportions and colour.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriter.h"

namespace tools {

struct WeaponModel {
    std::string name;
    std::vector<MeshVertex> mesh;
};
// Every model, in a fixed order: the grenades by type 0-4, the
// fragmentation grenade, the shells by type 0-2, the bean bag.
std::vector<WeaponModel> WeaponModels();
// Adds each as a lit model record under its name.
void AddWeaponModels(QibWriter& w);

} // namespace tools
