// The player's status effects: CS gas (coughing, view jerks, blur), the
// flinch after a melee blow, flash-bang and shaped-charge blasts (blinding
// blur and a pause of the aim assistance), tranquilliser darts, and the four
// player colours.
#include <cmath>

#include "collision/RayCast.h"
#include "game/ai/AIMath.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/MotionBlur.h"
#include "world/World.h"

namespace {

// Without a world the lower bound comes back, so callers still get a value inside their range.
float EffectsRand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}

const unsigned int kPlayerColours[4][2] = {
    {0xFF802020u, 0xFFFF4040u},
    {0xFF202080u, 0xFF4040FFu},
    {0xFF808020u, 0xFFFFFF40u},
    {0xFF208020u, 0xFF40FF40u},
};

} // namespace

unsigned int PlayerColourAsInt(int index, bool highlighted) {
    if (index < 0 || index > 3) return 0xFFFFFFFFu;
    return kPlayerColours[index][highlighted ? 1 : 0];
}

unsigned int ENTITYVEXAPlayer::GetColourAsInt(int index, bool highlighted) {
    return PlayerColourAsInt(index, highlighted);
}

// Reorders the packed 0xAARRGGBB into red, green, blue, alpha, each scaled to 0-1. Index 0 without
// highlight, 0xFF802020, gives about (0.50, 0.13, 0.13, 1); an index outside 0-3 gives opaque
// white.
MathLib::Vec4f ENTITYVEXAPlayer::GetColourAsVec4f(int index, bool highlighted) {
    const unsigned int c = PlayerColourAsInt(index, highlighted);
    auto byte = [c](int shift) { return static_cast<float>((c >> shift) & 0xFFu) / 255.0f; };
    return MathLib::Vec4f{byte(16), byte(8), byte(0), byte(24)};
}

// ---------------------------------------------------------------- set-up

void ENTITYVEXAPlayer::InitHarm() {
    GasSpring.Init(0.0f, 0.0f, 1.0f);
    FlinchSpring.Init(0.0f, 0.0f, 15.0f);
    // Only empty slots take a ray, so a second call does not lose rays already held.
    for (Collision::MRayObject*& r : Rays)
        if (!r) r = GetRay();
}

void ENTITYVEXAPlayer::ReleaseHarm() {
    for (Collision::MRayObject*& r : Rays) {
        if (r) FreeRay(r);
        r = nullptr;
    }
    // The instance owns its handles.
    delete MotionBlur;
    MotionBlur = nullptr;
    GasBlur = FlinchBlur = DeathBlur = ExtraBlurHandle = FlashBlur = TranqBlur = RecoilBlur = nullptr;
    // The night-vision handle came from the same manager, so it dies with it. Left set, the
    // equipment would write its blur through a dangling pointer; cleared, DoNightVision asks for a
    // new one.
    Inventory.GetEquipment().NightVisionBlur = nullptr;
}

// Creates the manager on first use and takes the player's blur handles along with it. The
// processors call this first for that effect and still test their handle, because a failed
// creation leaves them null and is tried again on the next call.
IMotionBlurManager* ENTITYVEXAPlayer::GetMotionBlur() {
    if (!MotionBlur) {
        MotionBlur = IMotionBlurManager::GetNewInstance();
        if (MotionBlur) {
            GasBlur = MotionBlur->GetNewAutoMotionBlur();
            FlinchBlur = MotionBlur->GetNewAutoMotionBlur();
            DeathBlur = MotionBlur->GetNewAutoMotionBlur();
            ExtraBlurHandle = MotionBlur->GetNewAutoMotionBlur();
            FlashBlur = MotionBlur->GetNewAutoMotionBlur();
            TranqBlur = MotionBlur->GetNewAutoMotionBlur();
            RecoilBlur = MotionBlur->GetNewAutoMotionBlur();
        }
    }
    return MotionBlur;
}

void ENTITYVEXAPlayer::RunMotionBlur() {
    if (IMotionBlurManager* m = GetMotionBlur()) m->Run();
}

void ENTITYVEXAPlayer::PlayNamedSound(const char* name, float volume) {
    if (KAV::ISndResource* sound = Sound_Load(name)) Sound_PlayWithVolume(sound, volume, nullptr, 0);
}

// ---------------------------------------------------------------- processors

