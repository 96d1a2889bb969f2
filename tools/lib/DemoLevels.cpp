#include "tools/lib/DemoLevels.h"

#include "tools/lib/BlastModels.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/LightWriter.h"

#include <cstddef>
#include <tuple>
#include <utility>

#include "Components/EntityLibs/EntityFactory.h"
#include "tools/lib/ScriptWriter.h"

namespace tools {

namespace {

EntEntity Placed(const char* className, const std::string& name, float x, float z, int version = 6) {
    return PlacedEntity(className, name, x, z, version);
}

Bytes OmniData(float r, float g, float b) { return OmniLightData(r, g, b); }

// The demo's light animation record: a slow sine cycle down to half
// brightness, switched on.
LightAnimationFields SlowCycle() {
    LightAnimationFields a;
    a.cyclePeriod = 2.0f;
    a.cycleMinimum = 0.5f;
    a.switchedOn = 1;
    a.initialBlinkState = 1;
    return a;
}

// An animated light, a deferred model of its own name, its map data written
// by the light writer: an omni light of the colour, or a spot light.
EntEntity AnimatedLight(const char* className, const std::string& name, float x, float z, Bytes data,
                        int version = 6) {
    EntEntity e = Placed(className, name, x, z, version);
    e.model = name;
    e.deferred = 1;
    e.instanceData = std::move(data);
    return e;
}

// An animating omni light's map data: an omni light of the colour, then the
// slow cycle.
Bytes AnimatingOmni(float r, float g, float b) {
    OmniLightFields omni;
    omni.colour[0] = r;
    omni.colour[1] = g;
    omni.colour[2] = b;
    return AnimatingOmniLightData(omni, SlowCycle());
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

EntInfoNode SphereInfoNode(int type, EntVec at) {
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

EntEntity MainPlayer(float x, float z, bool facingPlusX, int version) {
    EntEntity e = Placed("Mainplayer", "Player", x, z, version);
    e.instanceData = PlayerMapRecordData(0);
    const float s = facingPlusX ? 1.0f : -1.0f;
    e.placement[0] = 0.0f;
    e.placement[2] = -s;
    e.placement[8] = s;
    e.placement[10] = 0.0f;
    return e;
}

Bytes PlayerMapRecordData(std::uint32_t squadCount, const std::vector<std::uint32_t>& ids) {
    Bytes b;
    AppendWord(b, 32);
    AppendWord(b, squadCount);
    AppendWord(b, 0);
    AppendFloat(b, 4.0f);
    AppendFloat(b, 4.55f);
    AppendFloat(b, 170.0f);
    AppendWord(b, 2);
    AppendWord(b, 0xFFFFFFFFu);
    AppendWord(b, 0xFFFFFFFFu);
    if (ids.empty()) return b;
    AppendWord(b, static_cast<std::uint32_t>(4 * ids.size()));
    for (std::uint32_t id : ids) AppendWord(b, id);
    return b;
}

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

Bytes EnemyNPCBlock(int defaultAIState, int neverComplies, int gangLeader, int passiveWhenWounded,
                    const std::array<EntEffect, 13>& effects) {
    Bytes b = AINPCBlock(effects);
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
    a.materials = {Material::Brick, Material::FloorTiles, Material::None};
    a.extras = {AnimatedLight("AnimatingOmniLight", "PulseA", 300, 300, AnimatingOmni(0.2f, 0.4f, 1.0f)),
                MainPlayer(500, 700, true)}; // the player stand-in, facing room B
    for (EntEntity& n : DemoLevel101NPCs(0)) a.extras.push_back(std::move(n));
    DemoRoom b;
    b.name = "RoomB";
    b.x0 = 1000;
    b.x1 = 2000;
    b.lights = {{"LampB", 1500, 500, 1.0f, 1.0f, 1.0f}};
    b.materials = {Material::PaintedMetal, Material::Carpet, Material::None};
    b.extras = {AnimatedLight("AnimatingSpotLight", "SpotB", 1700, 300, AnimatingSpotLightData(SlowCycle()))};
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
    EntInfoNode routerMade = SphereInfoNode(32, {1000, 0, 500}); // router made: set flag 0
    routerMade.conditionEntities = {kLevelRouter};
    routerMade.actionFlags = {{0, 1}};
    EntInfoNode makeOmni = SphereInfoNode(28, {300, 0, 300}); // flag 0: make the omni, 2 s later
    makeOmni.delay = 2.0f;
    makeOmni.conditionFlags = {{0, 1}};
    makeOmni.actionEntities = {kOmni};
    EntInfoNode removeLamp = SphereInfoNode(9, {1500, 0, 500}); // omni made: remove LampB, 3 s later
    removeLamp.delay = 3.0f;
    removeLamp.conditionEntities = {kOmni};
    removeLamp.actionEntities = {kLampB};
    EntInfoNode makeSpot = SphereInfoNode(3, {1700, 0, 300}); // LampB deleted: make the spot
    makeSpot.conditionEntities = {kLampB};
    makeSpot.actionEntities = {kSpot};
    EntInfoNode players = SphereInfoNode(35, {500, 0, 500}); // players in the boxes: none here
    players.shapeKind = 3;
    players.boxes = {{{0, 0, 0}, {1000, 300, 1000}}, {{1000, 0, 0}, {2000, 300, 1000}}};
    players.actionFlags = {{2, 1}};
    EntInfoNode scripted = SphereInfoNode(37, {1000, 0, 100}); // its start event: flag 3, 6 s, next sub-section
    scripted.hasScripts = true;
    scripted.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().SetLevelFlag(3).Idle(6.0f).Op(50).End())}};
    scripted.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(scripted.instanceData, 1); // one trigger event:
    AppendWord(scripted.instanceData, 0); // started once,
    AppendWord(scripted.instanceData, 0); // event 0
    // Its start event: the radio line (waited for), the chime at room B
    // (waited for) and a line that does not exist (passes at once).
    EntInfoNode radio = SphereInfoNode(37, {1500, 0, 100});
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

namespace {

// A combat point: an info node of no trigger whose kind is the point's type
// (4 duck, 5 lean, 6 and 7 the others), its zone 1000 round and 300 high,
// its arc 90 degrees, facing the way the NPC looks out from it.
EntInfoNode CombatPoint(int kind, EntVec at, EntVec facing) {
    EntInfoNode n;
    n.type = 0;
    n.nodeKind = kind;
    n.position = at;
    n.shapeKind = 4;
    n.shape = {1000.0f, 300.0f, 90.0f};
    n.extraBlock[8] = facing[0];
    n.extraBlock[9] = facing[1];
    n.extraBlock[10] = facing[2];
    n.extraBlock[12] = at[0];
    n.extraBlock[13] = at[1];
    n.extraBlock[14] = at[2];
    return n;
}

// A record's scripts: one compiled script each, and a flag event per
// script started once level flag 0 (set when the level router is made) is
// set.
EntScripts StartedScripts(const std::vector<std::vector<int>>& scripts) {
    EntScripts out;
    for (const auto& words : scripts) out.scripts.push_back({{}, ScriptBytes(words)});
    if (!out.scripts.empty()) {
        EntFlagEvent start;
        start.conditions = {{0, 1}};
        start.choices = {{0, 0, 100}};
        start.priority = 1;
        out.flagEvents.push_back(start);
    }
    return out;
}

} // namespace

Bytes DemoDoorBlock(const DemoDoorValues& v) {
    Bytes d;
    auto w = [&d](int x) { AppendWord(d, static_cast<std::uint32_t>(x)); };
    w(0x4f50); // the operable device: header, reusable, operable at start
    w(1);
    w(1);
    w(0x4452); // the door: header, then its values in file order
    w(0);      // no 90 set
    w(v.startLocked);
    w(v.startOpen);
    w(v.operateOpens);
    w(0); // touch does not operate
    AppendWord(d, v.kickStop);
    w(v.selectable);
    w(v.hasPortal);
    w(v.shutSound);
    w(v.lockSound);
    for (int e = 0; e < 6; ++e) { // no events
        w(0);
        w(-1);
    }
    w(v.breachable);
    w(v.kickable);
    w(v.pickable);
    AppendFloat(d, v.pickTime);
    w(v.hackable);
    w(0); // no devices
    w(0);
    w(v.npcOpenable);
    w(v.clearable);
    w(v.sliding);
    if (v.genericDoorSounds) {
        w(0x4744);
        for (int i = 0; i < 7; ++i) w(v.firstKindSound < 0 ? -1 : v.firstKindSound + i);
    }
    return d;
}

DemoRoomLevel DemoLevel103Rooms() {
    DemoRoomLevel level = DemoLevel101Rooms();
    DemoRoom& a = level.rooms[0];
    DemoRoom& b = level.rooms[1];
    a.extras.clear();
    b.extras.clear();
    a.extras.push_back(MainPlayer(500, 700, true));
    // The civilian the stand-in faces within 420: staring at it starts its
    // event 1, a script that drops it to AI state 21 (panic). Its other
    // effects name event 0, which offers nothing.
    {
        EntEntity civilian = Placed("NPC_Civilian", "Civilian", 800, 700);
        FaceAlongX(civilian, false);
        std::array<EntEffect, 13> effects = DefaultNPCEffects();
        effects[1] = {1, 1};
        civilian.instanceData = CivilianNPCBlock(20, 0, effects);
        civilian.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().DropToAI(21).End())}};
        civilian.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}};
        a.extras.push_back(civilian);
    }
    // A drug-gang guard 200 in front of the stand-in, nearer than the
    // civilian, who never complies: an order shouted at it is refused with
    // the drug gang's lines of the level's sound list below.
    {
        EntEntity guard = Placed("NPC_DrugGang1", "Guard", 700, 650);
        FaceAlongX(guard, true); // its back to the stand-in: it has not seen it
        guard.instanceData = EnemyNPCBlock(1, 1);
        a.extras.push_back(guard);
    }
    // The drug gang's refusal lines (list 4: the drug gang's sound row).
    {
        EntEntity list = Placed("NPCSoundList", "DrugGangLines", 100, 100);
        AppendWord(list.instanceData, 0x534c); // header
        AppendWord(list.instanceData, 4);
        for (int i = 0; i < 4; ++i) {
            AppendWord(list.instanceData, static_cast<std::uint32_t>(i));
            list.fixups.emplace_back(kDemoSoundListLines[i]);
        }
        a.extras.push_back(list);
    }
    // The walker, looping its turn through the animation player.
    {
        EntEntity player = Placed("AnimPlayerTest", "LoopingWalker", 300, 200);
        player.model = "Walker.amf";
        a.extras.push_back(player);
    }
    // The door in the doorway, on the door rig: NPCs may open it and, not
    // sliding, an enemy kicks it open; it opens and shuts the doorway's
    // portal.
    {
        // Hinged at the doorway's north post, its panel along +z.
        EntEntity door = Placed("GenericDoor", "Door", 1000, 200);
        FaceAlongX(door, false);
        DemoDoorValues v;
        v.genericDoorSounds = true;
        v.firstKindSound = 0;
        v.shutSound = 7;
        v.lockSound = 8;
        door.instanceData = DemoDoorBlock(v);
        for (const char* name : kDemoDoorSounds) door.fixups.emplace_back(name);
        b.extras.push_back(door);
    }
    // The patrol: path 1 to its end and back, restarted for ever.
    {
        EntEntity patrol = Placed("NPC_StreetGang1", "Patrol", 1100, 900);
        FaceAlongX(patrol, true);
        patrol.instanceData = EnemyNPCBlock(1);
        patrol.scripts = StartedScripts({ScriptWriter()
                                             .Op(0).Int(1).Int(0).Int(1)
                                             .Op(0).Int(1).Int(1).Int(0)
                                             .Op(20)
                                             .End()});
        b.extras.push_back(patrol);
    }
    // The drug-gang enemy walks to the doorway's node in room A: the door
    // on its way is kicked open.
    {
        EntEntity kicker = Placed("NPC_DrugGang1", "Kicker", 1500, 300);
        kicker.placement[13] = DemoFloorHeight(1500, 300);
        FaceAlongX(kicker, false);
        kicker.instanceData = EnemyNPCBlock(1);
        kicker.scripts = StartedScripts({ScriptWriter().MoveToNode(2).End()});
        b.extras.push_back(kicker);
    }
    // The enemy that plays its combat points (default AI state 3).
    {
        EntEntity fighter = Placed("NPC_StreetGang4", "Fighter", 1700, 750);
        FaceAlongX(fighter, false);
        fighter.instanceData = EnemyNPCBlock(3);
        b.extras.push_back(fighter);
    }
    return level;
}

