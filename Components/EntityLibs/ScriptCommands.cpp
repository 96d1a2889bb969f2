/*
 * Turns the words of a map script into command objects. The caller reads the opcode first and then
 * calls DecodeScriptCommand, which takes the operands from the same stream and looks up paths,
 * nodes and level flags in the world map. Operands are read in their stored order even when a
 * check fails or no object could be made, because the cursor must end on the next command. A read
 * past the end yields zero and sets the stream's overrun mark, which the caller has to test after
 * decoding, since the validity result does not report it.
 */
#include "Components/EntityLibs/ScriptCommands.h"

#include <algorithm>
#include <cstring>

#include "core/DbgPrint.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

// ---- the script stream ----

int ScriptStream::Peek() const {
    // A stored word of -1 gives the same result as the end of the stream. ScriptComplete relies on
    // this and takes both as the end of the script.
    if (AtEnd()) return -1;
    // The word is put together byte by byte because a string operand can leave the cursor at an
    // address that is not a multiple of four. The bytes 2C 00 00 00 give 44 on any host.
    unsigned int w = static_cast<unsigned int>(cursor[0]) | static_cast<unsigned int>(cursor[1]) << 8 |
                     static_cast<unsigned int>(cursor[2]) << 16 | static_cast<unsigned int>(cursor[3]) << 24;
    return static_cast<int>(w);
}

// On overrun the cursor stays where it is and the mark stays set until someone clears it, so a
// whole command can be read first and tested once afterwards.
int ScriptStream::ReadInt() {
    if (AtEnd()) {
        overrun = true;
        return 0;
    }
    int v = Peek();
    cursor += 4;
    return v;
}

float ScriptStream::ReadFloat() {
    int w = ReadInt();
    float f;
    // Copies the bits rather than converting the number: the word 0x3F800000 becomes 1.0, and the
    // zero of an overrun becomes 0.0.
    std::memcpy(&f, &w, sizeof f);
    return f;
}

Vec3f ScriptStream::ReadVec3f() {
    float x = ReadFloat();
    float y = ReadFloat();
    float z = ReadFloat();
    return {x, y, z};
}

// A string is a length word followed by that many bytes, with no padding after them.
void ScriptStream::ReadString(char* buffer, int size) {
    // Done before the length is checked, so a refused string still leaves valid, empty text in the
    // buffer.
    if (size > 0) buffer[0] = '\0';
    int n = ReadInt();
    long left = AtEnd() ? 0 : end - cursor;
    // If the length word itself was missing, n is 0 and passes this test: the result is an empty
    // string, with the overrun mark already set by ReadInt.
    if (n < 0 || n > left) {
        DbgPrint("WARNING: Entity::ReadScriptString: Script string length %d runs past the script.\n", n);
        overrun = true;
        cursor = end;
        return;
    }
    // The decoder passes size 0 when it has no object to fill. The text is still skipped so that
    // the operands behind it are read from the right place.
    if (size <= 0) {
        cursor += n;
        return;
    }
    int copy = n;
    // A length equal to the size is too long as well, because the zero needs a place. With size
    // 256 and length 300, 255 characters are kept and the cursor still moves 300 bytes.
    if (n >= size) {
        DbgPrint("WARNING: Entity::ReadScriptString: Script string was too big.");
        copy = size - 1;
    }
    std::memcpy(buffer, cursor, static_cast<size_t>(copy));
    buffer[copy] = '\0';
    cursor += n;
}

// ---- decoding ----

namespace {

// Null while there is no entity world. The decoder then marks commands that need the map as
// invalid.
WorldMap* Map() {
    WorldEntities* w = EntityWorld();
    return w ? &w->GetWorldMap() : nullptr;
}

// The position of an info node, or nothing (the command is then skipped).
bool InfoNodePosition(int n, Vec3f& out) {
    WorldMap* m = Map();
    WorldMapInfoNode* node = m ? m->GetMapInfoNode(n) : nullptr;
    if (!node) return false;
    out = node->position;
    return true;
}

// The same lookup for nav nodes, which are numbered apart from info nodes. The output is left
// alone when the node does not exist.
bool NavNodePosition(int n, Vec3f& out) {
    WorldMap* m = Map();
    const WorldMapNavNode* node = m ? m->GetMapNavNode(n) : nullptr;
    if (!node) return false;
    out = node->position;
    return true;
}

// Keeps a turn rate from being zero or negative: -3 and 0 both become 0.01, while 2 stays 2.
float MinRate(float r) {
    return r < 0.01f ? 0.01f : r;
}

template <class T, class... A> T* Make(int op, A... args) {
    return new T(op, args...);
}

} // namespace

