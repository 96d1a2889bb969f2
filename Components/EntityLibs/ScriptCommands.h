// Map-script command objects: one class per kind of command, holding the
// operands the interpreter read, handed to the entity's (and then the
// world's) ScriptCommandCallback.
#pragma once

#include "Components/EntityLibs/EntityMemory.h"
#include "Components/MathLib/MathLib"

class ScriptCommandCallbackObject : public EntityPoolAllocated {
public:
    explicit ScriptCommandCallbackObject(int op) : opcode(op) {}
    ~ScriptCommandCallbackObject() override {}
    int opcode; // -1 for the wait-for-the-world object
};

class ScriptCommandCallbackMoveToPathObject : public ScriptCommandCallbackObject {
public:
    ScriptCommandCallbackMoveToPathObject(int op, bool f) : ScriptCommandCallbackObject(op), flag(f) {}
    int path = 0, first = 0, last = 0;
    bool flag;
};

class ScriptCommandCallbackMoveToPosObject : public ScriptCommandCallbackObject {
public:
    ScriptCommandCallbackMoveToPosObject(int op, bool f) : ScriptCommandCallbackObject(op), flag(f) {}
    MathLib::Vec3f position{};
    bool flag;
};

class ScriptCommandCallbackDropToAIObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int state = 0;
};

class ScriptCommandCallbackRunScriptObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int script = 0;
};

class ScriptCommandCallbackIdleObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    float time = 0;
};

class ScriptCommandCallbackPlayAnimationObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int action = 0, loops = 0;
    bool wait = false;
};

class ScriptCommandCallbackFaceEntityObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int entity = -1; // map entity; not set for the player
    float rate = 0;
    bool threeD = false;
};

class ScriptCommandCallbackModifyFlagObject : public ScriptCommandCallbackObject {
public:
    ScriptCommandCallbackModifyFlagObject(int op, bool s) : ScriptCommandCallbackObject(op), set(s) {}
    int flag = -1;
    bool set;
};

class ScriptCommandCallbackFacePositionObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    MathLib::Vec3f position{};
    float rate = 0;
    bool threeD = false;
};

// Commands naming one map entity (16, 17, 23, 28, 40, 41, 43, 57).
class ScriptCommandCallbackEntityObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int entity = -1;
};
class ScriptCommandCallbackOperateEntityObject : public ScriptCommandCallbackEntityObject {
    using ScriptCommandCallbackEntityObject::ScriptCommandCallbackEntityObject;
};
class ScriptCommandCallbackDeleteEntityObject : public ScriptCommandCallbackEntityObject {
    using ScriptCommandCallbackEntityObject::ScriptCommandCallbackEntityObject;
};
class ScriptCommandCallbackActivateEntityObject : public ScriptCommandCallbackEntityObject {
    using ScriptCommandCallbackEntityObject::ScriptCommandCallbackEntityObject;
};
class ScriptCommandCallbackDeactivateEntityObject : public ScriptCommandCallbackEntityObject {
    using ScriptCommandCallbackEntityObject::ScriptCommandCallbackEntityObject;
};
class ScriptCommandCallbackOpenDoorObject : public ScriptCommandCallbackEntityObject {
    using ScriptCommandCallbackEntityObject::ScriptCommandCallbackEntityObject;
};
class ScriptCommandCallbackCloseDoorObject : public ScriptCommandCallbackEntityObject {
    using ScriptCommandCallbackEntityObject::ScriptCommandCallbackEntityObject;
};

class ScriptCommandCallbackSetOperableObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int entity = -1;
    bool operable = false;
};

// Sound commands 25, 26, 27 and 38.
class ScriptCommandCallbackPlaySoundObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    bool wait = false;
    char name[512] = {};
    float volume = 0, nearRange = 0, farRange = 0;
    int entity = -1;
    MathLib::Vec3f position{};
    int extra = 0;
};