EntMap DemoLevel103() {
    EntMap m = RoomLevelMap(DemoLevel103Rooms());
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 4;
    m.paths = {{0, {{100, 0, 100}, {900, 0, 100}, {900, 0, 900}}}, {1, {{1100, 0, 900}, {1900, 0, 900}}}};
    EntInfoNode routerMade = SphereInfoNode(32, {1000, 0, 500}); // router made: set flag 0
    routerMade.conditionEntities = {0};
    routerMade.actionFlags = {{0, 1}};
    const float crateAz = 800, crateBx = 1450;
    m.infoNodes = {routerMade,
                   // A duck point behind each crate, facing the doorway.
                   CombatPoint(4, {175, 0, crateAz}, {0, 0, 1}),
                   CombatPoint(4, {crateBx, 0, 900}, {-1, 0, 0}),
                   // A lean point at the doorway, and one in room B with room
                   // on both sides for the state-3 enemy.
                   CombatPoint(5, {1100, DemoFloorHeight(1100, 450), 450}, {-1, 0, 0}),
                   CombatPoint(5, {1700, 0, 650}, {-1, 0, 0}),
                   CombatPoint(6, {1600, 0, 800}, {-1, 0, 0})};
    // Started with the level: 4 s later the leader's control speaks a line
    // on the radio (speaker 0). Last, so no other node's index moves.
    EntInfoNode radio = SphereInfoNode(37, {1500, 0, 100});
    radio.hasScripts = true;
    radio.scripts.scripts = {
        {{}, ScriptBytes(ScriptWriter().Idle(4.0f).Op(46).Int(0).String(kDemoLevel103RadioLine).End())}};
    radio.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(radio.instanceData, 1); // one trigger event:
    AppendWord(radio.instanceData, 0); // started once,
    AppendWord(radio.instanceData, 0); // event 0
    m.infoNodes.push_back(radio);
    m.layers[0].paths = 1;
    m.layers[0].infoNodes = 2;
    m.layers[1].paths = 1;
    m.layers[1].infoNodes = 5;
    return m;
}

EntEntity DemoAgentRecord(int agent, float x, float z, bool facingPlusX) {
    EntEntity e = Placed("BrondelAgent", agent == 0 ? "Sniper" : "Tech", x, z);
    FaceAlongX(e, facingPlusX);
    e.model = "Humanoid.amf";
    AppendWord(e.instanceData, 0x4147);
    AppendWord(e.instanceData, static_cast<std::uint32_t>(agent));
    AppendWord(e.instanceData, 0);
    AppendWord(e.instanceData, 0);
    return e;
}

void DemoLeadSquad(EntMap& m) {
    // The agents' map indices after the player's 32-byte block, and their
    // count in its second word.
    std::vector<std::uint32_t> squad;
    for (size_t i = 0; i < m.entities.size(); ++i)
        if (m.entities[i].instanceName == "Sniper" || m.entities[i].instanceName == "Tech")
            squad.push_back(static_cast<std::uint32_t>(i));
    for (EntEntity& e : m.entities) {
        if (e.instanceName != "Player") continue;
        const std::uint32_t count = static_cast<std::uint32_t>(squad.size());
        for (int k = 0; k < 4; ++k) e.instanceData[4 + static_cast<size_t>(k)] = static_cast<std::uint8_t>(count >> (8 * k));
        AppendWord(e.instanceData, 4 * count);
        for (std::uint32_t i : squad) AppendWord(e.instanceData, i);
    }
}

// Level 1-04, the squad level, on 1-01's rooms: the leader in room A
// looking at the door, with the sniper and the tech behind it, a civilian,
// the door on the door rig in the doorway, and a guard in room B facing it.
DemoRoomLevel DemoLevel104Rooms() {
    DemoRoomLevel level = DemoLevel101Rooms();
    DemoRoom& a = level.rooms[0];
    DemoRoom& b = level.rooms[1];
    a.extras.clear();
    b.extras.clear();
    a.extras.push_back(MainPlayer(500, 300, true)); // looking at the door
    // The agents: map value 0 the sniper, 1 the tech; header, map value,
    // and an effect the agent never uses.
    for (int agent = 0; agent < 2; ++agent) {
        EntEntity e = DemoAgentRecord(agent, 350, agent == 0 ? 850.0f : 550.0f, true);
        // The tech's flag script: once the player is in room A's east-end
        // box (level flag 8), it walks to the doorway's node and idles there
        // for five seconds, then falls in again.
        if (agent == 1) {
            e.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().MoveToNode(2).Idle(5.0f).End())}};
            EntFlagEvent start;
            start.conditions = {{kDemoSquadBoxFlag, 1}};
            start.choices = {{0, 0, 100}};
            start.priority = 1;
            e.scripts.flagEvents.push_back(start);
        }
        a.extras.push_back(e);
    }
    {
        EntEntity civilian = Placed("NPC_Civilian", "Civilian", 800, 300);
        FaceAlongX(civilian, false);
        civilian.instanceData = CivilianNPCBlock(20);
        a.extras.push_back(civilian);
    }
    {
        EntEntity door = Placed("GenericDoor", "Door", 1000, 200);
        FaceAlongX(door, false);
        DemoDoorValues v;
        v.genericDoorSounds = true;
        v.firstKindSound = 0;
        v.shutSound = 7;
        v.lockSound = 8;
        door.instanceData = DemoDoorBlock(v);
        for (const char* name : kDemoDoorSounds) door.fixups.emplace_back(name);
        b.extras.push_back(door);
    }
    {
        EntEntity guard = Placed("NPC_DrugGang1", "Guard", 1500, 450);
        guard.placement[13] = DemoFloorHeight(1500, 450);
        FaceAlongX(guard, false); // facing the doorway
        guard.instanceData = EnemyNPCBlock(1);
        b.extras.push_back(guard);
    }
    return level;
}

EntMap DemoLevel104() {
    EntMap m = RoomLevelMap(DemoLevel104Rooms());
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 16;
    DemoLeadSquad(m);
    EntInfoNode routerMade = SphereInfoNode(32, {1000, 0, 500});
    routerMade.conditionEntities = {0};
    routerMade.actionFlags = {{0, 1}};
    // The player in room A's east end (the last 200 before the doorway's
    // wall) sets flag 8, which starts the tech's script.
    EntInfoNode eastEnd = SphereInfoNode(35, {900, 0, 500});
    eastEnd.shapeKind = 3;
    eastEnd.boxes = {{{800, 0, 0}, {1000, 300, 1000}}};
    eastEnd.actionFlags = {{kDemoSquadBoxFlag, 1}};
    // A duck point behind each crate.
    m.infoNodes = {routerMade, CombatPoint(4, {175, 0, 800}, {0, 0, 1}), eastEnd,
                   CombatPoint(4, {1450, 0, 900}, {-1, 0, 0})};
    m.layers[0].infoNodes = 3;
    m.layers[1].infoNodes = 1;
    return m;
}

namespace {
// A map camera's instance data: the camera model's value and field of view,
// then the 40-byte parameter block (field-of-view blend 1, follow offset 0,
// follow smoothing 1, look offset (0, 100, 0), look smoothing 0.2, one
// member) and the member's map index.
Bytes MapCameraData(int member) {
    Bytes d;
    AppendWord(d, 0);
    AppendFloat(d, 53.0f);
    Bytes block;
    AppendFloat(block, 1.0f);
    for (float f : {0.0f, 0.0f, 0.0f}) AppendFloat(block, f);
    AppendFloat(block, 1.0f);
    for (float f : {0.0f, 100.0f, 0.0f}) AppendFloat(block, f);
    AppendFloat(block, 0.2f);
    AppendWord(block, 1);
    AppendWord(d, static_cast<std::uint32_t>(block.size()));
    d.insert(d.end(), block.begin(), block.end());
    AppendWord(d, 4);
    AppendWord(d, static_cast<std::uint32_t>(member));
    return d;
}
} // namespace

DemoRoomLevel DemoLevel102Rooms() {
    DemoRoomLevel level;
    DemoRoom hall;
    hall.name = "Hall";
    hall.lights = {{"HallLamp", 400, 400, 1.0f, 1.0f, 0.8f}};
    hall.materials = {Material::PaintedMetal, Material::Concrete, Material::None};
    DemoRoom annex;
    annex.name = "Annex";
    annex.x0 = 1000;
    annex.x1 = 2000;
    annex.lights = {{"AnnexLamp", 1500, 500, 0.8f, 0.8f, 1.0f}};
    annex.materials = {Material::Brick, Material::FloorTiles, Material::None};
    level.rooms = {hall, annex};
    level.doors = {{0, 1}};
    return level;
}

