// Shader resources and screen sprites.
#include "Vorn/HostRender.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "Vorn/FileManager.h"
#include "Vorn/InstanceFactory.h"
#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBFrame.h"

namespace Vorn {

namespace {
// A shader file is small text; anything larger is not one of ours.
constexpr unsigned int kMaxShaderBytes = 65536;

} // namespace

ShaderResource* FindShaderResource(const RsrcManager::ResourceHandle& handle) {
    if (!handle.pool || !handle.name) return nullptr;
    std::string key;
    if (!RsrcManager::ResourcePool::NormaliseName(handle.name, key)) return nullptr;
    auto it = handle.pool->resources.find(key);
    // The cast gives null when the pool holds another kind of resource under that name. Nothing is
    // loaded here.
    return it == handle.pool->resources.end() ? nullptr : dynamic_cast<ShaderResource*>(it->second);
}

RsrcManager::IResource* ShaderResourceFactory::LoadResource(RsrcManager::FileLoader* loader, const char* name,
                                                    const char* extension, int extensionLength,
                                                    RsrcManager::ResourcePool*) {
    static constexpr char kExt[] = ".shader";
    const int want = static_cast<int>(sizeof kExt - 1);
    if (!loader || !name || !extension) return nullptr;
    // Counting stops at 8, enough to tell the 7 characters of ".shader" from anything longer. The
    // smaller of this and the caller's length must be 7, so ".shader=x" passes with a given length
    // of 7 but not with 9.
    const int length = static_cast<int>(::strnlen(extension, static_cast<std::size_t>(want) + 1));
    if ((extensionLength < length ? extensionLength : length) != want || ::strncasecmp(extension, kExt, want) != 0)
        return nullptr;
    IFile* file = loader->LoadFile(name, kResourceFile);
    if (!file) return nullptr;
    std::string text;
    unsigned int size = file->GetSize();
    // A file over the limit is not read, and a failed read clears the text; either way a resource
    // with empty text is still returned. Only a file that cannot be opened gives null.
    if (size <= kMaxShaderBytes) {
        text.resize(size);
        if (size && !file->Read(text.data(), static_cast<int>(size))) text.clear();
    }
    // The caller of LoadFile owns the entry; the text has been copied out by now.
    delete file;
    return new ShaderResource(name, text);
}

} // namespace Vorn
