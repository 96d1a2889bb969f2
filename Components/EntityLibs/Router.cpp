/*
 * Turns a route request into a packet of reply messages and hands those messages back one at a
 * time. WORLDcognitionmodel owns one pending request and a reply slot each for the level and the
 * room router. A router has to be acquired first; sending then passes the request to DeriveRoute
 * and stores the new packet in a slot. The caller steps through it with GetNextRouterMessage and
 * fetches the fields with the ReadRouter methods. The routers themselves join named world groups.
 */
#include "Components/EntityLibs/Router.h"

#include <cstring>
#include <new>
#include <vector>

#include "Components/EntityLibs/Collisionable.h"

using MathLib::Vec3f;

// constinit guarantees constant initialisation, so both factories are ready before any dynamic
// initialiser runs, whatever the link order.
constinit EntityFactoryOf<BrondelLevelRouter> BrondelLevelRouterFactoryBase("BrondelLevelRouter", "ENTITYROUTERlevel",
                                                                            0, 0);
constinit EntityFactoryOf<RoomRouter> RoomRouterFactoryBase("RoomRouter", "ENTITYROUTERroom", 0, 0);

namespace {

// Copies the bits, not the value, so a float can travel in an int word: 1.0f becomes 0x3F800000.
// The reader has to copy the bits back the same way.
int WordOf(float f) {
    int w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// A reply block: code, then the id, then the vector, as many words as asked.
packet* ReplyBlock(int words, int code, int id = 0, const Vec3f& v = {0, 0, 0}) {
    // words must lie between 1 and 5, the size of the table below. The payload starts at b[1];
    // word 0 stays as MAKEBLOCKMESSAGE left it.
    packet* b = MESSAGEPACKET::MAKEBLOCKMESSAGE(words);
    if (!b) return nullptr;
    const int all[5] = {code, id, WordOf(v.x), WordOf(v.y), WordOf(v.z)};
    for (int i = 0; i < words; ++i) b[1 + i] = all[i];
    return b;
}

MESSAGEPACKET* NewReply(PACKETTYPE type, int capacity) {
    return new MESSAGEPACKET(type, capacity);
}

// A one-block status packet (type 0, capacity 1).
MESSAGEPACKET* StatusPacket(int code) {
    // Type 0 marks a reply without a result; SendPendingRequest relies on that when it tests a
    // room reply for a type above 0.
    MESSAGEPACKET* p = NewReply(0, 1);
    if (p) p->AddPacketMessage(ReplyBlock(1, code));
    return p;
}

Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}

// One message per node, in route order. With fixedId each waypoint carries the target entity's id
// in place of its node number.
MESSAGEPACKET* WaypointPacket(const std::vector<RouteMapNavNode>& nodes, const int* fixedId) {
    MESSAGEPACKET* p = NewReply(2, 0);
    if (!p) return nullptr;
    for (const RouteMapNavNode& n : nodes)
        p->AddPacketMessage(ReplyBlock(5, MSG_ROUTE_WAYPOINT, fixedId ? *fixedId : n.node, n.position));
    return p;
}

} // namespace

// ---- WORLDcognitionmodel ----

WORLDcognitionmodel::~WORLDcognitionmodel() {
    // The request and both replies are owned here; the router pointers refer to world entities and
    // are left alone.
    delete pendingRequest;
    delete roomReply;
    delete levelReply;
}

bool WORLDcognitionmodel::COGNITIONMakeNewPacket(int requester, PACKETREQUESTOPERATION op, const char* name,
                                                 const Vec3f& target, const int& id) {
    // The old request goes first, so name, target and id must not point into it. If the allocation
    // fails, no request is pending and a later send reports that.
    delete pendingRequest;
    pendingRequest = new (std::nothrow) RoutePacketRequest;
    if (!pendingRequest) return false;
    pendingRequest->requester = requester;
    pendingRequest->operation = op;
    if (name) {
        std::strncpy(pendingRequest->name, name, sizeof pendingRequest->name - 1);
        // strncpy adds no terminator when the name fills the buffer, so a long name is cut and
        // closed here.
        pendingRequest->name[sizeof pendingRequest->name - 1] = '\0';
    }
    pendingRequest->target = target;
    pendingRequest->targetId = id;
    return true;
}

