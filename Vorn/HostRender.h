// Shader resources (the materials of immediate triangles and quads).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vorn/Render.h"
#include "core/ResourceManager.h"

namespace Vorn {

// A ".shader" resource: its file's text. It is also the material that
// triangles are drawn with when no package holds a texture of its name.
class ShaderResource : public RsrcManager::IResource, public IMaterial {
public:
    ShaderResource(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
    const char* GetName() const override { return name_.c_str(); }
    const std::string& GetText() const { return text_; }

private:
    std::string name_;
    std::string text_;
};

// Loads ".shader" entries as ShaderResource.
class ShaderResourceFactory : public RsrcManager::IResourceFactory {
public:
    RsrcManager::IResource* LoadResource(RsrcManager::FileLoader* loader, const char* name, const char* extension,
                                         int extensionLength, RsrcManager::ResourcePool* pool) override;
};

// The shader resource the handle's pool holds under that name, or null.
ShaderResource* FindShaderResource(const RsrcManager::ResourceHandle& handle);

} // namespace Vorn
