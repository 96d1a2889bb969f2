// The world's managers that the frame loop drives: screen shake and pad
// vibration, restart points and motion blur.
#pragma once

#include "Components/MathLib/matrix.h"

class World;
class RestartPoint;

class IShakeManager {
public:
    // Which kinds of effect a shake has and a query asks for.
    enum Flags {
        SHAKE_FLAG_CAMERA = 1,
        SHAKE_FLAG_CONTROLLER = 2,
    };

    // A point shake owned by its creator, changed while it runs.
    class IContinuousPointShake {
    public:
        virtual ~IContinuousPointShake() {}
        virtual void SetCentre(MathLib::Vec3f centre) = 0;
        virtual void SetAmplitude(float amplitude) = 0;
        virtual void SetRadius(float radius) = 0;
        virtual Flags GetFlags() = 0;
        virtual float GetAmplitudeAtPoint(MathLib::Vec3f point) = 0;
        virtual void Release() = 0;
    };

    // A shake of one controller owned by its creator.
    class IContinuousControllerShake {
    public:
        virtual ~IContinuousControllerShake() {}
        virtual void SetAmplitude(float amplitude) = 0;
        virtual Flags GetFlags() = 0;
        virtual float GetAmplitude() = 0;
        virtual int GetController() = 0;
        virtual void Release() = 0;
    };

    virtual ~IShakeManager() {}
    virtual void Run(float dt) = 0;
    virtual bool IsShakerActive(int player) = 0;
    virtual void SetShakerActive(int player, bool active) = 0;
    virtual void StartTemporalPointShake(MathLib::Vec3f centre, float radius, float amplitude, float duration,
                                         Flags flags) = 0;
    virtual void StartControllerShake(int controller, float amplitude, float duration, Flags flags) = 0;
    virtual void Add(IContinuousPointShake* shake) = 0;
    virtual bool Remove(IContinuousPointShake* shake) = 0;
    virtual void Add(IContinuousControllerShake* shake) = 0;
    virtual bool Remove(IContinuousControllerShake* shake) = 0;
    virtual float GetAmplitudeAtPoint(int controller, MathLib::Vec3f point, Flags flags) = 0;

    static IShakeManager* Create(World* world);
    // The matrix turned by a random rotation of up to the amplitude (radians)
    // about each axis; the translation row is kept.
    static void ApplyShakeToMatrix(float amplitude, const MathLib::Matrix& in, MathLib::Matrix& out);
    static IContinuousPointShake* CreateContinuousPointShake(MathLib::Vec3f centre, float radius, float amplitude,
                                                             Flags flags);
    static float GetAmplitudeAtPointInSphere(MathLib::Vec3f centre, float radius, float amplitude,
                                             MathLib::Vec3f point);
    static IContinuousControllerShake* CreateContinuousControllerShake(int controller, float amplitude, Flags flags);
};

// Which squad member a placement is for.
enum AGENT {
    AGENT_SNIPER = 0,
    AGENT_TECH = 1,
    AGENT_LEADER = 2,
};

class IRestartManager {
public:
    virtual ~IRestartManager() {}
    virtual void SetCurrentRestartPoint(int number) = 0;
    virtual int GetCurrentRestartPoint() = 0;
    virtual MathLib::Matrix GetRestartPointMatrix(int number, AGENT agent) = 0;
    virtual void BindRestartPointToEntity(int number, RestartPoint* point) = 0;
    virtual void Restart() = 0;

    static IRestartManager* Create(World* world);
};

class AutoMotionBlur;

class IMotionBlurManager {
public:
    virtual ~IMotionBlurManager() {}
    virtual void AddValue(float* value) = 0;
    virtual void RemoveValue(float* value) = 0;
    virtual void AddGuard(bool* guard) = 0;
    virtual void RemoveGuard(bool* guard) = 0;
    virtual void SetMinimumValue(float minimum) = 0;
    virtual void Run() = 0;
    virtual AutoMotionBlur* GetNewAutoMotionBlur() = 0;

    // The process-wide manager, made on the first call and never destroyed.
    static IMotionBlurManager* GetInstance();
    // A new manager linked to the process-wide one; the caller owns it.
    static IMotionBlurManager* GetNewInstance();
};
