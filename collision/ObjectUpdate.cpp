// Object update: which shape kinds take part, the world-space sphere and
// capsule blocks, and the world bounding box the broad phase sorts.
#include <algorithm>
#include <cmath>

#include "collision/Collision.h"

namespace Collision {

using MathLib::Vec4f;

namespace {

// Turns an object's model-space shapes into the world-space data that pair tests read.
// UpdateInternals first decides which shape kinds take part, then has ProcessSTreeAndMCapsuleAux
// refresh the sphere and capsule blocks, and last merges one box per kind into boundsMin and
// boundsMax. That order matters, because the merge reads the enclosing sphere and the capsule
// limits which the middle step leaves in the blocks. The world and inverse matrices must be
// current before the call, since nothing here computes them.
Vec4f Min4(Vec4f const& a, Vec4f const& b) {
    return Vec4f{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}
Vec4f Max4(Vec4f const& a, Vec4f const& b) {
    return Vec4f{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}
// A sphere keeps its radius in w, so w is set to 1 here to make the matrix's translation apply in
// full.
Vec4f Point(Vec4f const& p) { return Vec4f{p.x, p.y, p.z, 1.0f}; }

// A model-space box placed by the world matrix, as an axis-aligned box.
void WorldBox(const MathLib::Matrix& m, Vec4f const& lo, Vec4f const& hi, Vec4f& outMin, Vec4f& outMax) {
    Vec4f c = m.TransformPoint(Point((lo + hi) * 0.5f));
    Vec4f h = (hi - lo) * 0.5f;
    // The absolute rows give the half size of the turned box along the world axes. With half sizes
    // (1, 2, 1) and a quarter turn about z, the rows (0, 1, 0) and (-1, 0, 0) give e = (2, 1, 1).
    Vec4f e = MathLib::Abs(m.row[0]) * h.x + MathLib::Abs(m.row[1]) * h.y + MathLib::Abs(m.row[2]) * h.z;
    Vec4f a = c - e, b = c + e;
    outMin = Min4(a, b);
    outMax = Max4(a, b);
}

bool Near(Vec4f const& a, Vec4f const& b) {
    return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.y - b.y) < 0.0001f && std::fabs(a.z - b.z) < 0.0001f &&
           std::fabs(a.w - b.w) < 0.0001f;
}

} // namespace

// The inverse's rows get shorter as the object grows, so each reciprocal length is a scale:
// lengths 0.5, 0.5 and 0.25 give 2, 2 and 4, with a mean of about 2.67. The rows must not have
// length 0.
float MeanScale(const MathLib::Matrix& inverse) {
    return (1.0f / MathLib::Length4(inverse.row[0]) + 1.0f / MathLib::Length4(inverse.row[1]) +
            1.0f / MathLib::Length4(inverse.row[2])) *
           0.33333334f;
}

void MColObject::ProcessSTreeAndMCapsuleAux(bool moved) {
    TavrenMemMgt::PageSmallAlloc* alloc = manager->SmallAlloc();
    float scale = (stree || capsules) ? MeanScale(inverse) : 1.0f;

    if (!stree) {
        TavrenMemMgt::DeleteSmallObject(alloc, sphereBlock);
        sphereBlock = nullptr;
    } else {
        if (!sphereBlock) sphereBlock = TavrenMemMgt::NewSmallObject<WorldSphereBlock>(alloc);
        if (sphereBlock) {
            int last = std::min<int>(stree->lastIndex, STree::kNodes - 1);
            if (moved) {
                for (int i = 0; i <= last; ++i) {
                    if (!(stree->enabled & (1u << i))) continue;
                    STreeNode& n = stree->nodes[i];
                    sphereBlock->current[i] = world.TransformPoint(Point(n.sphere.v));
                    sphereBlock->radii[i] = n.sphere.v.w * scale;
                    n.state &= static_cast<std::uint16_t>(~2u);
                    sphereBlock->previous[i] = sphereBlock->current[i];
                }
            }
            std::uint16_t lookFor = 0, iAmBits = 0;
            bool first = true;
            MathLib::Sphere4 enclosing{};
            for (int i = 0; i <= last; ++i) {
                if (!(stree->enabled & (1u << i))) continue;
                const STreeNode& n = stree->nodes[i];
                lookFor |= n.lookFor;
                iAmBits |= n.iAm;
                // The first enabled sphere seeds the result, as combining with the zero sphere
                // would draw the origin in. The result stays in model space; UpdateInternals
                // places it in the world.
                enclosing = first ? n.sphere : enclosing.Combine(n.sphere);
                first = false;
            }
            sphereBlock->enclosing = enclosing;
            sphereBlock->lookForOr = lookFor;
            sphereBlock->iAmOr = iAmBits;
        }
    }

    if (!capsules) return;
    if (!capsuleBlock) capsuleBlock = TavrenMemMgt::NewSmallObject<WorldCapsuleBlock>(alloc);
    if (!capsuleBlock) return;
    std::uint32_t n = capsules->Count();
    bool fresh = false;
    if (capsuleBlock->count != n) {
        // Records and count are cleared together before the allocation. If that fails, count stays
        // 0, still differs from n, and the next update tries again.
        capsuleBlock->records = TavrenMemMgt::MHPool::MHRefrence();
        capsuleBlock->count = 0;
        if (n) {
            TavrenMemMgt::MHPool::MHHeapBlock* b =
                manager->Pool()->AttemptAlloc(static_cast<unsigned>(n * sizeof(WorldCapsule)), nullptr);
            if (!b) return;
            capsuleBlock->records = TavrenMemMgt::MHPool::MHRefrence(b);
        }
        capsuleBlock->count = n;
        // A new array holds nothing yet: every record counts as changed.
        fresh = true;
    }
    const MC_Capsule* src = capsules->Capsules();
    WorldCapsule* out = capsuleBlock->Records();
    std::uint16_t lookFor = 0, iAmBits = 0;
    Vec4f lo{0, 0, 0, 0}, hi{0, 0, 0, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
        const MC_Capsule& c = src[i];
        Vec4f a = world.TransformPoint(Point(c.a));
        Vec4f b = world.TransformPoint(Point(c.b));
        float r = c.radius * scale;
        lookFor |= c.lookFor;
        iAmBits |= c.iAm;
        WorldCapsule& w = out[i];
        // The comparison is with the stored values, not with the previous update, so slow drift
        // adds up: at 0.00004 per update the third one passes 0.0001 and rebuilds the record.
        bool unchanged = !fresh && std::fabs(w.radius - r) < 0.0001f && Near(w.a, a) && Near(w.b, b);
        if (!unchanged) {
            w.radius = r;
            w.a = a;
            w.b = b;
            Vec4f axis = c.a - c.b;
            float lenSq = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z + axis.w * axis.w;
            // End points that coincide give no direction for an axis, so the capsule is boxed as a
            // sphere: unit axes with r along each.
            if (lenSq <= gSmallEps) {
                w.box.centre = a;
                w.box.axis[0] = Vec4f{1, 0, 0, 0};
                w.box.axis[1] = Vec4f{0, 1, 0, 0};
                w.box.axis[2] = Vec4f{0, 0, 1, 0};
                w.box.extents = Vec4f{r, r, r, 0};
                w.axisLength = w.modelAxisLength = 0;
                w.modelAxes[0] = Vec4f{1, 0, 0, 0};
                w.modelAxes[1] = Vec4f{0, 1, 0, 0};
                w.modelAxes[2] = Vec4f{0, 0, 1, 0};
            } else {
                w.box = MathLib::OBBox(a, b, r);
                w.axisLength = w.modelAxisLength = std::sqrt(lenSq);
                MathLib::OBBox model(c.a, c.b, c.radius);
                for (int k = 0; k < 3; ++k) w.modelAxes[k] = model.axis[k];
            }
        }
        // Unchanged records go through this too, because lo and hi are built from nothing on each
        // call.
        Vec4f e = MathLib::Abs(w.box.axis[0]) * w.box.extents.x + MathLib::Abs(w.box.axis[1]) * w.box.extents.y +
                  MathLib::Abs(w.box.axis[2]) * w.box.extents.z;
        Vec4f bmin = w.box.centre - e, bmax = w.box.centre + e;
        lo = i == 0 ? bmin : Min4(lo, bmin);
        hi = i == 0 ? bmax : Max4(hi, bmax);
    }
    if (n) {
        capsuleBlock->min = lo;
        capsuleBlock->max = hi;
    }
    capsuleBlock->lookForOr = lookFor;
    capsuleBlock->iAmOr = iAmBits;
}

void MColObject::UpdateInternals(bool moved) {
    bool off = shapeKinds & SHAPE_OFF;
    shapeKinds &= SHAPE_OFF;
    std::uint8_t kinds = 0;
    if (!off) {
        if (btree && !(state & COL_BTREE_OFF)) kinds |= SHAPE_BTREE;
        if (stree && !(state & COL_STREE_OFF)) kinds |= SHAPE_STREE;
        if (mesh && !(state & COL_MESH_OFF)) kinds |= SHAPE_MESH;
        // An empty capsule list gives no capsule kind.
        if (capsules && capsules->Count() && !(state & COL_CAPSULES_OFF)) kinds |= SHAPE_CAPSULES;
    }
    if (manager) {
        ProcessSTreeAndMCapsuleAux(moved);
        if (state & COL_AUTO_DISPOSITION) {
            bool moving = stree || mesh || capsules;
            // A passive-tree object that seeks others and has an stree, mesh or capsules is
            // queued, and so is an active one that seeks nothing or has just a btree. This method
            // does not set disposition itself.
            if ((disposition == MCollisionMgr::PASSIVE_TREE && collideWith && moving) ||
                (disposition == MCollisionMgr::ACTIVE && (!collideWith || (btree && !moving))))
                manager->AddToDispositionList(this);
        }
    }
    shapeKinds |= kinds;

    bool any = false;
    // The first box replaces the old bounds, which lets an object shrink between updates; later
    // boxes widen them.
    auto merge = [&](Vec4f const& lo, Vec4f const& hi) {
        if (!any) {
            boundsMin = lo;
            boundsMax = hi;
            any = true;
        } else {
            boundsMin = Min4(boundsMin, lo);
            boundsMax = Max4(boundsMax, hi);
        }
    };
    if (kinds & SHAPE_BTREE) {
        Vec4f lo, hi;
        WorldBox(world, btree->min, btree->max, lo, hi);
        merge(lo, hi);
    }
    if ((kinds & SHAPE_STREE) && sphereBlock) {
        const Vec4f& s = sphereBlock->enclosing.v;
        Vec4f c = world.TransformPoint(Point(s));
        float R = s.w;
        // Under a pure rotation the rows have length 1 and the half size is R along each axis. The
        // 0 in w leaves the centre's w as it is.
        Vec4f e{R * MathLib::Length4(world.row[0]), R * MathLib::Length4(world.row[1]),
                R * MathLib::Length4(world.row[2]), 0};
        merge(c - e, c + e);
    }
    if (kinds & SHAPE_MESH) {
        Vec4f lo, hi;
        WorldBox(world, mesh->boxMin, mesh->boxMax, lo, hi);
        merge(lo, hi);
    }
    if ((kinds & SHAPE_CAPSULES) && capsuleBlock) merge(capsuleBlock->min, capsuleBlock->max);
    // With no shape taking part, the bounds become a point at the origin instead of keeping old
    // values.
    if (!any) boundsMin = boundsMax = Vec4f{0, 0, 0, 0};

    if (moved && mesh && mesh->updateCounter) --mesh->updateCounter;
}

} // namespace Collision
