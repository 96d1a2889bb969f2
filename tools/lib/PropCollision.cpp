/*
 * Turns lists of boxes into a collision file with one set per look, and wraps that file as an
 * archive entry for a model. The kind and each box's bone decide whether its triangles join the
 * look's fixed mesh or stay apart as an animated box.
 */
#include "tools/lib/PropCollision.h"

#include <utility>

#include "Components/EntityLibs/ModelInstance.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"

namespace tools {

bool PropCollisionFile(const std::vector<std::vector<PropBox>>& looks, PropCollisionKind kind, std::uint16_t material,
                       Bytes& out, std::string& error) {
    const auto surface = static_cast<std::uint16_t>(kDemoWallSurface | 0x100);
    std::vector<ColSetDesc> sets;
    for (const std::vector<PropBox>& boxes : looks) {
        ColEntryDesc e;
        std::vector<ColTri> fixed;
        std::vector<std::pair<std::int16_t, std::vector<ColTri>>> animated;
        for (const PropBox& b : boxes) {
            // With bones -1, -1 and 2, the triangle form merges two boxes into the mesh and
            // animates one; the other form animates all three, keeping -1 as the bone of the first
            // two.
            if (kind == PropCollisionKind::Triangles && b.bone < 0) {
                AddBoxTris(fixed, b.mn, b.mx, material, surface);
                continue;
            }
            // Each animated box needs a triangle list of its own, because the list is paired with
            // a single bone.
            std::vector<ColTri> tris;
            AddBoxTris(tris, b.mn, b.mx, material, surface);
            animated.emplace_back(b.bone, std::move(tris));
        }
        if (kind == PropCollisionKind::Triangles) e.tris = std::move(fixed);
        if (!animated.empty()) e.boxes = std::move(animated);
        sets.push_back({e});
    }
    return WriteCollisionFile(sets, out, error);
}

bool AddPropCollision(const std::string& model, const std::vector<std::vector<PropBox>>& looks,
                      PropCollisionKind kind, std::uint16_t material, std::vector<WadEntry>& out, std::string& error) {
    Bytes col;
    if (!PropCollisionFile(looks, kind, material, col, error)) return false;
    // Reached only once the file is built, so a failure adds no entry.
    out.push_back({ModelInstance::CollisionFileName(model.c_str()), std::move(col), false});
    return true;
}

bool AddPropCollision(const std::string& model, const std::vector<PropBox>& boxes, int looks, PropCollisionKind kind,
                      std::uint16_t material, std::vector<WadEntry>& out, std::string& error) {
    // Repeats the boxes per look, so 3 looks give three equal sets.
    return AddPropCollision(model, std::vector<std::vector<PropBox>>(static_cast<std::size_t>(looks), boxes), kind,
                            material, out, error);
}

} // namespace tools