namespace {
// A box standing on the floor from (x0, z0) to (x1, z1), `h` high.
DemoBox FloorBox(float x0, float z0, float x1, float z1, float h, std::uint16_t material) {
    DemoBox b;
    b.mn[0] = x0;
    b.mn[2] = z0;
    b.mx[0] = x1;
    b.mx[1] = h;
    b.mx[2] = z1;
    b.material = material;
    return b;
}
} // namespace

DemoRoomLevel DemoLevel201Rooms() {
    DemoRoomLevel level;
    DemoRoom reception;
    reception.name = "Reception";
    reception.lights = {{"ReceptionLamp", 500, 500, 0.9f, 1.0f, 0.9f}};
    reception.materials = {Material::WoodPanels, Material::Carpet, Material::None};
    reception.boxes = {FloorBox(600, 780, 900, 920, 110, 3)}; // the desk, clear of the grid's rows
    reception.extras = {MainPlayer(200, 300, true)};           // facing the ward's doorway
    DemoRoom ward;
    ward.name = "Ward";
    ward.x0 = 1000;
    ward.x1 = 2200;
    ward.materials = {Material::PaintedMetal, Material::FloorTiles, Material::None};
    ward.lights = {{"WardLamp", 1600, 400, 0.8f, 0.9f, 1.0f}, {"NightLamp", 2000, 800, 0.4f, 0.4f, 0.9f}};
    for (int i = 0; i < 3; ++i) {
        const float x = 1150.0f + 350.0f * float(i);
        ward.boxes.push_back(FloorBox(x, 820, x + 200, 1000, 80, 2)); // beds along the south wall
    }
    ward.navCols = 4;
    // Two light fittings hung by the ward's north wall, out of sight of the
    // reception's doorway: one flickering (mode 2, 1.5 s), one lit steady;
    // neither drives a lamp.
    for (const auto& [name, mode, x] : {std::tuple<const char*, int, float>{"WardFittingFlicker", 2, 1150.0f},
                                        {"WardFittingSteady", 0, 2050.0f}}) {
        EntEntity f = PlacedEntity("LightFitting", name, x, 920.0f);
        f.placement[13] = 590.0f;
        f.model = kFittingModels[mode == 2 ? 2 : 1];
        AppendWord(f.instanceData, 1);
        AppendWord(f.instanceData, 0); // no light ids
        AppendFloat(f.instanceData, 1.0f);
        AppendWord(f.instanceData, 0);
        AppendWord(f.instanceData, static_cast<std::uint32_t>(mode));
        AppendFloat(f.instanceData, 1.5f);
        AppendFloat(f.instanceData, 0.0f);
        AppendWord(f.instanceData, 0);
        ward.extras.push_back(f);
    }
    AddFurniture201Ward(ward);
    DemoRoom theatre;
    theatre.name = "Theatre";
    theatre.z0 = 1000;
    theatre.z1 = 1800;
    theatre.materials = {Material::PaintedMetal, Material::FloorTiles, Material::None};
    theatre.lights = {{"TheatreLamp", 500, 1400, 1.0f, 1.0f, 1.0f}};
    theatre.boxes = {FloorBox(420, 1450, 620, 1550, 90, 2)}; // the table
    theatre.navMarginZ = 200;
    level.rooms = {reception, ward, theatre};
    level.doors = {{0, 1}, {0, 2}};
    return level;
}

DemoRoomLevel DemoLevel301Rooms() {
    DemoRoomLevel level;
    level.wallHeight = 700;
    // Floors carry its NPCs and the agents and meet shots; walls block
    // sight and shots.
    level.floorSurface = kDemoFloorSurface;
    level.wallSurface = kDemoWallSurface;
    // Its navigation nodes stand 50 above the floor, level with the agents' path rays.
    level.navHeight = 50;
    DemoRoom lobby;
    lobby.name = "Lobby";
    lobby.x1 = 1400;
    lobby.materials = {Material::Brick, Material::FloorTiles, Material::None};
    lobby.lights = {{"LobbyLamp", 700, 500, 1.0f, 0.9f, 0.6f}};
    lobby.boxes = {FloorBox(500, 780, 1100, 880, 120, 3)}; // the counter
    lobby.extras = {MainPlayer(200, 300, true)};            // facing the vault's doorway
    lobby.navCols = 4;
    DemoRoom vault;
    vault.name = "Vault";
    vault.x0 = 1400;
    vault.x1 = 2400;
    vault.materials = {Material::PaintedMetal, Material::Concrete, Material::None};
    vault.lights = {{"VaultLamp", 1900, 500, 0.7f, 0.8f, 0.7f}};
    vault.boxes = {FloorBox(1900, 100, 2300, 220, 250, 2), FloorBox(2250, 420, 2380, 900, 300, 2)}; // strongboxes
    DemoRoom office;
    office.name = "Office";
    office.z0 = 1000;
    office.z1 = 1900;
    office.materials = {Material::WoodPanels, Material::Carpet, Material::None};
    office.lights = {{"OfficeLamp", 500, 1450, 0.9f, 0.8f, 0.7f}};
    office.boxes = {FloorBox(800, 1400, 1100, 1550, 100, 3)}; // the desk
    office.navMarginZ = 250;
    level.rooms = {lobby, vault, office};
    level.doors = {{0, 1}, {0, 2}};
    return level;
}

// The demo music's manager (its table named by the map record) and the
// steps that change the music: "Intro" at 1 s, "Level" at 3 s, "Tension" at
// 20 s, "Level" at 35 s and "Sting" twice at 40 s (the second is refused:
// one sting per layer).
void AddDemoMusicRecords(EntMap& m, float x, float z) {
    EntEntity music = PlacedEntity("Sound_MusicManager", "Music", x, z);
    music.fixups = {kDemoMusicTable};
    AppendWord(music.instanceData, 0x4d4d);
    AppendWord(music.instanceData, 0xFFFFFFFFu); // no first sound
    AppendWord(music.instanceData, 0);           // the table: fixup 0
    m.entities.push_back(music);
    if (!m.layers.empty()) ++m.layers.back().entities; // appended: the last layer's
    EntInfoNode steps = SphereInfoNode(37, {x, 0, z});
    steps.hasScripts = true;
    ScriptWriter code;
    code.Idle(1.0f).Op(58).String("Intro");
    code.Idle(2.0f).Op(58).String("Level");
    code.Idle(17.0f).Op(58).String("Tension");
    code.Idle(15.0f).Op(58).String("Level");
    code.Idle(5.0f).Op(58).String("Sting").Op(58).String("Sting");
    steps.scripts.scripts = {{{}, ScriptBytes(code.End())}};
    steps.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(steps.instanceData, 1); // one trigger event:
    AppendWord(steps.instanceData, 0); // started once,
    AppendWord(steps.instanceData, 0); // event 0
    m.infoNodes.push_back(steps);
    if (!m.layers.empty()) ++m.layers.back().infoNodes;
}

EntInfoNode MissionMusicStep(float x, float z) {
    EntInfoNode steps = SphereInfoNode(37, {x, 0, z});
    steps.hasScripts = true;
    steps.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Idle(1.0f).Op(58).String("calm").Idle(600.0f).End())}};
    steps.scripts.events = {{{{0, 0, 0}}, 1}};
    AppendWord(steps.instanceData, 1); // one trigger event:
    AppendWord(steps.instanceData, 0); // started once,
    AppendWord(steps.instanceData, 0); // event 0
    return steps;
}

void AddMissionMusicRecords(EntMap& m, const MissionMusic& music, float x, float z) {
    EntEntity manager = PlacedEntity("Sound_MusicManager", "Music", x, z);
    manager.fixups = {music.table};
    AppendWord(manager.instanceData, 0x4d4d);
    AppendWord(manager.instanceData, 0xFFFFFFFFu); // no first sound
    AppendWord(manager.instanceData, 0);           // the table: fixup 0
    m.entities.push_back(manager);
    if (!m.layers.empty()) ++m.layers.back().entities;
    // The step goes to the last layer that has info nodes (the nodes are
    // listed layer by layer, so the appended one may join it), the first
    // when none has.
    m.infoNodes.push_back(MissionMusicStep(x, z));
    if (m.layers.empty()) return;
    std::size_t layer = m.layers.size() - 1;
    while (layer > 0 && m.layers[layer].infoNodes == 0) --layer;
    ++m.layers[layer].infoNodes;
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
        AnimatedLight("AnimatingOmniLight", "Flicker", 700, 700, AnimatingOmni(1.0f, 0.5f, 0.2f), 5));
    m.entities.push_back(Placed("OmniLight", "BackLamp", 100, 900, 6));
    m.entities.back().instanceData = OmniData(0.5f, 0.5f, 0.5f);
    // The player starts 1,200 above the floor and falls onto it.
    m.entities.push_back(MainPlayer(200, 500, true, 6));
    m.entities.back().placement[13] = 1200.0f;
    // A map camera in the hall's corner by the doorway: it waits for the
    // player's record to be made, then watches it from there (the level's
    // picture).
    const int playerRecord = static_cast<int>(m.entities.size()) - 1;
    m.entities.push_back(Placed("Camera", "HallCamera", 900, 900, 6));
    m.entities.back().placement[13] = 300.0f;
    m.entities.back().instanceData = MapCameraData(playerRecord);
    m.paths = {{0, {{100, 0, 100}, {900, 0, 900}}}};
    for (int i = 0; i < 4; ++i) {
        EntNavNode n;
        n.id = i;
        n.position = {static_cast<float>(200 + 200 * i), 0.0f, 500.0f};
        if (i > 0) n.same.push_back(i - 1);
        if (i < 3) n.same.push_back(i + 1);
        m.navNodes.push_back(n);
    }
    EntInfoNode make = SphereInfoNode(2, {700, 0, 700}); // the router made: make the flicker
    make.conditionEntities = {0};
    make.actionEntities = {4};
    m.infoNodes = {make};
    AddDemoMusicRecords(m, 100, 100);
    return m;
}

} // namespace tools

