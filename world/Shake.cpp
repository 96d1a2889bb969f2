// The shake manager, its shakes and the pads' shakers.
#include "world/Shake.h"

#include <algorithm>
#include <cmath>

#include "Components/MathLib/RandKnuth.h"
#include "FrontEnd/GameInfo.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "game/flow/Game.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"

namespace {

// Keeps the running shakes and sums them into one amplitude for a controller number at a point.
// Timed shakes are stored by value with their start time and fade by themselves, while continuous
// ones are held by pointer and count until removed. On each Run the manager samples the sum at
// every scene view's owner, writes it to that player's pad shaker, and only then drops the timed
// shakes that have run out. The input side reads the result through Shaker::GetAmount.
// ApplyShakeToMatrix stands apart: its caller brings the amplitude.
bool ValidController(int c) {
    return c >= 0 && c < ShakeManager::kControllers;
}

// t^8 for 0 <= t <= 1, else 0, with t the fraction of the shake still to run.
float Envelope(float now, float start, float duration) {
    // A 2 second shake sampled after 0.5 seconds has t = 0.75 and yields about 0.1, so most of the
    // strength is gone in the first quarter.
    float t = 1.0f - (now - start) / duration;
    // Written as a negated range test so that a NaN also ends in 0. The division relies on
    // ValidDuration having kept the duration off zero.
    if (!(t >= 0.0f && t <= 1.0f)) return 0.0f;
    t = t * t;
    t = t * t;
    return t * t;
}

// Replaces a zero or negative duration with a tiny positive one, so that Envelope can divide by it
// and the shake expires almost at once.
float ValidDuration(float duration) {
    if (duration <= 0.0f) {
        DbgPrint("WARNING: IShakeManager::Shake::Shake: duration was <= 0.f.\n");
        return 0.0001f;
    }
    return duration;
}

// The continuous shakes are held once each: a null or held shake is not
// added again, and removing reports whether it was held.
template <class Shake> void AddOnce(std::vector<Shake*>& held, Shake* shake) {
    if (shake && std::find(held.begin(), held.end(), shake) == held.end()) held.push_back(shake);
}

// Only forgets the pointer and never releases the shake, so after a removal the manager's
// destructor no longer frees it. Erasing keeps the order of the others.
template <class Shake> bool RemoveHeld(std::vector<Shake*>& held, Shake* shake) {
    auto it = std::find(held.begin(), held.end(), shake);
    if (it == held.end()) return false;
    held.erase(it);
    return true;
}

} // namespace

// ---- shaker ----

Shaker::~Shaker() {
    // Leaves the input client before the memory goes, so the client is not left with a pointer to
    // a dead shaker.
    if (client) client->RemoveActuatorController(this);
}

// Scales the amount set by the last Run by the actuator's own relative strength. A missing device
// or actuator gives 0.
float Shaker::GetAmount(const InSys::Device* device, int actuator) const {
    if (!device) return 0.0f;
    const InSys::Actuator* a = device->GetActuator(actuator);
    return a ? amount * a->GetRelativeStrength() : 0.0f;
}

// ---- shakes ----

float ContinuousPointShake::GetAmplitudeAtPoint(MathLib::Vec3f point) {
    return IShakeManager::GetAmplitudeAtPointInSphere(centre, radius, amplitude, point);
}

// Falls off with the fourth power of the remaining distance: halfway out in a sphere of radius
// 100, d = 50 gives 0.5^4, or 0.0625 of the amplitude. Both timed and continuous point shakes use
// this curve.
float IShakeManager::GetAmplitudeAtPointInSphere(MathLib::Vec3f centre, float radius, float amplitude,
                                                 MathLib::Vec3f point) {
    const float d = (point - centre).Magnitude();
    // Also catches a zero or negative radius, since a distance is never below 0, and so guards the
    // division that follows.
    if (!(d < radius)) return 0.0f;
    float f = 1.0f - d / radius;
    f = f * f;
    return amplitude * (f * f);
}

IShakeManager::IContinuousPointShake* IShakeManager::CreateContinuousPointShake(MathLib::Vec3f centre, float radius,
                                                                                float amplitude, Flags flags) {
    return new ContinuousPointShake(centre, radius, amplitude, flags);
}

IShakeManager::IContinuousControllerShake* IShakeManager::CreateContinuousControllerShake(int controller,
                                                                                          float amplitude,
                                                                                          Flags flags) {
    return new ContinuousControllerShake(controller, amplitude, flags);
}

