// The player's collision: its shapes sized to the posture each collision
// pass, and the correction of each frame's motion: contacts with entities
// become response planes, then the body is swept as spheres through the
// level so that it slides along walls. The head's contacts tell the crouch
// control whether the player may stand.
#include <algorithm>
#include <memory>

#include "collision/Capsule.h"
#include "collision/Collision.h"
#include "collision/Response.h"
#include "collision/STree.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/WorldEntities.h"

namespace {

constexpr int kCollisionHeadTag = 9;
constexpr int kCollisionBodyTag = 18;
constexpr int kCollisionArmTag = 3;
// The swept set's largest size (the sweep's own limit).
constexpr unsigned kCollisionMaxSpheres = 16;

// The one response shared by all players, made on first use.
Collision::ColResponse& CollisionSharedResponse() {
    static Collision::ColResponse response;
    return response;
}

// The player's sphere-tree nodes tagged 18 (none without a model or tree).
int CollisionBodyNodes(const Collision::STree* tree) {
    if (!tree) return 0;
    int n = 0;
    for (int i = 0; i <= tree->lastIndex && i < Collision::STree::kNodes; ++i)
        if (tree->nodes[i].id == kCollisionBodyTag) ++n;
    return n;
}

} // namespace

void ENTITYVEXAPlayer::CollisionModelUpdate(MathLib::Matrix const& m) {
    // 1.
    ENTITYanimatedsentient::CollisionModelUpdate(m);
    // 2. A model without a tree or capsule list keeps its shapes.
    if (model) {
        const float eye = CrouchSpring.GetCurrent();
        const bool crouching = IsCrouching();
        // 3, 4.
        const MathLib::Vec4f head{0.0f, eye - 5.0f, 0.0f, 70.0f};
        const MathLib::Vec4f body{0.0f, crouching ? 70.0f : 100.0f, 0.0f, 60.0f};
        if (Collision::STree* tree = model->MySTree())
            for (int i = 0; i <= tree->lastIndex && i < Collision::STree::kNodes; ++i) {
                if (tree->nodes[i].id == kCollisionHeadTag) tree->nodes[i].sphere.v = head;
                if (tree->nodes[i].id == kCollisionBodyTag) tree->nodes[i].sphere.v = body;
            }
        // 5.
        if (Collision::MC_CapsuleList* capsules = model->MyCapsuleList()) {
            Collision::MC_Capsule* c = capsules->Capsules();
            for (std::uint32_t i = 0; c && i < capsules->Count(); ++i)
                if (c[i].id == kCollisionBodyTag) {
                    c[i].a.y = crouching ? 55.0f : 85.0f;
                    c[i].b.y = crouching ? 90.0f : 120.0f;
                }
        }
    }
    // 6.
    CheckFalling();
}