namespace tools {

namespace {

int IndexOf(const EntMap& m, const std::string& name) {
    for (std::size_t i = 0; i < m.entities.size(); ++i)
        if (m.entities[i].instanceName == name) return static_cast<int>(i);
    return -1;
}

EntEntity& Named(EntMap& m, const std::string& name) {
    return m.entities[static_cast<std::size_t>(IndexOf(m, name))];
}

void Word(Bytes& b, int w) {
    AppendWord(b, static_cast<std::uint32_t>(w));
}

// A length-prefixed block of map indices.
void IndexBlock(Bytes& b, const std::vector<int>& indices) {
    Word(b, static_cast<int>(4 * indices.size()));
    for (int i : indices) Word(b, i);
}

Bytes AirlockData(int link, float speed, float radius, float delay) {
    Bytes b;
    Word(b, 32);
    for (int w : {0, -1, 0, -1, 1}) Word(b, w); // no events, one link
    AppendFloat(b, speed);
    AppendFloat(b, radius);
    AppendFloat(b, delay);
    IndexBlock(b, {link});
    return b;
}

Bytes HandleData(int door) {
    Bytes b;
    for (int w : {0x4f50, 1, 1}) Word(b, w); // reusable, operable
    Word(b, 4);
    Word(b, 1);
    IndexBlock(b, {door});
    return b;
}

EntEntity Standing(const char* className, const std::string& name, float x, float z, bool facingPlusX) {
    EntEntity e = PlacedEntity(className, name, x, z);
    e.placement[13] = DemoFloorHeight(x, z);
    FaceAlongX(e, facingPlusX);
    return e;
}

} // namespace

namespace {
EntEntity Level105Camera(const std::string& name, float x, float y, float z, bool facingPlusX, float showTime,
                         int pans, int watched, float restPan, float restTilt, bool spottedEvent,
                         const std::vector<std::string>& sounds, float fieldOfView);
void Level105List(Bytes& d, const std::vector<int>& indices);
} // namespace

std::vector<std::string> DemoLevel106Sounds() {
    std::vector<std::string> names(std::begin(kDemoDoorSounds), std::end(kDemoDoorSounds));
    for (const char* n : {"Sfx\\Strat-specific\\BlastDoors\\blastdoors-open-anim.wav",
                          "Sfx\\Strat-specific\\BlastDoors\\blastdoors-close-anim.wav",
                          "Sfx\\Strat-specific\\BlastDoors\\blastdoors-unlock-anim.wav",
                          "Sfx\\Strat-specific\\AirlockDoor\\airlock-open.wav",
                          "Sfx\\Strat-specific\\AirlockDoor\\airlock-close.wav",
                          "Sfx\\Strat-specific\\AirlockDoorHandle\\handle-turn.wav",
                          "Sfx\\Strat-specific\\BreachCharge\\breachingcharge-placed.wav",
                          "Sfx\\Strat-specific\\ShapedChargeExplosion\\shapedcharge-explode_01.wav",
                          "Sfx\\Strat-specific\\CctvControlConsole\\cctv-nowork01.wav",
                          "Sfx\\Strat-specific\\CctvControlConsole\\cctv-success01.wav",
                          "Sfx\\Strat-specific\\CctvControlConsole\\cctv-beep01.wav",
                          "Sfx\\Strat-specific\\CctvControlConsole\\cctv-beep02.wav",
                          "Sfx\\Strat-specific\\Lift\\lift-doorsopen.wav", "Sfx\\Strat-specific\\Lift\\lift-doorsclose.wav",
                          "Sfx\\Strat-specific\\Lift\\lift-start.wav", "Sfx\\Strat-specific\\Lift\\lift-arrive.wav",
                          "Sfx\\Strat-specific\\Lift\\lift-move.wav"})
        names.emplace_back(n);
    return names;
}

EntMap DemoLevel106() {
    DemoRoomLevel level = DemoLevel101Rooms();
    DemoRoom& a = level.rooms[0];
    DemoRoom& b = level.rooms[1];
    a.extras.clear();
    b.extras.clear();
    a.extras.push_back(MainPlayer(500, 700, true));
    // The doorway's door, locked: hinged at the doorway's north post.
    {
        EntEntity door = Placed("GenericDoor", "LockedDoor", 1000, 200);
        FaceAlongX(door, false);
        DemoDoorValues v;
        v.startLocked = 1;
        v.genericDoorSounds = true;
        v.firstKindSound = 0;
        v.shutSound = 7;
        v.lockSound = 8;
        door.instanceData = DemoDoorBlock(v);
        for (const char* name : kDemoDoorSounds) door.fixups.emplace_back(name);
        b.extras.push_back(door);
    }
    // Room B: the blast doors standing free (no doorway, no portal).
    {
        EntEntity blast = Standing("BlastDoors", "BlastDoors", 1200, 550, false);
        DemoDoorValues v;
        v.hasPortal = 0;
        v.sliding = 1;
        blast.instanceData = DemoDoorBlock(v);
        b.extras.push_back(blast);
    }
    // Two airlock doors and their wheels (data filled once indices are known).
    b.extras.push_back(Standing("AirlockDoor", "AirlockA", 1450, 250, false));
    b.extras.push_back(Standing("AirlockDoor", "AirlockB", 1700, 250, false));
    b.extras.push_back(Standing("AirlockDoorHandle", "Handle1", 1450, 120, false));
    b.extras.push_back(Standing("AirlockDoorHandle", "Handle2", 1700, 120, false));
    // The lift at the top, doors closed, and the civilian riding it.
    b.extras.push_back(Standing("Lift", "Lift", 1750, 750, false));
    {
        EntEntity rider = Standing("NPC_Civilian", "Rider", 1750, 750, false);
        rider.instanceData = CivilianNPCBlock(20);
        b.extras.push_back(rider);
    }
    // The courtyard gate and its panel.
    b.extras.push_back(Standing("RefineryCourtyardDoor", "Gate", 1300, 900, false));
    b.extras.push_back(Standing("RefineryCourtyardControlPanel", "Panel", 1100, 900, false));
    // The breaching charge on room B's far wall, on no door.
    {
        EntEntity charge = Standing("BreachCharge", "Charge", 1980, 500, false);
        Word(charge.instanceData, 0x4243);
        Word(charge.instanceData, -1);
        b.extras.push_back(charge);
    }
    // Last, so that the doors keep their ids: a surveillance console in
    // front of the player (no patching needed) and its one camera, high in
    // room B's north-east corner, looking over the airlocks and the gate.
    {
        EntEntity console = Standing("CCTVControlConsole", "CctvConsole", 620, 700, false);
        for (int w : {0x4f50, 1, 1, 0x4343, 0, 1, 0, 0, -1, 0, -1}) Word(console.instanceData, w);
        b.extras.push_back(console);
        b.extras.push_back(Level105Camera("CameraAirlocks", 1960, 480, 980, false, 5.0f, 0, 0, -35.0f, -20.0f, false,
                                          {}, 75.0f));
    }
    // Last again: a locked door standing free behind the player (no doorway,
    // no portal) that nothing unlocks, spanning z 600-800 at x 380; the
    // player turned round faces it from 120 away.
    {
        EntEntity door = Standing("GenericDoor", "StuckDoor", 380, 600, false);
        DemoDoorValues v;
        v.startLocked = 1;
        v.hasPortal = 0;
        v.genericDoorSounds = true;
        v.firstKindSound = 0;
        v.shutSound = 7;
        v.lockSound = 8;
        door.instanceData = DemoDoorBlock(v);
        for (const char* name : kDemoDoorSounds) door.fixups.emplace_back(name);
        b.extras.push_back(door);
    }
    // Last again: the squad, in room A south of the player; the tech can
    // breach the stuck door.
    b.extras.push_back(DemoAgentRecord(0, 700, 250, true));
    b.extras.push_back(DemoAgentRecord(1, 550, 250, true));
    EntMap m = RoomLevelMap(level);
    DemoLeadSquad(m);
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 4;
    const int lockedDoor = IndexOf(m, "LockedDoor"), blast = IndexOf(m, "BlastDoors");
    const int airA = IndexOf(m, "AirlockA"), airB = IndexOf(m, "AirlockB");
    const int handle1 = IndexOf(m, "Handle1"), handle2 = IndexOf(m, "Handle2");
    const int lift = IndexOf(m, "Lift"), rider = IndexOf(m, "Rider"), gate = IndexOf(m, "Gate");
    const int panel = IndexOf(m, "Panel");
    Level105List(Named(m, "CctvConsole").instanceData, {IndexOf(m, "CameraAirlocks")});
    Named(m, "AirlockA").instanceData = AirlockData(airB, 200.0f, 150.0f, 3.0f);
    Named(m, "AirlockB").instanceData = AirlockData(airA, 200.0f, 150.0f, 3.0f);
    Named(m, "Handle1").instanceData = HandleData(airA);
    Named(m, "Handle2").instanceData = HandleData(airB);
    {
        // Start position 1, five sounds, no events, the civilian carried.
        EntEntity& l = Named(m, "Lift");
        Word(l.instanceData, 0x4c49);
        Word(l.instanceData, 1);
        const std::vector<std::string> sounds = DemoLevel106Sounds();
        for (int i = 0; i < 5; ++i) {
            Word(l.instanceData, i);
            l.fixups.push_back(sounds[sounds.size() - 5 + static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < 2; ++i) {
            Word(l.instanceData, 0);
            Word(l.instanceData, -1);
        }
        Word(l.instanceData, 1);
        IndexBlock(l.instanceData, {rider});
    }
    {
        EntEntity& g = Named(m, "Gate");
        for (int w : {0x4f50, 1, 1}) Word(g.instanceData, w);
    }
    {
        // The panel: its start event (event 1) operates the gate.
        EntEntity& p = Named(m, "Panel");
        for (int w : {0x4f50, 1, 1, 0x5041, 1, 1, 0, -1}) Word(p.instanceData, w);
        p.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Op(16).Int(gate).End())}};
        p.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}};
    }
    // The timeline, a step a second from the level's start.
    EntInfoNode timeline = SphereInfoNode(37, {500, 0, 500});
    timeline.hasScripts = true;
    ScriptWriter steps;
    steps.Idle(1.0f).Op(16).Int(lockedDoor);           // unlocked by someone not the player
    steps.Idle(1.0f).Op(40).Int(lockedDoor);           // pushed open
    steps.Idle(1.0f).Op(41).Int(lockedDoor);           // closed once open
    steps.Idle(1.0f).Op(40).Int(blast);                // the blast doors slide open
    steps.Idle(1.0f).Op(16).Int(handle1);              // airlock A rises
    steps.Idle(1.0f).Op(16).Int(handle2);              // refused: A is up
    steps.Idle(1.0f).Op(16).Int(lift);                 // the lift opens its doors
    steps.Idle(1.0f).Op(16).Int(lift);                 // and goes down
    steps.Idle(1.0f).Op(16).Int(panel);                // hacked
    steps.Idle(1.0f).Op(16).Int(panel);                // operated: the gate sinks
    timeline.scripts.scripts = {{{}, ScriptBytes(steps.Idle(60.0f).End())}};
    timeline.scripts.events = {{{{0, 0, 0}}, 1}};
    Word(timeline.instanceData, 1); // one trigger event, started once: event 0
    Word(timeline.instanceData, 0);
    Word(timeline.instanceData, 0);
    m.infoNodes = {timeline};
    m.layers[0].infoNodes = 1;
    return m;
}

