// The renderer's file manager interface: the engine opens every file it
// reads through the file manager it was started with.
#pragma once

namespace Vorn {

class IFileManager {
public:
    virtual ~IFileManager() {}
};

} // namespace Vorn
