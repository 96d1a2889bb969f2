// The archive file manager: files come out of ".wad" archives, from the disc
// or from the development host.
#pragma once

#include "Vorn/FileManager.h"

namespace Vorn {

class WADFileManager : public IFileManager {
public:
    ~WADFileManager() override {}
    // 1: disc, 3: development host.
    virtual int GetMediaType() const { return 3; }
    virtual const char* GetTitleName() const { return nullptr; }
    // Prefix of host paths; null when there is none.
    virtual const char* GetHostFilePrefix() const { return nullptr; }
};

} // namespace Vorn
