// Instance factories: the engine asks each whether it supports a resource's
// extension and lets the first that does build the renderable.
#pragma once

namespace RsrcManager {
class ResourceHandle;
}

namespace Vorn {

class IRenderable;

class InstanceFactory {
public:
    virtual ~InstanceFactory() {}
    // The extension (from the name's last '.') and its length (up to the
    // first '=' after that '.', else the rest of the name).
    virtual bool InstanceSupported(const char* extension, int length) const = 0;
    virtual IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle) = 0;
};

// The extension of a resource name and its length; null when the name has no '.'.
const char* GetTypeString(const char* name, int& length);

// The effect factory, then the glass factory: the instance of the first that
// accepts the name's extension, or null (no extension, no factory, or a name
// the factory does not make). The engine tries these before its models and
// sprites.
IRenderable* CreateEffectOrGlassInstance(const RsrcManager::ResourceHandle& handle);

} // namespace Vorn
