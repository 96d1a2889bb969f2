// Sentient entities: ENTITYsentient_basic adds behaviour threads to the
// collisionable entity; ENTITYsentient adds a movement modifier, route orders
// filled from a router's answer, map scripts with flag events, and the hooks
// through which scripts move, turn, idle and operate the entity.
#pragma once

#include <vector>

#include "Components/EntityLibs/Behaviour.h"
#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/Router.h"
#include "Components/EntityLibs/ScriptCommands.h"
#include "world/PersistData.h"

class MovementModifier;

class ENTITYsentient_basic : public ENTITYcollisionable, public BEHAVIOURMODEL {
public:
    ENTITYsentient_basic() = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    // The trigger table: tests a trigger's condition against the entity's
    // first flag word and the frame step, firing it when the condition holds.
    // This layout keeps the behaviour model's TriggerChecks, which tests
    // nothing, so its triggers never fire; ENTITYsentient tests them with
    // this table, and a class of this layout that needs its triggers (the
    // gun's smoke thread) tests them with it in its own TriggerChecks.
    static void EvaluateTrigger(Trigger* t, unsigned int& flags, float frameStep);
};

// Route flag bits.
enum : int {
    ROUTE_FLAG_1 = 0x1,
    ROUTE_FLAG_BUILT = 0x2,
    ROUTE_FLAG_NAV_ROUTE = 0x4,
    ROUTE_FLAG_LAST_ORDER = 0x800,
};

// Second-flag-word bits of the map scripts.
enum : unsigned int {
    ENTITYB_FLAG_EVENT_DUE = 0x4,
    ENTITYB_EVENT_SCRIPT = 0x8,
    ENTITYB_SCRIPT_CUT_SHORT = 0x20,
    ENTITYB_SCRIPT_ENDED = 0x40,
    ENTITYB_SCRIPT_RESTARTED = 0x100,
    ENTITYB_SCRIPT_ENDED_2 = 0x800,
    ENTITYB_SCRIPT_JUMP = 0x1000,
    ENTITYB_SCRIPT_RUN_OUT = 0x8000,
};

struct RouterOrderRecord {
    int code;
    MathLib::Vec3f position;
    int id;
};

class ENTITYsentient : public ENTITYsentient_basic, public WORLDcognitionmodel {
public:
    ENTITYsentient();
    ~ENTITYsentient() override;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void UpdatePosition() override;
    // Every trigger condition, by the trigger table.
    void TriggerChecks(Trigger* t) override;

    // Appended virtuals, in their fixed order.
    virtual bool MakeMove(MathLib::Vec3f goal, float range, float speed, float turnRate, int options, int mode);
    virtual bool FlagScriptEventInitHandler(int event, int priority);
    virtual void FlagScriptEventTerminateHandler();
    virtual bool ScriptMoveToMethod(int kind, bool start, const MathLib::Vec3f& goal);
    virtual bool ScriptRouteToMethod(int kind, bool start, const MathLib::Vec3f& goal);
    virtual bool ScriptPlayAnimationMethod(int, int, bool) { return true; }
    virtual int ScriptComplete();
    virtual void ScriptStop();
    virtual void ScriptedMovementHandler(int, const MathLib::Vec3f&) {}
    virtual bool ScriptCommandCallback(ScriptCommandCallbackObject* command);
    virtual bool ScriptedTurnToHandler(int kind, bool threeD, float speed, float fov, MathLib::Vec3f& target, int id);
    virtual bool ScriptedTurnToCallback(bool seen, const MathLib::Vec3f& point, bool threeD, float speed);
    virtual void ScriptedIdleHandler() {}
    virtual bool ScriptedCoverAtHandler(int) { return true; }
    virtual bool ScriptOrderOperateHandler(bool start, int id);
    virtual bool BuildRouteToGoal(int mode, int& id, const MathLib::Vec3f& goal, bool keepFirst);
    virtual bool SeePoint(const MathLib::Vec3f& point, float angle, bool threeD);
    virtual bool MovementProbe(const MathLib::Vec3f&) { return false; }