// Anything but ROUTER_LEVEL lands in the room slot, which is why GetNextRouterMessage rejects
// other types before calling this.
MESSAGEPACKET*& WORLDcognitionmodel::Reply(ROUTERTYPE type) {
    return type == ROUTER_LEVEL ? levelReply : roomReply;
}

const MESSAGEPACKET* WORLDcognitionmodel::ReplyOf(ROUTERTYPE type) const {
    if (type == ROUTER_LEVEL) return levelReply;
    if (type == ROUTER_ROOM) return roomReply;
    return nullptr;
}

bool WORLDcognitionmodel::GetNextRouterMessage(ROUTERTYPE type) {
    if (type != ROUTER_LEVEL && type != ROUTER_ROOM) return false;
    MESSAGEPACKET*& slot = Reply(type);
    // The packet lives until its messages run out and is then deleted, so a finished reply cannot
    // be read again.
    if (slot && slot->ReadPacketMessage()) return true;
    delete slot;
    slot = nullptr;
    return false;
}

void WORLDcognitionmodel::ReadRouterOP(ROUTERTYPE type, int& out) const {
    // The read fields are static, shared by all packets, so fetch them before another packet is
    // read. Without a stored reply, out keeps its old value.
    if (ReplyOf(type)) out = MESSAGEPACKET::ReadOP;
}
void WORLDcognitionmodel::ReadRouterID(ROUTERTYPE type, int& out) const {
    if (ReplyOf(type)) out = MESSAGEPACKET::ReadID;
}
void WORLDcognitionmodel::ReadRouterVector(ROUTERTYPE type, Vec3f& out) const {
    if (ReplyOf(type)) out = MESSAGEPACKET::ReadVector;
}

bool WORLDcognitionmodel::AcquireRouter(int ownId, ROUTERTYPE type) {
    WorldEntities* w = EntityWorld();
    int id = w ? w->WORLDRouterAcquisition(ownId, type) : -1;
    // A missing world also gives -1, so w is valid below. On failure the router acquired earlier
    // stays in place.
    if (id == -1) return false;
    (type == ROUTER_LEVEL ? levelRouter : roomRouter) = w->GetEntityFromWorld(id);
    return true;
}

bool WORLDcognitionmodel::RequestAndSend(int ownId, PACKETREQUESTOPERATION op, const char* name, const Vec3f& target,
                                         const int& id) {
    // Rejected before a packet is made, so an earlier pending request survives.
    if (op == ROUTEREQ_NONE) return false;
    if (!COGNITIONMakeNewPacket(ownId, op, name, target, id)) return false;
    return SendRouterCommand();
}

void WORLDcognitionmodel::ReplaceWithStatus(MESSAGEPACKET*& slot, int code) {
    delete slot;
    slot = StatusPacket(code);
}

bool WORLDcognitionmodel::SendPendingRequest() {
    if (!pendingRequest) {
        ReplaceWithStatus(levelReply, MSG_ROUTE_NO_REQUEST);
        return false;
    }
    int op = pendingRequest->operation;
    // A level operation without a level router falls through to the room router. The casts are
    // unchecked, so both pointers must refer to ENTITYrouter objects.
    if (op >= ROUTEREQ_LEVEL_FIRST && op <= ROUTEREQ_LEVEL_LAST && levelRouter) {
        delete levelReply;
        levelReply = static_cast<ENTITYrouter*>(levelRouter)->DeriveRoute(pendingRequest);
        return levelReply != nullptr;
    }
    if (roomRouter) {
        delete roomReply;
        roomReply = static_cast<ENTITYrouter*>(roomRouter)->DeriveRoute(pendingRequest);
        // A status packet returns false here but stays in the slot, so the caller can still read
        // the reason. The level branch above accepts any packet.
        return roomReply && roomReply->GetType() > 0;
    }
    ReplaceWithStatus(levelReply, MSG_ROUTE_NO_ROUTER);
    return false;
}

// ---- routers ----

