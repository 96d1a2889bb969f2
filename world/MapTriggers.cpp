// The map's triggers: each frame every info node's condition is evaluated
// and its action run once its delay has passed; info nodes with scripts get
// an InfoNodeSentient; and the map's debug drawing.
#include <cmath>

#include "Components/EntityLibs/Operatable.h"
#include "core/DbgPrint.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/InfoNodeSentient.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldGroups.h"
#include "world/WorldMap.h"

using MathLib::Vec3f;

namespace {
// The first two tests read only the state bits of the map record; the other three need the live
// entity, which EntityConditions looks up for them.
enum EntityTest { kInstantiated, kDeleted, kActivated, kInArea, kSignalling };

// Lists the same types as the creating case of RunAction, and the two must stay in step:
// WorldMapManagement uses this answer to put deleted entities back before such a node can fire
// again.
bool IsCreateAction(int type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 18: case 28:
        return true;
    default:
        return false;
    }
}
} // namespace

// With no world or no group the answer is false in both modes. A group without a list passes in
// all mode only, while an empty list fails in both. A null member counts as outside, so it spoils
// all mode but not any mode.
bool PlayersInArea(const WorldMapInfoNode& node) {
    WorldEntities* w = EntityWorld();
    tnode* group = w ? w->FindGroup("PLAYER") : nullptr;
    if (!group) return false;
    const std::list<Entity*>* members = group->GetList();
    if (!members) return node.IsAllMode();
    bool any = false, all = !members->empty();
    for (Entity* e : *members) {
        const bool in = e && e->IAmInTriggerArea(node);
        any = any || in;
        all = all && in;
    }
    return node.IsAllMode() ? all : any;
}

// An empty condition list passes in all mode and fails in any mode. An index with no map entity
// counts as one failed test. With results true, false, true, any mode passes and all mode fails.
bool WorldMap::EntityConditions(const WorldMapInfoNode& node, int test) {
    const bool allMode = node.IsAllMode();
    if (node.conditionEntities.empty()) return allMode;
    bool any = false, all = true;
    for (int index : node.conditionEntities) {
        WorldMapEntity* m = GetMapEntity(index);
        bool pass = false;
        if (m) {
            switch (test) {
            case kInstantiated:
                pass = m->state & MAPENTITY_INSTANTIATED;
                break;
            case kDeleted:
                pass = m->state & MAPENTITY_DELETED;
                break;
            default: {
                // The world id is looked up only while the record is instantiated. The break below
                // leaves just the switch, so a missing entity is still counted as a failure in
                // both totals.
                Entity* e = (m->state & MAPENTITY_INSTANTIATED) ? world.GetEntityFromWorld(m->worldId) : nullptr;
                if (!e) break;
                if (test == kActivated) pass = e->flagsA & ENTITY_ACTIVATED;
                else if (test == kSignalling) pass = e->flagsA & ENTITY_SIGNALLING;
                else pass = e->IAmInTriggerArea(node);
                break;
            }
            }
        }
        any = any || pass;
        all = all && pass;
    }
    return allMode ? all : any;
}

// One type number picks both a condition and an action; this switch groups the numbers by
// condition and RunAction groups them by action. Type 9, for example, tests for instantiated
// entities here and requests removals there, so a new type needs a place in both.
bool WorldMap::EvaluateCondition(WorldMapInfoNode& node, int) {
    const int t = node.triggerType;
    switch (t) {
    case 1: case 6: case 14: case 25: case 35:
        return PlayersInArea(node);
    case 2: case 9: case 11: case 21: case 32:
        return EntityConditions(node, kInstantiated);
    case 3: case 10: case 12: case 22: case 34:
        return EntityConditions(node, kDeleted);
    case 4: case 8: case 13: case 23: case 33:
        return EntityConditions(node, kActivated);
    case 5: case 7: case 15: case 26: case 36:
        return EntityConditions(node, kInArea);
    case 18: case 19: case 20: case 24: case 31:
        return EntityConditions(node, kSignalling);
    case 27: case 28: case 29: case 30: {
        if (node.conditionFlags.empty()) return node.IsAllMode();
        bool any = false, all = true;
        for (const FlagConditionSet& f : node.conditionFlags) {
            // Any nonzero state asks for a set flag and zero asks for a clear one, so state 0
            // passes while the flag is clear.
            const bool pass = IsLevelFlagSet(f.levelFlag) == (f.state != 0);
            any = any || pass;
            all = all && pass;
        }
        return node.IsAllMode() ? all : any;
    }
    // Holds on every evaluation; together with RunAction clearing the fired flag, this makes the
    // node call back each frame once its delay has passed.
    case 17:
        return true;
    default:
        return false; // 0, 16, 37 and unknown types
    }
}

