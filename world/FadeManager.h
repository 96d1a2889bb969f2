// Fades to black and back, one per owner entity (-1: every view).
#pragma once

#include <map>

class IFullScreenEffect;

class IFadeManager {
public:
    enum Direction { FADE_OUT = 0, FADE_IN = 1 };

    static IFadeManager* Create();
    virtual ~IFadeManager() {}
    // duration in seconds (0: at once); done, when given, becomes true when
    // the fade has finished, is replaced or is destroyed.
    virtual void Do(Direction direction, float duration, int owner, bool* done) = 0;
    virtual void Process(float dt) = 0;
    virtual void PreRender(int owner) = 0;
    virtual void PostRender() = 0;
    virtual void Reset() = 0;
    // The caller's done flag is going away: it is forgotten, never written.
    virtual void WithdrawDoneFlag(bool* done) = 0;
    // The current amount of an owner's fade (0 when it has none).
    virtual float GetAmount(int owner) const = 0;
};

class OwnedFade {
public:
    OwnedFade();
    virtual ~OwnedFade();
    OwnedFade(const OwnedFade&) = delete;
    OwnedFade& operator=(const OwnedFade&) = delete;
    virtual void Do(IFadeManager::Direction direction, float duration, bool* done);
    virtual void Process(float dt);
    virtual void PreRender();
    virtual void PostRender();

    IFadeManager::Direction direction = IFadeManager::FADE_IN;
    float amount = 0.0f;
    float rate = 0.0f;
    bool* doneFlag = nullptr;
    IFullScreenEffect* overlay = nullptr;

private:
    void ReleaseFlag();
};

class FadeManager : public IFadeManager {
public:
    ~FadeManager() override;
    void Do(Direction direction, float duration, int owner, bool* done) override;
    void Process(float dt) override;
    void PreRender(int owner) override;
    void PostRender() override;
    void Reset() override;
    void WithdrawDoneFlag(bool* done) override;
    float GetAmount(int owner) const override;

private:
    std::map<int, OwnedFade*> fades; // by owner id, ascending
};
