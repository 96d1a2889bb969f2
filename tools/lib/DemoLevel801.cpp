#include "Components/EntityLibs/EntityFactory.h"
#include "tools/lib/DemoLevel801.h"

#include "tools/lib/BlastModels.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/SceneryProps.h"
#include "tools/lib/ScriptWriter.h"

namespace tools {

namespace {

// A record standing on the floor at (x, z), facing along +-x or +-z.
EntEntity Facing(const char* className, const std::string& name, float x, float z, float fx, float fz) {
    EntEntity e = PlacedEntity(className, name, x, z);
    // Row 2 is the facing, row 0 the side to its right (y up).
    e.placement[0] = fz;
    e.placement[2] = -fx;
    e.placement[8] = fx;
    e.placement[10] = fz;
    return e;
}

int IndexOfName(const EntMap& m, const std::string& name) {
    for (std::size_t i = 0; i < m.entities.size(); ++i)
        if (m.entities[i].instanceName == name) return static_cast<int>(i);
    return -1;
}

// ---- the blasts and lights (office and passage) ----

// A record hanging at height y.
EntEntity Hung(const char* className, const std::string& name, float x, float y, float z) {
    EntEntity e = PlacedEntity(className, name, x, z);
    e.placement[13] = y;
    return e;
}

void AddBlastRecords(DemoRoom& office, DemoRoom& passage) {
    const float y = kFitting801Y;
    EntEntity flicker = Hung("LightFitting", "LampFlicker", kFitting801[0][0], y, kFitting801[0][1]);
    flicker.model = kFittingModels[2];
    EntEntity off = Hung("LightFitting", "LampOff", kFitting801[1][0], y, kFitting801[1][1]);
    off.model = kFittingModels[1];
    EntEntity steady = Hung("LightFitting", "LampSteady", kFitting801[2][0], y, kFitting801[2][1]);
    steady.model = kFittingModels[0];
    office.extras.push_back(flicker);
    office.extras.push_back(off);
    office.extras.push_back(steady);
    // Both triggers' boxes hold the first two fittings, not the third.
    for (const auto& [name, action] : {std::pair<const char*, int>{"TriggerOff", 1}, {"TriggerOn", 0}}) {
        EntEntity t = Hung("LightFittingTrigger", name, 2000, y, 450);
        AppendWord(t.instanceData, 1);
        for (float h : {150.0f, 50.0f, 200.0f}) AppendFloat(t.instanceData, h);
        AppendWord(t.instanceData, static_cast<std::uint32_t>(action));
        office.extras.push_back(t);
    }
    office.extras.push_back(PlacedEntity("OnOperateDoEmergencyLights", "Emergency", 2500, 900));
    passage.extras.push_back(PlacedEntity("SolidCollisionBlock", "PassageBlock", kBlock801X, kBlock801Z));
}

// A fitting's record: header, one light id (or none), health, initial
// state, flicker mode and period, the unused float, the raw block of ids.
Bytes FittingData(int lightIndex, int initial, int mode, float period) {
    Bytes d;
    AppendWord(d, 1);
    AppendWord(d, lightIndex >= 0 ? 1u : 0u);
    AppendFloat(d, 1.0f);
    AppendWord(d, static_cast<std::uint32_t>(initial));
    AppendWord(d, static_cast<std::uint32_t>(mode));
    AppendFloat(d, period);
    AppendFloat(d, 0.0f);
    AppendWord(d, lightIndex >= 0 ? 4u : 0u);
    if (lightIndex >= 0) AppendWord(d, static_cast<std::uint32_t>(lightIndex));
    return d;
}

// The office lamp becomes the fitting light of the flickering fitting; the
// fittings get their data; an info node of its own switches them: the off
// trigger at 2 s, the on trigger at 3 s, the passage block off at 6 s, the
// emergency lights at 40 s.
EntInfoNode AddBlastData(EntMap& m) {
    const int lamp = IndexOfName(m, "OfficeLamp");
    m.entities[static_cast<std::size_t>(lamp)].classId = EntityClassIDFromName("LightFittingOmniLight");
    m.entities[static_cast<std::size_t>(IndexOfName(m, "LampFlicker"))].instanceData = FittingData(lamp, 0, 3, 2.0f);
    m.entities[static_cast<std::size_t>(IndexOfName(m, "LampOff"))].instanceData = FittingData(-1, 1, 0, 0.0f);
    m.entities[static_cast<std::size_t>(IndexOfName(m, "LampSteady"))].instanceData = FittingData(-1, 0, 0, 0.0f);
    EntInfoNode node = SphereInfoNode(37, {2100, 0, 800});
    node.hasScripts = true;
    ScriptWriter steps;
    steps.Idle(2.0f).Op(16).Int(IndexOfName(m, "TriggerOff"));
    steps.Idle(1.0f).Op(16).Int(IndexOfName(m, "TriggerOn"));
    steps.Idle(3.0f).Op(43).Int(IndexOfName(m, "PassageBlock"));
    // The emergency fade right after, before the guard's rounds kill the
    // player (about 7 s in), which ends the mission and pauses the world.
    steps.Idle(0.2f).Op(16).Int(IndexOfName(m, "Emergency"));
    node.scripts.scripts = {{{}, ScriptBytes(steps.Idle(600.0f).End())}};
    node.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(node.instanceData, 1);
    AppendWord(node.instanceData, 0);
    AppendWord(node.instanceData, 0);
    return node;
}

} // namespace

Bytes BulletShooterMapData(int shots, float interval, int targetCount, const float spread[3],
                           const std::vector<int>& entries) {
    Bytes d;
    AppendWord(d, 24);
    AppendWord(d, static_cast<std::uint32_t>(shots));
    AppendFloat(d, interval);
    AppendWord(d, static_cast<std::uint32_t>(targetCount));
    for (int i = 0; i < 3; ++i) AppendFloat(d, spread[i]);
    if (targetCount >= 1) {
        AppendWord(d, static_cast<std::uint32_t>(4 * entries.size()));
        for (int e : entries) AppendWord(d, static_cast<std::uint32_t>(e));
    }
    return d;
}

// ---- the furniture (car park and office) ----

// A record at (x, y, z) turned so that its z axis is `facing` (y up, or the
// table top's x axis when it faces up).
EntEntity FurnitureAt(const char* className, const std::string& name, float x, float y, float z, EntVec facing) {
    EntEntity e = PlacedEntity(className, name, x, z);
    if (facing[1] != 0.0f) {
        // Lying flat: x along x, y along -z, z up.
        e.placement = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, x, y, z, 1};
        return e;
    }
    e.placement[0] = facing[2];
    e.placement[2] = -facing[0];
    e.placement[8] = facing[0];
    e.placement[10] = facing[2];
    e.placement[13] = y;
    return e;
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes d;
    AppendWord(d, 1);
    for (std::uint32_t w : words) AppendWord(d, w);
    return d;
}

