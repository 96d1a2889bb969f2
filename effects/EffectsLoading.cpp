// Effects as level resources: the dependency handler reads ".particlesystem"
// files into value trees once per level, Load builds running systems from
// them by name, and the fire-and-forget list holds spawned effects until
// they finish.
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "Vorn/Dependency.h"
#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/DbgPrint.h"
#include "effects/EffectsFxps.h"
#include "effects/EffectsRegistry.h"
#include "effects/EffectsUtil.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "world/World.h"

namespace EffectsUtil {

namespace {

const char kSystemType[] = "Effects::IParticleSystem*";

bool Tracing() {
    return platform::TraceOn("effects");
}

struct Spawned {
    Effects::IParticleSystem* system;
    std::string name;
    float startTime;
};

std::vector<Spawned>& SpawnedList() {
    static std::vector<Spawned> list;
    return list;
}

std::vector<Effects::IParticleSystem*>& SystemsView() {
    static std::vector<Effects::IParticleSystem*> view;
    return view;
}

float WorldTime() {
    return theWorld ? theWorld->gameTime : 0.0f;
}

// The first of the system's required members the description leaves
// unset (or sets to no object), or null when all are there.
const char* UnsetMember(IValue* root) {
    IObjectValue* o = root ? root->GetObjectValueInterface() : nullptr;
    IStructValue* params = o ? o->GetParams() : nullptr;
    if (!params) return "the root";
    for (const char* n : {"renderer", "emitter", "colour", "size", "texture", "blend", "movement"}) {
        IValue* v = params->GetMember(n);
        IObjectValue* member = v ? v->GetObjectValueInterface() : nullptr;
        if (!member || !member->GetConstructor()) return n;
    }
    return nullptr;
}

// For the trace of a refused build.
std::string MissingMember(IValue* root) {
    const char* n = UnsetMember(root);
    return n ? n : "a member";
}

// Why a tree read from a file can never be built into a particle system,
// or empty. A text cut short, or one missing a final "!", still reads: the
// value left on top is then a piece of the description.
std::string UnusableTree(IValue* root) {
    const TypeName* type = ValueTypeName(root);
    if (!type || *type != kSystemType)
        return std::string("the text does not end with a particle system (its last value is ") +
               (type ? "a \"" + *type + "\"" : std::string("of no type")) +
               "): it is cut short or misses a final \"!\"";
    if (const char* n = UnsetMember(root))
        return std::string("the particle system has no ") + n + " (is the text cut short?)";
    IObjectValue* o = root->GetObjectValueInterface();
    IStructValue* params = o ? o->GetParams() : nullptr;
    if (!params) return {};
    std::string fault = EmitterFault(params->GetMember("emitter"));
    for (const char* n : {"colour", "size"})
        if (fault.empty()) fault = AttributeFault(params->GetMember(n));
    // The further attributes (a constant lifetime among them): one that
    // cannot be built would be left out, and the system run without it.
    IValue* misc = params->GetMember("miscAttributes");
    if (IArrayValue* list = misc ? misc->GetArrayValueInterface() : nullptr)
        for (int i = 0; fault.empty() && i < list->GetNumElements(); ++i) fault = AttributeFault(list->GetElement(i));
    return fault;
}

// Builds a system from the cached tree; the trace says for whom.
Effects::IParticleSystem* Build(char const* name, std::string const& forWhom) {
    const std::string what = std::string(name ? name : "") + (forWhom.empty() ? "" : " " + forWhom);
    IValue* root = dependencyHandler.Find(name);
    if (!root) {
        if (Tracing()) scePrintf("effects: load %s: not cached\n", what.c_str());
        // An effect asked for that no archive of the level offered is
        // missing data (one read and refused was said then): said once a
        // name until the level's effects are cleared.
        if (name && *name && !dependencyHandler.failed.count(name) && dependencyHandler.missing.insert(name).second)
            platform::ReportToUser(platform::LineKind::MissingData,
                                   "effect file %s: not in the level's archives; the effect is not available\n", name);
        return nullptr;
    }
    // Only a particle system's description can be built into one: any other
    // root would write something else where the pointer goes.
    const TypeName* type = ValueTypeName(root);
    if (!type || *type != kSystemType) {
        if (Tracing()) scePrintf("effects: load %s: refused: the root\n", what.c_str());
        return nullptr;
    }
    Effects::IParticleSystem* system = nullptr;
    Instantiate(root, &system);
    if (Tracing())
        scePrintf("effects: load %s: %s\n", what.c_str(), system ? "built" : ("refused: " + MissingMember(root)).c_str());
    return system;
}

std::string At(MathLib::Matrix const& m) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "at (%g, %g, %g)", double(m.row[3].x), double(m.row[3].y), double(m.row[3].z));
    return buffer;
}

// Binds a value under a name for one build and removes it afterwards.
Effects::IParticleSystem* BuildWith(char const* name, char const* bindName, IValue* value,
                                    std::string const& forWhom) {
    Registry().BindValue(bindName, value);
    Effects::IParticleSystem* system = Build(name, forWhom);
    Registry().UnbindValue(bindName);
    return system;
}

} // namespace

DependencyHandler dependencyHandler;

DependencyHandler::~DependencyHandler() {
    // The cached trees are the handler's: they go with it when the program
    // ends. Nothing is traced here: the settings that say which channels are
    // on may already be gone by the time static objects are destroyed.
    for (auto& [name, tree] : cache) delete tree;
    cache.clear();
}

