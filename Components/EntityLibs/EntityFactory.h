// Entity factories and the registry that maps class ids to them.
#pragma once

#include <map>

#include "Components/EntityLibs/Entity.h"

class PersistData;

// The class-id rule: the sum over the name's characters of the character
// (lower-case letters upper-cased, taken as a signed byte) times its index.
int EntityClassIDFromName(const char* name);

class EntityFactory {
public:
    virtual ~EntityFactory() {}
    virtual int GetVersionID() const = 0;
    virtual int GetEntityID() const = 0;
    virtual int GetParentEntityID() const = 0;
    virtual Entity* Create() const = 0;
    virtual const char* GetName() const = 0;
    virtual const void* GetParamList() const { return nullptr; }
    virtual int GetNumParams() const = 0;
    virtual void DeleteThis() const {}
    virtual int GetNumDependentEntities() const { return 0; }
    virtual int GetDependent(int) const { return 0; }
    virtual int GetNumDependentModels() const { return 0; }
    virtual const char* GetDependentModel(int) const { return nullptr; }
    virtual const char* GetDefaultModel() { return nullptr; }
    virtual int GetDependant(int) const { return 0; }
    virtual const char* GetDependantResource(int) const { return ""; }
};

// A factory whose class and base are known by name; Create is left to the
// class's own factory.
class NamedEntityFactory : public EntityFactory {
public:
    constexpr NamedEntityFactory(const char* name, const char* parentName, int version, int params)
        : name(name), parentName(parentName), version(version), params(params) {}
    int GetVersionID() const override { return version; }
    int GetEntityID() const override { return EntityClassIDFromName(name); }
    int GetParentEntityID() const override { return parentName ? EntityClassIDFromName(parentName) : 0; }
    const char* GetName() const override { return name; }
    int GetNumParams() const override { return params; }

private:
    const char* name;
    const char* parentName;
    int version;
    int params;
};

// The factory of an entity class T (allocated in entity memory; null when
// the memory is exhausted).
template <class T> class EntityFactoryOf : public NamedEntityFactory {
public:
    using NamedEntityFactory::NamedEntityFactory;
    Entity* Create() const override { return new T; }
};

typedef int (*FactoryCountProc)();
typedef EntityFactory* (*FactoryGetProc)(int);

class EntityList {
public:
    void AddFactoryList(FactoryCountProc count, FactoryGetProc get);
    void Clear();
    EntityFactory* FindEntityFactory(int classId) const;
    // Null, with a message, for a class id without a factory.
    Entity* Spawn(int classId, int parentId, SpawnData* block);
    Entity* Instantiate(PersistData* record);
    int GetNumFactories() const { return static_cast<int>(factories.size()); }

private:
    std::map<int, EntityFactory*> factories;
};

extern EntityList theEntityList;

// The game's factory table.
int GetNumAIFactories();
EntityFactory* GetAIFactory(int i);
