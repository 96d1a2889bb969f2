// The player's character type and what shows of it in first person: the
// loadout rules of each type, the arms-and-weapon model of the active
// weapon with its collision, the scope and magazine attachments, the gas
// mask, and the work around the player's own first-person pass (exposure,
// the equipment labels, the eye event, which models show).
#include <cstdint>

#include "Components/EntityLibs/ModelInstance.h"
#include "FrontEnd/GameInfo.h"
#include "Vorn/Renderable.h"
#include "collision/STree.h"
#include "core/DbgPrint.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "hud/UniCode.h"
#include "world/Exposure.h"
#include "world/SceneView.h"
#include "world/Util.h"
#include "world/World.h"

// The arms-and-weapon models, by character type, in weapon order pistol,
// assault rifle, shotgun, sniper rifle, machine gun.
const char* const g_WeaponModelNamesSniper[5] = {
    "ANIMSKINS\\MAINPLAYER\\VEXA-PISTOL\\VEXASnip-Pistol.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-ASSAULTRIFLE\\VEXASnip-AssaultRifle.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-SHOTGUN\\VEXASnip-Shotgun.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-SNIPERRIFLE\\VEXASnip-SniperRifle.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-MACHINEGUN\\VEXASnip-Machinegun.AMF",
};
const char* const g_WeaponModelNamesTechnician[5] = {
    "ANIMSKINS\\MAINPLAYER\\VEXA-PISTOL\\VEXATech-Pistol.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-ASSAULTRIFLE\\VEXATech-AssaultRifle.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-SHOTGUN\\VEXATech-Shotgun.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-SNIPERRIFLE\\VEXATech-SniperRifle.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-MACHINEGUN\\VEXATech-Machinegun.AMF",
};
const char* const g_WeaponModelNamesLeader[5] = {
    "ANIMSKINS\\MAINPLAYER\\VEXA-PISTOL\\VEXATech-Pistol.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-ASSAULTRIFLE\\VEXATech-AssaultRifle.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-SHOTGUN\\VEXATech-Shotgun.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-SNIPERRIFLE\\VEXATech-SniperRifle.AMF",
    "ANIMSKINS\\MAINPLAYER\\VEXA-MACHINEGUN\\VEXATech-Machinegun.AMF",
};

int PlayerWeaponModelIndex(int weaponType) {
    switch (weaponType) {
    case 21:
        return 0;
    case 23:
        return 1;
    case 24:
    case 25:
        return 2;
    case 32:
        return 3;
    case 27:
        return 4;
    default:
        return -1;
    }
}

namespace {

// The depth range the first-person models draw in, in front of the world.
constexpr float kArmsDepthNear = 0.1f, kArmsDepthFar = 0.15f;
// The gas mask draws in front of the arms.
constexpr float kGasMaskDepthNear = 0.01f, kGasMaskDepthFar = 0.015f;

Vorn::IModelQueryable* PlayerModelQuery(ModelInstance* m) {
    return m && m->renderable ? m->renderable->GetModelQueryableInterface() : nullptr;
}

void SetPlayerModelDepth(ModelInstance* m, float nearValue, float farValue) {
    if (Vorn::IModelQueryable* q = PlayerModelQuery(m)) q->SetDepthRange(nearValue, farValue);
}

void ShowPlayerModel(ModelInstance* m, bool on) {
    if (m && m->renderable) m->renderable->Enable(on);
}

// A model instance of a name, or null (and nothing kept) when it has no
// renderable.
ModelInstance* NewPlayerModel(const char* name) {
    auto* m = new ModelInstance(name, nullptr);
    if (!m->renderable) {
        delete m;
        return nullptr;
    }
    return m;
}

} // namespace

// ---------------------------------------------------------------- character type

// Each character type's tools: the sniper picks locks, the tech hacks and
// places explosives, the leader has none of them.
void ENTITYVEXAPlayer::SetEquipmentTools(bool lockPick, bool hackDevice, bool explosives) {
    Inventory.SetLockPick(lockPick);
    Inventory.SetHackDevice(hackDevice);
    Inventory.SetExplosives(explosives);
}