// Commands with an entity (or a position) and a value (30 to 35).
class ScriptCommandCallbackTargetEntityObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int entity = -1;
    float value = 0;
};
class ScriptCommandCallbackShootAtEntityObject : public ScriptCommandCallbackTargetEntityObject {
    using ScriptCommandCallbackTargetEntityObject::ScriptCommandCallbackTargetEntityObject;
};
class ScriptCommandCallbackTargetPositionObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    MathLib::Vec3f position{};
    float value = 0;
};
class ScriptCommandCallbackShootAtPositionObject : public ScriptCommandCallbackTargetPositionObject {
    using ScriptCommandCallbackTargetPositionObject::ScriptCommandCallbackTargetPositionObject;
};

// Commands with one int (37, 45, 51, 55).
class ScriptCommandCallbackIntObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int value = 0;
};
class ScriptCommandCallbackSetPriorityObject : public ScriptCommandCallbackIntObject {
    using ScriptCommandCallbackIntObject::ScriptCommandCallbackIntObject;
};
class ScriptCommandCallbackSetTargetObject : public ScriptCommandCallbackIntObject {
    using ScriptCommandCallbackIntObject::ScriptCommandCallbackIntObject;
};
class ScriptCommandCallbackCoverAtNodeObject : public ScriptCommandCallbackIntObject {
    using ScriptCommandCallbackIntObject::ScriptCommandCallbackIntObject;
};
class ScriptCommandCallbackSetHealthObject : public ScriptCommandCallbackIntObject {
    using ScriptCommandCallbackIntObject::ScriptCommandCallbackIntObject;
};

class ScriptCommandCallbackStrafeAndMoveObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    MathLib::Vec3f from{}, to{};
    int mode = 0;
    float value = 0;
};

class ScriptCommandCallbackDebugMessageObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    char text[256] = {};
};

class ScriptCommandCallbackPlayRadioDialogueObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int dialogue = 0;
    char name[512] = {};
};

class ScriptCommandCallbackPlayMusicTrackObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    char name[512] = {};
};

class ScriptCommandCallbackPositionAtNodeObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int entity = -1;
    int node = -1;
};

class ScriptCommandCallbackActivateNodeObject : public ScriptCommandCallbackObject {
public:
    ScriptCommandCallbackActivateNodeObject(int op, bool a) : ScriptCommandCallbackObject(op), activate(a) {}
    int node = -1;
    bool activate;
};

class ScriptCommandCallbackThrowGrenadeObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    int a = 0, b = 0;
};

class ScriptCommandCallbackTimeAttackAddTimeObject : public ScriptCommandCallbackObject {
public:
    using ScriptCommandCallbackObject::ScriptCommandCallbackObject;
    float seconds = 0;
};

// The script stream: 32-bit little-endian words between begin and end, read
// at a cursor. Every read is checked against the end; a read past it gives
// 0 and marks the stream as overrun.
class ScriptStream {
public:
    ScriptStream() = default;
    ScriptStream(const unsigned char* begin, const unsigned char* end) : cursor(begin), end(end) {}
    bool AtEnd() const { return !cursor || cursor + 4 > end; }
    bool Overrun() const { return overrun; }
    // The word at the cursor without reading it (-1 past the end).
    int Peek() const;
    int ReadInt();
    float ReadFloat();
    bool ReadBool() { return ReadInt() != 0; }
    MathLib::Vec3f ReadVec3f();
    // Copies at most size - 1 characters and a zero; a longer stored string
    // is truncated with a warning and skipped whole. A length that would pass
    // the end of the script is refused: nothing is copied, the stream is
    // marked overrun and left at its end.
    void ReadString(char* buffer, int size);

    const unsigned char* cursor = nullptr;
    const unsigned char* end = nullptr;
    bool overrun = false;
};

// Builds the command object of an opcode and reads its operands from the
// stream (opcodes 0 to 59 other than 9, 12, 22 and 29). Null for those and
// for unknown opcodes, or when memory is short (the operands are still
// read). `valid` is false when an operand check fails (index out of range,
// missing path, a map entity of -1): the command is then skipped.
ScriptCommandCallbackObject* DecodeScriptCommand(int opcode, ScriptStream& in, bool& valid);
