// The effect factory and the packed colour of the effects.
#include "Vorn/ZUVEffect.h"

#include <strings.h>

#include "Vorn/ZUVCloth.h"
#include "Vorn/ZUVRope.h"
#include "Vorn/ZUVStratTrail.h"
#include "core/ResourceManager.h"

namespace Vorn {

// Makes effect objects from resource names and converts their colours to and from a packed word. A
// matching extension does not promise an object, since creation compares the whole name and
// returns null for unknown ones.
std::uint32_t PackColour(const Colour& c) { return c.value; }

Colour UnpackColour(std::uint32_t p) { return Colour::FromWord(p); }

bool ZUVEffectFactory::InstanceSupported(const char* extension, int length) const {
    // Only length characters are compared, so the extension needs no terminator; a negative length
    // has to fail before the cast makes it huge.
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
