// The NPC's animation choices that depend on how it was hit, the hit side,
// the point a falling body turns to, and the floor patch under a decal.
#include <cmath>

#include "collision/RayCast.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "world/World.h"

namespace {

int RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}

} // namespace

void ENTITYVEXAAINPC::SetInjuryQuadrantForBody(const MathLib::Vec3f& direction, int force) {
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    const MathLib::Vec3f s = FlattenAndNormalise({-f.z, 0.0f, f.x});
    // A hit with no ground direction gives n = 0 and so the right side,
    // never NaN.
    const MathLib::Vec3f n = FlattenAndNormalise(direction);
    const float a = DotProduct(n, f);
    const float b = DotProduct(n, s);
    if (std::fabs(b) < std::fabs(a) || force != 0)
        flags.SetFlag(a >= 0.0f ? NPCF_HIT_BACK : NPCF_HIT_FRONT);
    else
        flags.SetFlag(b < 0.0f ? NPCF_HIT_LEFT : NPCF_HIT_RIGHT);
}

namespace {

// The row of the last quadrant flag set, tested front, back, left, right.
int ByQuadrant(const FlagAgent& flags, int front, int back, int left, int right, int none) {
    int row = none;
    if (flags.IsFlagSet(NPCF_HIT_FRONT)) row = front;
    if (flags.IsFlagSet(NPCF_HIT_BACK)) row = back;
    if (flags.IsFlagSet(NPCF_HIT_LEFT)) row = left;
    if (flags.IsFlagSet(NPCF_HIT_RIGHT)) row = right;
    return row;
}

} // namespace

int ENTITYVEXAAINPC::GetDeathAnim() {
    if (flags.IsFlagSet(NPCF_RESTRAINED)) {
        if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 35;
        if (flags.IsFlagSet(NPCF_LIES_BACK)) return 30;
        return 72;
    }
    if (flags.IsFlagSet(NPCF_KILLED_BY_BLAST)) {
        SetInjuryQuadrantForBody(hitDirection, 0);
        return ByQuadrant(flags, 65, 66, 67, 68, 65);
    }
    if (flags.IsFlagSet(NPCF_CROUCHING)) return RandInt(0, 2) == 0 ? 48 : 47;
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 34;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 29;
    if (flags.IsFlagSet(NPCF_HIT_SNIPER)) {
        SetInjuryQuadrantForBody(hitDirection, 0);
        return ByQuadrant(flags, 61, 62, 63, 64, 61);
    }
    if (flags.IsFlagSet(NPCF_HIT_SHOTGUN)) {
        SetInjuryQuadrantForBody(hitDirection, 1);
        if (flags.IsFlagSet(NPCF_HIT_BACK)) return 59;
        const int r = RandInt(0, 3);
        return r == 0 ? 57 : (r == 1 ? 58 : 60);
    }
    SetInjuryQuadrantForBody(hitDirection, 0);
    return ByQuadrant(flags, 49, 50, 52, 51, 49);
}

int ENTITYVEXAAINPC::GetDropToWoundedAnim() {
    SetInjuryQuadrantForBody(hitDirection, 0);
    if (flags.IsFlagSet(NPCF_HIT_TRANQUILLISER) || flags.IsFlagSet(NPCF_HIT_BEANBAG) ||
        flags.IsFlagSet(NPCF_HIT_BUTT_STRIKE))
        return flags.IsFlagSet(NPCF_RESTRAINED) ? 72 : 41;
    if (flags.IsFlagSet(NPCF_CROUCHING)) return 42;
    return flags.IsFlagSet(NPCF_HIT_FRONT) ? 39 : 40;
}

int ENTITYVEXAAINPC::GetWoundedAnim() {
    switch (animation) {
    case 31:
        return 32;
    case 32:
        return 31;
    case 36:
        return 37;
    case 37:
        return 36;
    default:
        break;
    }
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 36;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 31;
    if (fallsOnBack) {
        flags.SetFlag(NPCF_LIES_BACK);
        return 31;
    }
    flags.SetFlag(NPCF_LIES_FRONT);
    return 37;
}

int ENTITYVEXAAINPC::GetWoundedAndRestrainedAnim() {
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) {
        flags.SetFlag(NPCF_LIES_FRONT);
        return 43;
    }
    flags.SetFlag(NPCF_LIES_BACK);
    return 44;
}

int ENTITYVEXAAINPC::GetSnapDeathAnim() {
    switch (animation) {
    case 69:
        return 70;
    case 70:
        return 71;
    case 71:
        return 69;
    default:
        return 69 + RandInt(0, 3);
    }
}

int ENTITYVEXAAINPC::GetFlashBangAnim() {
    return 76 + RandInt(0, 3);
}

int ENTITYVEXAAINPC::GetCSGasAnim() {
    return 73 + RandInt(0, 3);
}

bool ENTITYVEXAAINPC::IsSnapDeathAnim(int row) {
    switch (row) {
    case 49:
    case 50:
    case 51:
    case 52:
    case 57:
    case 59:
    case 60:
        return true;
    default:
        return false;
    }
}

bool ENTITYVEXAAINPC::SetDeathAnimRotation(int row, MathLib::Vec3f& out) {
    const MathLib::Vec3f h = hitDirection;
    // A hit with no ground direction (or not a number) gives no point.
    if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z)) return false;
    if (h.x == 0.0f && h.z == 0.0f) return false;
    const MathLib::Vec3f p = matrix.row[3].Xyz();
    const MathLib::Vec3f q{-h.z, 0.0f, h.x};
    switch (row) {
    case 47:
    case 57:
    case 58:
    case 65:
        out = p - h * 1000.0f;
        return true;
    case 59:
    case 66:
        out = p + h * 1000.0f;
        return true;
    case 67:
        out = p + q * 1000.0f;
        return true;
    case 68:
        out = p - q * 1000.0f;
        return true;
    default:
        return false;
    }
}

Collision::MRayObjRec* RayCastWithCorners(MathLib::Matrix& m, MathLib::Vec2f const& size, unsigned short group,
                                          unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray) {
    const MathLib::Vec3f origin = m.row[3].Xyz();
    const MathLib::Vec3f up = Normalised(m.row[1].Xyz());
    Collision::MRayObjRec* centre =
        RayCast(origin + MathLib::Vec3f{0, 2.0f, 0}, origin - MathLib::Vec3f{0, 2.0f, 0}, group, ignoreId, flags, ray);
    if (!centre) return nullptr;
    const MathLib::Vec3f normal = centre->contact.normal;
    const bool levelGeometry = !centre->object || centre->object->userKind != 1;
    // The tilt between the up axis and the normal; the sine is clamped so
    // that rounding never gives NaN (which would pass any slope).
    float c = Cross(up, Normalised(normal)).Magnitude();
    if (!std::isfinite(c)) return nullptr;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    if (std::fabs(std::asin(c)) > 0.01f) return nullptr;
    const float w = size.x, d = size.y;
    const MathLib::Vec3f corners[4] = {{-w, 0, d}, {-w, 0, -d}, {w, 0, -d}, {w, 0, d}};
    for (const MathLib::Vec3f& local : corners) {
        const MathLib::Vec3f at = m.TransformPoint(local);
        if (!RayCast(at + normal * 2.0f, at - normal * 2.0f, group, ignoreId, flags, ray)) return nullptr;
    }
    if (!levelGeometry) return nullptr;
    // The corner rays reused the ray: the centre is cast again for its record.
    return RayCast(origin + MathLib::Vec3f{0, 2.0f, 0}, origin - MathLib::Vec3f{0, 2.0f, 0}, group, ignoreId, flags,
                   ray);
}
