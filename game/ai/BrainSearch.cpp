// Searching for a lost target: walking to the newest place it was known to
// be, looking from one neighbouring navigation node to the next, and
// wandering over the navigation graph until it is seen or news arrives.
#include <cmath>

#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/Path.h"
#include "world/World.h"
#include "world/WorldMapNodes.h"

namespace {

MathLib::Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}

WorldMap* Map() {
    return theWorld ? &theWorld->GetWorldMap() : nullptr;
}

// Also guarantees that theWorld and Map() are not null, which the callers rely on afterwards.
bool HasNavNodes() {
    WorldMap* m = Map();
    return m && m->GetNumNavNodes() > 0;
}

} // namespace

// Picks a random neighbour of current, avoiding previous so that the NPC doesn't go straight back.
// Returns null when current has fewer than two connections, which Wander treats as a dead end.
WorldMapNavNode* Brain::GetWanderNode(WorldMapNavNode* current, WorldMapNavNode* previous) {
    if (!HasNavNodes()) {
        DbgPrint("No NavNodes in map foo\n");
        return nullptr;
    }
    if (!current) return nullptr;
    const int count = current->GetTotalConnectionCount();
    if (count < 2) return nullptr;
    int i = theWorld->WORLDRandRangeInt(0, count); // 0 .. count - 1
    if (i < 0 || i >= count) i = 0;
    WorldMap* m = Map();
    // If the draw hit the previous node, the next connection is taken, wrapping at the end: with 3
    // connections, 2 becomes 0. This needs the count of at least two checked above.
    if (previous && current->GetConnection(i) == m->GetMapNavNodeIndex(previous)) i = i + 1 < count ? i + 1 : 0;
    return m->GetMapNavNode(current->GetConnection(i));
}

// Whether newer news of the target (the heard record) than what the brain
// acted on has arrived.
static bool NewsArrived(ENTITYVEXAAINPC* npc, float actedOn) {
    return npc && npc->heardTime > actedOn;
}

// Settles on the closest visible node once, then pushes a turn towards one of its neighbours every
// few seconds. It ends when targetState is no longer 1 or something newer has been heard.
int Brain::LookAround(BrainInstruction* i) {
    auto* s = dynamic_cast<BrainInstructionSearch*>(i ? i : currentInstruction);
    if (!s || !GetHost()) return Stand(i);
    UpdateTargetInfo();
    if (!HasNavNodes()) {
        DbgPrint("No NavNodes in map foo\n");
        return s->status = BIS_DONE;
    }
    WorldMap* m = Map();
    if (s->status == BIS_NEW) {
        WorldMapNavNode* n = FindClosestVisibleNavNode(PositionOf(host), OwnCollisionId(), 0);
        if (!n) {
            DbgPrint("BRAIN: LookAround(): No visible nav nodes found\n");
            return s->status = BIS_DONE;
        }
        s->nodeIndex = m->GetMapNavNodeIndex(n);
        s->status = BIS_RUNNING;
    }
    if (targetState != 1 || NewsArrived(host, actedOnTime)) return s->status = BIS_DONE;
    WorldMapNavNode* node = m->GetMapNavNode(s->nodeIndex);
    if (!node) return s->status = BIS_DONE;
    if (BrainTimer::Now() >= s->nextLookTime) {
        // The next look is due 3 to 5 seconds from now, so the steps in between push no further
        // turns.
        s->nextLookTime = BrainTimer::Now() + (theWorld ? theWorld->WORLDRandRange(3.0f, 5.0f) : 3.0f);
        const MathLib::Vec3f pos = PositionOf(host);
        MathLib::Vec3f look = node->position;
        bool found = false;
        const int count = node->GetTotalConnectionCount();
        // The cursor is kept between looks, so each look goes on with the next connection and
        // passes over those whose ray is blocked.
        while (s->cursor < count) {
            const WorldMapNavNode* c = m->GetMapNavNode(node->GetConnection(s->cursor++));
            if (c && !RayCast(pos, c->position, 9, OwnCollisionId(), 0x204000, nullptr)) {
                look = c->position;
                found = true;
                break;
            }
        }
        // With no neighbour left the NPC looks at its own node, and the next look starts again
        // from the first connection.
        if (!found) s->cursor = 0;
        auto* turn = new BrainInstructionWalk(BIK_TURN_TO_POINT);
        turn->legStatus = 1;
        turn->waypoint = look;
        AITrace("%d: looks toward (%.0f, %.0f)%s", hostId, look.x, look.z, found ? "" : ", its own node");
        PushBrainInstruction(turn);
    }
    return s->status;
}

