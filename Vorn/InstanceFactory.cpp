// The effect and glass instance factories in the engine's order.
#include "Vorn/InstanceFactory.h"

#include <cstring>

#include "Vorn/Glass.h"
#include "Vorn/ZUVEffect.h"
#include "core/ResourceManager.h"

namespace Vorn {

const char* GetTypeString(const char* name, int& length) {
    length = 0;
    if (!name) return nullptr;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return nullptr;
    const char* equals = std::strchr(dot, '=');
    length = static_cast<int>(equals ? equals - dot : static_cast<long>(std::strlen(dot)));
    return dot;
}

IRenderable* CreateEffectOrGlassInstance(const RsrcManager::ResourceHandle& handle) {
    static ZUVEffectFactory effects;
    static GlassFactory glass;
    int length = 0;
    const char* extension = GetTypeString(handle.name, length);
    if (!extension) return nullptr;
    InstanceFactory* factories[] = {&effects, &glass};
    for (InstanceFactory* f : factories)
        if (f->InstanceSupported(extension, length)) return f->CreateInstance(handle);
    return nullptr;
}

} // namespace Vorn
