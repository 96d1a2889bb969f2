/*
 * Shows a player's body from outside, posed from FirstPersonMatrix, and passes damage and
 * collisions on to the parent player. Init spawns the gun and flash as children, MainLoop carries
 * out weapon switches and decides on removal, and UpdatePosition turns view and movement into leg
 * and torso sliders before placing body, gun and flash. A switch takes several steps:
 * DoWeaponSwitch stores the profile and plays a clip, the clip's trigger calls
 * DoActualWeaponSwitch, and MainLoop swaps the model once SwitchPending is set. DeathTime is
 * FLT_MAX in life and gates damage, collisions and removal.
 */
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "Components/Zuld/Zuld.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "GameEntities/HEADERS/ThirdPersonGun.h"
#include "Vorn/Renderable.h"
#include "core/DbgPrint.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/Angle.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<ThirdPersonPlayer> ThirdPersonPlayerFactoryBase{"ThirdPersonPlayer", "ENTITYsentient", 0, 0};

namespace {

constexpr float kTppPi = MathLib::gPI;
// Torso pitch limits and leg turn limits, in radians.
constexpr float kPitchDown = -0.698132f, kPitchUp = 0.523599f;
// About 55 and 50 degrees, the furthest the legs may be turned from the view. The same limits
// scale the torso's sideways slider, so the two uses have to change together.
constexpr float kLegsRight = 0.959931f, kLegsLeft = 0.872665f;
// Nearly 95 degrees, a little over a quarter turn, so a pure sidestep still counts as moving
// forwards.
constexpr float kBackwardsAngle = 1.65347f;

// Rows run from full speed backwards through standing to full speed forwards, columns from upright
// to crouched. Crouching has one clip per direction, so it fills both the walk and the run row.
const char* const kLegCells[5][2] = {
    {"LegsBackRun", "LegsCrouchBack"},
    {"LegsBackWalk", "LegsCrouchBack"},
    {"LegsStand", "LegsCrouch"},
    {"LegsFrontWalk", "LegsCrouchForward"},
    {"LegsFrontRun", "LegsCrouchForward"},
};

const char* const kTorsoSides[3] = {"Left", "Front", "Right"};
const char* const kTorsoHeights[3] = {"Down", "", "Up"};

// The torso look grid's cell (x across, y up) for one or two hands.
std::string TorsoLookClip(int x, int y, bool twoHanded) {
    // Cell (2, 0) for two hands gives "TorsoRunRightDownDouble". The result has to match the clip
    // names in the model.
    return std::string("TorsoRun") + kTorsoSides[x] + kTorsoHeights[y] + (twoHanded ? "Double" : "Single");
}

// The torso's one-shot actions.
const char* const kTorsoActions[] = {"TorsoAssaultRifleReload",   "TorsoMeleeDouble",          "TorsoMeleeSingle",
                                     "TorsoGrenadeThrowLowStart", "TorsoGrenadeThrowHighStart", "TorsoGrenadeThrowLowEnd",
                                     "TorsoGrenadeThrowHighEnd",  "TorsoSingle2Double",        "TorsoDouble2Single",
                                     "TorsoDouble2Double"};

bool IsTwoHanded(PlayerWeapon::WeaponProfile const* w) {
    // No weapon counts as one-handed.
    return w && w->TwoHanded == 1;
}

void ShowModel(ModelInstance* m, bool on) {
    if (m && m->renderable) m->renderable->Enable(on);
}

} // namespace

float ThirdPersonPlayer::SinInOut(float t) {
    // Rises from 0 to 1 at half time and falls back to 0, for actions that begin and end in the
    // normal pose.
    return MathLib::TableSin(kTppPi * t);
}
float ThirdPersonPlayer::SinIn(float t) {
    // Rises from 0 to 1 and ends there, for poses that are held afterwards.
    return MathLib::TableSin(kTppPi * t / 2.0f);
}
float ThirdPersonPlayer::SinOut(float t) {
    // Falls from 1 to 0, so it picks up where a held SinIn pose ended.
    return MathLib::TableSin(kTppPi * (t / 2.0f + 0.5f));
}