void ENTITYVEXAPlayer::SetPlayerType(AGENT type) {
    // Leaving through the control drops the zoom camera and restores the view.
    if (IsZooming()) Controls_ZoomToggle();
    ZoomTiredness = 0.0f;
    PlayerType = type;
    const bool single = !pGameInfo || pGameInfo->GameType == 0;
    PlayerWeapon& slot0 = Inventory.GetWeapon(0);
    switch (type) {
    case AGENT_SNIPER:
        WeaponModelNames = g_WeaponModelNamesSniper;
        Inventory.SetWeapons(32, 32);
        Inventory.SetActiveWeaponChanged(false);
        if (Inventory.GetGrenades().GetType() == 5) Inventory.GetGrenades().SetType(4);
        SetEquipmentTools(true, false, false);
        break;
    case AGENT_TECH:
        WeaponModelNames = g_WeaponModelNamesTechnician;
        if (slot0.GetType() == 32) {
            Inventory.SetWeapons(24, 21);
            Inventory.SetActiveWeaponChanged(false);
        }
        Inventory.GetGrenades().SetType(5);
        SetEquipmentTools(false, true, true);
        break;
    case AGENT_LEADER:
        WeaponModelNames = g_WeaponModelNamesLeader;
        if (single && slot0.GetType() == 32) {
            Inventory.SetWeapons(23, 21);
            Inventory.SetActiveWeaponChanged(false);
        }
        if (single && Inventory.GetGrenades().GetType() == 5) Inventory.GetGrenades().SetType(4);
        SetEquipmentTools(false, false, false);
        break;
    default:
        DbgPrint("ERROR: ENTITYVEXAPlayer::SetPlayerType: Unknown player type.\n");
        break;
    }
    SetWeaponModel();
}

// ---------------------------------------------------------------- the arms model

bool ENTITYVEXAPlayer::ENTITYLoadModel(const char* name, const char* second) {
    const bool loaded = ENTITYanimatedsentient::ENTITYLoadModel(name, second);
    if (loaded && model && pGameInfo && IsGameTypeCompetitiveMultiplayer(pGameInfo->GameType))
        Util::AndCollisionIAmFlags(model, static_cast<Collision::MCBitField>(~0x4000));
    return loaded;
}

void ENTITYVEXAPlayer::SetWeaponModel() {
    const int index = PlayerWeaponModelIndex(Inventory.GetActiveWeapon().GetType());
    // A weapon outside the table loads nothing and keeps the model it has.
    if (index >= 0 && WeaponModelNames) {
        const char* name = WeaponModelNames[index];
        if (!ENTITYLoadModel(name, nullptr)) {
            const char* fallback = DefaultWeaponModelNames ? DefaultWeaponModelNames[index] : nullptr;
            if (fallback && fallback != name) {
                PlayerTrace("%d model fallback: %s", id, fallback);
                ENTITYLoadModel(fallback, nullptr);
            }
        }
    }
    SetPlayerModelDepth(model, kArmsDepthNear, kArmsDepthFar);
    AnimReset();
    SetTargetModifier();
    // The arms' collision is the body rays hit; it pushes nothing.
    SetCollision(COLL_STREE | COLL_FOURTH | COLL_CAPSULES, 8);
    if (model) model->DisableStree(10, 0x80);
    SetScopeModel();
    SetMagazineModel();
    // Sphere-tree nodes other than the head (9) and body (18) look for
    // nothing; the gun (10) and the feet (21) are not hit either. Only the
    // nodes the model has are patched.
    if (Collision::STree* tree = model ? model->MySTree() : nullptr) {
        for (Collision::STreeNode& n : tree->nodes) {
            if (n.id != 0 && n.id != 9 && n.id != 18) n.lookFor = 0;
            if (n.id == 10 || n.id == 21) n.iAm = 0;
        }
    }
}

namespace {
// One attachment: the old model goes, the new one (when the weapon names
// one) receives world shadows and draws with the arms.
void ReplacePlayerAttachment(ModelInstance*& slot, const char* name) {
    delete slot;
    slot = nullptr;
    if (!name) return;
    slot = NewPlayerModel(name);
    if (!slot) return;
    slot->ReceiveWorldShadow(true);
    SetPlayerModelDepth(slot, kArmsDepthNear, kArmsDepthFar);
}
} // namespace

void ENTITYVEXAPlayer::SetScopeModel() {
    ReplacePlayerAttachment(ScopeModel, Inventory.GetActiveWeapon().GetScopeModelName());
}

void ENTITYVEXAPlayer::SetMagazineModel() {
    ReplacePlayerAttachment(MagazineModel, Inventory.GetActiveWeapon().GetMagazineModelName());
}

void ENTITYVEXAPlayer::MakeGasMaskModels() {
    if (!GasMaskModel) {
        GasMaskModel = NewPlayerModel(kGasMaskModelName);
        if (GasMaskModel) GasMaskModel->ReceiveWorldShadow(false);
    }
    if (!GasMaskShadowModel) {
        GasMaskShadowModel = NewPlayerModel(kGasMaskShadowModelName);
        if (GasMaskShadowModel) GasMaskShadowModel->ReceiveWorldShadow(true);
    }
    SetPlayerModelDepth(GasMaskModel, kGasMaskDepthNear, kGasMaskDepthFar);
    SetPlayerModelDepth(GasMaskShadowModel, kGasMaskDepthNear, kGasMaskDepthFar);
    // Until the first pass shows them, none of them is drawn.
    ShowPlayerModel(GasMaskModel, false);
    ShowPlayerModel(GasMaskShadowModel, false);
}