// Called by WorldMapManagement after it has marked the node fired. Types outside the cases do
// nothing beyond the trace line.
void WorldMap::RunAction(WorldMapInfoNode& node, int index) {
    const int t = node.triggerType;
    if (platform::TraceOn("world")) scePrintf("world: info node %d (type %d) fired\n", index, t);
    // Turns a map index into its entity, or null when the record is absent or not instantiated, so
    // the actions below skip entities that are not in the world.
    auto live = [&](int i) -> Entity* {
        WorldMapEntity* m = GetMapEntity(i);
        return m && (m->state & MAPENTITY_INSTANTIATED) ? world.GetEntityFromWorld(m->worldId) : nullptr;
    };
    switch (t) {
    case 1: case 2: case 3: case 4: case 5: case 18: case 28:
        // Only deferred records are marked, so an entity that already exists is not asked for a
        // second time.
        for (int i : node.actionEntities)
            if (WorldMapEntity* m = GetMapEntity(i); m && (m->state & MAPENTITY_DEFERRED))
                m->UpdateState(MAPENTITY_TO_CREATE);
        // Called once after the loop, so that all records marked above are already in their new
        // state.
        SynchronizeEntitiesByState(false);
        break;
    case 6: case 7: case 8: case 9: case 10: case 19: case 30:
        // The entity is only flagged here; this loop does not remove it.
        for (int i : node.actionEntities)
            if (Entity* e = live(i)) e->flagsA |= ENTITY_REMOVE_REQUEST;
        break;
    case 11: case 12: case 13: case 14: case 15: case 20: case 29:
        for (int i : node.actionEntities)
            if (Entity* e = live(i)) e->flagsA |= ENTITY_ACTIVATED;
        break;
    case 21: case 22: case 23: case 24: case 25: case 26: case 27:
        for (int i : node.actionEntities) {
            WorldMapEntity* m = GetMapEntity(i);
            if (m && (m->state & MAPENTITY_INSTANTIATED))
                world.WORLDSendMessage(-1, MSG_ACTIVATE, m->worldId, Vec3f{0, 0, 0}, -1, nullptr);
        }
        break;
    case 31: case 32: case 33: case 34: case 35: case 36:
        // The entries are applied in list order, so if a flag appears twice the last entry decides
        // it.
        for (const FlagConditionSet& f : node.actionFlags) {
            if (f.state) SetLevelFlag(f.levelFlag);
            else ClearLevelFlag(f.levelFlag);
        }
        break;
    case 17:
        // Dropping the fired flag lets WorldMapManagement reach this node again next frame, even
        // when it is one-shot. The latched flag stays.
        node.flagByte &= static_cast<unsigned char>(~WorldMapInfoNode::FLAG_FIRED);
        for (int i : node.conditionEntities)
            if (Entity* e = live(i)) e->InfoNodeCallback(index);
        break;
    default:
        break;
    }
}

// Two flags carry a node through its life: latched means the condition has held, fired means the
// action has run. The delay counts up between them. With a delay of 1.0 and a step of 0.5, the
// first two frames raise elapsed to 0.5 and 1.0, and the third fires.
void WorldMap::WorldMapManagement() {
    for (int i = 0; i < GetNumInfoNodes(); ++i) {
        WorldMapInfoNode& node = infoNodes[static_cast<size_t>(i)];
        // An inactive node is frozen: its flags and elapsed time stay as they are until it is
        // active again.
        if (!node.activeState) continue;
        if (node.IsFired() && node.IsOneShot()) continue;
        // A latched one-shot node is not tested again, so a condition that turns false during the
        // delay does not cancel the action. A repeating node is still tested, because the step
        // below must see its condition turn false.
        const bool condition = (node.IsLatched() && node.IsOneShot()) ? true : EvaluateCondition(node, i);
        // A repeating node re-arms only after its condition has gone false, so a condition that
        // stays true fires once and not every frame.
        if (!node.IsOneShot() && !condition && node.IsLatched() && node.IsFired()) {
            bool rearm = true;
            // A creating node also needs every listed record to read as deleted in this pass; any
            // other state, or an index without a record, keeps it fired. Deleted records return to
            // deferred because RunAction creates only from that state.
            if (IsCreateAction(node.triggerType)) {
                for (int e : node.actionEntities) {
                    WorldMapEntity* m = GetMapEntity(e);
                    if (m && (m->state & MAPENTITY_DELETED)) m->UpdateState(MAPENTITY_DEFERRED);
                    else rearm = false;
                }
            }
            if (rearm)
                node.flagByte &= static_cast<unsigned char>(~(WorldMapInfoNode::FLAG_LATCHED | WorldMapInfoNode::FLAG_FIRED));
        }
        // Stands after the re-arm step, which needs to see fired nodes. A node re-armed just now
        // passes this line but does nothing more this frame, as its condition is false and its
        // latch is gone.
        if (node.IsFired()) continue;
        if (condition || node.IsLatched()) {
            node.flagByte |= WorldMapInfoNode::FLAG_LATCHED;
            // A zero delay fires in the same frame the node latches.
            if (!(node.delay > node.elapsed)) {
                // Must be set before RunAction, since type 17 clears it there; the other way round
                // that node would stay fired.
                node.flagByte |= WorldMapInfoNode::FLAG_FIRED;
                RunAction(node, i);
            } else {
                node.elapsed += world.EntityFrameStep();
            }
        }
    }
}

