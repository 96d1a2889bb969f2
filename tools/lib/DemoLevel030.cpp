#include "tools/lib/DemoLevel030.h"

#include <algorithm>
#include <cstdint>

#include "tools/lib/DemoEffects.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/ScriptWriter.h"

namespace tools {

namespace {

// An effect record at (x, y, z) playing `file`, its third row along `axis`
// (unit, one of +-x, +-y, +-z) and the other two rows completing a
// right-handed frame.
EntEntity Effect030(const std::string& name, const std::string& file, float x, float y, float z, int axis) {
    EntEntity e = PlacedEntity("ParticleSystem", name, x, z);
    e.placement[13] = y;
    e.model = file;
    switch (axis) {
    case 1: // up: rows x, -z, y
        e.placement[5] = 0.0f, e.placement[6] = -1.0f;
        e.placement[9] = 1.0f, e.placement[10] = 0.0f;
        break;
    case -1: // along -x: rows z, y, -x
        e.placement[0] = 0.0f, e.placement[2] = 1.0f;
        e.placement[8] = -1.0f, e.placement[10] = 0.0f;
        break;
    default: // identity: along +z
        break;
    }
    return e;
}

int IndexOf030(const EntMap& m, const std::string& name) {
    for (std::size_t i = 0; i < m.entities.size(); ++i)
        if (m.entities[i].instanceName == name) return static_cast<int>(i);
    return -1;
}

const char kSmoke030[] = "particles\\smoke_column.particlesystem";
const char kSparks030[] = "particles\\sparks.particlesystem";
const char kGas030[] = "particles\\gas_cloud.particlesystem";
const char kFlash030[] = "particles\\muzzle_flash.particlesystem";
const char kBlood030[] = "particles\\blood_spray.particlesystem";

// The level's sounds: the yard's wind and the range's hum and room over
// their rooms, a hiss at the gas cloud and a crackle at the sparks, and at
// the range's effects a rifle's report for each flash and a round striking
// a body for the spray (those two from the global package).
const char kWind030[] = "Sfx\\Ambience\\yard_wind_loop.wav";
const char kRangeHum030[] = "Sfx\\Ambience\\range_hum.wav";
const char kRangeRoom030[] = "Sfx\\Ambience\\range.xbr";
const char kGasHiss030[] = "Sfx\\Ambience\\gas_hiss_loop.wav";
const char kCrackle030[] = "Sfx\\Ambience\\sparks_crackle_loop.wav";
const char kReport030[] = "Sfx\\Weapons\\Assault_Rifle_fire.wav";
const char kSpraySound030[] = "Sfx\\Weapons\\bullet-impacts\\flesh\\01.wav";

void Word030(Bytes& b, int v) { AppendWord(b, static_cast<std::uint32_t>(v)); }

// A region source over a room: its sound (a loop) and a second sound or
// room preset (none when empty), no events.
EntEntity Region030(const std::string& name, float x, float z, const std::string& sound, const std::string& second) {
    EntEntity e = PlacedEntity("Sound_BBoxSource", name, x, z);
    e.placement[13] = 300;
    e.fixups = {sound};
    if (!second.empty()) e.fixups.push_back(second);
    Word030(e.instanceData, 0x4242);
    for (float v : {500.0f, 300.0f, 500.0f}) AppendFloat(e.instanceData, v);
    for (int entry = 0; entry < 2; ++entry) {
        Word030(e.instanceData, entry < static_cast<int>(e.fixups.size()) ? entry : -1);
        Word030(e.instanceData, 0);
        Word030(e.instanceData, -1); // no event
    }
    return e;
}

// A point source at (x, y, z) heard from 100 to `far` away: at the level's
// start when `atStart` (a loop plays on for good), else each time it is
// operated.
EntEntity Point030(const std::string& name, float x, float y, float z, const std::string& sound, float volume,
                   float far, bool atStart) {
    EntEntity e = PlacedEntity("Sound_PointSource", name, x, z);
    e.placement[13] = y;
    e.fixups = {sound};
    Word030(e.instanceData, 0x5053);
    AppendFloat(e.instanceData, 100.0f);
    AppendFloat(e.instanceData, far);
    Word030(e.instanceData, 0);
    AppendFloat(e.instanceData, volume);
    Word030(e.instanceData, atStart ? 1 : 0);
    AppendFloat(e.instanceData, 0.0f); // no delay
    Word030(e.instanceData, atStart ? 1 : 0); // a loop plays once; the others at each operate
    return e;
}

// A node whose script runs once from the level's start: `script`, then a
// long wait.
EntInfoNode Timeline030(ScriptWriter& script) {
    EntInfoNode node = SphereInfoNode(37, {500, 0, 500});
    node.hasScripts = true;
    node.scripts.scripts = {{{}, ScriptBytes(script.Idle(600.0f).End())}};
    node.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(node.instanceData, 1); // one trigger event, started once: event 0
    AppendWord(node.instanceData, 0);
    AppendWord(node.instanceData, 0);
    return node;
}

} // namespace

std::vector<std::string> DemoLevel030Sounds() {
    return {kWind030, kRangeHum030, kRangeRoom030, kGasHiss030, kCrackle030, kReport030, kSpraySound030};
}

std::vector<std::string> DemoLevel030Effects() {
    return {kSmoke030, kSparks030, kGas030, kFlash030, kBlood030, "particles\\placed_test.particlesystem"};
}

std::vector<std::string> DemoLevel030TextureNames() {
    std::vector<std::string> names;
    for (const std::string& effect : DemoLevel030Effects()) {
        const std::string t = DemoEffectNamed(effect).texture;
        if (!t.empty() && std::find(names.begin(), names.end(), t) == names.end()) names.push_back(t);
    }
    std::sort(names.begin(), names.end());
    names.push_back(kEditor030Texture);
    return names;
}

DemoRoomLevel DemoLevel030Rooms() {
    DemoRoomLevel level;
    DemoRoom yard;
    yard.name = "Yard";
    yard.x1 = 1000;
    yard.lights = {{"YardLamp", 500, 500, 0.9f, 0.9f, 0.9f}};
    // Grey walls and dark ground: the effects' colours stand out on them.
    yard.materials = {Material::Concrete, Material::Tarmac, Material::None};
    // One row of navigation nodes at z = 500: the doorway is centred on it,
    // in the player's line of sight down the range.
    yard.navRows = 1;
    {
        EntEntity player = PlacedEntity("Mainplayer", "Player", 200, 500);
        player.instanceData = PlayerMapRecordData(0);
        player.placement[0] = 0.0f, player.placement[2] = -1.0f; // facing +x
        player.placement[8] = 1.0f, player.placement[10] = 0.0f;
        yard.extras.push_back(player);
    }
    yard.extras.push_back(Effect030("Smoke", kSmoke030, 600, 0, 800, 1));
    yard.extras.push_back(Effect030("Sparks", kSparks030, 600, 150, 200, 1));
    yard.extras.push_back(Effect030("Gas", kGas030, 800, 40, 500, 0));
    yard.extras.push_back(Effect030("TestEffect", "", 400, 0, 200, 0));
    DemoRoom range;
    range.name = "Range";
    range.x0 = 1000;
    range.x1 = 2000;
    range.lights = {{"RangeLamp", 1500, 500, 1.0f, 1.0f, 0.9f}};
    range.materials = {Material::PaintedMetal, Material::Concrete, Material::None};
    range.navRows = 1;
    const float flashZ[3] = {400, 500, 600};
    for (int i = 0; i < 3; ++i)
        range.extras.push_back(Effect030("Flash" + std::to_string(i + 1), kFlash030, 1300, 120, flashZ[i], -1));
    range.extras.push_back(Effect030("Spray", kBlood030, 1500, 120, 500, -1));
    {
        // Facing +x, away from the doorway: it sees nobody until shot.
        EntEntity guard = PlacedEntity("NPC_DrugGang1", "Guard", kGuard030X, kGuard030Z);
        guard.placement[0] = 0.0f, guard.placement[2] = -1.0f;
        guard.placement[8] = 1.0f, guard.placement[10] = 0.0f;
        guard.model = kDemoArmouredDrugGangModel;
        guard.instanceData = EnemyNPCBlock(1);
        range.extras.push_back(guard);
    }
    {
        // The particle editor's test entity, its third row up (the rebuilt
        // emitter takes its axis from it), clear of the player's path.
        EntEntity editor = PlacedEntity("NewTestParticleSystem", "EffectEditor", kEditor030X, kEditor030Z);
        editor.placement[13] = kEditor030Y;
        editor.placement[5] = 0.0f, editor.placement[6] = -1.0f;
        editor.placement[9] = 1.0f, editor.placement[10] = 0.0f;
        range.extras.push_back(editor);
    }
    level.rooms = {yard, range};
    level.doors = {{0, 1}};
    return level;
}

EntMap DemoLevel030() {
    EntMap m = RoomLevelMap(DemoLevel030Rooms());
    m.version = 12;
    const int smoke = IndexOf030(m, "Smoke"), spray = IndexOf030(m, "Spray");
    const int flashes[3] = {IndexOf030(m, "Flash1"), IndexOf030(m, "Flash2"), IndexOf030(m, "Flash3")};
    // Made switched off: a node whose condition never holds (any of no
    // entities) names them as the entities it would switch on.
    EntInfoNode off = SphereInfoNode(11, {1300, 0, 500});
    off.actionEntities = {flashes[0], flashes[1], flashes[2], spray};
    // The timeline from the level's start.
    ScriptWriter steps;
    // The sounds' records come after every other record (those above keep
    // their numbers), and their own timeline beside the effects': the same
    // commands' waits, so that each report plays on the frame its flash is
    // switched on, and the hit with the spray (every command takes a frame:
    // a switch without a sound is matched by a wait of none).
    const std::size_t before = m.entities.size();
    m.entities.push_back(Region030("YardAir", 500, 500, kWind030, ""));
    m.entities.push_back(Region030("RangeAir", 1500, 500, kRangeHum030, kRangeRoom030));
    m.entities.push_back(Point030("GasHiss", 800, 40, 500, kGasHiss030, 0.5f, 900.0f, true));
    m.entities.push_back(Point030("SparksCrackle", 600, 150, 200, kCrackle030, 0.6f, 900.0f, true));
    m.entities.push_back(Point030("FlashReport", 1300, 120, 500, kReport030, 1.0f, 3000.0f, false));
    m.entities.push_back(Point030("SprayHit", 1500, 120, 500, kSpraySound030, 1.0f, 3000.0f, false));
    m.layers[0].entities += static_cast<int>(m.entities.size() - before);
    const int report = IndexOf030(m, "FlashReport"), hit = IndexOf030(m, "SprayHit");
    ScriptWriter sounds;
    auto step = [&](float wait, int op, int entity, int sound) {
        steps.Idle(wait).Op(op).Int(entity);
        sounds.Idle(wait);
        if (sound >= 0) sounds.Op(16).Int(sound);
        else sounds.Idle(0.0f);
    };
    // While an effect entity is switched on it restarts its emitter every
    // frame the emitter has run out, so a flash or the spray only finishes
    // and leaves the world once switched off again; and only a switch-off
    // that lands on the frame after a period ran out leaves the emitter
    // finished (one made mid-period stops it short of its period for good).
    // The flashes are on for a tenth of a second, the spray for 0.15 s of
    // script time, both landing on such a frame; the 0-30 test checks that
    // each finishes.
    step(2.0f, 23, flashes[0], report);
    step(0.1f, 43, flashes[0], -1);
    step(0.9f, 23, flashes[1], report);
    step(0.1f, 43, flashes[1], -1);
    step(0.9f, 23, flashes[2], report);
    step(0.1f, 43, flashes[2], -1);
    step(0.9f, 23, spray, hit);
    step(0.15f, 43, spray, -1);
    step(2.85f, 43, smoke, -1);
    step(2.0f, 23, smoke, -1);
    m.infoNodes = {off, Timeline030(steps), Timeline030(sounds)};
    m.layers[0].infoNodes = 3;
    return m;
}

} // namespace tools
