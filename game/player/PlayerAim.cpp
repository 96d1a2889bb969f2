// Where the player aims and what is under the view: the aim point the
// weapon hand turns toward, the entity under the view centre, and the
// auto-aim target and the aimed-at NPC of the compliance shout, found over
// all NPCs with five visibility rays each.
#include <cmath>

#include "FrontEnd/GameInfo.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"

// Works out the player's aim from the head matrix, whose row 3 serves as the eye and row 2 as the
// view direction. FindAimPoint runs FindAutoTarget, which passes the NPCs on the brain list to
// ValidateAutoTarget; that method compares each NPC with the best so far and stores winners in the
// AutoTarget and AimedNPC members. The result then sets the aim point and the direction given to
// the hand's target modifier. FindTargetID is a separate single ray that fills TargetID,
// TargetType and TargetDistance.
const char* TargetModifierBoneName = "Rhand";

namespace {

constexpr float kAimFar = 100000.0f;
// The entity that owns a ray hit's collision object, or null.
Entity* AimHitEntity(const Collision::MRayObjRec* hit) {
    // Only userKind 1 marks userData as an Entity pointer; the cast below would be wrong for
    // another kind.
    if (!hit || !hit->object || hit->object->userKind != 1) return nullptr;
    return static_cast<Entity*>(hit->object->userData);
}

// A zero, infinite or NaN length yields the zero vector, so callers can test the magnitude instead
// of dividing by a bad length.
MathLib::Vec3f AimNormalised(const MathLib::Vec3f& v) {
    const float len = v.Magnitude();
    return len > 0.0f && std::isfinite(len) ? v * (1.0f / len) : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
}

// The NPC of a brain-list id whose entity still exists, or null.
ENTITYVEXAAINPC* AimNPCOf(int id) {
    if (!theWorld) return nullptr;
    return dynamic_cast<ENTITYVEXAAINPC*>(theWorld->GetEntityFromWorld(id));
}

} // namespace

// Returns 0, 1 or 2. A missing profile or a stored value such as 3 gives 0, which keeps the level
// - 1 index into TargetAidAuto at 0 or 1.
int ENTITYVEXAPlayer::GetAutoAimLevel() const {
    const Save_Data* profile =
        pGameInfo && PlayerNumber >= 0 && PlayerNumber < GameInfo::kPlayers ? pGameInfo->ActiveProfile[PlayerNumber]
                                                                              : nullptr;
    const int level = profile ? profile->U8(SaveOffset::AutoAim) : 0;
    return level >= 0 && level <= 2 ? level : 0;
}

void ENTITYVEXAPlayer::SetTargetModifier() {
    const char* names[1] = {TargetModifierBoneName};
    float weights[1] = {1.0f};
    ENTITYanimatedsentient::SetTargetModifier(1, names, weights);
}

