// Resource dependencies: a loaded resource names further files it needs; the
// dependency manager offers each one to its handlers until one takes it.
#pragma once

#include <vector>

namespace Vorn {

class IDependencyHandler {
public:
    virtual ~IDependencyHandler() {}
    // True when the handler took the dependency.
    virtual bool HandleDependency(const char* fileName, const char* type, int typeLength) = 0;
};

class IDependencyManager {
public:
    virtual ~IDependencyManager() {}
    virtual bool HandleDependency(const char* fileName, const char* type, int typeLength) = 0;
    virtual void AddDependencyHandler(IDependencyHandler* handler) = 0;
    virtual void RemoveDependencyHandler(IDependencyHandler* handler) = 0;
    // Forgets every handler (the handlers are not deleted).
    virtual void ClearDependencyHandlers() = 0;
};

// The engine's dependency manager: handlers are kept in the order they were
// added (each once, whatever their addresses) and asked in that order, so
// the first taker is the same in every run.
class DependencyManager : public IDependencyManager {
public:
    ~DependencyManager() override { ClearDependencyHandlers(); }
    bool HandleDependency(const char* fileName, const char* type, int typeLength) override;
    void AddDependencyHandler(IDependencyHandler* handler) override;
    void RemoveDependencyHandler(IDependencyHandler* handler) override;
    void ClearDependencyHandlers() override { handlers.clear(); }

private:
    std::vector<IDependencyHandler*> handlers;
};

} // namespace Vorn