// ---- debug drawing ------------------------------------------------------------------------------

namespace {
// Draws the shaft from a to b and two strokes running back from b. They are a twentieth of the
// shaft long and turned 11.25 degrees either way about the vertical axis, so a shaft of 100 gets
// strokes of 5.
void Arrow(World& w, const Vec3f& a, const Vec3f& b) {
    w.DrawLine(a, b, 0xFFFFFF);
    // A nearly vertical shaft gets no head, because turning it about the vertical axis would leave
    // both strokes on the shaft.
    if (std::fabs(a.x - b.x) <= 0.1f && std::fabs(a.z - b.z) <= 0.1f) return;
    const Vec3f d = a - b;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / 20.0f;
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    const float kTurn = 3.14159265f / 16.0f;
    for (float turn : {kTurn, -kTurn}) {
        const float c = std::cos(turn), s = std::sin(turn);
        Vec3f r{d.x * c + d.z * s, d.y, -d.x * s + d.z * c};
        const float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        // The turn keeps the length of d, so the stroke has to be scaled down here.
        if (n > 0.0f && horizontal > 0.0f) r = r * (length / n);
        w.DrawLine(b, b + r, 0xFFFFFF);
    }
}
} // namespace

void WorldMap::DebugRender() {
    World* w = dynamic_cast<World*>(&world);
    if (!w) return;
    for (const WorldMapNavNode& n : navNodes) {
        w->DrawCircle(n.position, 50.0f, 0xFFFFFF);
        // Connections that resolve to no node are skipped. A link stored at both of its ends is
        // drawn twice and shows a head at each.
        for (int i = 0; i < n.GetTotalConnectionCount(); ++i)
            if (const WorldMapNavNode* to = GetMapNavNode(n.GetConnection(i))) Arrow(*w, n.position, to->position);
    }
}

void WorldMap::DebugRenderTriggerBoxes() {
    World* w = dynamic_cast<World*>(&world);
    if (!w) return;
    for (const WorldMapInfoNode& n : infoNodes) {
        if (n.shapeKind != WorldMapInfoNode::SHAPE_BOXES) continue;
        // White is waiting, green is latched and red is fired. Fired is tested last because a
        // fired node is normally latched too.
        MathLib::Vec4f colour{1, 1, 1, 1};
        if (n.IsLatched()) colour = {0, 1, 0, 1};
        if (n.IsFired()) colour = {1, 0, 0, 1};
        for (const TriggerBoxRecord& b : n.boxes) w->DrawBBOX(b.box, MathLib::Matrix::_identity, colour);
    }
}

// ---- the info node's entity ---------------------------------------------------------------------

InfoNodeSentient::~InfoNodeSentient() = default;

// Looks the node up afresh on each call. Gives null without a world, for an unknown index, or when
// the record is not an info node's, so callers must test the result.
WorldMapInfoNode* InfoNodeSentient::MyNode() {
    WorldEntities* w = EntityWorld();
    WorldMapEntity* m = w ? w->GetWorldMap().GetMapEntity(mapIndex) : nullptr;
    auto* rec = dynamic_cast<WorldMapInfoNodeEntity*>(m);
    return rec ? rec->node : nullptr;
}