// Multiplies the first three rows by a small random turn and leaves the fourth row, the position,
// as it was. Each call with a positive amplitude takes a fresh draw from the shared generator, so
// two calls with the same input give different results.
void IShakeManager::ApplyShakeToMatrix(float amplitude, const MathLib::Matrix& in, MathLib::Matrix& out) {
    if (!(amplitude > 0.0f)) {
        out = in;
        return;
    }
    const MathLib::Vec4f r = MathLib::gRandKnuth.RandSigned();
    const MathLib::Matrix R(r.x * amplitude, r.y * amplitude, r.z * amplitude, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    // Built apart from the output, because in and out may be the same matrix and each row is read
    // whole before it is replaced.
    MathLib::Matrix result;
    for (int i = 0; i < 3; ++i) {
        const MathLib::Vec4f& a = in.row[i];
        result.row[i] = {a.x * R.row[0].x + a.y * R.row[1].x + a.z * R.row[2].x + a.w * R.row[3].x,
                         a.x * R.row[0].y + a.y * R.row[1].y + a.z * R.row[2].y + a.w * R.row[3].y,
                         a.x * R.row[0].z + a.y * R.row[1].z + a.z * R.row[2].z + a.w * R.row[3].z,
                         a.x * R.row[0].w + a.y * R.row[1].w + a.z * R.row[2].w + a.w * R.row[3].w};
    }
    result.row[3] = in.row[3];
    out = result;
}

// ---- manager ----

IShakeManager* IShakeManager::Create(World* world) {
    return new ShakeManager(world);
}

ShakeManager::ShakeManager(World* world) : world(world) {
    for (int i = 0; i < kControllers; ++i) {
        shakers[i] = new Shaker;
        shakerActive[i] = true;
    }
}

// Order matters here: the shakers are detached from the world's clients and deleted first, then
// the continuous shakes still held are released. A caller must therefore not release a shake while
// it is still added.
ShakeManager::~ShakeManager() {
    for (int i = 0; i < kControllers; ++i)
        if (InSys::Client* c = world ? world->GetInputClient(i) : nullptr) {
            c->RemoveActuatorController(shakers[i]);
            // Cleared so that the shaker's destructor does not remove it from the same client a
            // second time.
            if (shakers[i]->client == c) shakers[i]->client = nullptr;
        }
    for (Shaker*& s : shakers) {
        delete s; // detaches itself from any other client
        s = nullptr;
    }
    for (IContinuousPointShake* s : continuousPointShakes) s->Release();
    for (IContinuousControllerShake* s : continuousControllerShakes) s->Release();
}

float ShakeManager::Now() const {
    return world ? world->gameTime : 0.0f;
}

bool ShakeManager::IsShakerActive(int player) {
    return ValidController(player) && shakerActive[player];
}

void ShakeManager::SetShakerActive(int player, bool active) {
    if (ValidController(player)) shakerActive[player] = active;
}

// The controller number is not checked here. One out of range never matches in
// GetAmplitudeAtPoint, so such a shake stays silent until it expires.
void ShakeManager::StartControllerShake(int controller, float amplitude, float duration, Flags flags) {
    controllerShakes.push_back({controller, amplitude, ValidDuration(duration), flags, Now()});
}

void ShakeManager::StartTemporalPointShake(MathLib::Vec3f centre, float radius, float amplitude, float duration,
                                           Flags flags) {
    // Keeps the stored radius positive; the shake is still added, but reaches practically nothing.
    if (radius <= 0.0f) {
        DbgPrint("WARNING: IShakeManager::Shake::Shake: radius was <= 0.f.\n");
        radius = 0.0001f;
    }
    pointShakes.push_back({centre, radius, amplitude, ValidDuration(duration), flags, Now()});
}

void ShakeManager::Add(IContinuousPointShake* shake) {
    AddOnce(continuousPointShakes, shake);
}

bool ShakeManager::Remove(IContinuousPointShake* shake) {
    return RemoveHeld(continuousPointShakes, shake);
}

void ShakeManager::Add(IContinuousControllerShake* shake) {
    AddOnce(continuousControllerShakes, shake);
}

bool ShakeManager::Remove(IContinuousControllerShake* shake) {
    return RemoveHeld(continuousControllerShakes, shake);
}

// A shake counts when it shares at least one flag bit with the request. Contributions are added
// without a clamp, so 0.5 and 0.25 together give 0.75, and point shakes reach whichever controller
// is asked about.
float ShakeManager::GetAmplitudeAtPoint(int controller, MathLib::Vec3f point, Flags flags) {
    // A cleared flag silences a single call and is set again here. This comes before the other
    // checks, so the call uses it up even while the world is paused.
    if (!g_bAllowPadVibration) {
        g_bAllowPadVibration = true;
        return 0.0f;
    }
    if (world && (world->flags & WORLD_FLAG_PAUSED)) return 0.0f;
    if (!ValidController(controller)) return 0.0f;
    if (Game* game = Game::Instance())
        if (!game->PadVibrationCheck(controller)) return 0.0f;
    if (!shakerActive[controller]) return 0.0f;
    const float now = Now();
    float sum = 0.0f;
    for (const ControllerShake& s : controllerShakes)
        if ((s.flags & flags) && s.controller == controller) sum += s.amplitude * Envelope(now, s.start, s.duration);
    for (const TemporalPointShake& s : pointShakes) {
        if (!(s.flags & flags)) continue;
        const float e = Envelope(now, s.start, s.duration);
        // The distance is worked out only while the envelope still contributes.
        if (e != 0.0f) sum += e * GetAmplitudeAtPointInSphere(s.centre, s.radius, s.amplitude, point);
    }
    for (IContinuousPointShake* s : continuousPointShakes)
        if (s->GetFlags() & flags) sum += s->GetAmplitudeAtPoint(point);
    for (IContinuousControllerShake* s : continuousControllerShakes)
        if ((s->GetFlags() & flags) && s->GetController() == controller) sum += s->GetAmplitude();
    return sum;
}

void ShakeManager::Run(float) {
    // Shakers attach as soon as their input client exists.
    if (!actuatorsAttached && world) {
        bool all = true;
        for (int i = 0; i < kControllers; ++i) {
            if (shakers[i]->client) continue;
            if (InSys::Client* c = world->GetInputClient(i))
                c->AddActuatorController(shakers[i]);
            else
                all = false;
        }
        // Stays false while any client is missing, so the next Run tries again; once true, the
        // loop is not entered any more.
        actuatorsAttached = all;
    }
    // Starting from zero stills the pads that no view drives in this pass.
    for (Shaker* s : shakers) s->amount = 0.0f;
    const int views = world ? world->GetNumSceneViews() : 0;
    for (int i = 0; i < views; ++i) {
        WorldSceneView* view = world->GetSceneView(i);
        if (!view) {
            DbgPrint("WARNING: ShakeManager::Run: GetSceneView returned NULL for valid number? That shouldn't "
                     "happen...\n");
            continue;
        }
        const int player = view->playerIndex;
        if (!view->owner || player == -1) continue;
        const MathLib::Matrix* m = view->owner->GetMatrix();
        const MathLib::Vec3f position = m ? m->row[3].Xyz() : MathLib::Vec3f{0.0f, 0.0f, 0.0f};
        // Sampled with the player number, so controller shakes and the active switch are matched
        // by player; only the shaker written below is chosen by the mapped controller number.
        const float a = GetAmplitudeAtPoint(player, position, SHAKE_FLAG_CONTROLLER);
        if (!ValidController(player) || !pGameInfo) continue;
        const int controller = pGameInfo->PlayerController[player];
        if (!ValidController(controller)) continue;
        // A player without a port gets 0. Otherwise a summed amplitude of 0.1 becomes an amount of
        // 2.
        shakers[controller]->amount = pGameInfo->PlayerPort[player] == GameInfo::kNoPort ? 0.0f : a * 20.0f;
    }
    if (platform::TraceOn("shake")) {
        // Starting from true on the first pass keeps the comparison below from reading traced
        // amounts that have not been written yet.
        bool changed = !traced;
        for (int i = 0; i < kControllers; ++i) changed = changed || tracedAmounts[i] != shakers[i]->amount;
        if (changed) {
            scePrintf("shake: pad amounts %g %g %g %g %g %g %g %g\n", shakers[0]->amount, shakers[1]->amount,
                      shakers[2]->amount, shakers[3]->amount, shakers[4]->amount, shakers[5]->amount,
                      shakers[6]->amount, shakers[7]->amount);
            for (int i = 0; i < kControllers; ++i) tracedAmounts[i] = shakers[i]->amount;
            traced = true;
        }
    }
    const float now = Now();
    // A shake ending exactly now is kept for one more pass, where its envelope is already 0, so
    // nothing audible or visible depends on the strict comparison.
    pointShakes.remove_if([now](const TemporalPointShake& s) { return s.start + s.duration < now; });
    controllerShakes.remove_if([now](const ControllerShake& s) { return s.start + s.duration < now; });
}
