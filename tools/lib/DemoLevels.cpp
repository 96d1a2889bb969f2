#include "tools/lib/DemoLevels.h"

#include "tools/lib/DemoCollision.h"

#include <utility>

#include "Components/EntityLibs/EntityFactory.h"
#include "tools/lib/ScriptWriter.h"

namespace tools {

namespace {

EntEntity Placed(const char* className, const std::string& name, float x, float z, int version = 6) {
    return PlacedEntity(className, name, x, z, version);
}

Bytes OmniData(float r, float g, float b) { return OmniLightData(r, g, b); }

// A light animation record: a slow cycle, switched on.
void AppendAnimation(Bytes& d, bool spot) {
    AppendFloat(d, 2.0f); // cycle period
    AppendFloat(d, 0.5f); // cycle minimum
    AppendWord(d, 0);     // curve
    AppendFloat(d, 0.0f); // on time
    AppendFloat(d, 0.0f); // off time
    AppendWord(d, 0);     // randomise
    AppendWord(d, 1);     // switched on
    AppendFloat(d, 0.0f); // first switch
    AppendWord(d, 1);     // initial blink state
    if (spot)
        for (int i = 0; i < 6; ++i) AppendFloat(d, 0.0f);
    AppendWord(d, 0);
    AppendWord(d, 0);
    AppendWord(d, 0); // going-out mode
}

// An animated light, a deferred model of its own name: its map data (none
// for a spot light) followed by the animation record.
EntEntity AnimatedLight(const char* className, const std::string& name, float x, float z, Bytes data, bool spot,
                        int version = 6) {
    EntEntity e = Placed(className, name, x, z, version);
    e.model = name;
    e.deferred = 1;
    e.instanceData = std::move(data);
    AppendAnimation(e.instanceData, spot);
    return e;
}

EntInfoNode Node(int type, EntVec at) {
    EntInfoNode n;
    n.type = type;
    n.position = at;
    n.shapeKind = 1;
    n.shape = {100.0f, 0.0f, 0.0f};
    n.extraBlock[12] = at[0];
    n.extraBlock[13] = at[1];
    n.extraBlock[14] = at[2];
    return n;
}

// The player stand-in ("Mainplayer") at a point, facing +x or -x.
EntEntity MainPlayer(float x, float z, bool facingPlusX, int version = 6) {
    EntEntity e = Placed("Mainplayer", "Player", x, z, version);
    const float s = facingPlusX ? 1.0f : -1.0f;
    e.placement[0] = 0.0f;
    e.placement[2] = -s;
    e.placement[8] = s;
    e.placement[10] = 0.0f;
    return e;
}

// A record facing -x (toward room A from room B) or +x.
void FaceAlongX(EntEntity& e, bool plusX) {
    const float s = plusX ? 1.0f : -1.0f;
    e.placement[0] = 0.0f;
    e.placement[2] = -s;
    e.placement[8] = s;
    e.placement[10] = 0.0f;
}

} // namespace

Bytes AINPCBlock(const std::array<EntEffect, 13>& effects, const std::array<int, 5>& options) {
    Bytes b;
    AppendWord(b, 0x4e50); // header
    for (const EntEffect& e : effects) {
        AppendWord(b, static_cast<std::uint32_t>(e.kind));
        AppendWord(b, static_cast<std::uint32_t>(e.script));
    }
    for (int v : options) AppendWord(b, static_cast<std::uint32_t>(v));
    return b;
}

std::array<EntEffect, 13> DefaultNPCEffects() {
    std::array<EntEffect, 13> e{};
    for (EntEffect& x : e) x = {0, 0};
    // Slots 0, 5 and 12 hand an idle alerted enemy back to its AI; the rest
    // name the record's event 0.
    e[0].script = e[5].script = e[12].script = -1;
    return e;
}

Bytes EnemyNPCBlock(int defaultAIState, int neverComplies, int gangLeader, int passiveWhenWounded) {
    Bytes b = AINPCBlock(DefaultNPCEffects());
    AppendWord(b, 0x454e); // header
    // Alerted by sound, by sight: no script (back to the AI).
    for (int w : {0, -1, 0, -1}) AppendWord(b, static_cast<std::uint32_t>(w));
    for (int v : {defaultAIState, neverComplies, gangLeader, passiveWhenWounded})
        AppendWord(b, static_cast<std::uint32_t>(v));
    return b;
}

Bytes CivilianNPCBlock(int defaultAIState, int ignoresOrders, const std::array<EntEffect, 13>& effects) {
    Bytes b = AINPCBlock(effects);
    AppendWord(b, 0x4356); // header
    AppendWord(b, static_cast<std::uint32_t>(defaultAIState));
    AppendWord(b, static_cast<std::uint32_t>(ignoresOrders));
    return b;
}

std::vector<EntEntity> DemoLevel101NPCs(int room) {
    std::vector<EntEntity> out;
    if (room == 0) {
        // A civilian near the player stand-in, and a wounded one by the doorway.
        EntEntity civilian = Placed("NPC_Civilian", "Civilian", 650, 850);
        FaceAlongX(civilian, false);
        civilian.instanceData = CivilianNPCBlock(20);
        out.push_back(civilian);
        EntEntity wounded = Placed("NPC_Wounded", "Wounded", 880, 560);
        FaceAlongX(wounded, false);
        wounded.instanceData = CivilianNPCBlock(20);
        out.push_back(wounded);
    } else {
        // Three enemies on the ramp of room B, facing the doorway, each in
        // sight of the stand-in through it.
        const struct {
            const char* cls;
            const char* name;
            float x, z;
            const char* model;
        } enemies[] = {
            {"NPC_StreetGang1", "StreetGang1", 1250, 100, nullptr},
            {"NPC_StreetGang4", "StreetGang4", 1350, 50, nullptr},
            {"NPC_DrugGang1", "DrugGang1", 1500, -50, kDemoArmouredDrugGangModel},
        };
        for (const auto& n : enemies) {
            EntEntity e = Placed(n.cls, n.name, n.x, n.z);
            e.placement[13] = DemoFloorHeight(n.x, n.z);
            FaceAlongX(e, false);
            if (n.model) e.model = n.model;
            e.instanceData = EnemyNPCBlock(1);
            out.push_back(e);
        }
    }
    return out;
}

DemoRoomLevel DemoLevel101Rooms() {
    DemoRoomLevel level;
    DemoRoom a;
    a.name = "RoomA";
    a.x0 = 0;
    a.x1 = 1000;
    a.lights = {{"LampA", 500, 500, 1.0f, 0.9f, 0.7f}};
    a.extras = {AnimatedLight("AnimatingOmniLight", "PulseA", 300, 300, OmniData(0.2f, 0.4f, 1.0f), false),
                MainPlayer(500, 700, true)}; // the player stand-in, facing room B
    for (EntEntity& n : DemoLevel101NPCs(0)) a.extras.push_back(std::move(n));
    DemoRoom b;
    b.name = "RoomB";
    b.x0 = 1000;
    b.x1 = 2000;
    b.lights = {{"LampB", 1500, 500, 1.0f, 1.0f, 1.0f}};
    b.extras = {AnimatedLight("AnimatingSpotLight", "SpotB", 1700, 300, {}, true)};
    for (EntEntity& n : DemoLevel101NPCs(1)) b.extras.push_back(std::move(n));
    level.rooms = {a, b};
    level.doors = {{0, 1}};
    return level;
}

EntMap DemoLevel101() {
    // Records: the level router, room A (layer 0), then room B (layer 1);
    // twelve navigation nodes, six a room in two rows, linked through the
    // doorway between nodes 2 and 6.
    EntMap m = RoomLevelMap(DemoLevel101Rooms());
    // Room B's first row lies over the ramp: its nodes stand on its surface.
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 4;
    m.gameFlags = {{0, 0}, {1, 3}};
    enum { kLevelRouter, kRoomA, kLampA, kOmni, kPlayer, kCivilian, kWounded, kRoomB, kLampB, kSpot };

    m.paths = {{0, {{100, 0, 100}, {900, 0, 100}, {900, 0, 900}}}, {1, {{1100, 0, 900}, {1900, 0, 900}}}};

    // Triggers, in the order they fire.
    EntInfoNode routerMade = Node(32, {1000, 0, 500}); // router made: set flag 0
    routerMade.conditionEntities = {kLevelRouter};
    routerMade.actionFlags = {{0, 1}};
    EntInfoNode makeOmni = Node(28, {300, 0, 300}); // flag 0: make the omni, 2 s later
    makeOmni.delay = 2.0f;
    makeOmni.conditionFlags = {{0, 1}};
    makeOmni.actionEntities = {kOmni};
    EntInfoNode removeLamp = Node(9, {1500, 0, 500}); // omni made: remove LampB, 3 s later
    removeLamp.delay = 3.0f;
    removeLamp.conditionEntities = {kOmni};
    removeLamp.actionEntities = {kLampB};
    EntInfoNode makeSpot = Node(3, {1700, 0, 300}); // LampB deleted: make the spot
    makeSpot.conditionEntities = {kLampB};
    makeSpot.actionEntities = {kSpot};
    EntInfoNode players = Node(35, {500, 0, 500}); // players in the boxes: none here
    players.shapeKind = 3;
    players.boxes = {{{0, 0, 0}, {1000, 300, 1000}}, {{1000, 0, 0}, {2000, 300, 1000}}};
    players.actionFlags = {{2, 1}};
    EntInfoNode scripted = Node(37, {1000, 0, 100}); // its start event: flag 3, 6 s, next sub-section
    scripted.hasScripts = true;
    scripted.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().SetLevelFlag(3).Idle(6.0f).Op(50).End())}};
    scripted.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(scripted.instanceData, 1); // one trigger event:
    AppendWord(scripted.instanceData, 0); // started once,
    AppendWord(scripted.instanceData, 0); // event 0
    // Its start event: the radio line (waited for), the chime at room B
    // (waited for) and a line that does not exist (passes at once).
    EntInfoNode radio = Node(37, {1500, 0, 100});
    radio.hasScripts = true;
    radio.scripts.scripts = {{{},
                              ScriptBytes(ScriptWriter()
                                              .Op(46).Int(1).String("Speech\\Radio\\Demo01.wav")
                                              .Op(27).Bool(true).Int(1).Int(20).Float(1.0f)
                                              .String("Sfx\\Demo\\Chime.wav").Vec(1500, 0, 500)
                                              .Op(46).Int(1).String("Speech\\Radio\\Missing.wav")
                                              .End())}};
    radio.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(radio.instanceData, 1);
    AppendWord(radio.instanceData, 0);
    AppendWord(radio.instanceData, 0);
    m.infoNodes = {routerMade, makeOmni, removeLamp, makeSpot, players, scripted, radio};

    // Paths and info nodes by layer.
    m.layers[0].paths = 1;
    m.layers[0].infoNodes = 3;
    m.layers[1].paths = 1;
    m.layers[1].infoNodes = 4;
    return m;
}

