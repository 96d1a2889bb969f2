/*
 * Builds the instance data blocks that scenery entities carry and furnishes a demo level with such
 * entities. A block is a shared header word followed by bare values, so the order of the append
 * calls is the format itself. The room functions push entities into a room's extras and attach a
 * block to the one just pushed. The timeline function works on the map instead: it finds an entity
 * by name and writes its index into a script, so it has to run once the entities are in the map
 * and their order is settled. Flag 30, set by one entity's script, is what another entity's flag
 * event waits for before setting flag 31.
 */
#include "tools/lib/SceneryProps.h"

namespace tools {

namespace {

// The header word every record of these classes starts with.
constexpr std::uint32_t kSceneryHeader = 0;

// Writes the components alone, with no fourth value for padding.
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
    // In words: header and count 2, eight vectors 24, start alpha 1, end colour 3, five floats 5,
    // blend pair 2 and three closing zeros, 40 in all. Each alpha directly follows its colour.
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
    // Shorter than the smoke block, 27 words against 40, and laid out differently, so the two
    // cannot share a writer. The zero vectors and the zero float hold places: leaving one out
    // would shift every later field.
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
    // Both vectors are per axis, and a zero clamp leaves that axis unlimited: the ceiling fan
    // below uses speed 2 about y with no clamp, the sign speed 1 about x with clamp 30.
    Bytes d = SceneryStart();
    SceneryVector(d, speeds);
    SceneryVector(d, clamps);
    AppendWord(d, static_cast<std::uint32_t>(hideAfterCutscene));
    return d;
}

Bytes AnimatedSceneryData(int startEvent) {
    Bytes d = SceneryStart();
    // This word has no parameter and is written as zero; it keeps startEvent in the third place.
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
    // The cast keeps the bit pattern, so -1, as the pump passes, is stored as 0xFFFFFFFF and reads
    // back as -1 in a signed field.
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
    // Each switch takes a whole word, not a byte, so the block stays a run of 32-bit values.
    AppendWord(d, pads ? 1u : 0u);
    AppendWord(d, camera ? 1u : 0u);
    return d;
}

} // namespace tools

// ---- level 8-01 ------------------------------------------------------------------

#include "tools/lib/SceneryRigs.h"
#include "tools/lib/ScriptWriter.h"