void ENTITYVEXAPlayer::ProcessCSGasEffects(bool exposed) {
    GetMotionBlur();
    const float dt = WorldFrameStep();
    // 1.
    const float before = GasLevel;
    // Exposure fills the level at once; out of the gas it drains in 15 seconds. Coughing needs
    // more than 0.5, so it can go on for about 7.5 seconds after leaving.
    if (exposed)
        GasLevel = 1.0f;
    else
        GasLevel -= dt / 15.0f;
    if (GasLevel < 0.0f) GasLevel = 0.0f;
    if (GasLevel > 1.0f) GasLevel = 1.0f;
    // This comes after the exposure step so that a worn mask wins even while the player stands in
    // gas.
    if (Inventory.GetEquipment().GetActiveType() == PlayerEquipment::GAS_MASK) GasLevel = 0.0f;
    if ((before > 0.0f) != (GasLevel > 0.0f)) PlayerTrace("%d gas %s", id, GasLevel > 0.0f ? "on" : "off");
    // 2. Coughs.
    if (GasLevel > 0.5f) {
        CoughTimer -= dt;
        if (CoughTimer < 0.0f) {
            // Stronger gas shortens the lower bound: level 1 waits 1 to 3 seconds, level 0.6 waits
            // 1.8 to 3.
            CoughTimer = EffectsRand(3.0f - 2.0f * GasLevel, 3.0f);
            const int first = PlayerType == AGENT_SNIPER ? 36 : 23;
            int pick = theWorld ? theWorld->WORLDRandRangeInt(0, 3) : 0;
            // Three consecutive clips belong to each voice, from 36 for the sniper and from 23
            // otherwise. The clamp keeps the index inside them whatever the draw returns.
            if (pick < 0 || pick > 2) pick = 0;
            IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
            if (radio)
                radio->Speak(static_cast<IRadioManager::Speaker>(25), Sound_Load(PlayerSoundsFilenames[first + pick]),
                             nullptr, 0);
            if (theWorld)
                if (IShakeManager* shakes = theWorld->GetShakeManager())
                    shakes->StartControllerShake(PlayerNumber, 0.3f, 0.2f, IShakeManager::SHAKE_FLAG_CONTROLLER);
            // Each cough restarts the jerk clock and the spring, which the phases below then
            // drive.
            GasJerkTime = 0.0f;
            GasSpring.Init(0.0f, 1.0f, 15.0f);
            const float u = EffectsRand(-1.0f, 1.0f), v = EffectsRand(-1.0f, 1.0f);
            const float len = std::sqrt(u * u + v * v);
            // A zero draw gives no jerk.
            if (len > 0.0f) {
                // Scaling by the length gives each jerk the same size, 30, in a random direction:
                // u 0.3 and v 0.4 have length 0.5 and give 18 yaw and 24 pitch.
                GasJerkYaw = 30.0f * u / len;
                GasJerkPitch = 30.0f * v / len;
            } else {
                GasJerkYaw = GasJerkPitch = 0.0f;
            }
        }
    }
    // 3.
    GasJerkTime += dt;
    // The spring is pulled towards 1 for the first 0.3 seconds, then let back to 0 at a softer
    // tension.
    if (GasJerkTime < 0.3f) {
        GasSpring.SetTension(15.0f);
        GasSpring.Update(1.0f);
    } else if (GasJerkTime < 1.0f) {
        GasSpring.SetTension(5.0f);
        GasSpring.Update(0.0f);
    } else {
        // Holding the clock at 1 keeps it in this resting branch until the next cough sets it to
        // 0.
        GasJerkTime = 1.0f;
        GasSpring.SetTension(5.0f);
        GasSpring.Update(0.0f);
    }
    // 4.
    // (No turn asks nothing of the physics model.)
    const float turn = GasJerkYaw * GasSpring.GetCurrent();
    if (turn != 0.0f) Yaw(turn);
    ViewPitch += GasJerkPitch * GasSpring.GetCurrent() * dt;
    // 5.
    if (GasBlur) GasBlur->value = 0.75f * GasLevel;
}

void ENTITYVEXAPlayer::ProcessDamagedEffects() {
    GetMotionBlur();
    FlinchTime += WorldFrameStep();
    // FlinchTime drives the whole flinch: from 0, the spring is pulled up for a quarter of a
    // second and then released, while the blur falls evenly from 0.75.
    if (FlinchTime < 0.25f) {
        FlinchSpring.SetTension(10.0f);
        FlinchSpring.Update(1.0f);
    } else if (FlinchTime < 1.0f) {
        FlinchSpring.SetTension(7.5f);
        FlinchSpring.Update(0.0f);
    } else {
        // The clamp makes the blur below exactly 0 at rest; a larger time would turn it negative.
        FlinchTime = 1.0f;
        FlinchSpring.SetTension(5.0f);
        FlinchSpring.Update(0.0f);
    }
    if (FlinchBlur) FlinchBlur->value = 0.75f * (1.0f - FlinchTime);
}