MESSAGEPACKET* ENTITYrouter::ROUTERFindNearest(RoutePacketRequest* request) {
    // Compared with squared distances, so members about 94,868 units away or more are never found.
    // On a tie the earlier member wins.
    float best = 9.0e9f;
    int found = 0;
    Entity* nearest = nullptr;
    WorldEntities* w = EntityWorld();
    tnode* group = w ? w->FindGroup(request->name) : nullptr;
    Entity* requester = EntityFromWorld(request->requester);
    if (group && !group->Members().empty() && requester) {
        Vec3f from = PositionOf(requester);
        for (Entity* member : group->Members()) {
            Vec3f d = PositionOf(member) - from;
            float dd = d.x * d.x + d.y * d.y + d.z * d.z;
            if (dd < best) {
                best = dd;
                nearest = member;
                // Counts improvements rather than members; above zero it means nearest is set.
                ++found;
            }
        }
    }
    if (found > 0) {
        MESSAGEPACKET* p = NewReply(1, 0);
        if (p) p->AddPacketMessage(ReplyBlock(2, MSG_ROUTE_NEAREST_FOUND, nearest->id));
        return p;
    }
    return StatusPacket(MSG_ROUTE_NONE_FOUND);
}

MESSAGEPACKET* ENTITYrouter::ROUTERMoveTo(RoutePacketRequest* request) {
    WorldEntities* w = EntityWorld();
    switch (request->operation) {
    case ROUTEREQ_ENTITY_DIRECT:
    case ROUTEREQ_POSITION_DIRECT: {
        if (request->operation == ROUTEREQ_ENTITY_DIRECT) {
            Entity* target = EntityFromWorld(request->targetId);
            if (!target) return StatusPacket(MSG_ROUTE_NO_TARGET);
            // The position is taken once, at the time of the request; the waypoint does not follow
            // a moving target. It is written into the request itself, so the pending request
            // changes too.
            request->target = PositionOf(target);
        }
        MESSAGEPACKET* p = NewReply(2, 0);
        if (p) p->AddPacketMessage(ReplyBlock(5, MSG_ROUTE_WAYPOINT, request->targetId, request->target));
        return p;
    }
    case ROUTEREQ_POSITION_ROUTED:
    case ROUTEREQ_ENTITY_ROUTED: {
        Entity* requester = EntityFromWorld(request->requester);
        if (!w || !requester) return nullptr;
        int collisionId = -1;
        if (request->operation == ROUTEREQ_ENTITY_ROUTED) {
            Entity* target = EntityFromWorld(request->targetId);
            if (!target) return StatusPacket(MSG_ROUTE_NO_TARGET);
            request->target = PositionOf(target);
        } else if (requester->flagsA & ENTITY_COLLISIONABLE) {
            collisionId = static_cast<ENTITYcollisionable*>(requester)->collisionId;
        }
        Vec3f from = PositionOf(requester);
        std::vector<RouteMapNavNode> nodes;
        // Any result but 1 yields no packet, which SendPendingRequest reports as false.
        if (w->GetWorldMap().BuildRoute(from, request->target, nodes, collisionId) != 1) return nullptr;
        return WaypointPacket(nodes, request->operation == ROUTEREQ_ENTITY_ROUTED ? &request->targetId : nullptr);
    }
    default:
        return nullptr;
    }
}

MESSAGEPACKET* ENTITYROUTERroom::DeriveRoute(RoutePacketRequest* request) {
    if (!request) return nullptr;
    if (request->operation == ROUTEREQ_FIND_NEAREST) return ROUTERFindNearest(request);
    // The range test depends on the direct and routed move operations staying adjacent in the
    // enum.
    if (request->operation >= ROUTEREQ_ENTITY_DIRECT && request->operation <= ROUTEREQ_ENTITY_ROUTED)
        return ROUTERMoveTo(request);
    return nullptr;
}

// Joins the group on every run; a router already in it is not added again,
// so the group does not grow by one entry a frame.
void ENTITYROUTERroom::Run() {
    WorldEntities* w = EntityWorld();
    // Without a world nothing is lost, since the next run tries again.
    if (!w) return;
    tnode* group = w->FindGroup("ROOMROUTER");
    if (group)
        for (Entity* member : group->Members())
            if (member == this) return;
    w->WORLDAddToWorldGroup(id, "ROOMROUTER");
}

void BrondelLevelRouter::InitialiseEntityMembers() {
    ENTITYROUTERlevel::InitialiseEntityMembers();
    // Joins once, at initialisation; if there is no world yet, this class does not retry.
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "LEVELROUTER");
}
