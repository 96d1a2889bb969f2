// The player's sweep cast against one collision tree in world space: each
// sphere cast with the walls' and floors' test bit (mask 8), as the swept
// rays do, its nearest hit handed back.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"
#include "collision/Response.h"
#include "collision/TriTree.h"

inline Collision::SweepBatch SweepAgainst(const Collision::TriTree& tree) {
    return [&tree](unsigned n, const MathLib::Vec3f* s, const MathLib::Vec3f* e, const float* r, bool* hit,
                   Collision::SweepHit* h) {
        const MathLib::Matrix id(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                                 MathLib::Vec4f{0, 0, 0, 1});
        for (unsigned i = 0; i < n; ++i) {
            std::vector<Collision::TriHit> hits;
            Collision::SweptCastTriTree(tree, id, id, {s[i].x, s[i].y, s[i].z}, {e[i].x, e[i].y, e[i].z}, r[i], 8,
                                        false, hits);
            const Collision::TriHit* best = Collision::NearestHit(hits);
            hit[i] = best != nullptr;
            if (best)
                h[i] = {{best->point.x, best->point.y, best->point.z},
                        {best->normal.x, best->normal.y, best->normal.z},
                        best->distance};
        }
    };
}