float RemapMid(float x, float low, float mid, float high) {
    float r;
    // Each side of mid is scaled on its own, so low, mid and high give 0, 0.5 and 1 even when mid
    // is not central. A pitch of -0.349066 between -0.698132 and 0 gives 0.25. Mid has to lie
    // strictly between low and high, or a division by zero is possible.
    if (x < mid)
        r = (x - low) / (2.0f * (mid - low));
    else
        r = (x - mid) / (2.0f * (high - mid)) + 0.5f;
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

bool ThirdPersonPlayerHandleTrigger(ZULD::AnimationTrigger const* trigger, ZULD::Skeleton* skeleton) {
    // False leaves the trigger unhandled; a name other than the switch trigger ends here.
    if (!trigger || !trigger->name || std::strcmp(trigger->name, "MultiplayerSwitchWeapon") != 0) return false;
    // Only a body's own skeleton switches its gun.
    auto* body = skeleton ? dynamic_cast<ThirdPersonPlayer*>(static_cast<Entity*>(skeleton->owner)) : nullptr;
    if (!body) return false;
    body->DoActualWeaponSwitch();
    PlayerTrace("body %d switch trigger", body->id);
    return true;
}

TwoDimensionalAnimationController<3, 3>* GetTorsoLookController(bool twoHanded, ModelInstance* model) {
    // The new controller belongs to the caller until it is added to a model. Cells with no clip,
    // or all of them without a model, stay unset.
    auto* c = new TwoDimensionalAnimationController<3, 3>(1);
    c->flags |= ZULD::CTRL_KEEP_WHEN_COVERED | ZULD::CTRL_DELETE_WHEN_DONE;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (model)
                if (ZULD::Animation const* a = model->GetAnimation(TorsoLookClip(x, y, twoHanded).c_str()))
                    c->SetAnimation(a, x, y);
        }
    }
    return c;
}

ThirdPersonPlayer::~ThirdPersonPlayer() = default;

std::vector<std::string> ThirdPersonPlayer::ClipNames() {
    std::vector<std::string> names;
    auto add = [&names](const std::string& n) {
        // Shared clips are listed once: the ten leg cells give eight names. First-seen order is
        // kept.
        for (const std::string& have : names)
            if (have == n) return;
        names.push_back(n);
    };
    for (const auto& row : kLegCells)
        for (const char* n : row) add(n);
    for (bool twoHanded : {false, true})
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) add(TorsoLookClip(x, y, twoHanded));
    for (const char* n : kTorsoActions) add(n);
    add(kDeathClip);
    return names;
}

void ThirdPersonPlayer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
}

void ThirdPersonPlayer::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

void ThirdPersonPlayer::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // Added once: the list refuses a handler it already holds.
    ZULD::globalTriggerHandlerList.AddHandler(&ThirdPersonPlayerHandleTrigger);
    // Both matrices start equal, so the first update sees no movement and no false speed.
    FirstPersonMatrix = PreviousFirstPersonMatrix = matrix;
    // Hidden until UpdatePosition has all the controllers it needs to pose the body.
    flagsA |= ENTITY_INVISIBLE;
    GunID = FlareID = -1;
    TorsoLookController = nullptr;
    TorsoActionController = nullptr;
    LegsController = nullptr;
    FullBodyController = nullptr;
    LegsYaw = CrouchAmount = 0.0f;
    CurrentWeapon = PendingWeapon = nullptr;
    SwitchPending = false;
    FlareTime = 0.0f;
    // No game time reaches this value, so it stands for a living body in every comparison with
    // DeathTime.
    DeathTime = FLT_MAX;
    PlayerTrace("body %d made for player %d", id, parentId);
}

