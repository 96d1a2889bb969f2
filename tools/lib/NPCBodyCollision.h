// The NPC bodies' collision: the capsule list every NPC body model carries in
// its ".mdlcol" (the NPCs register their capsules only). The first capsule
// is the whole body the NPC's own code switches between alive (type 0, met
// by no ray) and out of action (type 8); the others are the parts a ray
// meets, each with the part id a hit reports: the head, the torso, the legs
// and the arms, placed on the drawn figure (180 tall, facing +z, its right
// side toward +x) and carried by no bone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollFile.h"
#include "tools/lib/DemoBuilder.h"

namespace tools {

struct NPCBodyCollision {
    // Part ids a hit reports (the NPCs read 14-17 as the limbs, anything
    // else as the torso; a contact above 163 is the head).
    static constexpr std::uint16_t kHeadId = 9, kTorsoId = 18, kLeftLegId = 14, kRightLegId = 15, kLeftArmId = 16,
                                   kRightArmId = 17;
    static constexpr std::uint16_t kBodyId = 1;
    // What the parts are: seen by rays (8), by the player's aim, look and
    // melee rays (0x200), by sight and bullets (0x4000). Not 0x100, the bit
    // of the walk, floor and knee-high wall rays, which look past bodies.
    static constexpr std::uint16_t kPartBits = 0x4208;
    // The squad's agents wear the same capsules, met by rays, sight and
    // bullets but not by the leader's aim, look and melee rays: the leader
    // gives orders about what lies beyond an agent standing in the view.
    static constexpr std::uint16_t kAgentPartBits = 0x4008;
    // The capsules in order: the whole body first, then the parts.
    static std::vector<Collision::CapsuleRec> Capsules(std::uint16_t partBits = kPartBits);
    // The ".mdlcol" file; false with the error set when it cannot be written.
    static bool CollisionFile(Bytes& out, std::string& error, std::uint16_t partBits = kPartBits);
    // The extras entries: the collision file under every NPC body model
    // name. False with the error set when it cannot be written.
    struct Entry {
        std::string name;
        Bytes data;
    };
    static bool ExtrasEntries(std::vector<Entry>& out, std::string& error);
};

} // namespace tools
