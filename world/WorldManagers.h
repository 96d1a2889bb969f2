// The world's managers that the frame loop drives: screen shake, restart
// points and motion blur. Each base does nothing until the world
// subsystem supplies the working managers.
#pragma once

class IShakeManager {
public:
    virtual ~IShakeManager() {}
    virtual void Run(float dt) { (void)dt; }
};

class IRestartManager {
public:
    virtual ~IRestartManager() {}
    virtual void SetCurrentRestartPoint(int point) { currentRestartPoint = point; }
    int GetCurrentRestartPoint() const { return currentRestartPoint; }

private:
    int currentRestartPoint = -1;
};

class IMotionBlurManager {
public:
    virtual ~IMotionBlurManager() {}
    static IMotionBlurManager* GetInstance();
    virtual void Run() {}
};