bool DependencyHandler::HandleDependency(const char* name, const char* type, int typeLength) {
    if (!type || typeLength < 0 || strncasecmp(type, ".particlesystem", std::size_t(typeLength)) != 0) return false;
    DbgPrint("EffectsUtil::DependencyHandler::HandleDependency(\"%s\")\n", name ? name : "");
    if (!name) return true;
    if (cache.count(name) || failed.count(name)) return true;
    Vorn::IFileManager* files = ::theVorn ? ::theVorn->GetFileManager() : nullptr;
    Vorn::IFile* file = files ? files->OpenFile(name, Vorn::ResourceType(0)) : nullptr;
    const bool opened = file != nullptr; // Parse takes the file and deletes it
    std::string reason;
    IValue* tree = nullptr;
    if (!file) {
        reason = "cannot open";
    } else {
        tree = Parse(file, &reason);
    }
    if (tree) {
        reason = UnusableTree(tree);
        if (!reason.empty()) {
            delete tree;
            tree = nullptr;
        }
    }
    if (!tree) {
        // A broken or missing effect is the disc's fault: said once, and
        // not tried again until the level's effects are cleared.
        failed.insert(name);
        if (Tracing()) scePrintf("effects: %s not read: %s\n", name, reason.c_str());
        platform::ReportToUser(opened ? platform::LineKind::RefusedData : platform::LineKind::MissingData,
                               "effect file %s: %s; the effect is not available\n", name, reason.c_str());
        return true;
    }
    if (Tracing()) scePrintf("effects: read %s: %d values\n", name, CountValues(tree));
    cache[name] = tree;
    return true;
}

IValue* DependencyHandler::Find(char const* name) const {
    if (!name) return nullptr;
    auto it = cache.find(name);
    return it == cache.end() ? nullptr : it->second;
}

void DependencyHandler::Clear() {
    const int n = int(cache.size());
    for (auto& [name, tree] : cache) delete tree;
    cache.clear();
    failed.clear();
    missing.clear();
    if (Tracing() && n > 0) scePrintf("effects: cache cleared: %d effects\n", n);
}

void ConstructUnit() {
    ConstructRegistry();
    // The editor's control sets and maps, the handler and the
    // fire-and-forget list are static objects, built (the control sets
    // constant, the others empty) before main; nothing more to do for them
    // here.
}

void OpenDependencyHandler() {
    ConstructRegistry();
    Register_SimpleParticleSystem();
    Register_Effects_VornPointSpriteParticleRenderer();
    Register_Effects_VornLimitedSizePointSpriteParticleRenderer();
    RegisterParticleConstructors();
    if (Tracing())
        scePrintf("effects: registry opened: %d types, %d constructors\n", int(globalEnvironment.types.size()),
                  int(globalEnvironment.constructors.size()));
    if (::theVorn && ::theVorn->GetDependencyManager())
        ::theVorn->GetDependencyManager()->AddDependencyHandler(&dependencyHandler);
}

void ClearDependencyHandler() {
    dependencyHandler.Clear();
}

void CloseDependencyHandler() {
    if (::theVorn && ::theVorn->GetDependencyManager())
        ::theVorn->GetDependencyManager()->RemoveDependencyHandler(&dependencyHandler);
    dependencyHandler.Clear();
}

Effects::IParticleSystem* Load(char const* name) {
    return Build(name, "");
}

Effects::IParticleSystem* Load(char const* name, int entityId) {
    Register_Int();
    IValue* id = ReverseInstantiate(Registry().GetType("int"), &entityId);
    return BuildWith(name, "EntityId", id, "for entity " + std::to_string(entityId));
}

Effects::IParticleSystem* Load(char const* name, MathLib::Matrix const& transform) {
    Register_Matrix();
    IValue* m = ReverseInstantiate(Registry().GetType("Matrix"), &transform);
    return BuildWith(name, "Transform", m, At(transform));
}

namespace Persistent {

void Spawn(char const* name, MathLib::Matrix const& transform) {
    const bool trace = Tracing();
    Effects::IParticleSystem* system = Load(name, transform);
    const char* effect = name ? name : "";
    if (!system) {
        if (trace) scePrintf("effects: spawn %s %s: not cached\n", effect, At(transform).c_str());
        return;
    }
    const float now = WorldTime();
    const bool started = system->Initialise() && system->Start(now);
    if (trace) scePrintf("effects: spawn %s %s: %s\n", effect, At(transform).c_str(), started ? "started" : "not started");
    SpawnedList().push_back({system, effect, now});
    SystemsView().push_back(system);
}

void Update(float time) {
    auto& list = SpawnedList();
    for (std::size_t i = 0; i < list.size();) {
        Effects::IParticleSystem* system = list[i].system;
        system->Update(time);
        if (system->IsFinished()) {
            if (Tracing())
                scePrintf("effects: fire-and-forget %s finished after %.2f s\n", list[i].name.c_str(),
                          double(time - list[i].startTime));
            delete system;
            list.erase(list.begin() + std::ptrdiff_t(i));
            SystemsView().erase(SystemsView().begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void Reset() {
    for (Spawned& s : SpawnedList()) delete s.system;
    SpawnedList().clear();
    SystemsView().clear();
}

std::vector<Effects::IParticleSystem*> const& Systems() {
    return SystemsView();
}

} // namespace Persistent

} // namespace EffectsUtil
