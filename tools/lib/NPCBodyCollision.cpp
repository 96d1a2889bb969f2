/*
 * Turns one fixed set of upright capsules into collision bytes and hands those bytes out under
 * each NPC body model's file name. The capsule list becomes a single-entry file, and that file is
 * copied per name; nothing is kept between calls.
 */
#include "tools/lib/NPCBodyCollision.h"

#include "Components/EntityLibs/ModelInstance.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/HumanoidRig.h"

namespace tools {

std::vector<Collision::CapsuleRec> NPCBodyCollision::Capsules(std::uint16_t partBits) {
    auto capsule = [](std::uint16_t id, float x, float y0, float y1, float radius, std::uint16_t iAm) {
        Collision::CapsuleRec c;
        // These are the centres of the end spheres, so the shape reaches one radius past each: the
        // whole body, 35 to 145 with radius 35, spans 0 to 180.
        const float a[4] = {x, y0, 0.0f, 1.0f}, b[4] = {x, y1, 0.0f, 1.0f};
        std::copy(a, a + 4, c.a);
        std::copy(b, b + 4, c.b);
        c.radius = radius;
        c.lookFor = 0; // the bodies push nothing
        c.iAm = iAm;
        c.id = id;
        c.bone = -1;
        return c;
    };
    return {
        // The whole body, alive: type 0.
        capsule(kBodyId, 0.0f, 35.0f, 145.0f, 35.0f, 0),
        // The head (152-180), the torso (75-160), the legs (0-90) and the
        // arms (85-148) of the drawn figure.
        capsule(kHeadId, 0.0f, 163.0f, 169.0f, 11.0f, partBits),
        capsule(kTorsoId, 0.0f, 95.0f, 140.0f, 20.0f, partBits),
        capsule(kLeftLegId, -13.0f, 10.0f, 80.0f, 10.0f, partBits),
        capsule(kRightLegId, 13.0f, 10.0f, 80.0f, 10.0f, partBits),
        capsule(kLeftArmId, -31.0f, 91.0f, 142.0f, 6.0f, partBits),
        capsule(kRightArmId, 31.0f, 91.0f, 142.0f, 6.0f, partBits),
    };
}

bool NPCBodyCollision::CollisionFile(Bytes& out, std::string& error, std::uint16_t partBits) {
    ColEntryDesc e;
    e.capsules = Capsules(partBits);
    return WriteCollisionFile({{e}}, out, error);
}

bool NPCBodyCollision::ExtrasEntries(std::vector<Entry>& out, std::string& error) {
    Bytes col;
    // Built once, before the loop, so a failure leaves the list as it was.
    if (!CollisionFile(col, error)) return false;
    for (const std::string& body : HumanoidRig::NPCModelNames())
        out.push_back({ModelInstance::CollisionFileName(body.c_str()), col});
    return true;
}

} // namespace tools