EntMap DemoLevel107() {
    DemoRoomLevel level = DemoLevel101Rooms();
    level.rooms[0].extras.clear();
    level.rooms[1].extras.clear();
    // The player faces the doorway (centred on z = 300) from room A.
    level.rooms[0].extras.push_back(MainPlayer(500, 300, true));
    // The switch, made later: at room B's east end, facing north (-z).
    {
        EntEntity sw = Standing("MainPlayerSwitch", "Switch", 1850, 700, false);
        sw.placement[0] = -1.0f;
        sw.placement[2] = 0.0f;
        sw.placement[8] = 0.0f;
        sw.placement[10] = -1.0f;
        sw.deferred = 1;
        Bytes& d = sw.instanceData;
        AppendWord(d, 0x4d53); // the class level's header
        AppendWord(d, 0);      // the sniper
        AppendWord(d, 0);      // no linked entities
        AppendWord(d, 0);      // the entry event: event 0
        AppendWord(d, 0);
        AppendWord(d, 0); // no exit event
        AppendWord(d, 0xFFFFFFFFu);
        AppendWord(d, 1); // one exit flag
        for (int i = 0; i < 4; ++i) AppendWord(d, 1); // every fade
        AppendFloat(d, 0.5f);
        AppendWord(d, 4); // the exit flag block: flag 6
        AppendWord(d, 6);
        sw.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Idle(1.0f).End())}};
        sw.scripts.events = {{{{0, 0, 100}}, 1}};
        level.rooms[1].extras.push_back(sw);
    }
    // Last: 1-06's kind of locked door standing free in room B (no doorway,
    // no portal), spanning z 600-800 at x 1700, that only a lock pick opens
    // (two seconds); the sniper at the switch turned to the west faces it
    // from 150 away.
    {
        EntEntity door = Standing("GenericDoor", "PickDoor", 1700, 600, false);
        DemoDoorValues v;
        v.startLocked = 1;
        v.hasPortal = 0;
        v.pickable = 1;
        v.pickTime = 2.0f;
        v.genericDoorSounds = true;
        v.firstKindSound = 0;
        v.shutSound = 7;
        v.lockSound = 8;
        door.instanceData = DemoDoorBlock(v);
        for (const char* name : kDemoDoorSounds) door.fixups.emplace_back(name);
        level.rooms[1].extras.push_back(door);
    }
    EntMap m = RoomLevelMap(level);
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 8;
    const int sw = IndexOf(m, "Switch");
    // The doorway's player box sets flag 5; flag 5 makes the switch.
    EntInfoNode doorway = SphereInfoNode(35, {1000, 0, 300});
    doorway.shapeKind = 3;
    doorway.boxes = {{{900, -100, 150}, {1100, 500, 450}}};
    doorway.actionFlags = {{5, 1}};
    EntInfoNode make = SphereInfoNode(28, {1850, 0, 700});
    make.conditionFlags = {{5, 1}};
    make.actionEntities = {sw};
    // The box in room B's north-east, under the ramp's high end just
    // behind its side (a body pressed against the side reaches into it),
    // sets flag 6.
    EntInfoNode corner = SphereInfoNode(35, {1850, 0, 430});
    corner.shapeKind = 3;
    corner.boxes = {{{1700, -100, 380}, {2000, 500, 480}}};
    corner.actionFlags = {{6, 1}};
    m.infoNodes = {doorway, make, corner};
    m.layers[0].infoNodes = 1;
    m.layers[1].infoNodes = 2;
    return m;
}

} // namespace tools

namespace tools {

namespace {

// A float as the word the instance data stores.
void Level105Float(Bytes& b, float f) {
    AppendFloat(b, f);
}

} // namespace

std::vector<std::string> DemoLevel105Sounds() {
    return {"Sfx\\Strat-specific\\GenericButton\\button-press.wav",
            "Sfx\\Strat-specific\\MotionDetectorMine\\motion-detector-beep.wav",
            "Sfx\\Strat-specific\\MotionDetectorMine\\motionbomb-deactivate.wav",
            "Sfx\\Strat-specific\\EmpBomb\\emp-beep.wav",
            "Sfx\\Strat-specific\\EmpBomb\\emp-deactivate.wav",
            "Sfx\\Strat-specific\\EmpBomb\\emp-tick-loop.wav",
            "Sfx\\Strat-specific\\GenericBomb\\bomb-deactivate.wav",
            "Sfx\\Strat-specific\\GenericBomb\\bomb-arming.wav",
            "Sfx\\Strat-specific\\GenericBomb\\bomb-tick-loop.wav",
            "Sfx\\Strat-specific\\UndergroundTrain\\train-pass.wav",
            "Sfx\\Strat-specific\\CCTVCamera\\camera-break.wav",
            "Sfx\\Strat-specific\\CCTVCamera\\camera-move-loop.wav",
            "Sfx\\Strat-specific\\CCTVCamera\\camera-move-start.wav",
            "Sfx\\Strat-specific\\CCTVCamera\\camera-move-stop.wav",
            "Sfx\\Strat-specific\\CctvControlConsole\\cctv-nowork01.wav",
            "Sfx\\Strat-specific\\CctvControlConsole\\cctv-success01.wav",
            "Sfx\\Strat-specific\\CctvControlConsole\\cctv-beep01.wav",
            "Sfx\\Strat-specific\\CctvControlConsole\\cctv-beep02.wav"};
}

namespace {

// A generic bomb's block: reusable, so that its second operation is taken,
// `disarm` seconds to disarm, 100 health, and its three sounds (fix-ups 0-2:
// the level's sounds 6-8).
void Level105GenericBomb(EntEntity& bomb, float disarm, const std::vector<std::string>& sounds) {
    for (int w : {0x4f50, 1, 1, 0x4742, 0, -1, 0, -1, 0, -1, 0, -1}) Word(bomb.instanceData, w);
    Level105Float(bomb.instanceData, disarm);
    Level105Float(bomb.instanceData, 100.0f);
    for (int i = 0; i < 3; ++i) {
        Word(bomb.instanceData, i);
        bomb.fixups.push_back(sounds[6 + static_cast<std::size_t>(i)]);
    }
}

// A surveillance camera's record: on a wall at the height given, facing
// +x or -x; its field of view and show time, whether it pans and may be
// steered, how many entities it watches (the list is appended once the map
// indices are known), its rest pose and limits in degrees, its spotted event
// (event 1 when it has one) and its four sounds (fix-ups 0-3).
EntEntity Level105Camera(const std::string& name, float x, float y, float z, bool facingPlusX, float showTime,
                         int pans, int watched, float restPan, float restTilt, bool spottedEvent,
                         const std::vector<std::string>& sounds, float fieldOfView) {
    EntEntity c = Standing("CCTVCamera", name, x, z, facingPlusX);
    c.placement[13] = y;
    Bytes& d = c.instanceData;
    Word(d, 0x4343); // the class level's header
    Level105Float(d, fieldOfView);
    Level105Float(d, showTime);  // show time
    Word(d, 0);                  // reserved
    Word(d, pans);
    Word(d, 1);                  // controllable
    Word(d, watched);
    for (float f : {restPan, restTilt, 60.0f, -60.0f, 30.0f, -45.0f, 80.0f, 20.0f}) Level105Float(d, f);
    Word(d, spottedEvent ? 1 : 0); // spotted event
    Word(d, spottedEvent ? 1 : -1);
    Word(d, 0);                    // no broken event
    Word(d, -1);
    for (int i = 0; i < 4; ++i) {
        // Without the level's sounds: none.
        Word(d, sounds.size() > 13 ? i : -1);
        if (sounds.size() > 13) c.fixups.push_back(sounds[10 + static_cast<std::size_t>(i)]);
    }
    if (spottedEvent) {
        c.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().SetLevelFlag(22).End())}};
        c.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}};
    }
    return c;
}

// A raw-data list of map indices appended to a record's instance data.
void Level105List(Bytes& d, const std::vector<int>& indices) {
    Word(d, static_cast<int>(4 * indices.size()));
    for (int i : indices) Word(d, i);
}

} // namespace

