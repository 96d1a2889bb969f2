// Test helpers for the blasts: an explosion event posted on the world's
// board as an Explosion posts it, and a gas sphere placed straight into the
// world's collision manager as a SphereCollisionable makes it.
#pragma once

#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "collision/Collision.h"
#include "world/World.h"

namespace blasttest {

// True when the event reached the board; it is seen until the frame's end.
inline bool PostExplosion(const MathLib::Vec3f& at, float radius, int instigator, bool blowsDoors = false,
                          int sender = -1) {
    if (!theWorld) return false;
    packet* s = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&s, 3)) return false;
    MESSAGEPACKET::AddMessagePacketBlockFLOAT(radius);
    MESSAGEPACKET::AddMessagePacketBlockINT(instigator);
    MESSAGEPACKET::AddMessagePacketBlockBOOL(blowsDoors);
    const bool ok = theWorld->WORLDRegisterWorldEvent(sender, EVT_EXPLOSION, at, sender, s);
    MESSAGEPACKET::CloseMessageData(s);
    return ok;
}

// A gas sphere of that radius at the point (owner 0xFFFE, surface bits
// 0x800); delete it with RemoveGas.
inline Collision::MColObject* AddGas(const MathLib::Vec3f& at, float radius,
                                     unsigned int surface = SphereCollisionable::kCSGas) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
    Collision::MColObject* o = SphereCollisionable::NewSphereObject(m, 0xFFFE, static_cast<int>(surface), 0x800, 0);
    if (o) {
        o->stree->nodes[0].sphere.v.w = radius;
        o->SignalStateHasChanged();
    }
    return o;
}

inline void RemoveGas(Collision::MColObject* o) {
    Collision::WorldCollisionMgr().Delete_MColObject(o);
}

} // namespace blasttest
