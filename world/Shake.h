// Camera shake and pad vibration.
#pragma once

#include <list>
#include <vector>

#include "core/InSys.h"
#include "world/WorldManagers.h"

// The vibration source of one controller number, attached to that
// number's input client.
class Shaker : public InSys::ActuatorController {
public:
    // Needs the client to be alive still if the pointer is set.
    ~Shaker() override;
    // The stored client is what Run tests before attaching and what the destructor detaches from.
    void Initialise(InSys::Client* client) override { this->client = client; }
    bool Update() override { return true; }
    // Answers false although the manager makes its shakers with new, because the manager deletes
    // them itself.
    bool IsHeapAllocated() const override { return false; }
    float GetAmount(const InSys::Device* device, int actuator) const override;

    InSys::Client* client = nullptr;
    // Overwritten by each Run, before any scaling by actuator strength.
    float amount = 0.0f;
};

// A shake with no end time, fading only with distance. Its owner may move or resize it while it is
// added, and the next sample uses the new values.
class ContinuousPointShake : public IShakeManager::IContinuousPointShake {
public:
    ContinuousPointShake(MathLib::Vec3f centre, float radius, float amplitude, IShakeManager::Flags flags)
        : centre(centre), radius(radius), amplitude(amplitude), flags(flags) {}
    void SetCentre(MathLib::Vec3f c) override { centre = c; }
    void SetAmplitude(float a) override { amplitude = a; }
    void SetRadius(float r) override { radius = r; }
    IShakeManager::Flags GetFlags() override { return flags; }
    float GetAmplitudeAtPoint(MathLib::Vec3f point) override;
    // Deletes the object, so it must come from new and must be removed from the manager first.
    void Release() override { delete this; }

    MathLib::Vec3f centre;
    float radius;
    float amplitude;
    IShakeManager::Flags flags;
};

// Adds its full amplitude for one controller number wherever the sampled point lies. The number is
// fixed at construction; only the amplitude can change.
class ContinuousControllerShake : public IShakeManager::IContinuousControllerShake {
public:
    ContinuousControllerShake(int controller, float amplitude, IShakeManager::Flags flags)
        : controller(controller), amplitude(amplitude), flags(flags) {}
    void SetAmplitude(float a) override { amplitude = a; }
    IShakeManager::Flags GetFlags() override { return flags; }
    float GetAmplitude() override { return amplitude; }
    int GetController() override { return controller; }
    void Release() override { delete this; }

    int controller;
    float amplitude;
    IShakeManager::Flags flags;
};

// Owns its shakers and the timed shakes outright, and the continuous shakes for as long as they
// are added. Run must be called regularly, since it alone attaches shakers, refreshes their
// amounts and discards finished shakes.
class ShakeManager : public IShakeManager {
public:
    // The trace line in Run prints eight shakers by index and has to change along with this
    // number.
    static constexpr int kControllers = 8;

    // Filled by position from a braced list, so the order of the fields must match
    // StartControllerShake.
    struct ControllerShake {
        int controller;
        float amplitude;
        float duration;
        Flags flags;
        float start;
    };
    struct TemporalPointShake {
        MathLib::Vec3f centre;
        float radius;
        float amplitude;
        float duration;
        Flags flags;
        // World game time at the start; the age of a shake is measured against the same clock.
        float start;
    };

    explicit ShakeManager(World* world);
    ~ShakeManager() override;
    void Run(float dt) override;
    bool IsShakerActive(int player) override;
    void SetShakerActive(int player, bool active) override;
    void StartTemporalPointShake(MathLib::Vec3f centre, float radius, float amplitude, float duration,
                                 Flags flags) override;
    void StartControllerShake(int controller, float amplitude, float duration, Flags flags) override;
    void Add(IContinuousPointShake* shake) override;
    bool Remove(IContinuousPointShake* shake) override;
    void Add(IContinuousControllerShake* shake) override;
    bool Remove(IContinuousControllerShake* shake) override;
    float GetAmplitudeAtPoint(int controller, MathLib::Vec3f point, Flags flags) override;

    // No range check: the index must be from 0 to kControllers - 1.
    const Shaker* GetShaker(int controller) const { return shakers[controller]; }
    // Finished shakes are still counted until the next Run drops them.
    int NumTimedShakes() const { return static_cast<int>(controllerShakes.size() + pointShakes.size()); }

private:
    // Stands at 0 when there is no world.
    float Now() const;

    std::list<ControllerShake> controllerShakes;
    std::list<TemporalPointShake> pointShakes;
    // Each once, in the order added: the sums keep that order.
    std::vector<IContinuousPointShake*> continuousPointShakes;
    std::vector<IContinuousControllerShake*> continuousControllerShakes;
    // May be null; then no shaker is attached and no view is sampled.
    World* world;
    bool actuatorsAttached = false;
    Shaker* shakers[kControllers];
    // Indexed by player number and true from the start.
    bool shakerActive[kControllers];
    // The amounts last printed on the "shake" trace channel.
    float tracedAmounts[kControllers];
    bool traced = false;
};