void InfoNodeSentient::FromMap(PersistData* record, int index) {
    // Set before anything else because MyNode finds the node through it.
    mapIndex = index;
    ENTITYsentient::FromMap(record, index);
    triggerEvents.clear();
    if (record && !record->events.empty()) {
        int count = 0;
        record->ReadIntData(&count);
        // Each pair takes 8 bytes of what is left.
        const int left = record->instanceDataLength - record->InstanceDataCursor();
        // A count the data cannot hold is dropped to zero instead of being cut short. With 20
        // bytes left, 2 is accepted and 3 becomes 0.
        if (count < 0 || count > left / 8) count = 0;
        for (int i = 0; i < count; ++i) {
            TriggerEvent t{0, 0};
            record->ReadIntData(&t.kind);
            record->ReadIntData(&t.event);
            triggerEvents.push_back(t);
        }
    }
    // Runs after the base class has read the record, so the node's own position has the last word
    // on the translation row.
    if (WorldMapInfoNode* node = MyNode()) {
        const Vec3f& p = node->position;
        matrix.row[3] = MathLib::Vec4f{p.x, p.y, p.z, 1.0f};
    }
}

void InfoNodeSentient::RemoveMeFromWorld(bool fromOwnThread) {
    triggerEvents.clear();
    triggerEvents.shrink_to_fit();
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

// Only types 37 and 17 can be entered: the first tests the player group, the second the node's
// condition entities.
bool InfoNodeSentient::TriggerBoxIsEntered() {
    WorldMapInfoNode* node = MyNode();
    if (!node) return false;
    if (node->triggerType == 37) return PlayersInArea(*node);
    if (node->triggerType != 17) return false;
    if (node->conditionEntities.empty()) return false;
    WorldEntities* w = EntityWorld();
    bool any = false, all = true;
    for (int index : node->conditionEntities) {
        WorldMapEntity* m = w->GetWorldMap().GetMapEntity(index);
        Entity* e = m ? w->GetEntityFromWorld(m->worldId) : nullptr;
        // One missing entity fails the whole test even in any mode, unlike EntityConditions, where
        // it is a single failed entry.
        if (!e) return false;
        const bool in = (m->state & MAPENTITY_INSTANTIATED) && e->IAmInTriggerArea(*node);
        any = any || in;
        all = all && in;
    }
    return node->IsAllMode() ? all : any;
}

// Mode 0 waits for the first entry, mode 1 for leaving, and mode 2 for coming back. Kind 1 events
// start on entry, kind 2 on leaving, and kind 0 once without any box test. A mode changes only
// when ScriptStart returns true; otherwise the same event is tried again on the next run.
void InfoNodeSentient::Run() {
    WorldMapInfoNode* node = MyNode();
    if (!node || !node->activeState) return;
    RunBehaviour();
    if (node->IsFired() && node->IsOneShot()) return;
    switch (triggerMode) {
    case 0:
        for (const TriggerEvent& t : triggerEvents) {
            if (t.kind == 1) {
                if (TriggerBoxIsEntered() && ScriptStart(t.event, true)) triggerMode = 1;
            } else if (t.kind == 0) {
                if (!started && ScriptStart(t.event, true)) started = 1;
            }
        }
        break;
    case 1:
        for (const TriggerEvent& t : triggerEvents)
            if (t.kind == 2 && !TriggerBoxIsEntered() && ScriptStart(t.event, true)) {
                triggerMode = 2;
                // For a one-shot node this ends the cycle, since later runs return before the
                // switch. A repeating node goes on to mode 2 and can be entered again.
                node->flagByte |= WorldMapInfoNode::FLAG_FIRED;
            }
        break;
    case 2:
        for (const TriggerEvent& t : triggerEvents)
            if (t.kind == 1 && TriggerBoxIsEntered() && ScriptStart(t.event, true)) triggerMode = 1;
        break;
    default:
        break;
    }
}

// A negative result means no state was forced, so the entity sleeps again; anything else leaves
// the loop as the return value.
int InfoNodeSentient::Idle() {
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void InfoNodeSentient::Despatch(int state, bool isTrigger) {
    // The handlers carry no state numbers of their own, so their order in this table matters.
    static int (InfoNodeSentient::*const kStates[])() = {&InfoNodeSentient::FlagScriptScheduleManager,
                                                         &InfoNodeSentient::RunScript,
                                                         &InfoNodeSentient::FlagScriptExecutionManager,
                                                         &InfoNodeSentient::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
