// Collision files (".mdlcol", ".mtxtcol", ".geocol"): sets of entries, each
// entry up to four shapes (triangle tree, sphere tree, capsule list,
// animated boxes). This is the checked reader of the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collision/TriTree.h"

namespace Collision {

// The 528-byte sphere-tree record, field by field.
struct SphereNodeRec {
    float sphere[4] = {0, 0, 0, 0}; // centre x, y, z and radius
    std::uint16_t id = 0, state = 0, lookFor = 0, iAm = 0;
    std::int16_t bone = 0;
    std::uint16_t reserved0 = 0;
    std::uint32_t reserved1 = 0;
};
struct SphereTreeRec {
    static constexpr unsigned kNodes = 16;
    static constexpr std::size_t kBytes = 528;
    SphereNodeRec nodes[kNodes];
    std::uint16_t enabled = 0, last = 0;
    std::uint8_t tail[12] = {};
};

// The 48-byte capsule record.
struct CapsuleRec {
    static constexpr std::size_t kBytes = 48;
    float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    float radius = 0;
    std::uint16_t lookFor = 0, iAm = 0, id = 0;
    std::int16_t bone = -1;
    std::uint32_t reserved = 0;
};

struct AnimBoxRec {
    std::int16_t bone = -1;
    TriTree tree;
};

struct CollEntry {
    std::unique_ptr<TriTree> tri;
    std::unique_ptr<SphereTreeRec> sphere;
    std::unique_ptr<std::vector<CapsuleRec>> capsules;
    std::unique_ptr<std::vector<AnimBoxRec>> boxes;
};
struct CollFileData {
    std::vector<std::vector<CollEntry>> sets;
};

bool ReadSphereTree(ByteCursor& in, SphereTreeRec& rec);
bool ReadCapsuleList(ByteCursor& in, std::vector<CapsuleRec>& list);
// Reads a whole collision file. False on the first failed or out-of-range
// read, with error naming the file and the fault; out is then left empty.
bool ReadCollisionFile(const std::uint8_t* data, std::size_t size, const char* name, CollFileData& out,
                       std::string& error);

} // namespace Collision