bool ThirdPersonPlayer::ENTITYLoadModel(const char* modelName, const char* instanceName) {
    // Cleared before the load, as the controllers go with the old model; a failed load then leaves
    // no stale pointers. The torso look controller is not rebuilt here but in MainLoop at the next
    // switch, and until then UpdatePosition skips the posing.
    TorsoLookController = nullptr;
    TorsoActionController = nullptr;
    LegsController = nullptr;
    FullBodyController = nullptr;
    flagsB |= 0x10u;
    if (!Entity::ENTITYLoadModel(modelName, instanceName)) return false;
    if (model) {
        // One-shots stay with the skeleton for their next Play; it frees them
        // with the model.
        const unsigned int kSingleFlags = 0x9u | ZULD::CTRL_DELETE_WHEN_DONE;
        TorsoActionController = new SingleAnimationController(2);
        TorsoActionController->flags |= kSingleFlags;
        model->AddAnimationController(TorsoActionController);
        FullBodyController = new SingleAnimationController(3);
        FullBodyController->flags |= kSingleFlags;
        model->AddAnimationController(FullBodyController);
        LegsController = new TwoDimensionalAnimationController<5, 2>(0);
        LegsController->flags |= ZULD::CTRL_KEEP_WHEN_COVERED | ZULD::CTRL_DELETE_WHEN_DONE;
        // Clips missing from the model leave their cell unset, and the rest of the grid still
        // works.
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 2; ++y)
                if (ZULD::Animation const* a = model->GetAnimation(kLegCells[x][y])) LegsController->SetAnimation(a, x, y);
        model->AddAnimationController(LegsController);
    }
    SetCollision(13);
    Util::AndCollisionIAmFlags(model, 0x4008);
    return true;
}

void ThirdPersonPlayer::PlayAction(SingleAnimationController* c, const char* name, float (*ease)(float), bool hold) {
    if (!c || !model) return;
    c->Play(model->GetAnimation(name), ease, hold);
}

void ThirdPersonPlayer::DoReload() {
    PlayAction(TorsoActionController, "TorsoAssaultRifleReload", SinInOut, false);
}

void ThirdPersonPlayer::DoMelee() {
    if (!CurrentWeapon) return;
    PlayAction(TorsoActionController, IsTwoHanded(CurrentWeapon) ? "TorsoMeleeDouble" : "TorsoMeleeSingle", SinInOut,
               false);
}

void ThirdPersonPlayer::DoGrenadePrime() {
    // A level view puts the slider at 0.5, so any downward pitch picks the low throw and a level
    // or raised one the high throw.
    const bool low = TorsoLookController && TorsoLookController->GetSliderY() < 0.5f;
    // Held at its end, so the arm stays raised until DoGrenadeThrow plays the matching easing out.
    PlayAction(TorsoActionController, low ? "TorsoGrenadeThrowLowStart" : "TorsoGrenadeThrowHighStart", SinIn, true);
}

void ThirdPersonPlayer::DoGrenadeThrow() {
    // Judged by the pitch at the moment of the throw, not by the one used for priming.
    const bool low = TorsoLookController && TorsoLookController->GetSliderY() < 0.5f;
    PlayAction(TorsoActionController, low ? "TorsoGrenadeThrowLowEnd" : "TorsoGrenadeThrowHighEnd", SinOut, false);
}

void ThirdPersonPlayer::DoWeaponSwitch(PlayerWeapon::WeaponProfile const* profile) {
    // Stored before the early return, so the first weapon, which has no clip to play, is still
    // known to the switch.
    PendingWeapon = profile;
    if (!TorsoActionController || !model || !CurrentWeapon) return;
    // A null profile counts as one-handed, so putting a two-handed weapon away uses the
    // double-to-single clip.
    const bool from2 = IsTwoHanded(CurrentWeapon), to2 = IsTwoHanded(profile);
    const char* name = nullptr;
    if (!from2 && to2)
        name = "TorsoSingle2Double";
    else if (from2 && !to2)
        name = "TorsoDouble2Single";
    else if (from2 && to2)
        name = "TorsoDouble2Double";
    if (!name) {
        DbgPrint("ERROR: Unsupported weapon change.\n");
        return;
    }
    PlayerTrace("body %d switching weapon (%s)", id, name);
    PlayAction(TorsoActionController, name, SinInOut, false);
}