std::uint32_t FloatBits(float f) {
    Bytes b;
    AppendFloat(b, f);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// A glass pane record: extents, the unused float, the shard floor, the
// unused flag and no link.
Bytes PaneData(float w, float h, float floor) {
    return Words({FloatBits(w / 2), FloatBits(w / 2), FloatBits(h / 2), FloatBits(h / 2), 0, FloatBits(floor), 0, 0,
                  0xffffffffu});
}

void AddFurniture201Ward(DemoRoom& ward) {
    const EntVec south{0, 0, 1};
    DemoBox table; // the telephone's side table, 80 high
    table.mn[0] = 1750;
    table.mn[2] = 10;
    table.mx[0] = 1950;
    table.mx[1] = 80;
    table.mx[2] = 100;
    ward.boxes.push_back(table);
    ward.extras.push_back(FurnitureAt("PlantBig", "WardPlantBig", 1100, 0, 80, south));
    ward.extras.push_back(FurnitureAt("PlantMedium", "WardPlantMedium", 1300, 0, 80, south));
    ward.extras.push_back(FurnitureAt("DestructableWaterCooler", "WardCooler", 1500, 0, 60, south));
    ward.extras.push_back(FurnitureAt("Telephone", "WardTelephone", 1850, 80, 55, south));
    EntEntity window = FurnitureAt("GlassPane", "WardWindow", 1600, 180, 5, south);
    window.instanceData = PaneData(200, 300, 0);
    ward.extras.push_back(window);
}

static int gCarPark801Cars = 3;

// Appended after every other record, so that the earlier records keep
// their indexes: the three cars in the car park, the office's furniture.
void AddFurniture801(EntMap& m) {
    std::vector<EntEntity> add;
    const EntVec east{1, 0, 0}, south{0, 0, 1}, up{0, 1, 0};
    EntEntity saloon = FurnitureAt("CarSaloonRed", "Saloon", -1200, 0, 600, east);
    saloon.model = "SceneItems\\Cars\\Saloon\\Red.mtxt";
    add.push_back(saloon);
    EntEntity van = FurnitureAt("CarVan", "Van", -800, 0, 750, east);
    van.model = "SceneItems\\Cars\\Van\\White.mtxt";
    add.push_back(van);
    EntEntity truck = FurnitureAt("CarTruck", "Truck", -400, 0, 650, south);
    truck.model = "SceneItems\\Cars\\Truck\\Silver.mtxt";
    add.push_back(truck);

    add.push_back(FurnitureAt("PlantBig", "PlantBig", 2500, 0, 100, south));
    add.push_back(FurnitureAt("PlantMedium", "PlantMedium", 2500, 0, 250, south));
    add.push_back(FurnitureAt("PlantSmall", "PlantSmall", 2400, 80, 850, south));
    add.push_back(FurnitureAt("Telephone", "Telephone", 2300, 80, 850, south));
    {
        EntEntity crate = FurnitureAt("Crate", "Crate", 2450, 0, 500, south);
        // Its stage links start its events 0-3, whose scripts set level
        // flags 40-43 (one for each stage the crate splinters to).
        crate.instanceData = Words({0, 0, 0, 1, 0, 2, 0, 3, 0, 1, 2, 3, 4, 5});
        for (int stage = 0; stage < 4; ++stage) {
            ScriptWriter s;
            crate.scripts.scripts.push_back({{}, ScriptBytes(s.SetLevelFlag(kCrate801FirstFlag + stage).End())});
            crate.scripts.events.push_back({{{stage, 0, 0}}, 1});
        }
        crate.fixups = {"Sfx\\Strat-specific\\Crate\\impact01.wav", "Sfx\\Strat-specific\\Crate\\impact02.wav",
                        "Sfx\\Strat-specific\\Crate\\impact03.wav", "Sfx\\Strat-specific\\Crate\\impact04.wav",
                        "Sfx\\Strat-specific\\Crate\\impact05.wav", "Sfx\\Strat-specific\\Crate\\impact06.wav"};
        add.push_back(crate);
    }
    {
        EntEntity speaker = FurnitureAt("AlarmSpeaker", "Speaker", 2590, 250, 700, EntVec{-1, 0, 0});
        speaker.instanceData = Words({0, FloatBits(200.0f), FloatBits(3000.0f), 0, 0xffffffffu, 0, 0xffffffffu, 0,
                                      0xffffffffu});
        speaker.fixups = {"Sfx\\Strat-specific\\AlarmSpeaker\\alarm.wav"};
        add.push_back(speaker);
    }
    add.push_back(FurnitureAt("DestructableComputerConsole", "Console1", 2200, 80, 900, south));
    add.push_back(FurnitureAt("DestructableComputerConsole", "Console2", 1900, 80, 900, south));
    {
        EntEntity cup = FurnitureAt("DestructableCup", "Mug", 2100, 80, 880, south);
        cup.instanceData = Words({0});
        add.push_back(cup);
    }
    add.push_back(FurnitureAt("DestructableFireExtinguisher", "Extinguisher", 1650, 0, 950, south));
    {
        EntEntity vending = FurnitureAt("DestructableVendingMachine", "Vending", 2550, 0, 950, EntVec{-1, 0, 0});
        vending.instanceData = Words({0, 0xffffffffu});
        add.push_back(vending);
    }
    add.push_back(FurnitureAt("DestructableWaterCooler", "Cooler", 2550, 0, 800, EntVec{-1, 0, 0}));
    {
        EntEntity picture = FurnitureAt("GenericDestructable", "Picture", 2200, 200, 990, EntVec{0, 0, -1});
        picture.model = kFurniturePictureModel;
        // Its destroyed link starts its event 0, whose script smashes it
        // audibly: the sound, from the picture, with a range (the picture's
        // own code plays nothing).
        picture.instanceData = Words({FloatBits(200.0f), 0, 0});
        ScriptWriter smash;
        picture.scripts.scripts.push_back(
            {{}, ScriptBytes(smash.PlaySound(false, 2, 20, 1.0f, kFurniturePictureSmashSound).End())});
        picture.scripts.events.push_back({{{0, 0, 0}}, 1});
        add.push_back(picture);
    }
    {
        // Just in front of the dividing wall, so that a round from the
        // office crosses it before it meets the wall.
        EntEntity window = FurnitureAt("GlassPane", "Window", 1610, 180, 700, east);
        window.model = kFurnitureWindowShader; // drawn: its own shader
        window.instanceData = PaneData(200, 300, 0);
        add.push_back(window);
        EntEntity table = FurnitureAt("GlassPane", "TableTop", 2000, 75, 600, up);
        table.instanceData = PaneData(600, 600, 0);
        add.push_back(table);
        EntEntity scripted = FurnitureAt("GlassPane", "ScriptedPane", 2600, 180, 500, EntVec{-1, 0, 0});
        scripted.instanceData = PaneData(200, 300, 0);
        add.push_back(scripted);
    }
    // The further cars (a busier car park): saloons, vans and trucks in
    // turn, in rows of eight along the car park, each car facing south.
    const char* const models[3][2] = {{"CarSaloonRed", "SceneItems\\Cars\\Saloon\\Red.mtxt"},
                                      {"CarVan", "SceneItems\\Cars\\Van\\White.mtxt"},
                                      {"CarTruck", "SceneItems\\Cars\\Truck\\Silver.mtxt"}};
    for (int i = 3; i < gCarPark801Cars; ++i) {
        const int k = i - 3;
        EntEntity car = FurnitureAt(models[k % 3][0], "ParkedCar" + std::to_string(i), -1450.0f + 190.0f * static_cast<float>(k % 8),
                                    0, 150.0f + 300.0f * static_cast<float>(k / 8), south);
        car.model = models[k % 3][1];
        add.push_back(car);
    }
    for (EntEntity& e : add) m.entities.push_back(e);
    if (!m.layers.empty()) m.layers[0].entities += static_cast<int>(add.size());

    // The office's timeline: the speaker on at 3 s, off at 8 s, the scripted
    // pane sent its activation at 15 s, the speaker on again at 20 s.
    const int speaker = IndexOfName(m, "Speaker"), pane = IndexOfName(m, "ScriptedPane");
    EntInfoNode timeline = SphereInfoNode(37, {2100, 0, 500});
    timeline.hasScripts = true;
    ScriptWriter steps;
    steps.Idle(3.0f).Op(23).Int(speaker);
    steps.Idle(5.0f).Op(43).Int(speaker);
    steps.Idle(7.0f).Op(16).Int(pane);
    steps.Idle(5.0f).Op(23).Int(speaker);
    timeline.scripts.scripts = {{{}, ScriptBytes(steps.Idle(600.0f).End())}};
    timeline.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(timeline.instanceData, 1); // one trigger event, started once: event 0
    AppendWord(timeline.instanceData, 0);
    AppendWord(timeline.instanceData, 0);
    m.infoNodes.push_back(timeline);
    if (!m.layers.empty()) ++m.layers[0].infoNodes;
}

void SetCarPark801Cars(int cars) {
    gCarPark801Cars = cars < 3 ? 3 : cars > 64 ? 64 : cars;
}

DemoRoomLevel DemoLevel801Rooms() {
    DemoRoomLevel level;
    // Shots meet floors and walls (surface mask 0x4000 of the bullets and
    // their decals), walls block sight.
    level.floorSurface = kDemoFloorSurface;
    level.wallSurface = kDemoWallSurface;

    DemoRoom range;
    range.name = "Range";
    range.x1 = 1600;
    range.lights = {{"RangeLamp", 800, 500, 1.0f, 1.0f, 0.9f}};
    range.materials = {Material::Concrete, Material::Concrete, Material::None};
    for (int i = 0; i < 7; ++i) {
        DemoPanel p;
        p.wall = 2;
        p.a0 = Range801PanelX(i) - 75.0f;
        p.a1 = Range801PanelX(i) + 75.0f;
        p.material = kRange801Panels[i];
        range.panels.push_back(p);
    }
    // The player, no squad, facing the panels.
    {
        EntEntity player = Facing("Mainplayer", "Player", kPlayer801X, kPlayer801Z, 0, -1);
        player.instanceData = PlayerMapRecordData(0);
        range.extras.push_back(player);
    }
    // The bullet shooter by the doorway, 150 up, its axis towards the office.
    {
        EntEntity shooter = Facing("BulletShooter", "Shooter", 1300, 300, 1, 0);
        shooter.placement[13] = 150.0f;
        range.extras.push_back(shooter); // its data is written once the guard's index is known
    }
    range.navCols = 3;
    // The scenery and ambient emitters.
    AddScenery801Range(range);

    DemoRoom office;
    office.name = "Office";
    office.x0 = 1600;
    office.x1 = 2600;
    office.lights = {{"OfficeLamp", 2100, 600, 0.9f, 0.85f, 0.7f}};
    office.materials = {Material::WoodPanels, Material::Carpet, Material::None};
    {
        // The guard with its AK (weapon type 31), facing the doorway.
        EntEntity guard = Facing("NPC_StreetGang4", "Guard", kGuard801X, kGuard801Z, -1, 0);
        guard.instanceData = EnemyNPCBlock(1);
        office.extras.push_back(guard);
    }

    DemoRoom carPark;
    carPark.name = "Car park";
    carPark.x0 = -1600;
    carPark.x1 = 0;
    carPark.lights = {{"CarParkLamp", -800, 500, 0.7f, 0.75f, 0.9f}};
    carPark.materials = {Material::Concrete, Material::Tarmac, Material::None};
    // The fogger by the doorway.
    AddScenery801CarPark(carPark);

    DemoRoom passage;
    passage.name = "Passage";
    passage.x0 = -1600;
    passage.x1 = 2600;
    passage.z0 = 1000;
    passage.z1 = 1300;
    passage.lights = {{"PassageLamp", 1000, 1150, 0.8f, 0.8f, 0.8f}};
    passage.materials = {Material::Brick, Material::FloorTiles, Material::None};
    passage.navCols = 5;
    passage.navRows = 1;
    passage.navMarginX = 1800; // its first node under the range's doorway (x = 200)

    AddBlastRecords(office, passage);

    level.rooms = {range, office, carPark, passage};
    // The range's east doorway to the office and west one to the car park
    // (both at z = 300); the passage's doorways from the range (x = 200)
    // and the office (x = 1800).
    level.doors = {{0, 1}, {2, 0}, {0, 3}, {1, 3}};
    return level;
}

EntMap DemoLevel801() {
    EntMap m = RoomLevelMap(DemoLevel801Rooms());
    m.version = 12;
    m.levelFlags = 4;
    const int shooter = IndexOfName(m, "Shooter"), guard = IndexOfName(m, "Guard");
    const float spread[3] = {20, 20, 20};
    m.entities[static_cast<std::size_t>(shooter)].instanceData = BulletShooterMapData(3, 0.5f, 1, spread, {guard});
    // The range's timeline: the shooter's series at 1 s and at 4 s.
    EntInfoNode timeline = SphereInfoNode(37, {800, 0, 900});
    timeline.hasScripts = true;
    ScriptWriter steps;
    steps.Idle(1.0f).Op(16).Int(shooter);
    steps.Idle(3.0f).Op(16).Int(shooter);
    timeline.scripts.scripts = {{{}, ScriptBytes(steps.Idle(600.0f).End())}};
    timeline.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(timeline.instanceData, 1); // one trigger event, started once: event 0
    AppendWord(timeline.instanceData, 0);
    AppendWord(timeline.instanceData, 0);
    m.infoNodes = {timeline, AddBlastData(m)};
    m.layers[0].infoNodes = 2;
    // The steam plume's timeline.
    AddScenery801Timeline(m);
    AddFurniture801(m);
    AddSoundAndPlumeRecords(m);
    // Room for the office's flags (40-52).
    if (m.levelFlags < kLevel801Flags) m.levelFlags = kLevel801Flags;
    return m;
}

void AddSoundAndPlumeRecords(EntMap& m) {
    const std::size_t before = m.entities.size();
    auto word = [](Bytes& b, int v) { AppendWord(b, static_cast<std::uint32_t>(v)); };
    auto at = [](EntEntity& e, float y) { e.placement[13] = y; };
    {
        EntEntity drip = PlacedEntity("Sound_PointSource", "Drip", 400, 800);
        at(drip, 150);
        drip.fixups = {kDemo801SourceSounds[0]};
        word(drip.instanceData, 0x5053);
        AppendFloat(drip.instanceData, 100.0f);
        AppendFloat(drip.instanceData, 1500.0f);
        word(drip.instanceData, 0);
        AppendFloat(drip.instanceData, 0.6f);
        word(drip.instanceData, 1); // at start
        AppendFloat(drip.instanceData, 2.0f);
        word(drip.instanceData, 0); // every trigger
        m.entities.push_back(drip);
    }
    {
        EntEntity radio = PlacedEntity("Sound_CameraSource", "Radio", 800, 500);
        radio.fixups = {kDemo801SourceSounds[1]};
        word(radio.instanceData, 0x4353);
        word(radio.instanceData, 0);
        AppendFloat(radio.instanceData, 0.5f);
        word(radio.instanceData, 1);
        AppendFloat(radio.instanceData, 0.5f);
        word(radio.instanceData, 1); // once
        m.entities.push_back(radio);
    }
    {
        EntEntity air = PlacedEntity("Sound_BBoxSource", "OfficeAir", 2100, 500);
        at(air, 300);
        air.fixups = {kDemo801SourceSounds[2], kDemo801SourceSounds[3]};
        word(air.instanceData, 0x4242);
        for (float v : {500.0f, 300.0f, 500.0f}) AppendFloat(air.instanceData, v);
        for (int sound = 0; sound < 2; ++sound) {
            word(air.instanceData, sound);
            word(air.instanceData, 0);
            word(air.instanceData, sound); // entry 1 links its enter event (0), entry 2 its leave event (1)
        }
        // Its scripts: the enter event sets flag 50 and the leave event
        // clears it; a flag event that may fire once, due when flag 31 is
        // set (early on, while the player is still in the range, so it is
        // used up there and never runs), sets flag 51; a repeatable one, due
        // while flag 30 is set and flag 52 clear, sets flag 52 at the first
        // pass with the player inside.
        ScriptWriter enter, leave, once, again;
        air.scripts.scripts = {{{}, ScriptBytes(enter.SetLevelFlag(kOffice801InsideFlag).End())},
                               {{}, ScriptBytes(leave.Op(11).Int(kOffice801InsideFlag).End())},
                               {{}, ScriptBytes(once.SetLevelFlag(kOffice801InsideFlag + 1).End())},
                               {{}, ScriptBytes(again.SetLevelFlag(kOffice801InsideFlag + 2).End())}};
        air.scripts.events = {{{{0, 0, 0}}, 1}, {{{1, 0, 0}}, 1}};
        air.scripts.flagEvents = {{{{31, 1}}, 0, {{2, 0, 0}}, 1},
                                  {{{30, 1}, {kOffice801InsideFlag + 2, 0}}, 1, {{3, 0, 0}}, 1}};
        m.entities.push_back(air);
    }
    {
        EntEntity reverb = PlacedEntity("Sound_ReverbSource", "OfficeReverb", 2100, 500);
        word(reverb.instanceData, 0x5256);
        AppendFloat(reverb.instanceData, 0.0f);
        AppendFloat(reverb.instanceData, 1000.0f);
        word(reverb.instanceData, -10);
        word(reverb.instanceData, -1);
        AppendFloat(reverb.instanceData, 1.5f);
        AppendFloat(reverb.instanceData, 0.8f);
        word(reverb.instanceData, -20);
        AppendFloat(reverb.instanceData, 0.01f);
        word(reverb.instanceData, -10);
        AppendFloat(reverb.instanceData, 0.02f);
        for (float v : {100.0f, 100.0f, 5000.0f}) AppendFloat(reverb.instanceData, v);
        word(reverb.instanceData, 0);
        m.entities.push_back(reverb);
    }
    {
        EntEntity music = PlacedEntity("Sound_MusicManager", "Music", 100, 100);
        music.fixups = {kCarParkMusicTable};
        word(music.instanceData, 0x4d4d);
        word(music.instanceData, -1); // no first sound
        word(music.instanceData, 0);  // the table: fixup 0
        m.entities.push_back(music);
    }
    {
        // A steam plume rising by the range's back wall: thick smoke
        // billboards, twenty a second living two, for as long as the level;
        // each puff starts at full alpha (the puff texture itself is a
        // translucent wisp, the thicker of the two smoke textures: a column
        // of few puffs) and fades to a fifth.
        EntEntity plume = PlacedEntity("PolynomialParticleSystem", "SteamPlume", 1400, 900);
        Bytes block;
        word(block, 40);          // particles
        word(block, 2);           // the plume's smoke texture
        AppendFloat(block, 1.0f); // spread time scale
        const float vectors[11][3] = {{0, 0, 0},   {0, 0, 0},  {25, 15, 25},         {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                      {0, 140, 0}, {0, 10, 0}, {0.85f, 0.85f, 0.9f}, {0, 0, 0}, {0, 0, 0}};
        for (const auto& v : vectors)
            for (float f : v) AppendFloat(block, f);
        for (float f : {1.0f, -0.4f, 0.0f, 0.0f, 30.0f, 40.0f, 0.0f}) AppendFloat(block, f);
        word(block, 0);
        AppendFloat(block, 0.0f);
        word(block, 0); // no fixed life span
        AppendFloat(block, 0.0f);
        for (int i = 0; i < 4; ++i) AppendFloat(block, 0.0f);
        word(block, 1);           // wrapping
        AppendFloat(block, 2.0f); // each living 2 s
        for (int v : {-1, -1, 4, 6, 1}) word(block, v);
        word(plume.instanceData, static_cast<int>(block.size()));
        plume.instanceData.insert(plume.instanceData.end(), block.begin(), block.end());
        m.entities.push_back(plume);
    }
    {
        // The placed test effect beside the plume, its third row up: a
        // fountain of small bright dots, switched off at 4 s and on at 8 s.
        EntEntity test = PlacedEntity("ParticleSystem", "TestEffect", 1250, 900);
        at(test, 20);
        test.placement[5] = 0.0f, test.placement[6] = -1.0f;
        test.placement[9] = 1.0f, test.placement[10] = 0.0f;
        m.entities.push_back(test);
    }
    if (!m.layers.empty()) m.layers.back().entities += static_cast<int>(m.entities.size() - before);
    const int testEffect = static_cast<int>(m.entities.size()) - 1;
    // The music's steps: "calm" at 1 s, "alarm" at 20 s; between them the
    // test effect switched off at 4 s and on again at 8 s.
    EntInfoNode steps = SphereInfoNode(37, {100, 0, 100});
    steps.hasScripts = true;
    ScriptWriter code;
    code.Idle(1.0f).Op(58).String("calm");
    code.Idle(3.0f).Op(43).Int(testEffect);
    code.Idle(4.0f).Op(23).Int(testEffect);
    code.Idle(12.0f).Op(58).String("alarm");
    steps.scripts.scripts = {{{}, ScriptBytes(code.Idle(600.0f).End())}};
    steps.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(steps.instanceData, 1); // one trigger event, started once: event 0
    AppendWord(steps.instanceData, 0);
    AppendWord(steps.instanceData, 0);
    m.infoNodes.push_back(steps);
    if (!m.layers.empty()) ++m.layers.back().infoNodes;
}

} // namespace tools
