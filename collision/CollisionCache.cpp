/*
 * Turns collision files into cached shape data and keeps that data alive while anything uses it.
 * The dependency callback checks the extension, reads the whole file into memory and passes it
 * through the checked reader and the builder, and the result goes into a map keyed by file name.
 * Instances bind to a cached entry by count. Clearing the cache frees the unbound entries at once
 * and parks the bound ones as orphans, which go at their last unbind. The handler must be
 * registered with the renderer's dependency manager before any file reaches it that way.
 */
#include "collision/CollisionCache.h"

#include <strings.h>

#include <cstring>

#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "collision/CollFile.h"
#include "core/DbgPrint.h"
#include "core/DebugOutput.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/host/GameWarnings.h"

CollisionDependencyHandler theCollHandler;

namespace VEXACollision {

// The destructor calls this too, so elements and count are reset and a second call finds nothing
// to free.
void SC_AnimBoxList::Clear() {
    if (elements) {
        for (std::uint32_t i = count; i-- > 0;) {
            SC_AnimBox& e = elements[i];
            // The owned flag separates lists built from a file from the copies made by
            // CollisionInstance, which leave it 0 because they share the cached trees.
            if (e.owned && e.tree) delete e.tree; // its blocks go with it: vertices, triangles, nodes
            if (e.object) DeleteAnimBoxObject(e.object);
        }
        delete[] elements;
    }
    elements = nullptr;
    count = 0;
}

} // namespace VEXACollision

namespace {

// CollisionData holds raw pointers and has no destructor, so dropping the vectors alone would leak
// the shapes. Deleting the box list also frees the trees it owns. Each entry is reset afterwards,
// so a repeated call deletes nothing twice.
void FreeContent(CollisionFileContent& f) {
    for (auto& set : f.sets)
        for (CollisionData& d : set) {
            delete d.tree;
            delete d.capsules;
            delete d.sphere;
            delete d.boxes;
            d = CollisionData{};
        }
    f.sets.clear();
}

// The file's shapes from what the checked reader found.
std::unique_ptr<CollisionFileContent> Build(Collision::CollFileData& file) {
    // Sets and entries keep the positions they have in the file. CollisionInstance numbers the
    // shapes by walking them in this order.
    auto out = std::make_unique<CollisionFileContent>();
    out->sets.resize(file.sets.size());
    // After the first failure the && chains skip every later LoadBTree and Allocate, but the walk
    // goes on. Each new shape is stored in out as soon as it is made, so one FreeContent at the
    // end reaches them all.
    bool ok = true;
    for (std::size_t s = 0; s < file.sets.size(); ++s) {
        out->sets[s].resize(file.sets[s].size());
        for (std::size_t e = 0; e < file.sets[s].size(); ++e) {
            Collision::CollEntry& in = file.sets[s][e];
            CollisionData& d = out->sets[s][e];
            if (in.tri) {
                d.tree = new Collision::BTree;
                ok = ok && Collision::LoadBTree(*in.tri, *d.tree);
            }
            if (in.sphere) {
                d.sphere = new Collision::STree;
                for (unsigned i = 0; i < Collision::SphereTreeRec::kNodes; ++i) {
                    const auto& n = in.sphere->nodes[i];
                    Collision::STreeNode& o = d.sphere->nodes[i];
                    o.sphere.v = MathLib::Vec4f{n.sphere[0], n.sphere[1], n.sphere[2], n.sphere[3]};
                    o.id = n.id, o.state = n.state, o.lookFor = n.lookFor, o.iAm = n.iAm, o.bone = n.bone;
                    o.reserved0 = n.reserved0, o.reserved1 = n.reserved1;
                }
                d.sphere->enabled = in.sphere->enabled;
                d.sphere->lastIndex = in.sphere->last;
                std::memcpy(d.sphere->reserved, in.sphere->tail, sizeof d.sphere->reserved);
            }
            if (in.capsules) {
                d.capsules = new Collision::MC_CapsuleList;
                const std::uint32_t n = static_cast<std::uint32_t>(in.capsules->size());
                ok = ok && d.capsules->Allocate(n);
                // Testing ok here keeps the loop from writing to capsules whose allocation failed.
                for (std::uint32_t i = 0; ok && i < n; ++i) {
                    const auto& c = (*in.capsules)[i];
                    Collision::MC_Capsule& o = d.capsules->Capsules()[i];
                    o.a = MathLib::Vec4f{c.a[0], c.a[1], c.a[2], c.a[3]};
                    o.b = MathLib::Vec4f{c.b[0], c.b[1], c.b[2], c.b[3]};
                    o.radius = c.radius, o.lookFor = c.lookFor, o.iAm = c.iAm, o.id = c.id, o.bone = c.bone;
                    o.reserved = c.reserved;
                }
            }
            if (in.boxes) {
                d.boxes = new VEXACollision::SC_AnimBoxList;
                d.boxes->count = static_cast<std::uint32_t>(in.boxes->size());
                // A list with no boxes still exists with count 0 and null elements, so it takes up
                // an index in CollisionInstance like any other list.
                d.boxes->elements = d.boxes->count ? new VEXACollision::SC_AnimBox[d.boxes->count] : nullptr;
                for (std::uint32_t i = 0; i < d.boxes->count; ++i) {
                    VEXACollision::SC_AnimBox& b = d.boxes->elements[i];
                    b.bone = (*in.boxes)[i].bone;
                    b.tree = new Collision::BTree;
                    // Marks the tree as this list's own, so SC_AnimBoxList::Clear deletes it.
                    b.owned = 1;
                    ok = ok && Collision::LoadBTree((*in.boxes)[i].tree, *b.tree);
                }
            }
        }
    }
    if (!ok) {
        // Needed before out goes away, since destroying the content object does not delete the
        // shapes.
        FreeContent(*out);
        return nullptr;
    }
    return out;
}

// The compared span must be a whole collision extension: a bound that stops
// inside the extension ('=' in ".geo=1") matches nothing.
bool IsCollisionExtension(const char* type, int typeLength) {
    if (!type || typeLength <= 0) return false;
    // Only the first typeLength characters count, or fewer if the string ends sooner. For
    // ".geocol=1" with length 7, n is 7 and ".geocol" matches; with length 4, n is 4 and no
    // extension has that length. Case is ignored.
    const std::size_t n = strnlen(type, static_cast<std::size_t>(typeLength));
    for (const char* ext : {".mdlcol", ".mtxtcol", ".geocol"})
        if (n == std::strlen(ext) && strncasecmp(type, ext, n) == 0) return true;
    return false;
}

} // namespace