void ThirdPersonPlayer::DoDeath() {
    PlayAction(FullBodyController, kDeathClip, SinIn, true);
    // From this moment damage and collisions are dropped, and MainLoop starts counting its 30
    // seconds.
    DeathTime = theWorld ? theWorld->gameTime : 0.0f;
    SetCollision(32);
    PlayerTrace("body %d death", id);
}

void ThirdPersonPlayer::DoGunFlare(int weaponType) {
    // UpdatePosition compares this with the game time for equality, so the flash shows just while
    // the clock still has this value.
    FlareTime = theWorld ? theWorld->gameTime : 0.0f;
    // The body's flash shows the third-person flash of the weapon that fired;
    // a missing flash is skipped.
    WorldEntities* w = EntityWorld();
    // The cast gives null for a missing entity or one of another class.
    if (auto* flare = dynamic_cast<GunFlare*>((w && FlareID != -1) ? w->GetEntityFromWorld(FlareID) : nullptr))
        flare->ChangeTo(weaponType, true);
}

int ThirdPersonPlayer::Init() {
    SetGravity(false);
    if (WorldEntities* w = EntityWorld()) {
        SpawnData gun;
        gun.type = SPAWN_PARENT_MATRIX;
        // The gun and the flash are known by id and looked up at each use, since either may leave
        // the world first. Without a world the ids stay -1.
        GunID = w->WORLDSpawnEntityAfterParent(w->ClassIDFromName("ThirdPersonGun"), id, &gun);
        SpawnData flare;
        flare.type = SPAWN_PARENT_MATRIX;
        FlareID = w->WORLDSpawnEntityAfterParent(w->ClassIDFromName("GunFlare"), id, &flare);
    }
    return 1;
}

