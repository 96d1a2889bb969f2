/*
 * Derives the collision tolerances and a grid transform from one world scale, so SetCollisionScale
 * has to run again whenever that scale changes.
 */
#include "collision/ScaleShim.h"

namespace Collision {

float gEpsilon, gSmallEps, gRayCastEspilon, gRT_SpanFudge, gEpsilon_btree, gRT_OnPlaneT_btree, gSphTreeEpsilon_btree,
    gRCEps_btree;
double gRT_OnPlaneT, gRT_SmallDist;
MathLib::Vec4f gGridVec;
MathLib::Matrix gGridMat;

void SetCollisionScale(double s) {
    gEpsilon = static_cast<float>(0.02 * s);
    gSmallEps = static_cast<float>(0.00001 * s);
    gRayCastEspilon = static_cast<float>(0.0001 * s);
    gRT_SpanFudge = static_cast<float>(0.01 * s);
    gEpsilon_btree = static_cast<float>(0.02 * s);
    gRT_OnPlaneT_btree = static_cast<float>(0.0005 * s);
    gSphTreeEpsilon_btree = static_cast<float>(0.0201 * s);
    gRCEps_btree = static_cast<float>(0.00001 * s);
    gRT_OnPlaneT = 0.0001 * s;
    gRT_SmallDist = static_cast<double>(0.00001f) * s;
    // At scale 1 the grid is 1024, so oo is 1/1024, maxBox is 64 and offset is 2; at scale 2 they
    // become 512, 1/512, 128 and 4.
    const float grid = static_cast<float>(1024.0 / s);
    const float oo = 1.0f / grid;
    const float maxBox = 65536.0f / grid;
    const float offset = maxBox * (1.0f / 32.0f);
    gGridVec = MathLib::Vec4f{offset, offset, offset, 1.0f};
    for (auto& r : gGridMat.row) r = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 0.0f};
    gGridMat.row[0].x = oo;
    gGridMat.row[1].y = oo;
    gGridMat.row[2].z = oo;
    gGridMat.row[3].w = 1.0f;
}

namespace {
// Sets scale 1 during static initialisation; static objects in other source files may be built
// earlier and still read zeros.
struct ScaleInit {
    ScaleInit() { SetCollisionScale(1.0); }
} scaleInit;
} // namespace

} // namespace Collision