void ENTITYVEXAPlayer::FindAimPoint() {
    // 1.
    const MathLib::Matrix h = GetHeadMatrix();
    const MathLib::Vec3f eye = h.row[3].Xyz();
    const MathLib::Vec3f f = AimNormalised(h.row[2].Xyz());
    const MathLib::Vec3f far = eye + f * kAimFar;
    AimPoint = far;
    // 2.
    const int before = AutoTargetID;
    // The search runs even at level 0 because it also refreshes the aimed-at NPC, which does not
    // depend on the level.
    MathLib::Vec3f* a = FindAutoTarget();
    bool enable = true;
    // 3-4.
    if (GetAutoAimLevel() == 0) {
        AutoTargetID = -1;
    } else if ((ViewFlags & 1) && GetTargetType() != 1) {
        if (a) {
            AimPoint = *a;
        } else if (Collision::MRayObjRec* hit = RayCast(eye, far, 9, collisionId, 0x100200, nullptr)) {
            const MathLib::Vec3f n = hit->contact.normal;
            // Subtracting the normal puts the point just behind the surface. A dot product above
            // -0.1 means the view meets the surface at less than about 6 degrees, or from behind,
            // and the hand modifier is then switched off.
            AimPoint = hit->contact.point - n;
            if (DotProduct(AimNormalised(AimPoint - eye), AimNormalised(n)) > -0.1f) enable = false;
        }
    }
    if (AutoTargetID != before) PlayerTrace("%d auto target %d", id, AutoTargetID);
    // 5. The arm's direction in head axes, turned 4.5 degrees.
    MathLib::Matrix hand = matrix;
    GetBoneWorldTransform(5, hand);
    const MathLib::Vec3f v = AimPoint - hand.row[3].Xyz();
    // Dotting with the head's rows turns the world vector into head axes: a vector of length 50
    // along row 2 becomes (0, 0, 50).
    const MathLib::Vec3f w{DotProduct(v, h.row[0].Xyz()), DotProduct(v, h.row[1].Xyz()),
                           DotProduct(v, h.row[2].Xyz())};
    const MathLib::Matrix rot(0.0f, -0.0785398f, 0.0f, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    const MathLib::Vec3f u = rot.TransformDirection(MathLib::Vec4f{w.x, w.y, w.z, 0.0f}).Xyz();
    const MathLib::Vec3f dir = AimNormalised(u);
    // When the hand is already at the aim point the vector is zero, and the last direction is
    // kept.
    if (dir.Magnitude() > 0.0f) AimDirection = dir;
    // 6.
    if (enable) {
        EnableTargetModifier(true);
        SetTargetModifierDirection(AimDirection);
        SetTargetModifierBlendSpeed(0.5f);
    } else {
        EnableTargetModifier(false);
    }
}

void ENTITYVEXAPlayer::FindTargetID() {
    const MathLib::Matrix h = GetHeadMatrix();
    const MathLib::Vec3f eye = h.row[3].Xyz();
    const MathLib::Vec3f far = eye + AimNormalised(h.row[2].Xyz()) * kAimFar;
    Collision::MRayObjRec* hit = RayCast(eye, far, 9, collisionId, 0x100200, nullptr);
    // A hit on something without an entity still sets the distance, though the id becomes -1 and
    // the type 0.
    TargetDistance = hit ? hit->contact.depth : kAimFar;
    Entity* e = AimHitEntity(hit);
    const int target = e ? e->id : -1;
    TargetID = target;
    if (target == -1) {
        TargetType = 0;
        return;
    }
    // Type 3 stands for an entity that matches no NPC on the brain list; the loop below replaces
    // it with 0, 1 or 2 for one that does.
    TargetType = 3;
    if (!TheAIController) return;
    for (int host : TheAIController->AllBrains()) {
        if (host != target) continue;
        ENTITYVEXAAINPC* npc = AimNPCOf(host);
        if (!npc) continue;
        if (npc->bodyState == 0)
            TargetType = 0;
        else
            TargetType = npc->IsTarget() ? 1 : 2;
        break;
    }
}

MathLib::Vec3f* ENTITYVEXAPlayer::FindAutoTarget() {
    // The search sets the previous id as it takes an NPC, so the trace
    // compares with the id held before it.
    const int aimedBefore = AimedNPCID;
    PreviousAimedNPCID = AimedNPCID;
    AimedNPCID = -1;
    bool any = false;
    if (TheAIController)
        for (int host : TheAIController->AllBrains())
            if (ENTITYVEXAAINPC* npc = AimNPCOf(host))
                if (ValidateAutoTarget(npc)) any = true;
    if (AimedNPCID != aimedBefore && AimedNPCID != -1) PlayerTrace("%d aims at npc %d", id, AimedNPCID);
    if (!any) {
        // With the id at -1 the next search accepts a target at whatever distance, ignoring the
        // stored one.
        AutoTargetID = -1;
        return nullptr;
    }
    // An auto target can lie outside the 0.966 cone when the table's cone is wider, so it then
    // stands in as the aimed-at NPC.
    if (AimedNPCID == -1) {
        AimedNPCPoint = AutoTargetPoint;
        AimedNPCID = AutoTargetID;
        AimedNPCDistance = AutoTargetDistance;
    }
    // Points at a member that the next search may overwrite, so copy the value.
    return &AutoTargetPoint;
}

bool ENTITYVEXAPlayer::ValidateAutoTarget(ENTITYVEXAAINPC* npc) {
    // 1.
    if (!npc) return false;
    const int level = GetAutoAimLevel();
    const float range = Inventory.GetActiveWeapon().GetAutoAimRange(level);
    // The gate is never below 2000, so with a weapon range of 1500 an NPC at 1800 can still be
    // aimed at, but fails the auto-target range test further down.
    const float gate = range > 2000.0f ? range : 2000.0f;
    // 2.
    const MathLib::Matrix h = GetHeadMatrix();
    const MathLib::Vec3f e = h.row[3].Xyz();
    const MathLib::Vec3f f = AimNormalised(h.row[2].Xyz());
    // 3.
    const int state = npc->bodyState;
    if (!npc->IsEnemy() || state == 0 || state == 1 || state == 7 || state == 8 || state == 10 || state == 12)
        return false;
    // 4. The range gate; a chest at the eye is skipped.
    const MathLib::Vec3f p = npc->matrix.row[3].Xyz();
    const MathLib::Vec3f c = p + MathLib::Vec3f{0.0f, 130.0f, 0.0f};
    const float dist = (c - e).Magnitude();
    // The negated comparisons also reject a NaN distance, and a zero one would break the division
    // below.
    if (!(dist < gate) || !(dist > 0.0f)) return false;
    const float dot = DotProduct((c - e) * (1.0f / dist), f);
    // 5. The cone gate (level 0 never reads the table: its range fails first).
    const float cone = level >= 1 ? TargetAidAuto[level - 1] : 1.0f;
    // 0.966 is the cosine of about 15 degrees. At level 0 the cone of 1.0 leaves this as the only
    // way through.
    if (!(dot > cone) && !(dot > 0.966f)) return false;
    // 6. Five points, one batch.
    const MathLib::Vec3f points[5] = {
        c,
        {p.x - 25.0f * f.z, p.y + 130.0f, p.z + 25.0f * f.x},
        {p.x + 25.0f * f.z, p.y + 130.0f, p.z - 25.0f * f.x},
        p + MathLib::Vec3f{0.0f, 155.0f, 0.0f},
        p + MathLib::Vec3f{0.0f, 80.0f, 0.0f},
    };
    // Rays are obtained once and reused by later calls.
    for (Collision::MRayObject*& r : Rays)
        if (!r) r = GetRay();
    for (int i = 0; i < 5; ++i) SubmitBatchRayCast(e, points[i], 9, collisionId, 0x300200, Rays[i]);
    BatchRayCast();
    // 7.
    const bool complies = state == 4 || state == 5;
    for (int i = 0; i < 5; ++i) {
        Entity* seen = AimHitEntity(GetRayCastResult(Rays[i]));
        // Another object hit first hides this point, so only a ray that ends on this NPC counts.
        if (!seen || !(seen->flagsA & 0x800000u) || seen != npc) continue;
        // The aimed-at NPC: one not complying wins, then the nearer.
        ENTITYVEXAAINPC* previous = PreviousAimedNPCID != -1 ? AimNPCOf(PreviousAimedNPCID) : nullptr;
        const bool q = previous && (previous->bodyState == 4 || previous->bodyState == 5);
        // The first NPC enters through -1, so afterwards the previous id equals the current
        // holder. If a complying NPC at 300 is held, a non-complying one at 900 replaces it, and a
        // complying one at 200 cannot take it back.
        if (dot > 0.966f && (AimedNPCID == npc->id || AimedNPCID == -1 || (!complies && q) ||
                             (dist < AimedNPCDistance && complies == q))) {
            AimedNPCPoint = points[i];
            AimedNPCDistance = dist;
            AimedNPCID = PreviousAimedNPCID = npc->id;
        }
        // The auto target.
        if (dist < range && (AutoTargetID == npc->id || AutoTargetID == -1 || dist < AutoTargetDistance) &&
            level >= 1 && dot > TargetAidAuto[level - 1] && AutoAimSuppressTime <= 0.0f &&
            Inventory.GetActiveWeapon().GetProfile() != 3 && npc->IsTarget() && !complies) {
            AutoTargetPoint = points[i];
            AutoTargetDistance = dist;
            AutoTargetID = npc->id;
            return true;
        }
    }
    return false;
}
