// The player's position step: the move with its own collision response,
// then the matrices everything else reads this frame: the head (the view),
// the arms and weapon at the gun point, the zoom camera, the third-person
// body and the gun flare.
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "game/player/Player.h"
#include "world/World.h"
#include "world/WorldEntities.h"
#include "Components/EntityLibs/ModelInstance.h"

// The arms' matrix: the head's, moved to the gun point in head space (a
// variable that reads 0 is rewritten), then the weapon's offset. The arms'
// collision is placed by it too.
void ENTITYVEXAPlayer::ComposeRenderMatrix() {
    MathLib::Vec3f g{25.0f, -160.0f, 10.0f};
    if (theWorld) {
        static const char* const kNames[3] = {"GunX", "GunY", "GunZ"};
        static const char* const kDefaults[3] = {"25", "-160", "10"};
        float* parts[3] = {&g.x, &g.y, &g.z};
        for (int i = 0; i < 3; ++i) {
            if (World::Variable* v = theWorld->GetVariable(kNames[i])) {
                if (v->GetValueFloat() == 0.0f) v->SetValue(kDefaults[i]);
                *parts[i] = v->GetValueFloat();
            }
        }
    }
    RenderMatrix = HeadMatrix;
    RenderMatrix.row[3] = HeadMatrix.TransformPoint(MathLib::Vec4f{g.x, g.y, g.z, 1.0f});
    RenderMatrix = WeaponOffsetMatrix * RenderMatrix;
}

void ENTITYVEXAPlayer::UpdatePosition() {
    // 1. Move.
    ENTITYanimatedsentient::UpdatePosition();
    // 2. Head; dead, it follows the fall.
    if (ControlState == 10) {
        float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
        DeathAnim.Update(a, b, c, d);
        WeaponSwayMatrix.row[3].y = d;
        const MathLib::Matrix rot(b * kPlayerDegToRad, a * kPlayerDegToRad, (HeadRoll + c) * kPlayerDegToRad,
                                  MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
        HeadMatrix = rot * HeadLookMatrix * WeaponSwayMatrix * matrix;
    } else {
        ComposeHeadMatrix();
    }
    // 3.
    ComposeRenderMatrix();
    // 4. The zoom view looks exactly along the head (a camera that is gone
    // is skipped).
    if (ZoomCameraID != -1)
        if (Entity* zoom = EntityFromWorld(ZoomCameraID)) zoom->matrix = HeadMatrix;
    // 5. Third-person body.
    if (auto* body = dynamic_cast<ThirdPersonPlayer*>(GetThirdPersonPlayer())) {
        MathLib::Matrix m = HeadLookMatrix * WeaponSwayMatrix * matrix;
        m.row[3].y = matrix.row[3].y;
        body->SetFirstPersonMatrix(m);
        body->SetFirstPersonCrouching(1.0f - (CrouchSpring.GetCurrent() - 100.0f) / 70.0f);
    }
    // 6. The attachments follow their dummy bones, the gas mask the head.
    MathLib::Matrix bone;
    if (ScopeModel && GetBoneWorldTransform(6, bone)) ScopeModel->UpdateMatrix(bone);
    if (MagazineModel && GetBoneWorldTransform(7, bone)) MagazineModel->UpdateMatrix(bone);
    if (GasMaskModel || GasMaskShadowModel) {
        const MathLib::Matrix mask =
            MathLib::Matrix(GasMaskPitch * kPlayerDegToRad, 0.0f, 0.0f, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f}) *
            HeadMatrix;
        if (GasMaskModel) GasMaskModel->UpdateMatrix(mask);
        if (GasMaskShadowModel) GasMaskShadowModel->UpdateMatrix(mask);
    }
    // 7. What lies under the view centre.
    FindTargetID();
    // 8. Gun flare.
    if (GunFlare) {
        MathLib::Matrix m;
        GetBoneWorldTransform(2, m);
        GunFlare->matrix = m;
        GunFlare->flagsA |= 0x100u;
    }
}