int ThirdPersonPlayer::MainLoop() {
    for (;;) {
        WorldEntities* w = EntityWorld();
        if (SwitchPending) {
            // CurrentWeapon changes only together with the gun's model. If the gun is missing, the
            // old weapon stays current, but the torso controller below is still rebuilt.
            Entity* gun = (w && GunID != -1) ? w->GetEntityFromWorld(GunID) : nullptr;
            if (gun) {
                CurrentWeapon = PendingWeapon;
                gun->flagsB |= 0x10u;
                if (CurrentWeapon) gun->ENTITYLoadModel(CurrentWeapon->Model, nullptr);
            }
            // The old controller is finished, not deleted: it carries CTRL_DELETE_WHEN_DONE and is
            // still held by the skeleton.
            if (TorsoLookController) TorsoLookController->Finish();
            TorsoLookController = GetTorsoLookController(IsTwoHanded(CurrentWeapon), model);
            if (model)
                model->AddAnimationController(TorsoLookController);
            else {
                // Without a model nothing takes the controller over, so it is freed here.
                delete TorsoLookController;
                TorsoLookController = nullptr;
            }
            SwitchPending = false;
            PlayerTrace("body %d holds weapon %d", id, CurrentWeapon ? CurrentWeapon->Type : 0);
        }
        const float now = theWorld ? theWorld->gameTime : 0.0f;
        const bool playerGone = !w || !w->GetEntityFromWorld(parentId);
        // A death at 100 s removes the body once the clock is past 130 s. In life DeathTime is
        // FLT_MAX, so this part is false.
        if (playerGone || DeathTime < now - 30.0f) {
            PlayerTrace("body %d removed (%s)", id, playerGone ? "player gone" : "30 s after death");
            // Asked of the world: the thread runs on the entity's own stack.
            Entity::RemoveEntityFromWorld(id);
        }
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void ThirdPersonPlayer::Despatch(int state, bool isTrigger) {
    static int (ThirdPersonPlayer::*const kStates[])() = {
        &ThirdPersonPlayer::FlagScriptScheduleManager, &ThirdPersonPlayer::RunScript,
        &ThirdPersonPlayer::FlagScriptExecutionManager, &ThirdPersonPlayer::Init, &ThirdPersonPlayer::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

void ThirdPersonPlayer::UpdatePosition() {
    ENTITYsentient::UpdatePosition();
    WorldEntities* w = EntityWorld();
    Entity* gun = (w && GunID != -1) ? w->GetEntityFromWorld(GunID) : nullptr;
    if (LegsController && TorsoLookController && TorsoActionController) {
        const MathLib::Vec3f f = FirstPersonMatrix.row[2].Xyz();
        const float yaw = std::atan2(f.x, f.z);
        // Rounding can push a unit vector's component just past 1, and asin would then give NaN.
        const float fy = f.y < -1.0f ? -1.0f : (f.y > 1.0f ? 1.0f : f.y);
        const float pitch = Util::Angle::Clamp(kPitchDown, std::asin(fy), kPitchUp);
        // A standing body keeps its legs where they are; they turn only when the view passes the
        // limits below.
        float target = LegsYaw;
        float s = 0.0f;
        const MathLib::Vec3f now = FirstPersonMatrix.row[3].Xyz(), before = PreviousFirstPersonMatrix.row[3].Xyz();
        const float dt = WorldFrameStep();
        // The step must be above 0 because the speed divides by it.
        if ((now.x != before.x || now.y != before.y || now.z != before.z) && dt > 0.0f) {
            const MathLib::Vec3f d{now.x - before.x, now.y - before.y, now.z - before.z};
            const float speed = d.Magnitude() / dt;
            // Very slow movement gives no reliable direction, so it does not turn the legs.
            if (speed > 10.0f) target = std::atan2(d.x, d.z);
            // Full stride is reached at 400 units per second. At 200, s is 0.5 and the slider
            // 0.75, the forward walk row; backwards, s is -0.5 and the slider 0.25, the backward
            // walk row.
            s = std::min(std::max(speed * 0.0025f, 0.0f), 1.0f);
            if (std::fabs(Util::Angle::Difference(target, yaw)) > kBackwardsAngle) {
                s = -s;
                // Walking backwards, the legs face against the movement and play the backward
                // clips, so they stay near the view direction.
                target = target + kTppPi;
            }
        }
        LegsController->SetSliderX((s + 1.0f) * 0.5f);
        // Done after the half turn above, so the legs end up within reach of the torso whichever
        // way the body moves.
        target = Util::Angle::Clamp(yaw - kLegsRight, target, yaw + kLegsLeft);
        LegsYaw = Util::Angle::Towards(target, LegsYaw, 10.0f);
        LegsController->SetSliderY(CrouchAmount);
        // No twist between legs and view gives 0.5, the front column; the legs' new yaw has to be
        // set before this.
        TorsoLookController->SetSliderX(RemapMid(Util::Angle::Difference(yaw, LegsYaw), -kLegsRight, 0.0f, kLegsLeft));
        TorsoLookController->SetSliderY(RemapMid(pitch, kPitchDown, 0.0f, kPitchUp));
        // Built from the leg yaw alone, so the body stands upright; the pitch of the view shows
        // only in the torso clips.
        matrix = MathLib::Matrix(0.0f, -LegsYaw, 0.0f, FirstPersonMatrix.row[3]);
        matrix.row[3].w = 1.0f;
        flagsA &= ~ENTITY_INVISIBLE;
        if (model) {
            // The clips have to be advanced and applied before RootPose is read, or the placement
            // would use the pose of the frame before.
            model->UpdateAnimations(dt);
            model->ApplyAnimations();
            // The figure is carried by the root, whose clip pose is drawn
            // through the placement: the crouch's drop, the death's fall.
            matrix = RootPose() * matrix;
        }
        if (gun) {
            // Uses the body matrix after the root pose went in, so the gun follows a crouch or a
            // fall.
            MathLib::Matrix hold = MathLib::Matrix::_identity;
            Entity::GetBoneWorldTransform("gundummy", hold);
            gun->matrix = hold * matrix;
        }
    }
    // Saved even when posing was skipped, so the first posed frame does not take all earlier
    // movement for one step.
    PreviousFirstPersonMatrix = FirstPersonMatrix;
    Entity* flare = (w && FlareID != -1) ? w->GetEntityFromWorld(FlareID) : nullptr;
    // The muzzle is looked for once the gun holds a weapon: the body's first
    // frame comes before its first weapon switch loads the gun's model.
    if (gun && flare && CurrentWeapon) {
        MathLib::Matrix fire = MathLib::Matrix::_identity;
        // Relies on the gun matrix set just above, so the flash sits on this frame's muzzle.
        if (gun->GetBoneWorldTransform("FirePos", fire))
            flare->matrix = fire * gun->matrix;
        else
            DbgPrint("WARNING: Failed to find gun's flare bone.\n");
        const float now = theWorld ? theWorld->gameTime : 0.0f;
        if (now == FlareTime)
            flare->flagsA &= ~ENTITY_INVISIBLE;
        else
            flare->flagsA |= ENTITY_INVISIBLE;
    }
}

MathLib::Matrix ThirdPersonPlayer::RootPose() const {
    // Identity leaves the placement unchanged when there is no model.
    return model ? model->RootPose() : MathLib::Matrix::_identity;
}

void ThirdPersonPlayer::PreFirstPersonRender() {
    WorldEntities* w = EntityWorld();
    // Switches off only the renderables and leaves ENTITY_INVISIBLE alone, so
    // PostFirstPersonRender can tell what to show again.
    ShowModel(model, false);
    if (Entity* gun = (w && GunID != -1) ? w->GetEntityFromWorld(GunID) : nullptr) ShowModel(gun->model, false);
    if (Entity* flare = (w && FlareID != -1) ? w->GetEntityFromWorld(FlareID) : nullptr)
        ShowModel(flare->model, false);
}

void ThirdPersonPlayer::PostFirstPersonRender() {
    // A body not yet posed stays hidden, with its gun and flash.
    if (flagsA & ENTITY_INVISIBLE) return;
    WorldEntities* w = EntityWorld();
    ShowModel(model, true);
    if (Entity* gun = (w && GunID != -1) ? w->GetEntityFromWorld(GunID) : nullptr) ShowModel(gun->model, true);
    if (Entity* flare = (w && FlareID != -1) ? w->GetEntityFromWorld(FlareID) : nullptr)
        ShowModel(flare->model, !(flare->flagsA & ENTITY_INVISIBLE));
}

void ThirdPersonPlayer::DecrementHealth(float amount, void const* info) {
    const float now = theWorld ? theWorld->gameTime : 0.0f;
    // False from the very moment of death, since DeathTime then equals the clock: a dead body
    // passes no damage on.
    if (!(now < DeathTime)) return;
    // The body keeps no health of its own; if the player is gone the damage is dropped.
    if (auto* player = dynamic_cast<ENTITYVEXAPlayer*>(EntityFromWorld(parentId))) player->DecrementHealth(amount, info);
}

void ThirdPersonPlayer::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) {
    const float now = theWorld ? theWorld->gameTime : 0.0f;
    // The same test as for damage, so a body lying dead no longer pushes collisions on to the
    // player.
    if (!(now < DeathTime)) return;
    if (auto* player = dynamic_cast<ENTITYVEXAPlayer*>(EntityFromWorld(parentId)))
        player->EntityCollisionHandler(other, rec, flag);
}
