/*
 * Turns light state into writes to the bridge's light tables and keeps the map's lights in a list
 * indexed by light ID. Both constructors, SetActive and SetMultiplier end in UpdateBackEnd, which
 * writes a map light's colour entry or a dynamic light's slot. The manager owns the listed lights
 * and deletes them on Reset, on replacement or with itself. A light from CreateOmni is not listed,
 * so its holder has to delete it.
 */
#include "Vorn/LightManager.h"

#include <cmath>
#include <cstring>

#include "Vorn/CollisionManager.h"
#include "Vorn/PS2/QIBLights.h"
#include "Vorn/VornInternal.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace Vorn {

namespace {
const Colour kResetAmbient(0.75f, 0.75f, 0.75f, 1.0f); // (191, 191, 191, 255)
}

WrappedLight::WrappedLight(const MathLib::Vec3f& position, float radius)
    : attenuation_(radius), position_{position.x, position.y, position.z, 1.0f} {
    UpdateBackEnd();
}

WrappedLight::WrappedLight(const MapLight& record, int n)
    : name_(record.name), lightID_(n), colourSlot_(record.colourIndex), multiplier_(record.intensity),
      attenuation_(record.second), colour_(record.colour), kind_(record.kind) {
    // The record has one vector, read as a position or a direction by its flags; the field not
    // chosen keeps its default.
    if (record.pointRecord) position_ = record.vector;
    if (record.directionalRecord) direction_ = record.vector;
    UpdateBackEnd();
}

WrappedLight::~WrappedLight() {
    // Only a dynamic light still holding a slot has something to give back; a map light's colour
    // entry is left as it is.
    if (lightID_ < 0 && active_ && colourSlot_ >= 0)
        QIBSetDynamicLightStatus(colourSlot_, false, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 0.0f},
                                 MathLib::Vec4f{0.0f, 0.0f, 0.0f, 0.0f});
}

void WrappedLight::SetActive(bool active) {
    active_ = active;
    UpdateBackEnd();
}

void WrappedLight::SetMultiplier(float multiplier) {
    multiplier_ = multiplier;
    UpdateBackEnd();
}

void WrappedLight::UpdateBackEnd() {
    const MathLib::Vec4f black{0.0f, 0.0f, 0.0f, 0.0f};
    const MathLib::Vec4f v = multiplier_ > 0.0f ? colour_.ToVec4f() * multiplier_ : black;
    // A map light keeps its table entry while switched off, so off is written as black.
    if (lightID_ >= 0) {
        QIBSetLightColour(colourSlot_, lightID_, active_ ? v : black);
        return;
    }
    // The slot's vector carries the radius in w, in place of the position's own w of 1.
    const MathLib::Vec4f w{position_.x, position_.y, position_.z, attenuation_};
    if (active_ && colourSlot_ < 0) {
        colourSlot_ = QIBFindSpareDynamicLight();
        // (A light that finds no slot tries again at every update: it is
        // not traced, so that it prints no line per frame.)
        if (colourSlot_ >= 0 && platform::TraceOn("render"))
            scePrintf("render: dynamic light at (%.1f, %.1f, %.1f) takes slot %d\n", double(position_.x),
                      double(position_.y), double(position_.z), colourSlot_);
    }
    if (colourSlot_ >= 0) QIBSetDynamicLightStatus(colourSlot_, active_, w, v);
    // The slot is told it is off before its number is forgotten. A light switched on again
    // searches anew and may get another slot.
    if (!active_ && colourSlot_ >= 0) {
        if (platform::TraceOn("render")) scePrintf("render: dynamic light slot %d freed\n", colourSlot_);
        colourSlot_ = -1;
    }
}

bool WrappedLight::Overlap(const MathLib::BBox3& box) const {
    // A directional light has no place or reach, so it overlaps every box, and Distance gives 0
    // for it.
    if (kind_ != kPoint && kind_ != kSpot) return true;
    MathLib::BSphere s;
    s.centre = MathLib::Vec3f{position_.x, position_.y, position_.z};
    s.radius = attenuation_;
    s.radiusSqd = attenuation_ * attenuation_;
    return MathLib::BBox3(box.min, box.max).Overlap(s);
}