MathLib::Vec3f ENTITYVEXAPlayer::BasicCollision() {
    // 1.
    const MathLib::Vec3f zero{0.0f, 0.0f, 0.0f};
    const MathLib::Vec3f start = matrix.row[3].Xyz();
    CollisionFlags &= ~0x1;
    Collision::ColResponse& response = CollisionSharedResponse();
    response.count = 0;
    WorldEntities* w = EntityWorld();
    const bool crouching = IsCrouching();
    // 2. The records, oldest first.
    while (!collisionModel.records.empty()) {
        COLLISION_REC rec = collisionModel.records.back();
        collisionModel.records.pop_back();
        if (rec.otherKind == 0) {
            if (rec.ownContactNumber == kCollisionHeadTag) {
                CollisionFlags |= 0x1;
                if (crouching) flagsA |= ENTITY_COLLIDED;
            } else {
                flagsA |= ENTITY_COLLIDED;
            }
        } else if (rec.otherKind == 1) {
            Entity* other = w ? w->GetEntityFromWorld(rec.otherId) : nullptr;
            // A record naming an entity that is gone: no handler, no plane.
            if (!other) continue;
            if (!(other->flagsA & ENTITY_IGNORED_BY_HUMANOID)) {
                EntityCollisionHandler(dynamic_cast<ENTITYcollisionable*>(other), rec, true);
                flagsA |= ENTITY_COLLIDED;
            }
            flagsA |= ENTITY_COLLIDED;
            if (rec.ownContactNumber == 21) continue;
            if ((other->flagsA & ENTITY_IGNORED_BY_HUMANOID) ||
                (rec.otherContactNumber >= 14 && rec.otherContactNumber <= 18))
                continue;
            // The plane through the start pushed out by the contact's depth.
            const MathLib::Vec3f n = rec.contactNormal;
            const float s = rec.push.Magnitude();
            response.AddPlane(n, start + n * s);
        }
    }
    // A player without a collision model (no arms model yet) gets no
    // records: its body is swept every frame it moves instead.
    const bool modelless = !model || !model->MySTree();
    if (!modelless && !(flagsA & ENTITY_COLLIDED)) {
        // 3.
        if (controlsTrace.sweep != 0) {
            controlsTrace.sweep = 0;
            PlayerTrace("%d sweep off", id);
        }
        return zero;
    }
    flagsA &= ~ENTITY_COLLIDED;
    const MathLib::Vec3f velocity = displacement;
    if (modelless && velocity.Magnitude() == 0.0f && response.count == 0) return zero;
    // 4. The spheres, centred on the current position.
    MathLib::Sphere4 spheres[kCollisionMaxSpheres];
    unsigned count = 0;
    const Collision::STree* tree = model ? model->MySTree() : nullptr;
    const int bodyNodes = CollisionBodyNodes(tree);
    if (crouching && bodyNodes > 0) {
        for (int i = 0; i <= tree->lastIndex && i < Collision::STree::kNodes && count < kCollisionMaxSpheres; ++i)
            if (tree->nodes[i].id == kCollisionBodyTag) {
                const MathLib::Vec4f& c = tree->nodes[i].sphere.v;
                spheres[count++].v = MathLib::Vec4f{start.x + c.x, start.y + c.y, start.z + c.z, 33.0f};
            }
    } else if (crouching) {
        spheres[count++].v = MathLib::Vec4f{start.x, start.y + 70.0f, start.z, 33.0f};
    } else {
        spheres[count++].v = MathLib::Vec4f{start.x, start.y + 110.0f, start.z, 55.0f};
    }
    // 5. Made for the larger of the crouched and standing counts.
    if (!SweptCollision) {
        const unsigned n = std::min<unsigned>(kCollisionMaxSpheres, std::max(1, bodyNodes));
        SweptCollision =
            new Collision::MultiSphereSweptCollision(n, collisionId, 0x11, 8, &Collision::WorldCollisionMgr());
    }
    // Spheres the set does not hold repeat the first one.
    for (unsigned i = count; i < SweptCollision->count && i < kCollisionMaxSpheres; ++i) spheres[i] = spheres[0];
    // 6.
    const MathLib::Vec3f push = response.Collide(start) - start;
    // 7.
    const MathLib::Vec3f wanted = velocity + push;
    const MathLib::Vec3f allowed = SweptCollision->Collide(spheres, wanted);
    const int engaged = (allowed - wanted).Magnitude() > 0.001f ? 1 : 0;
    if (controlsTrace.sweep != engaged) {
        controlsTrace.sweep = engaged;
        PlayerTrace("%d sweep %s", id, engaged ? "engaged" : "free");
    }
    // 8.
    return allowed - velocity;
}

void ENTITYVEXAPlayer::GetBaseArmCollisionPoint() {
    if (!model) return;
    const MathLib::Vec4f s = model->GetCollisionInfo(kCollisionArmTag);
    ArmCollisionPoint = s.Xyz();
    ArmCollisionRadius = s.w;
}

void ENTITYVEXAPlayer::DeleteSweptCollision() {
    delete SweptCollision;
    SweptCollision = nullptr;
}