namespace tools {

namespace {

EntEntity SceneryAt(const char* className, const std::string& name, float x, float y, float z,
                    const std::string& model = "") {
    // PlacedEntity is given only x and z; the height goes into element 13, the y of the
    // translation in the last matrix row.
    EntEntity e = PlacedEntity(className, name, x, z);
    e.placement[13] = y;
    e.model = model;
    return e;
}

// Event 0 of the record runs a script that sets the level flag.
void FlagScriptEvent(EntEntity& e, int flag) {
    ScriptWriter s;
    // Both assignments replace whatever scripts and events the entity had, so an entity can carry
    // just one flag script made this way.
    e.scripts.scripts = {{{}, ScriptBytes(s.SetLevelFlag(flag).Idle(600.0f).End())}};
    e.scripts.events = {{{{0, 0, 100}}, 1}};
}

} // namespace

void AddScenery801Range(DemoRoom& range) {
    // Each x.back() below means the entity pushed on the line before, so a block must be attached
    // before the next push.
    std::vector<EntEntity>& x = range.extras;
    // The fan turns 2 degrees a second for ever; the sign swings 30 degrees
    // either way at 1 degree a second.
    x.push_back(SceneryAt("DummyObject", "CeilingFan", 650, 300, 220, SceneryRigs::kFanModel));
    x.back().instanceData = DummyObjectData({0, 2, 0}, {0, 0, 0}, 0);
    x.push_back(SceneryAt("DummyObject", "HangingSign", 960, 330, 220, SceneryRigs::kSignModel));
    x.back().instanceData = DummyObjectData({1, 0, 0}, {30, 0, 0}, 0);
    x.push_back(SceneryAt("GenericAnimatedScenery", "Flag", 300, 0, 250, SceneryRigs::kFlagModel));
    // Start event 0 refers to the event that FlagScriptEvent adds on the next line; without that
    // call the number would name an event the record does not have.
    x.back().instanceData = AnimatedSceneryData(0);
    FlagScriptEvent(x.back(), 30);
    x.push_back(SceneryAt("GenericRandomCycleScenery", "Pump", 1300, 0, 250, SceneryRigs::kPumpModel));
    x.back().instanceData = RandomCycleData(3.0f, -1);
    x.push_back(SceneryAt("GenericScenery", "Pillar", 500, 0, 450, SceneryRigs::kPillarModel));
    x.push_back(SceneryAt("GenericScenery", "Pillar2", 1250, 0, 650, SceneryRigs::kPillarModel));
    // AddScenery801Timeline looks this entity up by the name SteamPlume, so the two strings must
    // stay the same. It starts switched off.
    x.push_back(SceneryAt("TogglableModel", "SteamPlume", 800, 0, 130));
    x.back().instanceData = TogglableModelData(1);
    {
        EntEntity marker = SceneryAt("DummyPosition", "FlagWatcher", 1500, 0, 900);
        ScriptWriter s;
        marker.scripts.scripts = {{{}, ScriptBytes(s.SetLevelFlag(31).Idle(600.0f).End())}};
        // Waits for flag 30, which the Flag entity's script sets, and then runs the script that
        // sets 31. Flag 31 thus shows that the whole chain has worked.
        marker.scripts.flagEvents = {{{{30, 1}}, 0, {{0, 0, 100}}, 1}};
        x.push_back(marker);
    }
    x.push_back(SceneryAt("EnvRumble", "EntranceRumble", 800, 0, 450));
    x.back().instanceData = EnvRumbleData(800.0f, 0.5f, true, true);
    x.push_back(SceneryAt("SimpleSmokeEmitter", "Vent", 400, 20, 100));
    x.back().instanceData = SmokeEmitterData(SmokeEmitterValues{});
    x.push_back(SceneryAt("SimpleSparksEmitter", "Cable", 1100, 450, 100));
    x.back().instanceData = SparksEmitterData(SparksEmitterValues{});
    x.push_back(SceneryAt("SimpleWaterEmitter", "Leak", 800, 500, 300));
    x.back().instanceData = WaterEmitterData(2.0f, {100, 0, 100});
    {
        EntEntity stain = SceneryAt("RectanglePolygon", "BloodStain", 880, 1, 330,
                                    "fx\\Blood-Splats\\Blood_expand.shader");
        // 80 x 80 on the floor (the rectangle is 2 x scale in x and z).
        for (int i : {0, 10}) stain.placement[static_cast<std::size_t>(i)] = 40.0f;
        x.push_back(stain);
    }
    {
        SpinningDebrisValues leaf;
        // Only the lifetime differs from the defaults of SpinningDebrisValues.
        leaf.lifetime = 6.0f;
        x.push_back(SceneryAt("SpinningDebris", "Leaf", 720, 300, 280));
        x.back().instanceData = SpinningDebrisData(leaf);
    }
}

void AddScenery801CarPark(DemoRoom& carPark) {
    carPark.extras.push_back(SceneryAt("Fogger", "Fog", -250, 150, 300));
    carPark.extras.back().instanceData = FoggerData(300, 900, 200, 2000, {0.5f, 0.5f, 0.55f});
}

void AddScenery801Timeline(EntMap& m) {
    // The script needs the entity's index, not its name. The loop runs to the end, so the last
    // match wins, and with no match the map is left as it was.
    int plume = -1;
    for (std::size_t i = 0; i < m.entities.size(); ++i)
        if (m.entities[i].instanceName == "SteamPlume") plume = static_cast<int>(i);
    if (plume < 0) return;
    EntInfoNode n;
    n.type = 37;
    n.position = {800, 0, 700};
    n.shapeKind = 1;
    n.shape = {100.0f, 0.0f, 0.0f};
    // Elements 12 and 14 repeat the x and z of n.position, so moving the node means changing both
    // places.
    n.extraBlock[12] = 800;
    n.extraBlock[14] = 700;
    n.hasScripts = true;
    ScriptWriter steps;
    // The waits add up: the second operation comes after 4.5 + 5.0 = 9.5 of idling. Both name the
    // plume by its index, which inserting or removing an earlier entity would make wrong.
    steps.Idle(4.5f).Op(23).Int(plume);
    steps.Idle(5.0f).Op(43).Int(plume);
    n.scripts.scripts = {{{}, ScriptBytes(steps.Idle(600.0f).End())}};
    n.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(n.instanceData, 1); // one trigger event, started once: event 0
    AppendWord(n.instanceData, 0);
    AppendWord(n.instanceData, 0);
    m.infoNodes.push_back(n);
    // The first layer keeps its own count of info nodes, which has to grow with the list.
    if (!m.layers.empty()) ++m.layers[0].infoNodes;
    // Level flags 30 (the flag's start link) and 31 (the dummy position's
    // flag event).
    if (m.levelFlags < 32) m.levelFlags = 32;
}

} // namespace tools