bool CollisionDependencyHandler::Less::operator()(const std::string& a, const std::string& b) const {
    // The map treats two names as the same key when neither compares less, so this comparison
    // alone decides which spellings share a cache entry. The refused set uses it as well.
    return FilenameSupport::Compare(a.c_str(), b.c_str()) < 0;
}

CollisionDependencyHandler::~CollisionDependencyHandler() {
    // At exit every cached file goes, bound or not.
    for (auto& entry : cache) FreeContent(*entry.second);
    for (auto& o : orphans) FreeContent(*o);
}

// The cache still owns the result. A caller that keeps the pointer must Bind it, or the next Clear
// frees the shapes under it.
CollisionFileContent* CollisionDependencyHandler::Find(const char* name) {
    auto it = cache.find(name ? name : "");
    return it == cache.end() ? nullptr : it->second.get();
}

void CollisionDependencyHandler::Bind(CollisionFileContent* f) {
    if (f) ++f->instances;
}

void CollisionDependencyHandler::Unbind(CollisionFileContent* f) {
    // With two instances, the first call goes from 2 to 1 and returns; the second reaches 0 and
    // searches the orphans. A file still in the cache is not found there and stays loaded for
    // later use.
    if (!f || --f->instances > 0) return;
    for (auto it = orphans.begin(); it != orphans.end(); ++it)
        if (it->get() == f) {
            FreeContent(*f);
            orphans.erase(it);
            return;
        }
}

void CollisionDependencyHandler::Clear() {
    for (auto& entry : cache) {
        if (entry.second->instances > 0) {
            printfRedirector("ClearCollisionData: \"%s\" still has %d instances; freed after the last\n",
                             entry.first.c_str(), entry.second->instances);
            // Moving the unique_ptr leaves the content at the same address, so the pointers held
            // by bound instances stay valid.
            orphans.push_back(std::move(entry.second));
        } else {
            FreeContent(*entry.second);
        }
    }
    cache.clear();
    refused.clear();
}

bool LoadCollisionFileBytes(const char* name, const std::uint8_t* data, std::size_t size) {
    Collision::CollFileData file;
    std::string error;
    if (!Collision::ReadCollisionFile(data, size, name, file, error)) {
        platform::Report(platform::LineKind::RefusedData, "%s\n", error.c_str());
        return false;
    }
    // Reading checks the bytes, while building can still fail for lack of heap space. Each failure
    // is reported here, and nothing enters the cache unless both steps succeed.
    std::unique_ptr<CollisionFileContent> content = Build(file);
    if (!content) {
        platform::Report(platform::LineKind::RefusedData,
                         "collision file \"%s\": the collision heap cannot hold its trees\n", name);
        return false;
    }
    return theCollHandler.Adopt(name, std::move(content));
}

bool CollisionDependencyHandler::Adopt(const char* name, std::unique_ptr<CollisionFileContent> content) {
    cache[name ? name : ""] = std::move(content);
    return true;
}

// Returns true only when the file is in the cache afterwards, whether it was there already or has
// just been loaded. A file that cannot be opened returns false without being entered in refused,
// which is how Refused tells a missing file from an unreadable one.
bool CollisionDependencyHandler::HandleDependency(const char* name, const char* type, int typeLength) {
    if (!IsCollisionExtension(type, typeLength)) return false;
    DbgPrint("CollisionDependencyHandler::HandleDependency(\"%s\")\n", name ? name : "");
    if (!name) return false;
    if (Find(name)) return true;
    if (!theVorn || !theVorn->GetFileManager()) return false;
    Vorn::IFile* f = theVorn->GetFileManager()->OpenFile(name, Vorn::ResourceType(0));
    if (!f) return false;
    std::vector<std::uint8_t> bytes(f->GetSize());
    // An empty file skips the read and goes to the reader with size 0, which then decides on it.
    const bool read = bytes.empty() || f->Read(bytes.data(), static_cast<int>(bytes.size()));
    delete f;
    if (!read) {
        platform::Report(platform::LineKind::RefusedData, "collision file \"%s\": cannot be read\n", name);
        refused.insert(name);
        return false;
    }
    if (LoadCollisionFileBytes(name, bytes.data(), bytes.size())) return true;
    refused.insert(name);
    return false;
}

void InitCollisionDependencyHandler() {
    // Does nothing until the renderer and its dependency manager exist, so a call made too early
    // leaves the handler unregistered.
    if (theVorn && theVorn->GetDependencyManager())
        theVorn->GetDependencyManager()->AddDependencyHandler(&theCollHandler);
}

void FinalCollisionDependencyHandler() {
    if (theVorn && theVorn->GetDependencyManager())
        theVorn->GetDependencyManager()->RemoveDependencyHandler(&theCollHandler);
}

void ClearCollisionData() {
    theCollHandler.Clear();
}
