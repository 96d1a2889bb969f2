// The engine's named-variable store: integer variables under names the
// game and the engine share (for example "DebugControlsEnabled"). A name
// never set reads as the caller's fallback.
#pragma once

#include <map>
#include <string>

namespace Vorn {

class IVariableManager {
public:
    virtual ~IVariableManager() = default;
    virtual void SetVariable(const char* name, int value) = 0;
    virtual int GetVariable(const char* name, int fallback) const = 0;
    virtual bool HasVariable(const char* name) const = 0;
};

class VariableManager : public IVariableManager {
public:
    void SetVariable(const char* name, int value) override {
        if (name) values[name] = value;
    }
    int GetVariable(const char* name, int fallback) const override {
        if (!name) return fallback;
        const auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    bool HasVariable(const char* name) const override { return name && values.count(name) != 0; }
    void Clear() { values.clear(); }

private:
    std::map<std::string, int> values;
};

} // namespace Vorn
