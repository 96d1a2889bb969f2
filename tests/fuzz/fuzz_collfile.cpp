// Collision files: reading must never crash, and a tree that reads must be
// safe to cast rays and sweeps through.
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"

// Input the reader refuses ends the run early. Input it accepts has a ray and a sweep cast through
// every triangle tree it holds, which walks links and indices that came straight from the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Collision::CollFileData file;
    std::string err;
    if (!Collision::ReadCollisionFile(data, size, "fuzz.geocol", file, err)) return 0;
    // The identity is passed for both matrices, so the casts below need no placement of the tree.
    const MathLib::Matrix id(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                             MathLib::Vec4f{0, 0, 0, 1});
    std::vector<Collision::TriHit> hits;
    for (const auto& set : file.sets)
        for (const auto& e : set)
            if (e.tri) {
                Collision::RayCastTriTree(*e.tri, id, id, {1, 500, 2}, {3, -500, 4}, 0xFFFF, false, hits);
                Collision::SweptCastTriTree(*e.tri, id, id, {-500, 10, 2}, {500, 10, 4}, 20, 0xFFFF, false, hits);
            }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Set before either seed is written, so both are made under the same scale.
    Collision::SetCollisionScale(100.0);
    std::string err;
    tools::Bytes demo;
    if (tools::DemoLevelCollisionFile("1-01", demo, err)) seeds.push_back(demo);
    tools::ColEntryDesc e;
    tools::ColTri t;
    // Moves one coordinate each of the second and third corners; the rest keep their defaults.
    t.v[1][2] = 100;
    t.v[2][0] = 100;
    e.tris = std::vector<tools::ColTri>{t};
    e.sphere = Collision::SphereTreeRec{};
    e.capsules = std::vector<Collision::CapsuleRec>(2);
    e.boxes.emplace();
    // The box reuses the triangle of the main list.
    e.boxes->push_back({3, {t}});
    tools::Bytes small;
    // One set with two entries: the one filled above and one left at its defaults.
    if (tools::WriteCollisionFile({{e, tools::ColEntryDesc{}}}, small, err)) seeds.push_back(small);
}
