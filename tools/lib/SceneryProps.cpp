#include "tools/lib/SceneryProps.h"

namespace tools {

namespace {

// The header word every record of these classes starts with.
constexpr std::uint32_t kSceneryHeader = 0;

void SceneryVector(Bytes& d, const EntVec& v) {
    for (float f : v) AppendFloat(d, f);
}

Bytes SceneryStart() {
    Bytes d;
    AppendWord(d, kSceneryHeader);
    return d;
}

} // namespace

Bytes SmokeEmitterData(const SmokeEmitterValues& v) {
    Bytes d = SceneryStart();
    AppendWord(d, static_cast<std::uint32_t>(v.count));
    for (const EntVec* e : {&v.spread0, &v.spread1, &v.spread2, &v.spreadMinus1, &v.force1, &v.force2,
                            &v.forceMinus1, &v.startColour})
        SceneryVector(d, *e);
    AppendFloat(d, v.startAlpha);
    SceneryVector(d, v.endColour);
    for (float f : {v.endAlpha, v.startSize, v.endSize, v.lifetime, v.timeOffsetFraction}) AppendFloat(d, f);
    AppendWord(d, static_cast<std::uint32_t>(v.blend[0]));
    AppendWord(d, static_cast<std::uint32_t>(v.blend[1]));
    AppendWord(d, 0);
    AppendWord(d, 0);
    AppendFloat(d, 0.0f);
    return d;
}

Bytes SparksEmitterData(const SparksEmitterValues& v) {
    Bytes d = SceneryStart();
    AppendWord(d, static_cast<std::uint32_t>(v.count));
    SceneryVector(d, v.spread0);
    SceneryVector(d, v.spread1);
    SceneryVector(d, EntVec{0, 0, 0}); // not used by the class
    SceneryVector(d, v.startColour);
    AppendFloat(d, v.startAlpha);
    SceneryVector(d, EntVec{0, 0, 0}); // not used
    AppendFloat(d, 0.0f);              // not used
    for (float f : {v.startSize, v.endSize, v.lifetime, v.timeOffsetFraction}) AppendFloat(d, f);
    AppendWord(d, static_cast<std::uint32_t>(v.blend[0]));
    AppendWord(d, static_cast<std::uint32_t>(v.blend[1]));
    AppendWord(d, 0);
    AppendFloat(d, 0.0f);
    return d;
}

Bytes WaterEmitterData(float rate, EntVec box) {
    Bytes d = SceneryStart();
    AppendFloat(d, rate);
    SceneryVector(d, box);
    return d;
}

Bytes SpinningDebrisData(const SpinningDebrisValues& v) {
    Bytes d = SceneryStart();
    AppendWord(d, static_cast<std::uint32_t>(v.leafKind));
    AppendFloat(d, v.halfWidth);
    AppendFloat(d, v.halfHeight);
    SceneryVector(d, v.colour);
    AppendFloat(d, v.lifetime);
    SceneryVector(d, v.velocity);
    SceneryVector(d, v.spinAxis);
    AppendFloat(d, v.spinSpeed);
    return d;
}

Bytes DummyObjectData(EntVec speeds, EntVec clamps, int hideAfterCutscene) {
    Bytes d = SceneryStart();
    SceneryVector(d, speeds);
    SceneryVector(d, clamps);
    AppendWord(d, static_cast<std::uint32_t>(hideAfterCutscene));
    return d;
}

Bytes AnimatedSceneryData(int startEvent) {
    Bytes d = SceneryStart();
    AppendWord(d, 0);
    AppendWord(d, static_cast<std::uint32_t>(startEvent));
    return d;
}

Bytes FoggerData(float inner, float outer, float fogNear, float fogFar, EntVec colour) {
    Bytes d = SceneryStart();
    for (float f : {inner, outer, fogNear, fogFar}) AppendFloat(d, f);
    SceneryVector(d, colour);
    return d;
}

Bytes RandomCycleData(float maxDelay, int scriptEvent) {
    Bytes d = SceneryStart();
    AppendFloat(d, maxDelay);
    AppendWord(d, 0);
    AppendWord(d, static_cast<std::uint32_t>(scriptEvent));
    return d;
}

Bytes TogglableModelData(int startOff) {
    Bytes d = SceneryStart();
    AppendWord(d, static_cast<std::uint32_t>(startOff));
    return d;
}

Bytes EnvRumbleData(float radius, float amplitude, bool pads, bool camera) {
    Bytes d = SceneryStart();
    AppendFloat(d, radius);
    AppendFloat(d, amplitude);
    AppendWord(d, pads ? 1u : 0u);
    AppendWord(d, camera ? 1u : 0u);
    return d;
}

} // namespace tools
