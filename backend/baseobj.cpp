// Base-object trees: linking, resetting and destroying objects.
#include "backend/baseobj.h"

#include <cstdio>

#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/renderer.h"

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

namespace {

float InvBrightness() { return GameData && GameData->mRenderer ? GameData->mRenderer->mInvBrightness : 1.0f; }

// Truncates to an integer and limits it to 0-255.
std::uint32_t Clamp(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint32_t>(static_cast<int>(v));
}

std::uint32_t Channel(std::uint32_t rgba, int i) { return (rgba >> (8 * i)) & 0xFF; }

std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

} // namespace

namespace {
std::uint32_t Overload(const baseobj& o, std::uint32_t colour, float factor) {
    std::uint32_t c[3];
    if (o.mFlags & baseobj::kColourOverride) {
        for (int i = 0; i < 3; ++i) c[i] = Clamp(float(int(Channel(colour, i)) + o.mSelfIllumination[i]) * factor);
        return Pack(c[0], c[1], c[2], Clamp(float(Channel(colour, 3)) * o.mFade));
    }
    for (int i = 0; i < 3; ++i) c[i] = Clamp(float(Channel(colour, i)) * factor);
    return Pack(c[0], c[1], c[2], Channel(colour, 3));
}
} // namespace

std::uint32_t baseobj::ColourOverload(material* t) const { return Overload(*this, t->Colour(), InvBrightness()); }

std::uint32_t baseobj::SelfIlluminationOverload(material* t) const {
    return Overload(*this, t->SelfIllumination(), InvBrightness() * 0.5f);
}

std::uint32_t baseobj::UnlitIllumination(material* t) const {
    const float* ambient = GameData ? GameData->mAmbientColour : nullptr;
    const std::uint32_t s = t->SelfIllumination();
    std::uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
        int amb = ambient ? static_cast<int>(ambient[i] * 255.0f) : 0;
        c[i] = Clamp(float(int(Channel(s, i)) + amb) * InvBrightness());
    }
    return Pack(c[0], c[1], c[2], Channel(s, 3));
}