void ENTITYVEXAPlayer::DeleteFirstPersonModels() {
    for (ModelInstance** m : {&ScopeModel, &MagazineModel, &GasMaskModel, &GasMaskShadowModel}) {
        delete *m;
        *m = nullptr;
    }
}

// ---------------------------------------------------------------- the first-person pass

namespace {

struct PlayerLabel {
    TextId text;
    float x, y;
    unsigned int align; // 0 left, 1 right, 2 centred
};
constexpr PlayerLabel kEquipmentLabels[4] = {
    {0x35AE9630u, 320.0f, 165.0f, 2},
    {0xDB4C4E80u, 320.0f, 300.0f, 2},
    {0x0413FE5Fu, 260.0f, 230.0f, 1},
    {0x8B6F22F0u, 380.0f, 230.0f, 0},
};

} // namespace

// Where an equipment label goes in a view: the coordinates are for a 640 by
// 480 view; a 640 by 240 view halves y, any other width halves both.
MathLib::Vec3f PlayerLabelPosition(float x, float y, float viewWidth, float viewHeight) {
    if (viewWidth == 640.0f) {
        if (viewHeight == 240.0f) y *= 0.5f;
    } else {
        x *= 0.5f;
        y *= 0.5f;
    }
    return MathLib::Vec3f{x, y, 0.0f};
}

void ENTITYVEXAPlayer::PreFirstPersonRender() {
    const float dt = WorldFrameStep();
    Exposure.Update(dt); // the motion blur runs with the harm effects in Run
    WorldSceneView* view = GetMyWorldSceneView();
    if (EquipmentMenuShown && pUniCode) {
        RenderViewPort port = view ? view->GetMyRenderViewPort() : RenderViewPort{0, 0, 0, 480, 640, nullptr};
        if (!(port.right > port.left) || !(port.bottom > port.top)) port = RenderViewPort{0, 0, 0, 480, 640, nullptr};
        pUniCode->SetFont(2);
        pUniCode->SetColours(0xFFCCCCCCu, 0xFFCCCCCCu, 0xFF000000u);
        pUniCode->SetMargin(port.left, port.right, port.top, port.bottom);
        for (const PlayerLabel& l : kEquipmentLabels) {
            const MathLib::Vec3f at =
                PlayerLabelPosition(l.x, l.y, port.right - port.left, port.bottom - port.top);
            pUniCode->Print(l.text, port.left + at.x, port.top + at.y, l.align, 1.0f);
        }
        pUniCode->SetFont(0);
    }
    // The game learns where the eye is.
    if (Game* game = Game::Instance()) {
        MathLib::Vec3f eye = matrix.row[3].Xyz();
        eye.y += CrouchSpring.GetCurrent();
        struct {
            std::int32_t id;
            MathLib::Vec3f* eye;
        } packet{id, &eye};
        game->NotifyGameEvent(GE_PLAYER_PRE_RENDER, &packet);
    }
    const bool dead = (flagsA & ENTITY_INVISIBLE) != 0;
    const bool scoped = (ViewFlags & 0x2) != 0;
    ShowPlayerModel(ScopeModel, !scoped && !dead);
    ShowPlayerModel(MagazineModel, !scoped && !dead);
    const bool mask = Inventory.GetEquipment().GetActiveType() == PlayerEquipment::GAS_MASK && !scoped;
    ShowPlayerModel(GasMaskModel, mask);
    ShowPlayerModel(GasMaskShadowModel, mask);
    ShowPlayerModel(model, !dead);
    if (Entity* body = GetThirdPersonPlayer()) body->PreFirstPersonRender();
    if (GunFlare) ShowPlayerModel(GunFlare->model, theWorld && FlareTime == theWorld->gameTime);
}

void ENTITYVEXAPlayer::PostFirstPersonRender() {
    Exposure.StoreMeasuredBrightness();
    for (ModelInstance* m : {ScopeModel, MagazineModel, GasMaskModel, GasMaskShadowModel, model})
        ShowPlayerModel(m, false);
    if (Entity* body = GetThirdPersonPlayer()) body->PostFirstPersonRender();
    if (GunFlare) ShowPlayerModel(GunFlare->model, false);
}
