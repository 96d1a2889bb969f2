// Collision files of the demo's props: boxes in a model's own space (y up)
// that bullets, the players, the look ray and sight meet as they meet the
// walls, and that take decals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/WadWriter.h"

namespace tools {

struct PropBox {
    float mn[3], mx[3];
    // The bone the box rides (-1: fixed to the model). In the triangle form
    // a box on a bone is an animated box beside the tree, so a part the
    // model moves on its bone (a blade, a cloth, a wheel) carries its box.
    std::int16_t bone = -1;
};

// The box a prop drawn as BoxMesh(hx, hy, hz) raised by hy fills: standing
// on its origin, fixed to the model.
inline PropBox StandingPropBox(float hx, float hy, float hz) {
    return PropBox{{-hx, 0.0f, -hz}, {hx, 2.0f * hy, hz}};
}

// How the prop's entity registers its model's collision: with the model's
// triangle tree (its fixed boxes; those on a bone ride it as animated
// boxes, which every registration takes), or with a registry that turns on
// none of the four shapes, which meets the model's animated boxes alone.
enum class PropCollisionKind { Triangles, AnimatedBoxes };

// Surface materials the props' triangles name: rows of the bullets' impact
// table, which give a round's mark and burst. Plain is the table's default
// row, for what it names no row of (plastic).
inline constexpr std::uint16_t kPropPlain = 0, kPropConcrete = 1, kPropMetal = 2, kPropWood = 3, kPropTile = 6,
                               kPropGlass = 8, kPropCloth = 12, kPropLeather = 24, kPropPaper = 26;

// The prop's collision file: each look's boxes, in sub-model order.
bool PropCollisionFile(const std::vector<std::vector<PropBox>>& looks, PropCollisionKind kind, std::uint16_t material,
                       Bytes& out, std::string& error);
// That file as an archive entry under the model's collision file name; the
// second form gives each of its looks the same boxes.
bool AddPropCollision(const std::string& model, const std::vector<std::vector<PropBox>>& looks,
                      PropCollisionKind kind, std::uint16_t material, std::vector<WadEntry>& out, std::string& error);
bool AddPropCollision(const std::string& model, const std::vector<PropBox>& boxes, int looks, PropCollisionKind kind,
                      std::uint16_t material, std::vector<WadEntry>& out, std::string& error);

} // namespace tools
