#include "GameEntities/HEADERS/Explosion.h"

#include "Components/EntityLibs/Collisionable.h"

namespace {
std::vector<Explosion::Blast>& List() {
    static std::vector<Explosion::Blast> blasts;
    return blasts;
}
} // namespace

void Explosion::Register(const MathLib::Vec3f& position, float radius, int ownerId, bool flag) {
    List().push_back({position, radius, ownerId, flag});
}

void Explosion::ClearAll() {
    List().clear();
}

const std::vector<Explosion::Blast>& Explosion::Blasts() {
    return List();
}

bool Explosion::IsInside(ENTITYcollisionable* entity, float scale, MathLib::Vec3f* position, int* ownerId,
                         bool* flag) {
    if (!entity) return false;
    const MathLib::Vec3f at = entity->matrix.row[3].Xyz();
    for (const Blast& b : List()) {
        const float reach = b.radius * scale;
        if ((at - b.position).Magnitude() < reach) {
            if (position) *position = b.position;
            if (ownerId) *ownerId = b.ownerId;
            if (flag) *flag = b.flag;
            return true;
        }
    }
    return false;
}
