// Test support for animation data: an in-memory archive the animation
// library reads its files from, and skinned model descriptions over the
// rigs our writer makes.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "Components/Zuld/Zuld.h"
#include "Vorn/FileManager.h"
#include "Vorn/ModelResource.h"
#include "Vorn/ResourceLoading.h"
#include "core/ResourceManager.h"
#include "tools/lib/ZuldWriter.h"

namespace rigtest {

class MemoryFile : public Vorn::IFile {
public:
    explicit MemoryFile(const tools::Bytes& b) : bytes(b) {}
    bool Read(void* out, int n) override {
        if (n < 0 || at + static_cast<size_t>(n) > bytes.size()) {
            at = bytes.size();
            return false;
        }
        if (n) std::memcpy(out, bytes.data() + at, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
        return true;
    }
    void Skip(int n) override { at = std::min(bytes.size(), at + static_cast<size_t>(std::max(n, 0))); }
    bool AtEOF() override { return at >= bytes.size(); }
    unsigned int GetSize() override { return static_cast<unsigned>(bytes.size()); }

private:
    const tools::Bytes& bytes;
    size_t at = 0;
};

// The files of one open archive, by case-insensitive name. Installed as the
// engine's file manager while it lives; the default pool is emptied when it
// goes so templates do not outlive their files.
class MemoryArchive : public Vorn::IFileManager {
public:
    MemoryArchive() {
        saved = Vorn::EngineFileManager();
        Vorn::SetEngineFileManager(this);
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&ZULD::g_skeletonTemplateFactory);
    }
    ~MemoryArchive() override {
        RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->EmptyAsynchronously();
        Vorn::SetEngineFileManager(saved);
    }
    void Add(const std::string& name, tools::Bytes data) { files[Key(name)] = std::move(data); }
    Vorn::IWad* OpenWAD(const char*, Vorn::ResourceType, Vorn::OpenWadFlag) override { return nullptr; }
    Vorn::IWad* GetCurWAD() override { return nullptr; }
    void CloseWAD() override {}
    Vorn::IFile* OpenFile(const char* name, Vorn::ResourceType) override {
        auto it = files.find(Key(name ? name : ""));
        return it == files.end() ? nullptr : new MemoryFile(it->second);
    }

    std::map<std::string, tools::Bytes> files;

private:
    static std::string Key(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    Vorn::IFileManager* saved;
};

inline MathLib::Matrix FromRows(const std::vector<float>& m) {
    MathLib::Matrix r;
    for (int i = 0; i < 4; ++i)
        r.row[i] = MathLib::Vec4f{m[static_cast<size_t>(4 * i)], m[static_cast<size_t>(4 * i + 1)],
                                  m[static_cast<size_t>(4 * i + 2)], m[static_cast<size_t>(4 * i + 3)]};
    return r;
}

// The demo walker's model: its bones at rest, skinned by "Walker.skt".
inline Vorn::ModelDesc WalkerModel() {
    Vorn::ModelDesc d;
    const auto rest = tools::WalkerRig::RestMatrices();
    const auto parents = tools::WalkerRig::Parents();
    const tools::ZSkeleton s = tools::WalkerRig::Skeleton();
    for (size_t i = 0; i < rest.size(); ++i) d.bones.push_back({s.boneNames[i], parents[i], FromRows(rest[i])});
    d.skeletonName = "Walker.skt";
    return d;
}

inline void AddWalker(MemoryArchive& files) {
    files.Add("Walker.skt", tools::WriteSkeleton(tools::WalkerRig::Skeleton()));
    files.Add("Turn.kfa", tools::WriteAnimation(tools::WalkerRig::Turn()));
}

} // namespace rigtest