EntMap DemoLevel105() {
    const std::vector<std::string> sounds = DemoLevel105Sounds();
    DemoRoomLevel level = DemoLevel101Rooms();
    DemoRoom& a = level.rooms[0];
    DemoRoom& b = level.rooms[1];
    a.extras.clear();
    b.extras.clear();
    a.extras.push_back(MainPlayer(300, 500, true));
    {
        // Reusable, operable; its operated event (event 1) sends the train.
        EntEntity button = Standing("GenericButton", "TrainButton", 150, 900, true);
        for (int w : {0x4f50, 1, 1, 0x4247, 1, 1, 0, -1, 0, 0, 0, 1, 1}) Word(button.instanceData, w);
        Level105Float(button.instanceData, 0.0f);
        Word(button.instanceData, 0);
        Word(button.instanceData, 0);
        button.fixups.push_back(sounds[0]);
        a.extras.push_back(button);
    }
    {
        // Pressed event 1 sets flag 20, released event 2 clears it. Beside
        // the player, a little behind his eye (out of his first view): he
        // turns to it, holds it down and lets go.
        EntEntity hold = Standing("HoldDownButton", "HoldButton", 275, 330, true);
        hold.placement[13] += 130.0f; // on a post at eye height, its face toward +z
        hold.placement[0] = hold.placement[10] = 1.0f;
        hold.placement[2] = hold.placement[8] = 0.0f;
        for (int w : {0x4f50, 1, 1, 0x4844, 1, 1, 1, 2}) Word(hold.instanceData, w);
        hold.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().SetLevelFlag(20).End())},
                                {{}, ScriptBytes(ScriptWriter().Op(11).Int(20).End())}};
        hold.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}, {{{1, 0, 100}}, 1}};
        a.extras.push_back(hold);
    }
    {
        // Its link's second word, 0, is the script it starts: flag 21.
        EntEntity console = Standing("RefineryControlConsole", "RefineryConsole", 850, 900, false);
        for (int w : {0x4f50, 1, 1, 0x5243, 1, 0}) Word(console.instanceData, w);
        console.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Idle(2.0f).SetLevelFlag(21).End())}};
        a.extras.push_back(console);
    }
    {
        // Armed, operable (the leader's operate sets it off), not reusable.
        EntEntity mine = Standing("MotionDetectorMine", "Mine", 750, 500, false);
        for (int w : {0x4f50, 0, 1, 0x4d44, 0, -1, 0, -1, 0, -1}) Word(mine.instanceData, w);
        a.extras.push_back(mine);
    }
    {
        // The surveillance console right in front of the player: it needs no
        // patching, shows two cameras and ties them to the junction box.
        EntEntity console = Standing("CCTVControlConsole", "CctvConsole", 420, 500, false);
        for (int w : {0x4f50, 1, 1, 0x4343, 0, 2, 1, 0, -1, 0, -1}) Word(console.instanceData, w);
        a.extras.push_back(console);
    }
    // Room B's lamp is the EMP bomb's light.
    for (DemoLight& l : b.lights) l.name = "LampB";
    {
        EntEntity box = Standing("CctvJunctionBox", "JunctionBox", 1950, 900, false);
        for (int w : {0x4f50, 1, 1}) Word(box.instanceData, w);
        b.extras.push_back(box);
    }
    {
        // 10 s to disarm, 20 s to the pulse; beep, deactivate and tick sounds.
        EntEntity emp = Standing("EmpBomb", "EmpBomb", 1500, 850, false);
        for (int w : {0x4f50, 1, 1, 0x454d, 0, -1, 0, -1}) Word(emp.instanceData, w);
        Level105Float(emp.instanceData, 10.0f);
        Level105Float(emp.instanceData, 20.0f);
        for (int i = 0; i < 3; ++i) {
            Word(emp.instanceData, i);
            emp.fixups.push_back(sounds[3 + static_cast<std::size_t>(i)]);
        }
        b.extras.push_back(emp);
    }
    {
        // 5 s to disarm.
        EntEntity bomb = Standing("GenericBomb", "GenericBomb", 1300, 300, false);
        Level105GenericBomb(bomb, 5.0f, sounds);
        b.extras.push_back(bomb);
    }
    {
        // 45 s to the blast: armed at 5 s, it fails the mission at about
        // 51 s, after the level's pad scenes have run their course.
        EntEntity bomb = Standing("UndergroundBomb", "UndergroundBomb", 1700, 650, false);
        Word(bomb.instanceData, 0x5542);
        Level105Float(bomb.instanceData, 45.0f);
        for (int w : {0, -1, 0, -1}) Word(bomb.instanceData, w);
        b.extras.push_back(bomb);
    }
    {
        // The train waits far down the track (its carriages out of the
        // bridge's reach) and drives 4000 units along +x.
        EntEntity train = Standing("UndergroundTrain", "Train", -2500, 150, true);
        train.placement = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2500, DemoFloorHeight(1200, 150), 150, 1};
        Word(train.instanceData, 0x5454);
        Level105Float(train.instanceData, 2000.0f);
        Level105Float(train.instanceData, 2.0f);
        Level105Float(train.instanceData, 1.0f);
        Word(train.instanceData, 0);
        train.fixups.push_back(sounds[9]);
        b.extras.push_back(train);
        b.extras.push_back(Standing("UndergroundTrainBridge", "Bridge", 1200, 150, true));
    }
    // Two cameras: one high on room B's east wall sweeping the room, one by
    // the doorway looking back into room A at the player (spotting him sets
    // level flag 22).
    b.extras.push_back(Level105Camera("CameraSweep", 1980, 450, 500, false, 3.0f, 1, 0, 0.0f, -20.0f, false, sounds, 60.0f));
    b.extras.push_back(Level105Camera("CameraDoor", 1100, 250, 320, false, 3.0f, 0, 1, 0.0f, -10.0f, true, sounds, 60.0f));
    // Last, so that no earlier record moves: the squad behind the player,
    // and the tech's work in room A: a second surveillance console, dead
    // until patched, in the south-east corner facing the room (+z), and a
    // second generic bomb by the north wall facing the room (-z), armed
    // once the level runs (3 s to disarm).
    b.extras.push_back(DemoAgentRecord(0, 100, 650, true));
    b.extras.push_back(DemoAgentRecord(1, 100, 350, true));
    {
        EntEntity console = Standing("CCTVControlConsole", "TechConsole", 600, 60, true);
        console.placement[0] = console.placement[10] = 1.0f;
        console.placement[2] = console.placement[8] = 0.0f;
        for (int w : {0x4f50, 1, 1, 0x4343, 1, 1, 0, 0, -1, 0, -1}) Word(console.instanceData, w);
        b.extras.push_back(console);
    }
    {
        EntEntity bomb = Standing("GenericBomb", "TechBomb", 650, 950, true);
        bomb.placement[0] = bomb.placement[10] = -1.0f;
        bomb.placement[2] = bomb.placement[8] = 0.0f;
        Level105GenericBomb(bomb, 3.0f, sounds);
        b.extras.push_back(bomb);
    }
    EntMap m = RoomLevelMap(level);
    DemoLeadSquad(m);
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 32;
    {
        const int player = IndexOf(m, "Player");
        Level105List(Named(m, "CameraDoor").instanceData, {player});
        Bytes& d = Named(m, "CctvConsole").instanceData;
        Level105List(d, {IndexOf(m, "CameraSweep"), IndexOf(m, "CameraDoor")});
        Level105List(d, {IndexOf(m, "JunctionBox")});
        Level105List(Named(m, "TechConsole").instanceData, {IndexOf(m, "CameraSweep")});
    }
    Named(m, "LampB").classId = EntityClassIDFromName("EmpLight");
    const int button = IndexOf(m, "TrainButton"), hold = IndexOf(m, "HoldButton");
    const int console = IndexOf(m, "RefineryConsole"), box = IndexOf(m, "JunctionBox");
    const int bomb = IndexOf(m, "GenericBomb"), underground = IndexOf(m, "UndergroundBomb");
    const int train = IndexOf(m, "Train");
    {
        EntEntity& e = Named(m, "TrainButton");
        e.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Op(16).Int(train).End())}};
        e.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}};
    }
    // The timeline, a step a second from the level's start.
    EntInfoNode timeline = SphereInfoNode(37, {500, 0, 500});
    timeline.hasScripts = true;
    ScriptWriter steps;
    steps.Idle(1.0f).Op(16).Int(button);      // the button: the train runs under the bridge
    steps.Idle(1.0f).Op(16).Int(bomb);        // the generic bomb armed
    steps.Idle(2.0f).Op(16).Int(bomb);        // operated by someone not the tech: it goes off
    steps.Idle(1.0f).Op(16).Int(underground); // the underground bomb: red light, 45 s
    steps.Idle(1.0f).Op(16).Int(console);     // the refinery console: its script sets flag 21
    steps.Idle(1.0f).Op(16).Int(box);         // the junction box hacked for 60 s
    steps.Idle(15.0f).Op(16).Int(hold);       // the hold-down button pressed (after the pad scene's own hold): flag 20
    timeline.scripts.scripts = {{{}, ScriptBytes(steps.Idle(60.0f).End())}};
    timeline.scripts.events = {{{{0, 0, 0}}, 1}};
    Word(timeline.instanceData, 1); // one trigger event, started once: event 0
    Word(timeline.instanceData, 0);
    Word(timeline.instanceData, 0);
    // The tech's bomb is armed a second into the level by a node of its own.
    EntInfoNode armer = SphereInfoNode(37, {650, 0, 800});
    armer.hasScripts = true;
    armer.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Idle(1.0f).Op(16).Int(IndexOf(m, "TechBomb")).End())}};
    armer.scripts.events = {{{{0, 0, 0}}, 1}};
    Word(armer.instanceData, 1);
    Word(armer.instanceData, 0);
    Word(armer.instanceData, 0);
    m.infoNodes = {timeline, armer};
    m.layers[0].infoNodes = 2;
    return m;
}

} // namespace tools

