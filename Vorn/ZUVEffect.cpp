// The effect factory and the packed colour of the effects.
#include "Vorn/ZUVEffect.h"

#include <strings.h>

#include "Vorn/ZUVCloth.h"
#include "Vorn/ZUVRope.h"
#include "Vorn/ZUVStratTrail.h"
#include "core/ResourceManager.h"

namespace Vorn {

namespace {
std::uint32_t Channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
}
} // namespace

std::uint32_t PackColour(const Colour& c) {
    return Channel(c.a) << 24 | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b);
}

Colour UnpackColour(std::uint32_t p) {
    return Colour(static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff),
                  static_cast<int>(p >> 24 & 0xff));
}

bool ZUVEffectFactory::InstanceSupported(const char* extension, int length) const {
    return extension && length >= 0 && strncasecmp(extension, ".zuveffect", static_cast<std::size_t>(length)) == 0;
}

IRenderable* ZUVEffectFactory::CreateInstance(const RsrcManager::ResourceHandle& handle) {
    if (!handle.name) return nullptr;
    if (strcasecmp(handle.name, "StratTrail.zuveffect") == 0) return new ZUVStratTrailPlatSpec;
    if (strcasecmp(handle.name, "Cloth.zuveffect") == 0) return new ZUVClothPlatSpec;
    if (strcasecmp(handle.name, "Rope.zuveffect") == 0) return new ZUVRope;
    return nullptr;
}

} // namespace Vorn