// The opcode must already be read from the stream. The caller owns the returned object, and must
// test the stream for overrun before it trusts the operands, because missing words arrive here as
// plain zeros.
ScriptCommandCallbackObject* DecodeScriptCommand(int op, ScriptStream& in, bool& valid) {
    valid = true;
    switch (op) {
    case 0:
    case 1: {
        auto* c = Make<ScriptCommandCallbackMoveToPathObject>(op, op == 1);
        // The declarations run from left to right, so the words are taken as path, first point,
        // last point.
        int path = in.ReadInt(), first = in.ReadInt(), last = in.ReadInt();
        WorldMap* m = Map();
        const WorldMapPath* p = m ? m->GetMapPath(path) : nullptr;
        // NodeOrPathMove indexes the path with both numbers and does not test them again, so they
        // must be in range here. A last point below the first is allowed and means the path is
        // walked backwards.
        valid = p && first >= 0 && last >= 0 && first < p->NumPoints() && last < p->NumPoints();
        if (c) {
            c->path = path;
            c->first = first;
            c->last = last;
        }
        return c;
    }
    case 2:
    case 3:
    case 44: {
        auto* c = Make<ScriptCommandCallbackMoveToPosObject>(op, op != 2);
        int node = in.ReadInt();
        Vec3f pos{};
        // 44 names an info node, 2 and 3 a nav node. The position is looked up now, so the command
        // no longer depends on the node afterwards.
        valid = op == 44 ? InfoNodePosition(node, pos) : NavNodePosition(node, pos);
        if (c) c->position = pos;
        return c;
    }
    case 4: {
        auto* c = Make<ScriptCommandCallbackDropToAIObject>(op);
        int state = in.ReadInt();
        if (c) c->state = state;
        return c;
    }
    case 5: {
        auto* c = Make<ScriptCommandCallbackRunScriptObject>(op);
        int script = in.ReadInt();
        if (c) c->script = script;
        return c;
    }
    case 6:
    case 21: {
        auto* c = Make<ScriptCommandCallbackIdleObject>(op);
        float t = in.ReadFloat();
        if (c) c->time = t;
        return c;
    }
    case 7: {
        auto* c = Make<ScriptCommandCallbackPlayAnimationObject>(op);
        int action = in.ReadInt(), loops = in.ReadInt();
        bool wait = in.ReadBool();
        if (c) {
            c->action = action;
            c->loops = loops;
            c->wait = wait;
        }
        return c;
    }
    case 8:
    case 15: {
        auto* c = Make<ScriptCommandCallbackFaceEntityObject>(op);
        // 8 has no entity word and keeps -1, which is fine for it; only 15 is rejected for -1.
        int entity = op == 15 ? in.ReadInt() : -1;
        bool threeD = in.ReadBool();
        float rate = MinRate(in.ReadFloat());
        if (op == 15) valid = entity != -1;
        if (c) {
            c->entity = entity;
            c->threeD = threeD;
            c->rate = rate;
        }
        return c;
    }
    case 10:
    case 11: {
        auto* c = Make<ScriptCommandCallbackModifyFlagObject>(op, op == 10);
        int flag = in.ReadInt();
        WorldMap* m = Map();
        // -1 is accepted and makes a command without effect. Other numbers need a map and must lie
        // below its count of level flags, so with 10 flags the highest is 9.
        valid = flag == -1 || (m && flag >= 0 && flag < m->GetNumLevelFlags());
        if (c) c->flag = flag;
        return c;
    }
    case 13:
    case 14: {
        auto* c = Make<ScriptCommandCallbackFacePositionObject>(op);
        Vec3f pos{};
        if (op == 13)
            pos = in.ReadVec3f();
        else
            valid = InfoNodePosition(in.ReadInt(), pos);
        // Read even if the node above was missing, so that the next command starts at the right
        // word.
        bool threeD = in.ReadBool();
        float rate = MinRate(in.ReadFloat());
        if (c) {
            c->position = pos;
            c->threeD = threeD;
            c->rate = rate;
        }
        return c;
    }
    case 16:
    case 17:
    case 23:
    case 28:
    case 40:
    case 41:
    case 43:
    case 57: {
        ScriptCommandCallbackEntityObject* c = nullptr;
        switch (op) {
        case 16:
        case 57:
            c = Make<ScriptCommandCallbackOperateEntityObject>(op);
            break;
        case 17:
            c = Make<ScriptCommandCallbackDeleteEntityObject>(op);
            break;
        case 23:
            c = Make<ScriptCommandCallbackActivateEntityObject>(op);
            break;
        case 43:
            c = Make<ScriptCommandCallbackDeactivateEntityObject>(op);
            break;
        case 40:
            c = Make<ScriptCommandCallbackOpenDoorObject>(op);
            break;
        // Takes 28 and 41. ScriptComplete drops 28 once its operand has been read, so of the two
        // only 41 is carried out.
        default:
            c = Make<ScriptCommandCallbackCloseDoorObject>(op);
            break;
        }
        int entity = in.ReadInt();
        // The door commands may carry -1, because EntityCommand finishes them without retrying
        // when there is no such entity.
        if (op != 28 && op != 40 && op != 41) valid = entity != -1;
        if (c) c->entity = entity;
        return c;
    }
    case 24: {
        auto* c = Make<ScriptCommandCallbackSetOperableObject>(op);
        int entity = in.ReadInt();
        bool operable = in.ReadBool();
        valid = entity != -1;
        if (c) {
            c->entity = entity;
            c->operable = operable;
        }
        return c;
    }
    case 25:
    case 26:
    case 27:
    case 38: {
        auto* c = Make<ScriptCommandCallbackPlaySoundObject>(op);
        bool wait = in.ReadBool();
        int nearRange = in.ReadInt(), farRange = in.ReadInt();
        float volume = in.ReadFloat();
        // Gives ReadString a valid address when there is no object. The size passed with it is
        // then 0, so nothing is written to it.
        char scratch[1];
        in.ReadString(c ? c->name : scratch, c ? static_cast<int>(sizeof c->name) : 0);
        // What follows the name depends on the opcode: an entity for 26, three floats for 27, one
        // word for 38 and nothing for 25.
        int entity = op == 26 ? in.ReadInt() : -1;
        Vec3f pos = op == 27 ? in.ReadVec3f() : Vec3f{0, 0, 0};
        int extra = op == 38 ? in.ReadInt() : 0;
        if (c) {
            c->wait = wait;
            // The script stores whole numbers that are scaled by 100 here: 15 becomes 1500.
            c->nearRange = static_cast<float>(nearRange) * 100.0f;
            c->farRange = static_cast<float>(farRange) * 100.0f;
            c->volume = volume;
            c->entity = entity;
            c->position = pos;
            c->extra = extra;
        }
        return c;
    }
    case 30:
    case 33: {
        ScriptCommandCallbackTargetEntityObject* c = op == 30 ? Make<ScriptCommandCallbackTargetEntityObject>(op)
                                                              : Make<ScriptCommandCallbackShootAtEntityObject>(op);
        int entity = in.ReadInt();
        float value = in.ReadFloat();
        valid = entity != -1;
        if (c) {
            c->entity = entity;
            c->value = value;
        }
        return c;
    }
    case 31:
    case 32:
    case 34:
    case 35: {
        // 31 and 32 make the target object, 34 and 35 the shooting one derived from it. Within
        // each pair the higher opcode carries coordinates and the lower one an info node.
        ScriptCommandCallbackTargetPositionObject* c = op <= 32 ? Make<ScriptCommandCallbackTargetPositionObject>(op)
                                                                : Make<ScriptCommandCallbackShootAtPositionObject>(op);
        Vec3f pos{};
        if (op == 32 || op == 35)
            pos = in.ReadVec3f();
        else
            valid = InfoNodePosition(in.ReadInt(), pos);
        float value = in.ReadFloat();
        if (c) {
            c->position = pos;
            c->value = value;
        }
        return c;
    }
    case 37:
    case 45:
    case 51:
    case 55: {
        ScriptCommandCallbackIntObject* c = nullptr;
        switch (op) {
        case 37:
            c = Make<ScriptCommandCallbackSetPriorityObject>(op);
            break;
        case 45:
            c = Make<ScriptCommandCallbackSetTargetObject>(op);
            break;
        case 51:
            c = Make<ScriptCommandCallbackCoverAtNodeObject>(op);
            break;
        default:
            c = Make<ScriptCommandCallbackSetHealthObject>(op);
            break;
        }
        // No check is made on this number, so whoever carries out the command gets it as the
        // script gave it.
        int v = in.ReadInt();
        if (c) c->value = v;
        return c;
    }
    case 39: {
        auto* c = Make<ScriptCommandCallbackStrafeAndMoveObject>(op);
        Vec3f from{}, to{};
        valid = InfoNodePosition(in.ReadInt(), from);
        // The lookup stands before the && on purpose: the other way round, a missing first node
        // would skip reading the second word, and the mode and value would come from the wrong
        // places.
        valid = InfoNodePosition(in.ReadInt(), to) && valid;
        int mode = in.ReadInt();
        float value = in.ReadFloat();
        if (c) {
            c->from = from;
            c->to = to;
            c->mode = mode;
            c->value = value;
        }
        return c;
    }
    case 42: {
        auto* c = Make<ScriptCommandCallbackDebugMessageObject>(op);
        char scratch[1];
        in.ReadString(c ? c->text : scratch, c ? static_cast<int>(sizeof c->text) : 0);
        return c;
    }
    case 46: {
        auto* c = Make<ScriptCommandCallbackPlayRadioDialogueObject>(op);
        int dialogue = in.ReadInt();
        char scratch[1];
        in.ReadString(c ? c->name : scratch, c ? static_cast<int>(sizeof c->name) : 0);
        if (c) c->dialogue = dialogue;
        return c;
    }
    case 48: {
        auto* c = Make<ScriptCommandCallbackPositionAtNodeObject>(op);
        // Only the node is checked. The callback waits for the entity, and WaitUntilInstantiated
        // deals with an index the map does not have.
        int entity = in.ReadInt(), node = in.ReadInt();
        WorldMap* m = Map();
        valid = m && m->GetMapInfoNode(node);
        if (c) {
            c->entity = entity;
            c->node = node;
        }
        return c;
    }
    case 52:
    case 53: {
        auto* c = Make<ScriptCommandCallbackActivateNodeObject>(op, op == 52);
        int node = in.ReadInt();
        WorldMap* m = Map();
        valid = m && m->GetMapInfoNode(node);
        if (c) c->node = node;
        return c;
    }
    case 54: {
        auto* c = Make<ScriptCommandCallbackThrowGrenadeObject>(op);
        int a = in.ReadInt(), b = in.ReadInt();
        if (c) {
            c->a = a;
            c->b = b;
        }
        return c;
    }
    case 56: {
        auto* c = Make<ScriptCommandCallbackTimeAttackAddTimeObject>(op);
        float s = in.ReadFloat();
        if (c) c->seconds = s;
        return c;
    }
    case 58: {
        auto* c = Make<ScriptCommandCallbackPlayMusicTrackObject>(op);
        char scratch[1];
        in.ReadString(c ? c->name : scratch, c ? static_cast<int>(sizeof c->name) : 0);
        return c;
    }
    case 18:
    case 19:
    case 20:
    case 36:
    case 47:
    case 49:
    case 50:
    case 59:
        // These have no operands, so the opcode alone describes them.
        return Make<ScriptCommandCallbackObject>(op);
    default:
        // Also reached by 9, 12, 22 and 29, with the validity result still true. ScriptComplete
        // handles those before it calls here, so it can take a null result as a lack of memory.
        return nullptr;
    }
}