    // The router slots.
    bool GetMyLevelRouter() override { return AcquireRouter(id, ROUTER_LEVEL); }
    bool GetMyRoomRouter() override { return AcquireRouter(id, ROUTER_ROOM); }
    bool MakeRoutePacketRequest(PACKETREQUESTOPERATION op, const char* name, const MathLib::Vec3f& target,
                                const int& targetId) override {
        return RequestAndSend(id, op, name, target, targetId);
    }
    bool SendRouterCommand() override { return SendPendingRequest(); }

    // Moves.
    void KillMove();
    bool MoveCompleted() const;
    void StartMove();

    // Route orders.
    void ResetRouteOrders();
    bool FetchNextRouteCommand();
    void PopLastRouteCommand();

    // Map scripts.
    bool ScriptStart(int n, bool isEvent);
    int RunScript();
    void RegisterScriptCallbackObject(ScriptCommandCallbackObject* command);
    void UnRegisterScriptCallbackObject();
    int FlagScriptScheduleManager();
    int FlagScriptExecutionManager();

    // The script of an event's alternatives: with two or more, the first
    // whose low < r < high (r drawn from rand() % 100), else the first.
    static int ChooseAlternative(const std::vector<PersistData::Alternative>& alternatives);
    static int ChooseAlternative(const std::vector<PersistData::Alternative>& alternatives, int r);

    // Script value readers at the script cursor.
    int ReadScriptInt() { return scriptCursor.ReadInt(); }
    float ReadScriptFloat() { return scriptCursor.ReadFloat(); }
    bool ReadScriptBool() { return scriptCursor.ReadBool(); }
    MathLib::Vec3f ReadScriptVec3f() { return scriptCursor.ReadVec3f(); }
    void ReadScriptString(char* buffer, int size) { scriptCursor.ReadString(buffer, size); }

    int scriptPriority = -1;
    int flagEvent = -1;
    int scriptIndex = 0;
    bool scriptWaitFlag = true;
    // The script came back to its start without a command that waits (its
    // run then ends for the frame); said once per entity.
    bool scriptLoopReported = false;
    ScriptCommandCallbackObject* scriptCommand = nullptr;
    ScriptStream scriptCursor;
    MovementModifier* movementModifier = nullptr;
    std::vector<RouterOrderRecord> routeOrders;
    int routeOrderCount = 0;
    int currentOrderCode = 0;
    int currentOrderId = 0;
    MathLib::Vec3f currentOrderPosition{};
    int routeOrderIndex = 0;
    int routeFlags = 0;

protected:
    // Waits frame by frame until done() is true or the script is cut short.
    template <class Done> bool WaitUntil(Done done);
    // Waits until the map entity exists: its world id, or -2 when deleted or
    // when the map has no such record.
    int WaitUntilInstantiated(int mapIndex);
    // The world id of a map entity (-1 not created yet, -2 deleted).
    static int MapEntityId(int mapIndex);

    // Makes the map's script number `script` of this entity the running
    // script: false when the map has none.
    bool LoadScript(int script);

private:
    bool FlagEventConditionsHold(int n) const;
    PersistData* MyRecord() const;
    // Hands the wait flag back: no sound system or world keeps its address.
    void WithdrawScriptWaitFlag();
    bool NodeOrPathMove(ScriptCommandCallbackObject* command);
    bool TurnCommand(ScriptCommandCallbackObject* command);
    bool SoundCommand(ScriptCommandCallbackPlaySoundObject* command);
    bool EntityCommand(ScriptCommandCallbackEntityObject* command);
};

template <class Done> bool ENTITYsentient::WaitUntil(Done done) {
    for (;;) {
        if (done()) return true;
        if (flagsB & ENTITYB_SCRIPT_CUT_SHORT) return true;
        Sleep();
    }
}
