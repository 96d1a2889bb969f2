// The collision tolerances and triangle-tree quantisation, all derived from
// one world scale.
#include <cmath>

#include "collision/Collision.h"
#include "core/DbgPrint.h"

namespace Collision {

// Turns one positive scale into the distance, area and grid values that the collision code reads
// as globals. SetCollisionScale writes them in one pass, with the grid values built on each other,
// so their order in the function matters. A static object calls it with 1 at start-up, and a later
// call replaces those values.
float gEpsilon, gSmallEps, gRayCastEspilon;
float gPkdBT_Gridation, gPkdBT_OOGridation, gPkdBT_MaxBoxSize;
double gPkdBT_AdjMaxBoxSize;
float gPkdBT_HalfMaxBoxSize, gPkdBT_QuarterMaxBoxSize, gPkdBT_OffsetGrid;
MathLib::Vec4f gGridVec;
MathLib::Matrix gGridMat;
double gRT_MinTriArea, gRT_MergeT, gRT_CutFudge, gRT_AltFudge, gRT_MinPartitionLen, gRT_MinAxisLen, gRT_MaxSliceLen,
    gRT_RTBadDist, gRT_MinSArea, gRT_ConvexDist, gRT_minCycleArea, gRT_OnPlaneT, gRT_CoLinearT, gRT_MinEdgeLen,
    gRT_ClassifyT, gRT_InTriT, gRT_SmallDist;
float gRT_SpanFudge, gRT_SafeCutFudgeA, gRT_SafeCutFudgeB;
float gEpsilon_btree, gRT_OnPlaneT_btree, gScaleEps_btree, gSphTreeEpsilon_btree, gRCEps_btree;
MathLib::Vec4f BTreeNode::gConversionFactor{1.0f / 1024, 1.0f / 1024, 1.0f / 1024, 1.0f / 1024};

void SetCollisionScale(double s) {
    // A refused scale leaves the previous values untouched. Zero would otherwise divide by zero in
    // the grid step below.
    if (!std::isfinite(s) || !(s > 0.0)) {
        DbgPrint("SetCollisionScale: scale %g refused (not finite and positive)\n", s);
        return;
    }
    // The product is formed in double and rounded to float once.
    auto f = [s](double base) { return static_cast<float>(base * s); };
    gEpsilon = f(0.02);
    gSmallEps = f(0.00001);
    gRayCastEspilon = f(0.0001);
    // Grid steps per unit: scale 1 gives 1024 steps, a box limit of 65536 / 1024 = 64 and an
    // offset of 2; scale 2 gives 512, 128 and 4.
    gPkdBT_Gridation = static_cast<float>(1024.0 / s);
    gPkdBT_OOGridation = 1.0f / gPkdBT_Gridation;
    gPkdBT_MaxBoxSize = 65536.0f / gPkdBT_Gridation;
    gPkdBT_AdjMaxBoxSize = static_cast<double>(gPkdBT_MaxBoxSize) * 0.4;
    gPkdBT_HalfMaxBoxSize = gPkdBT_MaxBoxSize * 0.5f;
    gPkdBT_QuarterMaxBoxSize = gPkdBT_MaxBoxSize * 0.25f;
    gPkdBT_OffsetGrid = gPkdBT_MaxBoxSize * (1.0f / 32.0f);
    gGridVec = MathLib::Vec4f{gPkdBT_OffsetGrid, gPkdBT_OffsetGrid, gPkdBT_OffsetGrid, 1.0f};
    gGridMat = MathLib::Matrix(MathLib::Vec4f{gPkdBT_OOGridation, 0, 0, 0}, MathLib::Vec4f{0, gPkdBT_OOGridation, 0, 0},
                               MathLib::Vec4f{0, 0, gPkdBT_OOGridation, 0}, MathLib::Vec4f{0, 0, 0, 1});
    // Areas grow with the square of the scale, lengths with the scale itself: at scale 2 this is
    // 8e-7, while gRT_MergeT is 0.008.
    gRT_MinTriArea = 2e-7 * s * s;
    gRT_MergeT = 0.004 * s;
    gRT_CutFudge = 0.02 * s;
    gRT_AltFudge = 0.02 * s;
    gRT_MinPartitionLen = 0.05 * s;
    gRT_MinAxisLen = 0.25 * s;
    gRT_MaxSliceLen = 2.0 * s;
    // The constant is rounded to float before widening, so it differs slightly from the double
    // 0.05.
    gRT_RTBadDist = static_cast<double>(0.05f) * s;
    gRT_MinSArea = 1e-7 * s * s;
    gRT_ConvexDist = 0.01 * s;
    gRT_minCycleArea = 5e-7 * s * s;
    gRT_OnPlaneT = 0.0001 * s;
    gRT_CoLinearT = 0.001 * s;
    gRT_MinEdgeLen = 0.001 * s;
    gRT_ClassifyT = 0.001 * s;
    gRT_InTriT = 0.00011 * s;
    gRT_SmallDist = static_cast<double>(0.00001f) * s;
    gRT_SpanFudge = f(0.01);
    gRT_SafeCutFudgeA = f(0.001);
    gRT_SafeCutFudgeB = f(0.0001);
    gEpsilon_btree = f(0.02);
    gRT_OnPlaneT_btree = f(0.0005);
    gScaleEps_btree = f(0.0001);
    gSphTreeEpsilon_btree = f(0.0201);
    gRCEps_btree = f(0.00001);
}

namespace {
// The library's own static start: scale 1.
struct ScaleOne {
    // This object must stay below the globals in the file: they are initialised in order of
    // definition, so a constructor of gGridVec or gGridMat running later could overwrite the
    // values set here.
    ScaleOne() { SetCollisionScale(1.0); }
} scaleOne;
} // namespace

} // namespace Collision
