// The motion blur managers: the process-wide one and the players' own.
#include "world/MotionBlur.h"

#include <algorithm>

#include "Vorn/PostEffects.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"

namespace {

// Null and repeated pointers are dropped, so a value added twice counts once in the sum and one
// removal is enough.
template <class T> void AddOnce(std::vector<T*>& v, T* p) {
    if (p && std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}

template <class T> void Erase(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

// Low bound first: a minimum above the maximum wins.
float Clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

} // namespace

// Built on first use with no manager above it, which is why Amount tests singleton for null.
IMotionBlurManager* IMotionBlurManager::GetInstance() {
    static MotionBlurManager* instance = new MotionBlurManager(nullptr);
    return instance;
}

IMotionBlurManager* IMotionBlurManager::GetNewInstance() {
    return new MotionBlurManager(static_cast<MotionBlurManager*>(GetInstance()));
}

// Each value leaves its manager's list before it is freed, so the list holds no dangling pointer.
MotionBlurManager::~MotionBlurManager() {
    for (AutoMotionBlur* a : autoValues) {
        if (a->manager) a->manager->RemoveValue(&a->value);
        delete a;
    }
    autoValues.clear();
}

void MotionBlurManager::AddValue(float* value) {
    AddOnce(values, value);
}

void MotionBlurManager::RemoveValue(float* value) {
    Erase(values, value);
}

void MotionBlurManager::AddGuard(bool* guard) {
    AddOnce(guards, guard);
}

void MotionBlurManager::RemoveGuard(bool* guard) {
    Erase(guards, guard);
}

// The manager keeps ownership: callers write the value but must not delete it or use it after the
// manager is gone.
AutoMotionBlur* MotionBlurManager::GetNewAutoMotionBlur() {
    AutoMotionBlur* a = new AutoMotionBlur(this);
    AddValue(&a->value);
    autoValues.push_back(a);
    return a;
}

// With no guards the blur is allowed. Guards are read through their pointers on each call, so they
// must stay alive until removed.
bool MotionBlurManager::GuardsAllow() const {
    for (const bool* g : guards)
        if (!*g) return false;
    return true;
}

float MotionBlurManager::Sum() const {
    float sum = 0.0f;
    for (const float* v : values) sum += *v;
    return sum;
}

// A false guard, here or in the singleton, gives zero whatever the minimums are. Otherwise both
// sums are added and both minimums apply: a sum of 0.1 with minimums 0.2 and 0.3 becomes 0.2, then
// 0.3.
float MotionBlurManager::Amount() const {
    if (!GuardsAllow()) return 0.0f;
    if (singleton && !singleton->GuardsAllow()) return 0.0f;
    float sum = Sum();
    if (singleton) sum += singleton->Sum();
    float amount = Clamp(sum, minimum, kMaximum);
    if (singleton) amount = Clamp(amount, singleton->minimum, kMaximum);
    return amount;
}

void MotionBlurManager::Run() {
    Vorn::IPostEffectManager* effects = theVorn ? theVorn->GetPostEffectManager() : nullptr;
    if (!effects) return;
    effects->SetMotionBlurAmount(Amount());
}
