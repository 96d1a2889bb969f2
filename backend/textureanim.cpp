// Animated and composed textures from packages, and the white texture.
#include "backend/textureanim.h"

#include <cstring>

#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"

namespace {

std::uint32_t Word(std::uint32_t address) {
    const std::uint8_t* p = platform::hw::BusPointer(address, 4);
    std::uint32_t v = 0;
    if (p) std::memcpy(&v, p, 4);
    return v;
}

} // namespace

TTextureBase* TTextureAnimationInstance::FirstFrame() const {
    std::uint32_t animation = Word(mRecord + 12);
    if (!animation || Word(animation) == 0) return nullptr;
    std::uint32_t frames = Word(animation + 4);
    return frames ? TextureAt(Word(frames)) : nullptr;
}

void TTextureAnimationInstance::GetWidthHeight(unsigned int* width, unsigned int* height) {
    if (TTextureBase* t = FirstFrame()) t->GetWidthHeight(width, height);
    else *width = *height = 0;
}

void TTextureAnimationInstance::GetWidthHeightRaw(unsigned int& width, unsigned int& height) {
    if (TTextureBase* t = FirstFrame()) t->GetWidthHeightRaw(width, height);
    else width = height = 0;
}

bool TTextureAnimationInstance::Flipped() {
    TTextureBase* t = FirstFrame();
    return t && t->Flipped();
}

void TTextureComposition::GetWidthHeight(unsigned int* width, unsigned int* height) {
    *width = Word(mRecord + 12);
    *height = Word(mRecord + 16);
}

void TTextureComposition::GetWidthHeightRaw(unsigned int& width, unsigned int& height) {
    width = Word(mRecord + 12);
    height = Word(mRecord + 16);
}

void CreateWhiteTexture() {
    TBitmapHeader h{0, 8, 8, 3, 3};
    gWhiteTexture = LoadTexture(&h, nullptr, &LoadWhitePixels);
    gPointerTable[6].mAddress = gWhiteTexture ? gWhiteTexture->RecordAddress() : 0;
}
