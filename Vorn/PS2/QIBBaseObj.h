// The bridge's base-object functions beyond creation: matrices, bounds,
// skeleton and skin set-up, the skinning-matrix update, bone queries, the
// per-object switches and the background model.
#pragma once

#include "Components/MathLib/matrix.h"

class baseobj;
class Skin;
class MatInfo;
class model;

namespace ZULD {
class Skeleton;
}
namespace RsrcManager {
class ResourcePool;
}

namespace Vorn {

void QIBSetBaseObjMatrix(baseobj* object, MathLib::Matrix const& m);
MathLib::Matrix& QIBGetBaseObjMatrix(baseobj* object);

// Recomputes the object-space box and sphere from the first sub-model's
// sub-object boxes under the bone matrices (without boxes the model's box
// stays). The out-of-date flag is left as it is.
void QIBUpdateBounds(baseobj* object);
// The box (minimum, maximum, centre, half extents), recomputed first when
// out of date.
MathLib::Vec4f const* QIBGetBounds(baseobj* object);

// The animation side of an object: a skeleton over the first sub-model's
// bones (when it names one), its skin, and three arrays of `count`
// matrices (the object's bone matrices, the caller's animated and
// accumulated arrays), 64-byte aligned in bus memory. The caller owns the
// skeleton (delete) and the two arrays (QIBFreeMatrices). A skeleton
// template that does not load, or whose bone count differs from the
// model's, gives no skeleton, with a message; the arrays are still made and
// posed at the model's base matrices.
void QIBGetNewSkeletonAndSkin(ZULD::Skeleton*& skeleton, Skin*& skin, baseobj* object,
                              MathLib::Matrix*& animated, MathLib::Matrix*& accumulated, int& count,
                              RsrcManager::ResourcePool* pool);
// Releases an array QIBGetNewSkeletonAndSkin made (null is ignored).
void QIBFreeMatrices(MathLib::Matrix* matrices);
// Poses the skeleton into the animated array, then QIBUpdateMatrices.
void QIBApplyAnimations(ZULD::Skeleton* skeleton, Skin* skin, baseobj* object, MathLib::Matrix* animated,
                        MathLib::Matrix* accumulated);
// Accumulates the hierarchy from the animated matrices into the accumulated
// array and sets each bone matrix to offset x accumulated. Up to 256 bones
// the hierarchy is built in the scratchpad and moved out by DMA while the
// bone matrices are computed; larger tables, which the 16 KB scratchpad
// cannot hold, are accumulated in the accumulated array itself.
void QIBUpdateMatrices(ZULD::Skeleton* skeleton, Skin* skin, baseobj* object, MathLib::Matrix* animated,
                       MathLib::Matrix* accumulated);

// Bone queries on the first sub-model's bone table. Names and offset
// matrices are copied out (a name terminated, each valid until the next call
// of its query); null or -1 for a bad index, object, model or table.
const char* QIBGetBoneName(baseobj* object, int bone);
MathLib::Matrix const* QIBGetBoneOffsetMatrix(baseobj* object, ZULD::Skeleton* skeleton, int bone);
int QIBGetBoneParentID(baseobj* object, int bone);
int QIBFindNamedSubObjectID(baseobj* object, const char* name);
// The bone count of the object's first sub-model (0 without one).
int QIBGetBoneCount(baseobj* object);

// Switches.
void QIBSetPVSVisibility(baseobj* object, bool on);
void QIBSetBaseObjVisibility(baseobj* object, bool on);
bool QIBWasDrawnLastFrame(baseobj* object);
void QIBSetBaseObjFade(baseobj* object, float fade);
float QIBGetBaseObjFade(baseobj* object);
void QIBSetBaseObjSelfIllumination(baseobj* object, int r, int g, int b);
void QIBGetBaseObjSelfIllumination(baseobj* object, int& r, int& g, int& b);
void QIBSetBaseObjLightInfo(baseobj* object, int slot, int light, float intensity);
void QIBAttachRenderableToPanel(baseobj* object, bool on);

// Null destroys the sky dome set here, if any; otherwise a new sky dome
// draws the object's first sub-model (an existing one is not destroyed: the
// scene properties clear it first). The frame draws this dome in place of
// the package's.
void QIBSetBackgroundModel(baseobj const* object);
// The dome QIBSetBackgroundModel made, or null.
baseobj* QIBBackgroundModel();

} // namespace Vorn
