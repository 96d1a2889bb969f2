/*
 * Moves an overlay amount between 0 and 1 for each owner and shows it while that owner's view is
 * drawn. An OwnedFade is made at an owner's first Do and stays, even when finished, until its
 * entity is gone or Reset runs. Process steps the amounts, PreRender applies one owner's amount,
 * and PostRender sets every overlay back to 0 so that the fade does not carry into the next view.
 */
#include "world/FadeManager.h"

#include "hud/FullScreenEffect.h"
#include "world/World.h"

IFadeManager* IFadeManager::Create() {
    return new FadeManager;
}

OwnedFade::OwnedFade() {
    overlay = IFullScreenEffect::Create("ScreenFade.shader");
    if (overlay) overlay->SetColour(0ul);
}

OwnedFade::~OwnedFade() {
    ReleaseFlag();
    delete overlay;
}

void OwnedFade::ReleaseFlag() {
    if (doneFlag) *doneFlag = true;
    doneFlag = nullptr;
}

void OwnedFade::Do(IFadeManager::Direction d, float duration, bool* done) {
    // Done before the new pointer is stored, so a caller waiting on the replaced fade is told. The
    // same flag passed again turns true here, then false below.
    ReleaseFlag();
    doneFlag = done;
    if (doneFlag) *doneFlag = false;
    direction = d == IFadeManager::FADE_IN ? IFadeManager::FADE_IN : IFadeManager::FADE_OUT;
    // A negative or NaN duration is taken as 0: at once.
    if (!(duration > 0.0f)) {
        amount = direction == IFadeManager::FADE_IN ? 0.0f : 1.0f;
        ReleaseFlag();
        return;
    }
    // The rate spans the full range but the fade starts at the current amount: duration 2 gives
    // 0.5 per second, so fading out from 0.5 takes 1 second.
    rate = 1.0f / duration;
}

void OwnedFade::Process(float dt) {
    if (direction == IFadeManager::FADE_IN) {
        amount -= dt * rate;
        if (amount < 0.0f) {
            amount = 0.0f;
            ReleaseFlag();
        }
    } else {
        amount += dt * rate;
        if (amount > 1.0f) {
            amount = 1.0f;
            ReleaseFlag();
        }
    }
}

void OwnedFade::PreRender() {
    if (overlay) overlay->SetAmount(amount);
}

void OwnedFade::PostRender() {
    if (overlay) overlay->SetAmount(0.0f);
}

FadeManager::~FadeManager() {
    Reset();
}

void FadeManager::Do(Direction direction, float duration, int owner, bool* done) {
    OwnedFade*& fade = fades[owner];
    if (!fade) fade = new OwnedFade;
    fade->Do(direction, duration, done);
}

void FadeManager::Process(float dt) {
    for (auto it = fades.begin(); it != fades.end();) {
        // Owner -1 has no entity to look up. Deleting a fade also sets its done flag to true.
        if (it->first != -1 && !EntityFromWorld(it->first)) {
            delete it->second;
            it = fades.erase(it);
            continue;
        }
        it->second->Process(dt);
        ++it;
    }
}

void FadeManager::PreRender(int owner) {
    auto it = fades.find(owner);
    if (it != fades.end()) it->second->PreRender();
}

void FadeManager::PostRender() {
    for (auto& f : fades) f.second->PostRender();
}

void FadeManager::Reset() {
    for (auto& f : fades) delete f.second;
    fades.clear();
}

void FadeManager::WithdrawDoneFlag(bool* done) {
    if (!done) return;
    for (auto& f : fades)
        if (f.second->doneFlag == done) f.second->doneFlag = nullptr;
}

float FadeManager::GetAmount(int owner) const {
    auto it = fades.find(owner);
    return it == fades.end() ? 0.0f : it->second->amount;
}
