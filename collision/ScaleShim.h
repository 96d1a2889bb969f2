// Collision tolerances used by the shape tests, recomputed from the world
// scale by SetCollisionScale. Values are those at scale 1 until it is called.
#pragma once

#include "Components/MathLib/MathLib"

namespace Collision {

extern float gEpsilon;
extern float gSmallEps;
extern float gRayCastEspilon;
extern float gRT_SpanFudge;
extern float gEpsilon_btree;
extern float gRT_OnPlaneT_btree;
extern float gSphTreeEpsilon_btree;
extern float gRCEps_btree;
extern double gRT_OnPlaneT;
extern double gRT_SmallDist;
extern MathLib::Vec4f gGridVec;
extern MathLib::Matrix gGridMat;

void SetCollisionScale(double scale);

} // namespace Collision
