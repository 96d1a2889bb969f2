// The map records of the scenery and ambient emitter classes: each class's
// instance data (a header word, then its values in the order the class reads
// them), written field by field.
#pragma once

#include <array>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

struct SmokeEmitterValues {
    int count = 32;
    EntVec spread0{20, 0, 20}, spread1{0, 40, 0}, spread2{0, 0, 0}, spreadMinus1{0, 0, 0};
    EntVec force1{0, 30, 0}, force2{0, 0, 0}, forceMinus1{0, 0, 0};
    EntVec startColour{0.6f, 0.6f, 0.6f};
    float startAlpha = 0.5f;
    EntVec endColour{0.3f, 0.3f, 0.3f};
    float endAlpha = 0.0f, startSize = 10.0f, endSize = 40.0f, lifetime = 2.0f, timeOffsetFraction = 0.5f;
    int blend[2]{4, 6};
};

struct SparksEmitterValues {
    int count = 16;
    EntVec spread0{30, 60, 30}, spread1{0, 0, 0};
    EntVec startColour{1.0f, 0.8f, 0.3f};
    float startAlpha = 1.0f, startSize = 3.0f, endSize = 1.0f, lifetime = 1.0f, timeOffsetFraction = 0.25f;
    int blend[2]{4, 0};
};

struct SpinningDebrisValues {
    int leafKind = 1;
    float halfWidth = 8.0f, halfHeight = 5.0f;
    EntVec colour{0.4f, 0.7f, 0.3f};
    float lifetime = 6.0f;
    EntVec velocity{0, 0, 0};
    EntVec spinAxis{0, 0, 1};
    float spinSpeed = 3.0f;
};

Bytes SmokeEmitterData(const SmokeEmitterValues& v);
Bytes SparksEmitterData(const SparksEmitterValues& v);
Bytes WaterEmitterData(float rate, EntVec box);
Bytes SpinningDebrisData(const SpinningDebrisValues& v);
// Speeds and clamps in roll, yaw, pitch order.
Bytes DummyObjectData(EntVec speeds, EntVec clamps, int hideAfterCutscene);
// An event link whose second word is the event (-1 none).
Bytes AnimatedSceneryData(int startEvent);
Bytes FoggerData(float inner, float outer, float fogNear, float fogFar, EntVec colour);
Bytes RandomCycleData(float maxDelay, int scriptEvent);
Bytes TogglableModelData(int startOff);
Bytes EnvRumbleData(float radius, float amplitude, bool pads, bool camera);

// Level 8-01's scenery. In the range: a ceiling fan and a hanging sign, the
// waving flag whose start link sets level flag 30, the pump, two pillars,
// the steam plume (off at the start), the dummy position whose flag event
// (flag 30) sets flag 31, the rumble at the player's start, a smoke vent, a
// sparking cable and a leak over the floor, a blood stain and a falling
// leaf. In the car park: the fogger by its doorway.
void AddScenery801Range(DemoRoom& range);
void AddScenery801CarPark(DemoRoom& carPark);
// The plume's timeline: an info node whose script switches the plume on at
// 4.5 s and off at 9.5 s of the level (the level's first frames come some 25
// frames after the program's: the plume shows at the program's frame 330 and
// is gone at 620).
void AddScenery801Timeline(EntMap& m);

} // namespace tools