// The wander GoToLastKnownPos hands over to.
static BrainInstructionSearch* NewWander() {
    auto* w = new BrainInstructionSearch(BIK_WANDER);
    w->status = BIS_NEW;
    // Both at 1 make the first GoToPoint plan its route and start a new leg.
    w->legStatus = 1;
    w->pathStatus = 1;
    return w;
}

// Walks to where the newest shot or sound came from, then hands over to Wander. It also keeps
// currentNode and previousNode up to date, which Wander needs as its starting point.
int Brain::GoToLastKnownPos(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    UpdateTargetInfo();
    // Turns on the search in GoToVisiblePoint for a side-step that would uncover the target.
    r->SetFlag(12);
    if (targetState != 1) {
        r->kindStatus = 3;
    } else {
        WorldMapNavNode* n = FindClosestVisibleNavNode(PositionOf(host), OwnCollisionId(), 0);
        if (r->kindStatus == 1) {
            previousNode = currentNode = n;
            r->kindStatus = 2;
        }
        if (CanSidestepToUncoverTarget()) return r->kindStatus;
        if (n && n != currentNode) {
            // The trailing node records where the NPC came from, so that Wander can avoid turning
            // straight back.
            previousNode = currentNode;
            currentNode = n;
        }
        // The newer record: shot at, or heard.
        ENTITYVEXAAINPC* npc = host;
        // Equal times count as heard. With shot at 12, heard at 10 and acted on at 11, the NPC
        // goes to where the shot came from.
        const bool shot = npc->shotAtTime > npc->heardTime;
        const float when = shot ? npc->shotAtTime : npc->heardTime;
        if (when > actedOnTime) {
            // Makes each piece of news count once. LookAround and Wander compare the heard time
            // with this same value to decide whether to stop.
            actedOnTime = when;
            r->destination = (shot ? npc->shotFromPosition : npc->heardPosition) + MathLib::Vec3f{0, 50.0f, 0};
            r->SetFlag(14);
            AITrace("%d: goes to the last known position (%.0f, %.0f)", hostId, r->destination.x, r->destination.z);
        }
        // News older than 30 s is not followed.
        if (BrainTimer::Now() - actedOnTime > 30.0f) r->ClearFlag(14);
        // Flag 14 means there is a destination worth following. It stays set between steps, so the
        // walk goes on without fresh news.
        if (r->HasFlag(14)) {
            r->movementMode = 3;
            if (GoToPoint(r) == 3) {
                r->kindStatus = 3;
                // The wander is pushed on arrival, while this instruction is already marked as
                // finished.
                PushBrainInstruction(NewWander());
            }
        } else {
            r->kindStatus = 3;
            PushBrainInstruction(NewWander());
        }
    }
    if (r->kindStatus == 3) r->ClearFlag(14);
    return r->kindStatus;
}

// Walks from node to node with previous, current and next as a sliding window. Ends when
// targetState is no longer 1, when something newer is heard, or when there is no way on in either
// direction.
int Brain::Wander(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionSearch*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    UpdateTargetInfo();
    if (targetState != 1 || NewsArrived(host, actedOnTime)) return w->kindStatus = 3;
    if (w->kindStatus == 1) {
        if (!previousNode || !currentNode) {
            DbgPrint("BRAIN: Wander(): Warning! No Nav Nodes in level\n");
            Idle(w);
            return 3;
        }
        // The instruction works on its own copies, so the brain's nodes stay as they were until
        // the walk is over.
        w->previous = previousNode;
        w->current = currentNode;
        w->next = GetWanderNode(w->current, w->previous);
        w->kindStatus = 2;
    }
    if (!w->next) {
        // A dead end: turn back the way it came.
        std::swap(w->previous, w->current);
        w->next = GetWanderNode(w->current, w->previous);
        if (!w->next) return w->kindStatus = 3;
        AITrace("%d: wander turns back", hostId);
    }
    if (CanWalkToPoint(w->next->position)) {
        // The window moves on as soon as the next node can be walked to directly, without waiting
        // for the current one to be reached, so corners are cut.
        w->previous = w->current;
        w->current = w->next;
        w->next = GetWanderNode(w->current, w->previous);
        if (WorldMap* m = Map()) AITrace("%d: wanders to node %d", hostId, m->GetMapNavNodeIndex(w->current));
    }
    w->destination = w->current->position;
    w->movementMode = 3;
    if (GoToPoint(w) == 3) {
        WorldMapNavNode* n = FindClosestVisibleNavNode(PositionOf(host), OwnCollisionId(), 0);
        // The current node was reached while the next one was not in direct reach. Starting over
        // from the closest visible node, with both nodes the same, no longer rules out the way
        // back.
        previousNode = currentNode = n;
        w->kindStatus = 1;
    }
    return w->kindStatus;
}