namespace tools {

std::vector<std::string> DemoLevel702Sounds() {
    return {"Sfx\\HUD\\CheckpointActivated.wav",
            "Sfx\\Strat-specific\\GasLeak\\gas-escaping3.wav",
            "Sfx\\Strat-specific\\VexaCopter\\blade-thwop.wav",
            "Sfx\\Demo\\Ambient702.wav",
            "Sfx\\Demo\\DishTurn.wav",
            "Sfx\\Demo\\DishBlast.wav",
            "Speech\\Radio\\Count5.wav",
            "Speech\\Radio\\Count4.wav",
            "Speech\\Radio\\Count3.wav",
            "Speech\\Radio\\Count2.wav",
            "Speech\\Radio\\Count1.wav",
            "Speech\\Radio\\Count0.wav"};
}

EntMap DemoLevel702() {
    DemoRoomLevel level = DemoLevel101Rooms();
    DemoRoom& a = level.rooms[0];
    DemoRoom& b = level.rooms[1];
    a.extras.clear();
    b.extras.clear();
    // Checkpoint 1 where the leader starts, 2 in room B. Both enter the
    // world before the leader, which takes the current one's place as it is
    // made (checkpoint 1's at the start, 2's after a continue from it), so
    // checkpoint 2's record stands with room A's, though its place is in
    // room B.
    a.extras.push_back(Standing("RestartPoint", "Checkpoint1", 500, 700, true));
    a.extras.push_back(Standing("RestartPoint", "Checkpoint2", 1300, 700, false));
    a.extras.push_back(MainPlayer(500, 700, true));
    {
        EntEntity wounded = Standing("NPC_Wounded", "Wounded", 880, 560, false);
        wounded.instanceData = CivilianNPCBlock(20);
        a.extras.push_back(wounded);
    }
    {
        EntEntity walker = Placed("AnimPlayerTest", "LoopingWalker", 300, 200);
        walker.model = "Walker.amf";
        a.extras.push_back(walker);
    }
    for (const char* n : {"ObjectiveA", "ObjectiveB", "Counter", "Timer", "Ambient"})
        a.extras.push_back(Placed(n[0] == 'O'   ? "GenericObjective"
                                  : n[0] == 'C' ? "CountdownCounter"
                                  : n[0] == 'T' ? "CountdownTimer"
                                                : "EnvScriptPlay",
                                  n, 100, 100));
    a.extras.push_back(Standing("PlayerTeleport", "Teleport", 1500, 700, false));
    {
        EntEntity cutscene = Placed("OperatableCutsceneOverlay", "Cutscene", 0, 0);
        cutscene.model = "Intro01";
        a.extras.push_back(cutscene);
    }
    b.extras.push_back(Standing("DocksCrane", "DocksCrane", 1800, 200, false));
    b.extras.push_back(Standing("CoopWarehouseCrane", "WarehouseCrane", 1800, 800, false));
    b.extras.push_back(Standing("BankHeistCopter", "Copter", 1800, -100, false));
    // The gas scene's lane runs along z 700, on the flat floor clear of the
    // ramp (z up to 500) and of the doorway (z 200-400): the teleport puts
    // the player at its east end facing the dividing wall, the cloud sits
    // on it, and the fuse box is set into room B's side of the wall at its
    // west end (its front 1 unit out), 40 toward +z, where the view rests
    // once the gas has jerked it on the walk through the cloud.
    b.extras.push_back(Standing("FuseBox", "FuseBox", 989, 740, true));
    b.extras.push_back(Standing("GasLeak", "GasCloud", 1200, 700, false));
    b.extras.push_back(Standing("GasLeak", "GasTriggered", 1200, 800, false));
    b.extras.push_back(Standing("SatelliteDish", "Dish", 1700, 500, false));
    EntMap m = RoomLevelMap(level);
    for (EntNavNode& n : m.navNodes) n.position[1] = DemoFloorHeight(n.position[0], n.position[2]);
    m.version = 12;
    m.levelFlags = 8;
    const std::vector<std::string> sounds = DemoLevel702Sounds();
    auto soundIndex = [&sounds](EntEntity& e, const std::string& name) {
        e.fixups.push_back(name);
        (void)sounds;
        return static_cast<int>(e.fixups.size()) - 1;
    };
    // An event 1 whose one script is the given code.
    auto oneEvent = [](EntEntity& e, ScriptWriter& code) {
        e.scripts.scripts = {{{}, ScriptBytes(code.End())}};
        e.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}};
    };
    {
        // Checkpoint 1: its start script makes objective A active.
        EntEntity& c = Named(m, "Checkpoint1");
        for (int w : {0x5250, 1, 0, -1, 0, 1}) Word(c.instanceData, w);
        ScriptWriter s;
        oneEvent(c, s.SetLevelFlag(1));
    }
    for (int w : {0x5250, 2, 0, -1, 0, -1}) Word(Named(m, "Checkpoint2").instanceData, w);
    {
        // A: mandatory, activated by flag 1, completed by flag 2.
        EntEntity& o = Named(m, "ObjectiveA");
        for (int w : {0x4f42, 5, kDemo702ObjectiveNumbers[0], 1, 0, 1, 1}) Word(o.instanceData, w);
        for (int w : {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}) Word(o.instanceData, w);
        IndexBlock(o.instanceData, {1});
        IndexBlock(o.instanceData, {2});
    }
    {
        // B: optional, completed when one friendly NPC is down (state 2).
        EntEntity& o = Named(m, "ObjectiveB");
        for (int w : {0x4f42, 4, kDemo702ObjectiveNumbers[1], 0, 1, 1, 1}) Word(o.instanceData, w);
        for (int i = 0; i < 16; ++i) Word(o.instanceData, i % 4 == 0 ? 0 : 1);
        for (int w : {2, 3, 1, 1, 1, 1}) Word(o.instanceData, w);
    }
    {
        EntEntity& c = Named(m, "Counter");
        Word(c.instanceData, 0x434f);
        Word(c.instanceData, 0);
        Word(c.instanceData, 3);
        for (int i = 0; i < 6; ++i) Word(c.instanceData, soundIndex(c, sounds[6 + static_cast<std::size_t>(i)]));
    }
    {
        EntEntity& t = Named(m, "Timer");
        Word(t.instanceData, 0x5449);
        Word(t.instanceData, 0);
        AppendFloat(t.instanceData, 20.0f);
        for (float w : {15.0f, 10.0f, 5.0f, -1.0f, -1.0f, -1.0f}) AppendFloat(t.instanceData, w);
        for (int i = 0; i < 9; ++i) {
            Word(t.instanceData, 0);
            Word(t.instanceData, -1);
        }
        Word(t.instanceData, 1);
    }
    {
        EntEntity& t = Named(m, "Teleport");
        for (int w : {0x5450, 0, 1}) Word(t.instanceData, w);
        IndexBlock(t.instanceData, {4});
    }
    {
        // Fade before and after; the end script sets flag 4 (the teleport).
        EntEntity& c = Named(m, "Cutscene");
        for (int w : {0x4353, -1, 0, -1, 0, 1, 1, 1, 1, 1}) Word(c.instanceData, w);
        ScriptWriter s;
        oneEvent(c, s.SetLevelFlag(4));
    }
    {
        // A looping ambient sound.
        EntEntity& e = Named(m, "Ambient");
        for (int w : {0x4553, 0, 1}) Word(e.instanceData, w);
        ScriptWriter s;
        oneEvent(e, s.PlaySound(true, 100, 3000, 1.0f, sounds[3].c_str()).Idle(1.0f));
    }
    {
        EntEntity& c = Named(m, "Copter");
        Word(c.instanceData, 0x4348);
        AppendFloat(c.instanceData, 200.0f);
        AppendFloat(c.instanceData, 5000.0f);
    }
    {
        // Shot, its event 1 sets flag 5.
        EntEntity& f = Named(m, "FuseBox");
        for (int w : {0x4642, 0, 1}) Word(f.instanceData, w);
        ScriptWriter s;
        oneEvent(f, s.SetLevelFlag(5));
    }
    {
        // A continuous leak with its cloud; a triggered one.
        EntEntity& g = Named(m, "GasCloud");
        Word(g.instanceData, 0x4741);
        for (int w : {0, 1}) Word(g.instanceData, w);
        for (float f : {0.0f, 300.0f}) AppendFloat(g.instanceData, f);
        Word(g.instanceData, 1);
        for (float f : {30.0f, 0.0f, 0.0f}) AppendFloat(g.instanceData, f);
        EntEntity& t = Named(m, "GasTriggered");
        Word(t.instanceData, 0x4741);
        for (int w : {1, 1}) Word(t.instanceData, w);
        for (float f : {0.0f, 150.0f}) AppendFloat(t.instanceData, f);
        Word(t.instanceData, 1);
        for (float f : {10.0f, 0.0f, 0.0f}) AppendFloat(t.instanceData, f);
    }
    {
        EntEntity& d = Named(m, "Dish");
        for (int w : {0x4f50, 1, 1, 0x4453}) Word(d.instanceData, w);
        Word(d.instanceData, soundIndex(d, sounds[5]));
        Word(d.instanceData, soundIndex(d, sounds[4]));
    }
    const int cutscene = IndexOf(m, "Cutscene"), counter = IndexOf(m, "Counter"), timer = IndexOf(m, "Timer");
    const int docks = IndexOf(m, "DocksCrane"), warehouse = IndexOf(m, "WarehouseCrane");
    const int copter = IndexOf(m, "Copter"), checkpoint2 = IndexOf(m, "Checkpoint2"), dish = IndexOf(m, "Dish");
    const int gas = IndexOf(m, "GasTriggered");
    EntInfoNode timeline = SphereInfoNode(37, {500, 0, 500});
    timeline.hasScripts = true;
    ScriptWriter steps;
    steps.Idle(1.0f).Op(16).Int(cutscene);         // fade, 4 s of stream, fade; then the teleport
    steps.Idle(7.0f);
    for (int i = 0; i < 3; ++i) steps.Idle(1.0f).Op(16).Int(counter); // radio lines 2, 1, 0
    steps.Idle(1.0f).Op(16).Int(timer);
    steps.Idle(1.0f).Op(16).Int(docks);
    steps.Idle(1.0f).Op(16).Int(warehouse);
    steps.Idle(1.0f).Op(16).Int(gas);
    for (int i = 0; i < 4; ++i) steps.Idle(3.0f).Op(16).Int(copter);
    steps.Idle(1.0f).Op(16).Int(checkpoint2);       // notice, record stored
    steps.Idle(1.0f).Op(16).Int(dish);              // the turn
    steps.Idle(1.0f).Op(16).Int(dish);              // the charge: blast 3 s after the turn ends
    steps.Idle(6.0f).SetLevelFlag(2);               // A complete
    timeline.scripts.scripts = {{{}, ScriptBytes(steps.Idle(60.0f).End())}};
    timeline.scripts.events = {{{{0, 0, 0}}, 1}};
    Word(timeline.instanceData, 1);
    Word(timeline.instanceData, 0);
    Word(timeline.instanceData, 0);
    m.infoNodes = {timeline};
    m.layers[0].infoNodes = 1;
    AddDemoMusicRecords(m, 100, 100);
    return m;
}

} // namespace tools

