/*
 * Adds to the animated sentient an owned model modifier and a collision pass that pushes sideways.
 * Setup flags the entity and its model as humanoid, and removal or destruction frees the modifier.
 * BasicCollision drains the queue of contact records into one displacement.
 */
#include "Components/EntityLibs/Humanoid.h"

#include "Components/EntityLibs/ModelInstance.h"
#include "Vorn/Renderable.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

ENTITYhumanoid::~ENTITYhumanoid() {
    delete humanoidModifier;
}

void ENTITYhumanoid::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
}

void ENTITYhumanoid::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
}

void ENTITYhumanoid::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    flagsA |= ENTITY_HUMANOID;
    collisionStatus |= COLLSTAT_HUMANOID;
    humanoidModifier = nullptr;
    if (model) model->SetIsHumanoidWRTCollision();
}

void ENTITYhumanoid::RemoveMeFromWorld(bool fromOwnThread) {
    if (humanoidModifier) {
        // Detached before deletion so that the model isn't left with a freed modifier; the null
        // afterwards keeps the destructor from deleting it twice.
        if (model) model->RemoveModifier(humanoidModifier);
        delete humanoidModifier;
        humanoidModifier = nullptr;
    }
    ENTITYanimatedsentient::RemoveMeFromWorld(fromOwnThread);
}

Vec3f ENTITYhumanoid::BasicCollision() {
    Vec3f total{0, 0, 0};
    WorldEntities* w = EntityWorld();
    while (!collisionModel.records.empty()) {
        COLLISION_REC rec = collisionModel.records.front();
        collisionModel.records.pop_front();
        // Kind 1 is a contact with an entity, skipped if that entity is gone or flagged; kind 0
        // goes straight to the push.
        if (rec.otherKind == 1) {
            Entity* other = w ? w->GetEntityFromWorld(rec.otherId) : nullptr;
            if (!other || (other->flagsA & ENTITY_IGNORED_BY_HUMANOID)) continue;
            EntityCollisionHandler(this, rec, true);
        } else if (rec.otherKind != 0) {
            continue;
        }
        rec.push.y = 0.0f;
        UpdateCollisionDisplacement(rec.push, total);
        flagsA |= ENTITY_COLLIDED;
    }
    return total;
}
