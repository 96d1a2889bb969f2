// The debris manager.
#include "world/Debris.h"

#include <cmath>

#include "Components/EntityLibs/PhysicsModel.h"
#include "Components/MathLib/RandKnuth.h"
#include "Components/MathLib/matrix.h"
#include "Vorn/Vorn.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"

namespace {

inline float Dot(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

IDebrisManager* IDebrisManager::Create(BrondelsWorld* world) {
    return new DebrisManager(world);
}

// Turns the three unit axes by the current angle and scales them to half the size, so a size of 2
// gives half axes of length 1. PreRender reads only these, so call this after a change of angle,
// axis or size.
void DebrisManager::Debris::UpdateAxes() {
    const MathLib::Matrix R(MathLib::Vec4f{spinAxis.x, spinAxis.y, spinAxis.z, 0.0f}, angle,
                            MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    for (int k = 0; k < 3; ++k) halfAxes[k] = R.row[k].Xyz() * (size * 0.5f);
}

// Fills the slot just past the live chunks and counts it last. The shader pointer is stored as
// given, so the string must outlive the chunk.
void DebrisManager::SpawnDebris(MathLib::Vec3f position, MathLib::Vec3f velocity, MathLib::Vec3f spinAxis,
                                float spinRate, float angle, float size, float life, const char* shader) {
    if (count >= kMaxDebris) {
        DbgPrint("WARNING: DebrisManager::SpawnDebris: Ran out of space, ignoring request.\n");
        return;
    }
    // The alpha divides by the life: a chunk without one is refused.
    if (!(life > 0.0f)) {
        DbgPrint("WARNING: DebrisManager::SpawnDebris: life must be above 0, ignoring request.\n");
        return;
    }
    Debris& d = debris[count];
    d.position = position;
    d.velocity = velocity;
    d.spinAxis = spinAxis;
    d.spinRate = spinRate;
    d.angle = angle;
    d.size = size;
    d.shader = shader;
    const float r = MathLib::gRandKnuth.RandUnit().x;
    d.bounces = !(r > 0.25f);
    // A chunk that does not bounce gets a fifth of the life: 5 seconds become 1. Both fields take
    // the shortened value, so it still starts fully opaque.
    d.initialLife = d.remainingLife = d.bounces ? life : life * 0.2f;
    d.atRest = false;
    // Lets the chunk be drawn even before its first Run.
    d.UpdateAxes();
    ++count;
}

// Ages each chunk, removes the expired ones and moves the rest. Gravity changes the velocity
// before the position is stepped, and a chunk that does not bounce skips the ray and falls through
// the level.
void DebrisManager::Run(float dt) {
    const MathLib::Vec3f gravity = PHYSICSMODEL::GetGravity();
    for (int i = 0; i < count;) {
        Debris& d = debris[i];
        d.remainingLife -= dt;
        if (d.remainingLife <= 0.0f) {
            // The last live chunk fills the gap, so removal is cheap but the order of chunks is
            // not kept.
            d = debris[count - 1];
            --count;
            continue; // the moved chunk runs in this frame too
        }
        // A resting chunk keeps ageing and fading but no longer moves or casts rays.
        if (d.atRest) {
            ++i;
            continue;
        }
        d.velocity = d.velocity + gravity * dt;
        if (d.bounces) {
            if (Collision::MRayObjRec* hit = RayCast(d.position, d.position + d.velocity * dt, 1, 0xffff, 0xffff,
                                                     nullptr)) {
                const float speed = d.velocity.Magnitude();
                // Too slow to divide by the speed safely when finding the direction.
                if (speed < 0.001f) {
                    d.velocity = {0.0f, 0.0f, 0.0f};
                } else {
                    const MathLib::Vec3f dir = d.velocity * (1.0f / speed);
                    const MathLib::Vec3f& n = hit->contact.normal;
                    // Mirrors the direction in the surface and keeps 0.4 of the speed: falling at
                    // 10 onto a floor, (0, -1, 0) becomes (0, 1, 0) and the chunk leaves at 4.
                    d.velocity = (dir - n * (2.0f * Dot(n, dir))) * speed * 0.4f;
                }
                d.position = hit->contact.point;
                d.spinRate *= 0.4f;
                // A chunk still heading down is not put to rest, however slow it is.
                if (d.velocity.Magnitude() < 0.01f && d.velocity.y >= 0.0f) d.atRest = true;
            }
        }
        d.position = d.position + d.velocity * dt;
        d.angle += d.spinRate * dt;
        d.UpdateAxes();
        ++i;
    }
}

// Draws all chunks as one triangle list under a single material, looked up from the first chunk's
// shader. The early returns come before BeginTriangleList, so a list once begun reaches End.
void DebrisManager::PreRender() {
    if (count == 0) return;
    Vorn::ITriangleRenderer* renderer = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    if (!renderer) {
        DbgPrint("WARNING: DebrisManager::PreRender: Could not get triangle renderer.\n");
        return;
    }
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    const int material = renderer->FindMaterial(RsrcManager::ResourceHandle(debris[0].shader, pool));
    if (material == -1) {
        DbgPrint("WARNING: DebrisManager::PreRender: Could not find material.\n");
        return;
    }
    renderer->BeginTriangleList(static_cast<unsigned int>(material), false);
    for (int i = 0; i < count; ++i) {
        const Debris& d = debris[i];
        // Opacity is the share of life left: 1 second of 4 gives 0.25. Spawning ensures the
        // divisor is above 0.
        const Vorn::Colour colour(1.0f, 1.0f, 1.0f, d.remainingLife / d.initialLife);
        for (int k = 0; k < 3; ++k) {
            // Three quads cross at the chunk's centre, spanned by the axis pairs 0-1, 1-2 and 2-0.
            // Each is two triangles sharing the edge from v1 to v3.
            const MathLib::Vec3f A = d.halfAxes[k], B = d.halfAxes[(k + 1) % 3];
            const Vorn::TriangleVertex v1{d.position + A + B, 0.0f, 0.0f, colour};
            const Vorn::TriangleVertex v2{d.position + A - B, 0.0f, 1.0f, colour};
            const Vorn::TriangleVertex v3{d.position - A - B, 1.0f, 1.0f, colour};
            const Vorn::TriangleVertex v4{d.position - A + B, 1.0f, 0.0f, colour};
            renderer->RegisterVertex(v1);
            renderer->RegisterVertex(v2);
            renderer->RegisterVertex(v3);
            renderer->RegisterVertex(v3);
            renderer->RegisterVertex(v4);
            renderer->RegisterVertex(v1);
        }
    }
    renderer->End();
}
