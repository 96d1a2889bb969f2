// The archive file manager: files come out of one open ".wad" archive, read
// from the disc or from the development host.
#pragma once

#include "Vorn/FileManager.h"

namespace Vorn {

class WADFileManager : public IFileManager {
public:
    ~WADFileManager() override;
    IWad* OpenWAD(const char* name, ResourceType type, OpenWadFlag flag) override;
    IWad* GetCurWAD() override { return current_; }
    void CloseWAD() override;
    IFile* OpenFile(const char* name, ResourceType type) override;
    const char* GetLocalFilename(const char*, ResourceType) override { return nullptr; }
    bool LastPackageLoaded() const override { return packageLoaded_; }
    virtual const char* GetWADDirectory() const { return "d:\\"; }
    virtual const char* GetServerIPAddress() const { return nullptr; }
    // The game's subclass gives the title, the host prefix and the media
    // type (GetMediaType: 1 disc, 3 development host).
    virtual const char* GetTitleName() const { return nullptr; }
    virtual const char* GetPlatformName() const { return nullptr; }
    // Prefix of host paths; null when there is none.
    virtual const char* GetHostFilePrefix() const { return nullptr; }

private:
    IWad* current_ = nullptr;
    bool packageLoaded_ = true;
};

// The development file-server handshake for an archive (only the first name
// is used). Runs only when the host holds ".fileserv" reading "ACTIVE".
void PrepareBinaryWAD(const char* name, const char* unused, const WADFileManager& manager);

// How many times the handshake polls for "DONE" before it gives up.
constexpr int kFileServerPollLimit = 1000;

} // namespace Vorn
