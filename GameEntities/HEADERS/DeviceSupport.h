// What the placed devices share (buttons, consoles, the junction box, the
// mine, the bombs, the train): the device messages of category 0x400, the
// operatable replies, starting a map event, switching sub-model looks,
// timed waits of frame time and the small explosions they spawn.
#pragma once

#include "Components/EntityLibs/Operatable.h"
#include "Components/EntityLibs/Sentient.h"

// Device messages an agent or the leader sends while operating.
enum : int {
    MSG_OPERATE_COMPLETE = 0x40400,
    MSG_DISARM_APPROACH = 0x80400,
    MSG_DISARM_COMPLETE = 0x90400,
    MSG_DISARM_START = 0x180400,
    MSG_OPERATE_START = 0x1f50400,
    MSG_OPERATE_CANCEL = 0x1f60400,
    MAKE_CAMERA_FOCUS = 0x130004,
};

namespace devices {

// The world's running time in seconds (0 without a world).
float RunningTime();
// Starts the map event an event link names (second word -1: none).
void StartEvent(ENTITYsentient& e, const effect& link);
// The sub-model looks a device shows: the first, the operating look (only
// on a model of exactly three), the last, and min(n, count - 1). A model
// without sub-models keeps its look. Collision is registered again with
// the bits given (passive when asked).
enum class Look { First, Operating, Last, Second, Third };
void ShowLook(ENTITYcollisionable& e, Look look, int bits, bool passive);
// Replies of the operatable protocol.
void SendSelectOperatable(Entity& e, int to, int type, int sniper, int tech, int leader, int action);
void SendSelectNone(Entity& e, int to);
void SendEnquire(Entity& e, int to, int type, int sniper, int tech, int leader, float time, int action);
// Answers every pending MSG_OPERATE_INFO_REQUEST with the vector; the
// number answered.
int AnswerOperateInfo(Entity& e, MathLib::Vec3f reply);
// Takes every pending message of a code into a record: its sender and its
// vector (the newest wins). True when one was there.
struct Pending {
    bool seen = false;
    int sender = -1;
    MathLib::Vec3f vector{999999.0f, 999999.0f, 999999.0f};
};
bool Take(Entity& e, int code, Pending& p);
// Waits seconds of frame time: the sum of the steps of the frames after
// this one; false with the forced state in forced when the thread was
// switched.
bool Wait(BEHAVIOURMODEL& b, float seconds, int& forced);
// Spawns an "Explosion" with its six values: at the spawner (absolute
// false) or at a world position (absolute true). The id, or -1.
int SpawnExplosion(Entity& e, int type, float scale, int harmless, float radius, int instigator, bool blowsDoors,
                   bool absolute = false, MathLib::Vec3f at = {0, 0, 0});
// The first member of a world group (search type 1), or null.
Entity* FirstOfGroup(const char* group);

} // namespace devices

// The strats' timed wait (bullets, grenades, the bullet shooter): each
// frame's step is added to a counter from 0, and the state sleeps a frame
// while the counter plus the next step stays under the wait, so it goes on
// in the frame in which the wait is reached (devices::Wait goes on a frame
// later). The next state, or the state a trigger forced meanwhile.
int StratWaitSeconds(BEHAVIOURMODEL& self, float seconds, int next);
