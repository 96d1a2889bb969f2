// The renderer's input manager as the rest of the program sees it. The input
// library's manager is handed out through this interface.
#pragma once

namespace Vorn {

class IInputManager {
public:
    virtual ~IInputManager() {}
};

} // namespace Vorn
