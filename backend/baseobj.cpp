// Base-object trees: linking, resetting and destroying objects.
#include "backend/baseobj.h"

#include <cstdio>

#include "backend/gamedata.h"
#include "backend/memorymanager.h"

void* baseobjbase::operator new(std::size_t bytes) { return ::operator new(bytes); }
void baseobjbase::operator delete(void* p) { TDynamicMemoryManager::Release(p); }

void baseobjrootnode::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    baseobj* child = mFirstChild;
    while (child) {
        baseobj* next = child->mNextSibling; // read before the child draws
        child->Draw(renderer, parent);
        child = next;
    }
}

baseobjrootnode::~baseobjrootnode() {
    while (mFirstChild) delete mFirstChild; // each child unlinks itself
}

baseobj::baseobj(baseobjrootnode* parent) {
    mLightDirections = MathLib::Matrix::_zero;
    mLightDirections.row[3] = MathLib::Vec4f{1, 1, 1, 0};
    for (auto& b : mBounds) b = MathLib::Vec4f{0, 0, 0, 0};
    mBoundSphere = MathLib::Vec4f{0, 0, 0, 0};
    LinkUnder(parent);
    Reset();
}

baseobj::~baseobj() { Unlink(); }

void baseobj::Reset() {
    mMatrix = MathLib::Matrix::_identity;
    mLightColours = MathLib::Matrix::_zero;
    mBoundScale = MathLib::Vec4f{1, 1, 1, 1};
    mLastPosition = MathLib::Vec4f{3.40282347e38f, 0, 0, 0};
    mDepthScale = 1.0f;
    mDepthOffset = 0.0f;
    mVisible = 1;
    mFlags = kTrackPosition;
    mFade = 1.0f;
    mSelfIllumination[0] = mSelfIllumination[1] = mSelfIllumination[2] = 0;
    mPvsFrame = mDrawnFrame = GameData ? GameData->mFrameCount : 0;
    mPvsVisible = 1;
}

void baseobj::Unlink() {
    if (mPrevSibling) mPrevSibling->mNextSibling = mNextSibling;
    else if (mParent && mParent->mFirstChild == this) mParent->mFirstChild = mNextSibling;
    if (mNextSibling) mNextSibling->mPrevSibling = mPrevSibling;
    mNextSibling = mPrevSibling = nullptr;
    mParent = nullptr;
}

void baseobj::LinkUnder(baseobjrootnode* parent) {
    mParent = parent;
    if (!parent) return;
    mNextSibling = parent->mFirstChild;
    mPrevSibling = nullptr;
    if (mNextSibling) mNextSibling->mPrevSibling = this;
    parent->mFirstChild = this;
}

bool baseobj::Relink(baseobjrootnode* parent) {
    for (baseobjrootnode* p = parent; p;) {
        if (p == this) {
            std::printf("Base objects: object %p cannot hang under itself or a descendant\n", static_cast<void*>(this));
            return false;
        }
        auto* o = dynamic_cast<baseobj*>(p);
        p = o ? o->mParent : nullptr;
    }
    Unlink();
    LinkUnder(parent);
    return true;
}

void baseobj::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    baseobjrootnode::Draw(renderer, mMatrix * parent);
}

void animatedbaseobj::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    mWorldMatrix = mMatrix * parent;
    baseobj::Draw(renderer, parent);
}
