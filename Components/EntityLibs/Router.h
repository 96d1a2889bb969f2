// Routers and route requests: a sentient entity sends one request at a time
// to the level or room router and reads the answer as a small queue of
// messages (waypoints, the nearest member of a group, or a status code).
#pragma once

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "world/WorldEntities.h"

// BuildRouteToGoal picks from the direct and routed values by its mode: mode 2 asks for
// ROUTEREQ_POSITION_ROUTED (5) and, if that request fails, asks again with
// ROUTEREQ_POSITION_DIRECT (4).
enum PACKETREQUESTOPERATION : int {
    ROUTEREQ_NONE = 0,
    ROUTEREQ_FIND_NEAREST = 2,
    ROUTEREQ_ENTITY_DIRECT = 3,
    ROUTEREQ_POSITION_DIRECT = 4,
    ROUTEREQ_POSITION_ROUTED = 5,
    ROUTEREQ_ENTITY_ROUTED = 6,
    ROUTEREQ_LEVEL_FIRST = 11,
    ROUTEREQ_LEVEL_LAST = 22,
};

enum : int {
    ROUTER_LEVEL = 0,
    ROUTER_ROOM = 1,
};

// Reply codes.
enum : int {
    // Also stored as an order code by the script moves, which put their own points into the route
    // orders without asking a router.
    MSG_ROUTE_WAYPOINT = 0x30004,
    MSG_ROUTE_NEAREST_FOUND = 0x10004,
    MSG_ROUTE_NONE_FOUND = 0x80002,
    MSG_ROUTE_NO_TARGET = 0x90002,
    MSG_ROUTE_NO_REQUEST = 0x10002,
    MSG_ROUTE_NO_ROUTER = 0x70002,
};

// A default-built request counts as empty: no requester, no operation and no target id. The name
// holds at most 255 characters and a zero.
struct RoutePacketRequest {
    int requester = -1;
    PACKETREQUESTOPERATION operation = ROUTEREQ_NONE;
    char name[256] = {};
    MathLib::Vec3f target{};
    int targetId = -1;
};

class WORLDcognitionmodel {
public:
    WORLDcognitionmodel() = default;
    virtual ~WORLDcognitionmodel();
    // A copy would share the raw request and reply pointers with its source, so copying is
    // forbidden.
    WORLDcognitionmodel(const WORLDcognitionmodel&) = delete;
    WORLDcognitionmodel& operator=(const WORLDcognitionmodel&) = delete;
    virtual bool GetMyLevelRouter() = 0;
    virtual bool GetMyRoomRouter() = 0;
    virtual bool MakeRoutePacketRequest(PACKETREQUESTOPERATION op, const char* name, const MathLib::Vec3f& target,
                                        const int& id) = 0;
    virtual bool SendRouterCommand() = 0;

    // Replaces the pending request; the name is copied bounded.
    bool COGNITIONMakeNewPacket(int requester, PACKETREQUESTOPERATION op, const char* name,
                                const MathLib::Vec3f& target, const int& id);
    // Steps to the next message of the chosen router's reply. Call it before the three readers and
    // stop when it returns false, as BuildRouteToGoal does while it drains the room router's
    // answer.
    bool GetNextRouterMessage(ROUTERTYPE type);
    void ReadRouterOP(ROUTERTYPE type, int& out) const;
    void ReadRouterID(ROUTERTYPE type, int& out) const;
    void ReadRouterVector(ROUTERTYPE type, MathLib::Vec3f& out) const;

    Entity* roomRouter = nullptr;
    Entity* levelRouter = nullptr;
    RoutePacketRequest* pendingRequest = nullptr;
    MESSAGEPACKET* roomReply = nullptr;
    MESSAGEPACKET* levelReply = nullptr;

protected:
    // The shared bodies of the sentient entity's router slots.
    bool AcquireRouter(int ownId, ROUTERTYPE type);
    bool RequestAndSend(int ownId, PACKETREQUESTOPERATION op, const char* name, const MathLib::Vec3f& target,
                        const int& id);
    bool SendPendingRequest();

private:
    // Returns the slot itself by reference, so that the caller can put another packet in it; the
    // const readers use ReplyOf instead.
    MESSAGEPACKET*& Reply(ROUTERTYPE type);
    const MESSAGEPACKET* ReplyOf(ROUTERTYPE type) const;
    void ReplaceWithStatus(MESSAGEPACKET*& slot, int code);
};

class ENTITYrouter : public Entity {
public:
    void FromSpawn(int, SpawnData*) override {}
    // The answer may be null: the level router's version returns that for whatever request it
    // gets.
    virtual MESSAGEPACKET* DeriveRoute(RoutePacketRequest* request) = 0;

    static MESSAGEPACKET* ROUTERFindNearest(RoutePacketRequest* request);
    static MESSAGEPACKET* ROUTERMoveTo(RoutePacketRequest* request);
};

class ENTITYROUTERroom : public ENTITYrouter {
public:
    MESSAGEPACKET* DeriveRoute(RoutePacketRequest* request) override;
    void Run() override;
};

class ENTITYROUTERlevel : public ENTITYrouter {
public:
    MESSAGEPACKET* DeriveRoute(RoutePacketRequest*) override { return nullptr; }
    void Run() override {}
};

class BrondelLevelRouter : public ENTITYROUTERlevel {
public:
    void InitialiseEntityMembers() override;
};

class RoomRouter : public ENTITYROUTERroom {};

extern EntityFactoryOf<BrondelLevelRouter> BrondelLevelRouterFactoryBase;
extern EntityFactoryOf<RoomRouter> RoomRouterFactoryBase;
