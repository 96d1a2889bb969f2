// Which of the scene's lights light each drawn object, and how much of each
// reaches it. The back end lights an object with at most three lights (the
// base object's three light slots); this chooses them for every registered
// object and estimates each one's share by shadow rays spread over frames.
#pragma once

#include <cstdint>

#include "Components/MathLib/bounds.h"
#include "Components/MathLib/vector.h"

class baseobj;

namespace Vorn {

class ICollisionManager;
class ILightManagerInternal;

class IObjectLightInfo {
public:
    virtual ~IObjectLightInfo() {}
    virtual void RegisterObject(baseobj* object) = 0;
    virtual void DeregisterObject(baseobj* object) = 0;
    // Once per frame (the engine's Begin).
    virtual void Update() = 0;
    virtual void SetObjectShadowFlag(baseobj* object, bool on) = 0;
    virtual bool GetObjectShadowFlag(baseobj* object) = 0;

    // The engine's one instance, made at start-up.
    static IObjectLightInfo* CreateObjectLightInfo();
};

class ObjectLightInfo : public IObjectLightInfo {
public:
    static constexpr int kPoolSize = 512;
    // Samples per light slot before its estimate is final, and the shadow
    // rays one Update may cast over all objects.
    static constexpr float kFullSamples = 10.0f;
    static constexpr int kSamplesPerUpdate = 200;

    struct Slot {
        float samples = 0.0f;     // 0 to 10
        float unshadowed = 0.0f;  // 0 to 10
        int light = -1;           // index into the light manager, -1 for none
    };
    struct Record {
        MathLib::BBox3 bounds;       // world bounds, expanded
        MathLib::Vec4f lastPosition; // translation row at the last evaluation
        baseobj* object = nullptr;
        Slot slots[3];
        std::uint8_t shadowFlag = 0;
        Record* next = nullptr;
    };

    ObjectLightInfo();
    ~ObjectLightInfo() override;
    ObjectLightInfo(const ObjectLightInfo&) = delete;
    ObjectLightInfo& operator=(const ObjectLightInfo&) = delete;

    void RegisterObject(baseobj* object) override;
    void DeregisterObject(baseobj* object) override;
    // Update with the running engine's light and collision managers.
    void Update() override;
    void SetObjectShadowFlag(baseobj* object, bool on) override;
    bool GetObjectShadowFlag(baseobj* object) override;

    // Update with the given managers: nothing without either.
    void Update(ILightManagerInternal* lights, ICollisionManager* collision);

    // The first active record of the object, or null.
    const Record* Find(const baseobj* object) const;
    int GetNumberOfRecords() const;

private:
    Record* FindRecord(const baseobj* object) const;
    // Pass 1 for one record: false when it is skipped (moved, lit and not
    // receiving shadows); otherwise its unfinished slots are counted.
    bool Evaluate(Record& r, ILightManagerInternal* lights);

    Record* pool_ = nullptr;
    Record* free_ = nullptr;
    Record* active_ = nullptr;
};

// Widens the box by a fifth of its size on every side (only the minimum and
// maximum change); returns the new maximum.
MathLib::Vec3f ExpandBounds(MathLib::BBox3& box);
// The object's box in world space.
MathLib::BBox3 GetWorldBounds(baseobj* object);
// How far a box moved, 1 to 10 tenths of the old box's diagonal (1 for a
// box without size).
int GetChangeAmount(const MathLib::BBox3& before, const MathLib::BBox3& now);
// The nearest light to the point (by the light's Distance, below 1,000,000)
// other than the two skipped indices; -1 for none. Ties keep the lower index.
int FindNearestLight(const MathLib::Vec3f& point, const MathLib::BBox3& box, ILightManagerInternal* lights,
                     int skipA, int skipB);

} // namespace Vorn
