// A level info node: a placed point with a trigger area, a trigger type, a
// delay and lists of map entities or level flags (the map's triggers), read
// also by the AI as combat and repositioning points.
#pragma once

#include <cstdint>
#include <vector>

#include "Components/MathLib/MathLib"

namespace Collision {
class MRayObject;
}
namespace Vorn {
class IFile;
}

struct TriggerBoxRecord {
    MathLib::BBox3 box;
};

// A level flag tested by a condition or set by an action.
struct FlagConditionSet {
    int levelFlag = 0;
    unsigned char state = 0; // non-zero: set
    unsigned char reserved[3] = {0, 0, 0};
};

class WorldMapInfoNode {
public:
    enum : int { SHAPE_CIRCLE = 0, SHAPE_SPHERE = 1, SHAPE_VERTICAL = 2, SHAPE_BOXES = 3, SHAPE_VALUES = 4 };
    enum : unsigned char { FLAG_ALL = 0x1, FLAG_FIRED = 0x2, FLAG_LATCHED = 0x4, FLAG_ONE_SHOT = 0x8 };

    WorldMapInfoNode();
    ~WorldMapInfoNode();
    WorldMapInfoNode(const WorldMapInfoNode& other);
    WorldMapInfoNode& operator=(const WorldMapInfoNode& other);

    // Back to an empty node (its delay and flag lists stay).
    void Clear();
    // Reads the node's record of a map of that version (see WorldMap.cpp).
    void Import(Vorn::IFile* file, int mapVersion);

    bool IsAllMode() const { return flagByte & FLAG_ALL; }
    bool IsFired() const { return flagByte & FLAG_FIRED; }
    bool IsLatched() const { return flagByte & FLAG_LATCHED; }
    bool IsOneShot() const { return flagByte & FLAG_ONE_SHOT; }

    int nodeKind = 0;
    int extraWord = -1;
    MathLib::Vec3f position{0, 0, 0};
    int triggerType = 0;
    int shapeKind = SHAPE_CIRCLE;
    // Shape parameters: kinds 0 and 1 the radius; 2 the radius and half
    // height; 4 three values.
    float radius = 0.0f;
    float halfHeight = 0.0f;
    float thirdValue = 0.0f;
    float delay = 0.0f;
    float elapsed = 0.0f;
    int secondExtraWord = 0;
    int activeState = 1; // 1 evaluated, 0 switched off
    unsigned char flagByte = FLAG_ONE_SHOT;
    unsigned char extraBlock[64] = {};
    int hasScripts = 0;
    Collision::MRayObject* ray = nullptr;
    std::vector<TriggerBoxRecord> boxes;
    std::vector<int> actionEntities;
    std::vector<int> conditionEntities;
    std::vector<FlagConditionSet> actionFlags;
    std::vector<FlagConditionSet> conditionFlags;
    // The node's placement for the scripts that put an entity on it: the
    // extra block of maps of version 12 (rows right, up, forward, position),
    // else the identity at the node's position.
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
};

// The renumbering of the trigger types of maps below version 4: the new
// type (0 for a number not listed) and the all-mode bit.
int RemapHelperState(int oldType, bool& allMode);