namespace tools {

// The id the game prints for objective number n.
std::uint32_t DemoObjectiveTextId(int n) {
    return 0x0B000000u ^ (static_cast<std::uint32_t>(n + 1) * 2654435761u);
}

// An objective's record data: header, sort priority, text number, status
// at start, optional, the rules at mission success and failure, the four
// lists' counts with thresholds 1, the NPC condition, then the lists.
Bytes DemoObjectiveRecord(int text, int status, int optional, int onSuccess, int onFailure,
                          const std::array<std::vector<int>, 4>& flagLists, std::array<int, 3> npc) {
    Bytes b;
    for (int w : {0x4f42, 5, text, status, optional, onSuccess, onFailure}) Word(b, w);
    for (const std::vector<int>& list : flagLists) {
        Word(b, static_cast<int>(list.size()));
        for (int i = 0; i < 3; ++i) Word(b, 1);
    }
    for (int w : npc) Word(b, w);
    for (int i = 0; i < 3; ++i) Word(b, 1);
    for (const std::vector<int>& list : flagLists)
        if (!list.empty()) IndexBlock(b, list);
    return b;
}

Bytes DemoObjectiveRecord(int text, int status, int optional, int onSuccess, int onFailure,
                          const std::vector<int>& completeFlags, std::array<int, 3> npc) {
    return DemoObjectiveRecord(text, status, optional, onSuccess, onFailure, {{{}, completeFlags, {}, {}}}, npc);
}

namespace {
std::uint32_t Demo301ObjectiveText(int n) {
    return DemoObjectiveTextId(n);
}
Bytes Demo301Objective(int text, int status, int optional, int onSuccess, int onFailure,
                       const std::vector<int>& completeFlags, std::array<int, 3> npc) {
    return DemoObjectiveRecord(text, status, optional, onSuccess, onFailure, completeFlags, npc);
}

// The effects of a 3-01 enemy whom a continue must not bring back: being
// handcuffed starts his event 1, his death his event 2 (Demo301KeepOut
// gives them their scripts). His other effects name event 0, which offers
// nothing.
std::array<EntEffect, 13> Demo301KeptOutEffects() {
    std::array<EntEffect, 13> effects = DefaultNPCEffects();
    effects[11] = {1, 1};
    effects[12] = {1, 2};
    return effects;
}

// A 3-01 enemy made with Demo301KeptOutEffects whom the level makes only
// while he is neither arrested nor dead: his arrest sets `arrested`, his
// death `killed` (the hidden objective keeps both in the restart records),
// and his record waits for the info node returned, which makes him while
// both flags are clear. At the level's start they are, so he is made at
// once; after a continue from a record that holds him arrested or dead the
// new game sets a flag again before the node is first tested, so he is not
// made again at all.
EntInfoNode Demo301KeepOut(EntMap& m, const char* name, int arrested, int killed) {
    EntEntity& npc = Named(m, name);
    npc.deferred = 1;
    npc.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().SetLevelFlag(arrested).End())},
                           {{}, ScriptBytes(ScriptWriter().SetLevelFlag(killed).End())}};
    npc.scripts.events = {{{}, 0}, {{{0, 0, 100}}, 1}, {{{1, 0, 100}}, 1}};
    EntInfoNode make = SphereInfoNode(28, {npc.placement[12], 0, npc.placement[14]});
    make.all = true;
    make.conditionFlags = {{arrested, 0}, {killed, 0}};
    make.actionEntities = {IndexOf(m, name)};
    return make;
}
} // namespace

std::vector<std::pair<std::uint32_t, std::string>> DemoLevel702Texts() {
    return {{DemoObjectiveTextId(kDemo702ObjectiveNumbers[0]), "Destroy the satellite dish."},
            {DemoObjectiveTextId(kDemo702ObjectiveNumbers[1]), "Find the injured worker."}};
}

std::vector<std::pair<std::uint32_t, std::string>> DemoLevel3001Texts() {
    return {{DemoObjectiveTextId(kDemo3001ObjectiveNumber), "Stop the guard: arrest him or take him down."}};
}

std::vector<std::pair<std::uint32_t, std::string>> DemoLevel301Texts() {
    return {{Demo301ObjectiveText(kDemo301ObjectiveNumbers[0]), "Secure the vault."},
            {Demo301ObjectiveText(kDemo301ObjectiveNumbers[1]), "Keep the hostage alive."},
            {Demo301ObjectiveText(kDemo301ObjectiveNumbers[2]), "Arrest the gang leader."}};
}

EntMap DemoLevel301() {
    DemoRoomLevel level = DemoLevel301Rooms();
    DemoRoom& lobby = level.rooms[0];
    DemoRoom& vault = level.rooms[1];
    DemoRoom& office = level.rooms[2];
    lobby.extras.clear();
    // Restart point 1 where the leader starts, 2 in the vault's doorway.
    // They enter the world before the leader and the agents, which take
    // their places from the current restart point as they are made: the
    // leader on it, the agents in front of the first one and behind a later
    // one.
    {
        EntEntity start = Placed("RestartPoint", "Start", 350, 300);
        FaceAlongX(start, true);
        lobby.extras.push_back(start);
        EntEntity doorway = Placed("RestartPoint", "Doorway", 1300, 300);
        FaceAlongX(doorway, true);
        lobby.extras.push_back(doorway);
    }
    // The leader faces the vault's doorway (z 200-400 at x 1400).
    lobby.extras.push_back(MainPlayer(350, 300, true));
    // The sniper and the tech, placed where restart point 1 puts them.
    lobby.extras.push_back(DemoAgentRecord(0, 450, 400, true));
    lobby.extras.push_back(DemoAgentRecord(1, 450, 200, true));
    {
        // The gang leader, unarmed-looking and facing away from the leader,
        // 300 ahead of it. Being handcuffed starts his event 1, whose script
        // sets the arrested flag; his death starts event 2, whose script
        // sets the killed flag. His other effects name event 0, which offers
        // nothing. His scripts and flag events are given below, once his
        // map index is known.
        EntEntity leader = Placed("NPC_DrugGang1", "GangLeader", 650, 300);
        FaceAlongX(leader, true);
        leader.instanceData = EnemyNPCBlock(1, 0, 1, 0, Demo301KeptOutEffects());
        lobby.extras.push_back(leader);
    }
    {
        // The hostage in the vault, facing the doorway.
        EntEntity hostage = Placed("NPC_Civilian", "Hostage", 1900, 300);
        FaceAlongX(hostage, false);
        hostage.instanceData = CivilianNPCBlock(20);
        vault.extras.push_back(hostage);
    }
    for (const char* n : {"ObjectiveA", "ObjectiveB", "ObjectiveC"})
        lobby.extras.push_back(Placed("GenericObjective", n, 100, 100));
    {
        // The office's guard; his arrest and death are kept across a
        // continue as the gang leader's are (below).
        EntEntity guard = Placed("NPC_StreetGang1", "Guard", 600, 1600);
        FaceAlongX(guard, false);
        guard.instanceData = EnemyNPCBlock(1, 0, 0, 0, Demo301KeptOutEffects());
        office.extras.push_back(guard);
    }
    EntMap m = RoomLevelMap(level);
    m.version = 12;
    m.levelFlags = 8;
    DemoLeadSquad(m);
    {
        // The music manager, last so the other records keep their ids: its
        // "Music" player is the one the in-game audio page turns down.
        // Its table is the bank's music, which the step node below starts.
        EntEntity music = PlacedEntity("Sound_MusicManager", "Music", 100, 100);
        music.fixups = {kBankMusic.table};
        for (int w : {0x4d4d, -1, 0}) Word(music.instanceData, w);
        m.entities.push_back(music);
        if (!m.layers.empty()) ++m.layers[0].entities;
    }
    {
        // The enemies' record across a continue: an objective that is never
        // shown (inactive from the start, so never listed nor settled) whose
        // deactivation list holds the gang leader's and the guard's arrested
        // and killed flags. The restart point's record keeps its flags and a
        // continue sets them again; firing only keeps it inactive. Last, so
        // the other records keep their ids.
        EntEntity record = Placed("GenericObjective", "LeaderRecord", 100, 100);
        record.instanceData = DemoObjectiveRecord(
            kDemo301LeaderRecordNumber, 1, 1, 0, 0,
            {{{}, {}, {}, {kDemo301LeaderArrestedFlag, kDemo301LeaderKilledFlag, kDemo301GuardArrestedFlag,
                            kDemo301GuardKilledFlag}}},
            {0, 0, 0});
        m.entities.push_back(record);
        if (!m.layers.empty()) ++m.layers[0].entities;
    }
    const EntInfoNode makeLeader =
        Demo301KeepOut(m, "GangLeader", kDemo301LeaderArrestedFlag, kDemo301LeaderKilledFlag);
    const EntInfoNode makeGuard = Demo301KeepOut(m, "Guard", kDemo301GuardArrestedFlag, kDemo301GuardKilledFlag);
    for (int w : {0x5250, 1, 0, -1, 0, -1}) Word(Named(m, "Start").instanceData, w);
    for (int w : {0x5250, 2, 0, -1, 0, -1}) Word(Named(m, "Doorway").instanceData, w);
    // A: mandatory, active from the start, completed by the vault's flag.
    Named(m, "ObjectiveA").instanceData =
        Demo301Objective(kDemo301ObjectiveNumbers[0], 0, 0, 1, 1, {kDemo301VaultFlag}, {0, 0, 0});
    // B: mandatory, failed when a friendly NPC is dead; completed when the
    // mission ends in success (the hostage lived), left as it is when the
    // mission fails for another reason.
    Named(m, "ObjectiveB").instanceData = Demo301Objective(kDemo301ObjectiveNumbers[1], 0, 0, 1, 0, {}, {2, 1, 2});
    // C: optional, completed when an enemy is restrained.
    Named(m, "ObjectiveC").instanceData = Demo301Objective(kDemo301ObjectiveNumbers[2], 0, 1, 1, 1, {}, {1, 2, 1});
    EntInfoNode routerMade = SphereInfoNode(32, {700, 0, 500});
    routerMade.conditionEntities = {0};
    routerMade.actionFlags = {{0, 1}};
    // The doorway's box activates the restart point.
    EntInfoNode doorway = SphereInfoNode(25, {1300, 0, 300});
    doorway.shapeKind = 3;
    doorway.boxes = {{{1200, 0, 150}, {1400, 300, 450}}};
    doorway.actionEntities = {IndexOf(m, "Doorway")};
    // The vault's box past the doorway sets flag 1.
    EntInfoNode vaultBox = SphereInfoNode(35, {1700, 0, 500});
    vaultBox.shapeKind = 3;
    vaultBox.boxes = {{{1550, 0, 0}, {2400, 300, 1000}}};
    vaultBox.actionFlags = {{kDemo301VaultFlag, 1}};
    // The level's script: once flag 1 is set, a second later the mission
    // is complete.
    EntInfoNode script = SphereInfoNode(37, {1900, 0, 500});
    script.hasScripts = true;
    script.scripts.scripts = {{{}, ScriptBytes(ScriptWriter().Idle(1.0f).Op(18).Idle(60.0f).End())}};
    EntFlagEvent complete;
    complete.conditions = {{kDemo301VaultFlag, 1}};
    complete.choices = {{0, 0, 100}};
    complete.priority = 1;
    script.scripts.flagEvents.push_back(complete);
    m.infoNodes = {routerMade, doorway, vaultBox, script, MissionMusicStep(100, 100), makeLeader, makeGuard};
    m.layers[0].infoNodes = 7;
    return m;
}

} // namespace tools