EntMap DemoLevel102() {
    EntMap m;
    m.version = 5;
    m.levelFlags = 2;
    m.entities.push_back(Placed("BrondelLevelRouter", "LevelRouter", 500, 500, 1));
    m.entities.back().legacy = 7; // a legacy word with its two values
    m.entities.push_back(Placed("RoomRouter", "Hall", 500, 500, 2));
    m.entities.back().fixups = {"hall"};
    m.entities.push_back(Placed("OmniLight", "HallLamp", 400, 400, 3));
    m.entities.back().instanceData = OmniData(1.0f, 1.0f, 0.8f);
    m.entities.push_back(Placed("OmniLight", "DoorLamp", 900, 100, 4));
    m.entities.back().secondModel = "";
    m.entities.back().instanceData = OmniData(0.8f, 0.8f, 1.0f);
    m.entities.push_back(
        AnimatedLight("AnimatingOmniLight", "Flicker", 700, 700, OmniData(1.0f, 0.5f, 0.2f), false, 5));
    m.entities.push_back(Placed("OmniLight", "BackLamp", 100, 900, 6));
    m.entities.back().instanceData = OmniData(0.5f, 0.5f, 0.5f);
    m.entities.push_back(MainPlayer(200, 500, true, 6));
    m.paths = {{0, {{100, 0, 100}, {900, 0, 900}}}};
    for (int i = 0; i < 4; ++i) {
        EntNavNode n;
        n.id = i;
        n.position = {static_cast<float>(200 + 200 * i), 0.0f, 500.0f};
        if (i > 0) n.same.push_back(i - 1);
        if (i < 3) n.same.push_back(i + 1);
        m.navNodes.push_back(n);
    }
    EntInfoNode make = Node(2, {700, 0, 700}); // the router made: make the flicker
    make.conditionEntities = {0};
    make.actionEntities = {4};
    m.infoNodes = {make};
    return m;
}

} // namespace tools