void ENTITYVEXAPlayer::ProcessFlashbangEffects() {
    GetMotionBlur();
    if (FlashTime > 0.0f) {
        FlashTime -= WorldFrameStep();
        // The blur fades in proportion to the time left: strength 0.8 with 5 of 10 seconds left
        // gives 0.4.
        if (FlashBlur && FlashDuration > 0.0f) FlashBlur->value = FlashTime / FlashDuration * FlashStrength;
    }
}

void ENTITYVEXAPlayer::ProcessTranqEffects() {
    GetMotionBlur();
    // The new target lies 0.05 per second below the spring's present one, held within 0 and 1. The
    // blur follows the spring's level, not the target, so changes arrive smoothly.
    float target = TranqSpring.GetTarget() - 0.05f * WorldFrameStep();
    if (target < 0.0f) target = 0.0f;
    if (target > 1.0f) target = 1.0f;
    const float level = TranqSpring.Update(target);
    if (TranqBlur) TranqBlur->value = level != 0.0f ? 0.8f * level : 0.0f;
}

// ---------------------------------------------------------------- blasts

void ENTITYVEXAPlayer::FlashBangEffect(MathLib::Vec3f blastPos, float strength) {
    // 1. The eye.
    MathLib::Matrix m = matrix;
    GetBoneWorldTransform(0, m);
    const MathLib::Vec3f eye = m.row[3].Xyz();
    MathLib::Vec3f forward = m.row[2].Xyz();
    const float flen = forward.Magnitude();
    if (flen > 0.0f) forward = forward * (1.0f / flen);
    // 2. A blast at the eye counts as straight ahead.
    const MathLib::Vec3f d = blastPos - eye;
    const float dist = d.Magnitude();
    const MathLib::Vec3f n = dist > 0.0f && std::isfinite(dist) ? d * (1.0f / dist) : forward;
    // The ray stops 10 units short, so that whatever lies right at the blast does not hide it: a
    // blast 100 units away is traced for 90. Nearer than 10 units it runs to the blast itself.
    const MathLib::Vec3f test = dist > 10.0f ? eye + n * (dist - 10.0f) : blastPos;
    // 3.
    const float f = DotProduct(forward, n);
    // f is the cosine between the view and the blast, so the flash works within about 75 degrees
    // of straight ahead. The negated test also turns away a NaN.
    if (!(f > 0.2617994f)) return;
    // 4. Anything between blinds nothing.
    if (RayCast(eye, test, 9, collisionId, 0x4000, nullptr)) return;
    // 5.
    FlashStrength = strength * f;
    // Looking away weakens and shortens the flash: strength 1 at f 0.5 lasts 10 seconds and holds
    // off the aim assistance for 7.5. A new flash replaces the running one, even a longer one.
    FlashTime = FlashDuration = 20.0f * f * strength;
    const float suppress = 0.75f * FlashDuration;
    // Unlike the flash, the aim pause is only ever lengthened here.
    if (suppress > AutoAimSuppressTime) AutoAimSuppressTime = suppress;
    PlayerTrace("%d flash (f %.2f, %.1f s)", id, static_cast<double>(f), static_cast<double>(FlashDuration));
}

int ENTITYVEXAPlayer::ProcessFlashBangExplosion() {
    MathLib::Vec3f at{0.0f, 0.0f, 0.0f};
    if (WorldEntities* w = EntityWorld()) w->WORLDReadMessageVector(at);
    FlashBangEffect(at, 1.0f);
    // The weapon comes up whether or not the flash blinded the player; without a snap it travels
    // there on its spring.
    Inventory.GoDynamic(false);
    return 1;
}

int ENTITYVEXAPlayer::ProcessShapedChargeExplosion() {
    MathLib::Vec3f at{0.0f, 0.0f, 0.0f};
    if (WorldEntities* w = EntityWorld()) w->WORLDReadMessageVector(at);
    // Half strength halves both blur and time: seen straight ahead, 0.5 and 10 seconds.
    FlashBangEffect(at, 0.5f);
    Inventory.GoDynamic(false);
    return 1;
}
