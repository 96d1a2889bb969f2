// The player's death fall and the records with which it keeps its squad's
// health.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"

class Entity;

// The falling head camera of a dead player.
class PlayerDeathAnim {
public:
    // A new fall from these head angles (degrees) and eye height; two falls
    // in three tumble.
    void Reset(float yaw, float pitch, float roll, float height);
    // One frame of the fall: writes the head angles and the eye height.
    void Update(float& yaw, float& pitch, float& roll, float& height);

    float Yaw = 0.0f, Pitch = 0.0f, Roll = 0.0f;
    float Height = 0.0f;
    float YawRate = 0.0f, PitchRate = 0.0f, RollRate = 0.0f;
    float StartHeight = 0.0f;
    float CurrentHeight = 0.0f;
    float Progress = 0.0f;
    float FloorHeight = 20.0f;
    bool Tumble = true;
};

// What the player knows of one squad member (indexed by AGENT).
struct PlayerAgentRecord {
    std::int32_t EntityID = -1;
    Entity* EntityPointer = nullptr;
    std::int32_t Action = 1;
    std::int32_t ActionID = -1;
    std::int32_t TargetID = -1;
    std::int32_t OperateID = -1;
    float OperateTime = 0.0f;
    float HealthMax = 0.0f;
    float HealthCurrent = 0.0f;
    MathLib::Vec3f EnterClearPos{0.0f, 0.0f, 0.0f};
    std::int32_t EnterClearState = 0;
    std::int32_t EnterClearDoorID = -1;
    std::int32_t EnterClearDoorIDCopy = -1;
    std::int32_t EnterLiftReady = 0;
};

// The player colours, packed 0xAARRGGBB, by player index 0-3 and
// highlight; 0xFFFFFFFF outside 0-3.
unsigned int PlayerColourAsInt(int index, bool highlighted);
