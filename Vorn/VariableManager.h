// The engine's named-variable store as the game asks for it: integer
// variables under names the game and the engine share (for example
// "DebugControlsEnabled"), a name never set reading as the caller's
// fallback. This program's engine offers none (IVorn::GetVariableManager is
// null), so the game's uses of it are skipped.
#pragma once

namespace Vorn {

class IVariableManager {
public:
    virtual ~IVariableManager() = default;
    virtual void SetVariable(const char* name, int value) = 0;
    virtual int GetVariable(const char* name, int fallback) const = 0;
    virtual bool HasVariable(const char* name) const = 0;
};

} // namespace Vorn