float WrappedLight::Distance(const MathLib::Vec4f& p) const {
    if (kind_ != kPoint && kind_ != kSpot) return 0.0f;
    const float dx = p.x - position_.x, dy = p.y - position_.y, dz = p.z - position_.z;
    // The result is in radii, not world units: a point (3, 4, 0) away from a light of radius 10
    // gives 5 / 10 = 0.5, and 1 is the edge.
    return std::sqrt(dx * dx + dy * dy + dz * dz) / attenuation_;
}

bool WrappedLight::IsShadowed(const MathLib::Vec4f& p) const {
    ICollisionManager* collision = theVornInternal.GetCollisionManager();
    if (!collision) return false;
    const MathLib::Vec3f from{p.x, p.y, p.z};
    if (kind_ == kPoint || kind_ == kSpot)
        return collision->RayCast(from, MathLib::Vec3f{position_.x, position_.y, position_.z});
    // Without a position to aim at, the ray runs far along direction_, which is thus taken to
    // point towards the light.
    return collision->RayCast(from, MathLib::Vec3f{p.x + direction_.x * 100000.0f, p.y + direction_.y * 100000.0f,
                                                   p.z + direction_.z * 100000.0f});
}

LightManager::LightManager() : ambient_(kResetAmbient) {}

LightManager::~LightManager() {
    for (ILightInternal* l : lights_) delete l;
}

ILight* LightManager::CreateOmni(const MathLib::Vec3f& position, float radius) {
    return new WrappedLight(position, radius);
}

ILight* LightManager::GetLightByName(const char* name) {
    if (!name) return nullptr;
    for (ILightInternal* l : lights_)
        if (l && l->GetLightName() && std::strcmp(l->GetLightName(), name) == 0) return l;
    return nullptr;
}

Colour LightManager::CalculateAmbienceAtPoint(const MathLib::Vec3f& p) {
    MathLib::Vec4f s = ambient_.ToVec4f();
    for (ILightInternal* l : lights_)
        if (l) s = s + l->AmbienceAtPoint(MathLib::Vec4f{p.x, p.y, p.z, 1.0f});
    return Colour(s);
}

void LightManager::SetAmbientBumpmapAdjustment(float a) {
    bumpmapAdjustment_ = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

// The cursor belongs to the manager, so a second walk begun inside a first one moves the first
// one's place too.
ILightInternal* LightManager::GetFirstLight() {
    cursor_ = 0;
    return GetNextLight();
}

ILightInternal* LightManager::GetNextLight() {
    if (cursor_ >= lights_.size()) return nullptr;
    return lights_[cursor_++];
}

void LightManager::RegisterLight(ILightInternal* light) {
    if (!light) return;
    const int i = light->GetLightID();
    if (i < 0) return; // a dynamic light has no entry
    // Numbers may come in any order: ID 5 registered in a list of 2 grows it to 6 and leaves
    // entries 2 to 4 null, which is why the loops over the list test for null.
    if (std::size_t(i) >= lights_.size()) lights_.resize(std::size_t(i) + 1, nullptr);
    // A new light under a used number replaces and deletes the old one; registering the same light
    // twice must not delete it.
    if (lights_[std::size_t(i)] && lights_[std::size_t(i)] != light) delete lights_[std::size_t(i)];
    lights_[std::size_t(i)] = light;
}

void LightManager::Reset() {
    // Light pointers handed out earlier are dangling after this.
    for (ILightInternal* l : lights_) delete l;
    lights_.clear();
    cursor_ = 0;
    ambient_ = kResetAmbient;
    bumpmapAdjustment_ = 0.5f;
}

ILightInternal* LightManager::GetLightNumInternal(int i) {
    if (i < 0 || std::size_t(i) >= lights_.size()) return nullptr;
    return lights_[std::size_t(i)];
}

void LightManager::CreateMapLight(const MapLight* record, int n) {
    if (!record || n < 0) return;
    RegisterLight(new WrappedLight(*record, n));
}

} // namespace Vorn
