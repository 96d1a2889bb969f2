// Explosions of this frame (least form): a blast registers its centre,
// reach and owner; an entity asks whether one reaches it.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"

class ENTITYcollisionable;

class Explosion {
public:
    struct Blast {
        MathLib::Vec3f position;
        float radius;
        int ownerId;
        bool flag; // the blast's flag (a blast strong enough to blow doors open)
    };
    // Registers a blast for this frame.
    static void Register(const MathLib::Vec3f& position, float radius, int ownerId, bool flag = false);
    // Forgets every blast (the frame's end, a level change).
    static void ClearAll();
    // True when a blast reaches the entity (its position within the blast's
    // radius × scale): the first such blast's position, owner id and flag.
    static bool IsInside(ENTITYcollisionable* entity, float scale, MathLib::Vec3f* position, int* ownerId,
                         bool* flag);
    static const std::vector<Blast>& Blasts();
};
