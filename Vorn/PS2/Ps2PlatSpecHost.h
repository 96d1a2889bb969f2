// The development host's archive reader.
#pragma once

#include "Vorn/FileManager.h"

namespace Vorn {

class Ps2PlatSpecHost : public IWadPlatformSpecific {
public:
    ~Ps2PlatSpecHost() override;
    bool OpenWAD(const char* name) override;
    void CloseWAD() override;
    int Read(void* buffer, int count) override;
    int Tell() override;
    bool Seek(int position) override;
    int GetSize() override;

private:
    int handle_ = -1;
    int position_ = 0; // the handle's offset, kept here (see Tell)
};

extern Ps2PlatSpecHost& ps2PlatSpecHost;

} // namespace Vorn
