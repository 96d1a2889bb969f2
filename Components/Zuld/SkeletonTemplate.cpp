// Skeleton templates: the shared rig read from a ".skt" file, its named
// animations, and the resource factory that makes templates.
#include <cstring>
#include <strings.h>

#include "Components/Zuld/Zuld.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "platform/host/GameWarnings.h"

namespace ZULD {

SkeletonTemplateFactory g_skeletonTemplateFactory;

namespace {
// A negative entry holds the bone's bitwise complement: -1 is bone 0 and -6 is bone 5. The result
// is never negative, so callers test only the upper bound.
int BoneOf(int entry) { return entry >= 0 ? entry : ~entry; }

// The next zero-terminated name of a block, from *at; false when it does
// not end inside the block or is longer than a read buffer holds.
bool NextName(const std::vector<char>& block, size_t& at, const char*& out) {
    if (at >= block.size()) return false;
    const void* end = std::memchr(&block[at], 0, block.size() - at);
    if (!end) return false;
    const size_t len = static_cast<size_t>(static_cast<const char*>(end) - &block[at]);
    if (len >= static_cast<size_t>(kStringBufferSize)) return false;
    out = &block[at];
    // Steps over the terminator: in a block holding "Run" and "Walk", at goes from 0 to 4 to 9 and
    // the third call fails. On failure at and out are unchanged.
    at += len + 1;
    return true;
}
} // namespace

SkeletonTemplate::SkeletonTemplate() { MakeEmpty(); }

// A constructor cannot return failure, so a missing or bad file leaves an empty template with
// error filled in. Lookups on it then go to an empty table.
SkeletonTemplate::SkeletonTemplate(char const* name) {
    fileName = name ? name : "";
    MakeEmpty();
    ZULDFile* file = ZULDFile::OpenFile(fileName.c_str());
    if (!file) {
        error = {true, "file (does not open)", 0};
        platform::Report(platform::LineKind::MissingData, "ZULD: %s: the skeleton template does not open; empty template\n", fileName.c_str());
        return;
    }
    LoadFromFile(file);
}

// The table goes in the body, before the members are destroyed, because its animations' names
// point into nameBlock.
SkeletonTemplate::~SkeletonTemplate() { delete table; }

// Also clears a half-loaded template. The table is deleted before the name block that its names
// point into. fileName and error are kept, so a failed load can still be explained.
void SkeletonTemplate::MakeEmpty() {
    delete table;
    table = new AnimationTable(0);
    boneCount = 0;
    singleAnimationCount = 0;
    namePointers.clear();
    nameBlock.clear();
    movementBone = -1;
    boneUsage.Initialise(0);
}

bool SkeletonTemplate::Fail(ZULDFile* file, const char* item) {
    // The offset is taken before the file is closed. The result is always false, so that callers
    // can return it directly.
    error = {true, item, file ? file->Offset() : 0};
    platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad %s at offset %u; empty template\n", fileName.c_str(), item, error.offset);
    ZULDFile::CloseFile(file);
    MakeEmpty();
    return false;
}

// Takes over the file and closes it on success and failure alike. The counts, names and usage are
// read into locals first, and the template is filled only after the movement bone has passed its
// check. A failure after that point empties it again, so no partly loaded rig remains.
bool SkeletonTemplate::LoadFromFile(ZULDFile* file) {
    if (!file) return Fail(file, "file");
    if (fileName.empty()) fileName = file->Name();
    MakeEmpty();
    std::vector<char> buffer(kStringBufferSize);
    int header = 0, b = 0, a = 0, c = 0, s1 = 0, s2 = 0;
    if (!file->ReadInt(header)) return Fail(file, "header word");
    if (!ReadString(file, buffer.data())) return Fail(file, "title");
    // A bone takes at least one byte of name and one of usage, so a count above half the remaining
    // bytes cannot be true. With 1500 bytes left, 1000 bones are refused before anything is
    // allocated for them. The later counts are bounded by the file in the same way.
    if (!file->ReadInt(b) || b < 0 || 2ull * static_cast<unsigned>(b) > file->Remaining())
        return Fail(file, "bone count B");
    for (int i = 0; i < b; ++i)
        if (!ReadString(file, buffer.data())) return Fail(file, "bone name");
    std::vector<char> usage(static_cast<size_t>(b));
    if (b && !file->ReadCharArray(usage.data(), static_cast<unsigned>(b))) return Fail(file, "bone usage");
    if (!file->ReadInt(a) || a < 0 || static_cast<unsigned>(a) > file->Remaining())
        return Fail(file, "animation count A");
    if (!file->ReadInt(c) || c < 0 || static_cast<unsigned>(c) > file->Remaining())
        return Fail(file, "composite count C");
    if (!file->ReadInt(s1) || s1 < 0 || static_cast<unsigned>(s1) > file->Remaining())
        return Fail(file, "string block size S1");
    // This block is read to keep the file position right and checked for one name per animation,
    // but its text is not kept.
    std::vector<char> strings(static_cast<size_t>(s1));
    if (s1 && !file->ReadCharArray(strings.data(), static_cast<unsigned>(s1))) return Fail(file, "string block");
    size_t at = 0;
    for (int i = 0; i < a; ++i) {
        const char* unused;
        if (!NextName(strings, at, unused)) return Fail(file, "string block (names)");
    }
    if (!file->ReadInt(s2) || s2 < 0 || static_cast<unsigned>(s2) > file->Remaining())
        return Fail(file, "name block size S2");
    // One name per animation, then seven per composite: its own and those of its parts. A name
    // takes at least its terminator, so more names than bytes is refused before the pointer list
    // is allocated.
    const unsigned long long names = static_cast<unsigned long long>(a) + 7ull * static_cast<unsigned>(c);
    if (names > static_cast<unsigned>(s2)) return Fail(file, "name block size S2");
    std::vector<char> block(static_cast<size_t>(s2));
    if (s2 && !file->ReadCharArray(block.data(), static_cast<unsigned>(s2))) return Fail(file, "name block");
    std::vector<const char*> pointers(static_cast<size_t>(names));
    at = 0;
    for (auto& p : pointers)
        if (!NextName(block, at, p)) return Fail(file, "name block (names)");
    int movement = -1;
    // -1 means there is no movement bone, and Skeleton::ApplyAnimations then skips that step.
    if (!file->ReadInt(movement) || movement < -1 || movement >= b) return Fail(file, "movement bone");

    // The rig: names point into the block, which moves into the template.
    nameBlock.swap(block); // the buffer moves with its addresses
    boneCount = b;
    movementBone = movement;
    boneUsage.Initialise(b);
    for (int i = 0; i < b; ++i) boneUsage.Set(i, usage[static_cast<size_t>(i)] != 0);
    delete table;
    table = new AnimationTable(a);
    singleAnimationCount = a;
    for (int i = 0; i < a; ++i) {
        // The constructor reads the record from the file's current position, so records must be
        // taken in order; the i-th name belongs to the i-th record.
        auto* anim = new SingleAnimation(HashedString(pointers[static_cast<size_t>(i)], HashedString::kBorrowed), file);
        if (!anim->IsValid()) {
            // Copied before the animation that holds it is deleted. The record's own offset is
            // reported, where Fail would give the file's current position.
            const LoadError e = anim->GetLoadError();
            delete anim;
            error = {true, "animation record: " + e.item, e.offset};
            platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad %s at offset %u; empty template\n",
                             fileName.c_str(), error.item.c_str(), error.offset);
            ZULDFile::CloseFile(file);
            MakeEmpty();
            return false;
        }
        for (int v : anim->boneList)
            if (BoneOf(v) >= b) {
                const unsigned int offset = file->Offset();
                delete anim;
                error = {true, "animation bone", offset};
                platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad %s at offset %u; empty template\n",
                                 fileName.c_str(), "animation bone", offset);
                ZULDFile::CloseFile(file);
                MakeEmpty();
                return false;
            }
        table->Add(anim);
    }
    // Left-over bytes mean that the counts and the data do not agree, so the load is refused even
    // though each record was read.
    if (!file->AtEOF()) return Fail(file, "end (bytes after the last animation)");
    ZULDFile::CloseFile(file);
    namePointers = pointers;
    // Runs after all single animations are in the table, because the parts are found there by
    // name. With 10 animations, composite 2 has its own name at index 10 + 7 * 2 = 24 and its
    // first part at 25.
    for (int j = 0; j < c; ++j) {
        const char* const* group = &pointers[static_cast<size_t>(a + 7 * j)];
        Animation const* parts[CompositeAnimation::kMaxComponents];
        for (int k = 0; k < CompositeAnimation::kMaxComponents; ++k)
            parts[k] = table->Get(HashedString(group[k + 1], HashedString::kBorrowed));
        table->Add(new CompositeAnimation(HashedString(group[0], HashedString::kBorrowed), parts,
                                          CompositeAnimation::kMaxComponents));
    }
    if (platform::TraceOn("anim"))
        scePrintf("anim: template %s: %d bones, %d + %d animations, movement bone %d\n", fileName.c_str(), boneCount,
                  a, c, movementBone);
    return true;
}

Animation* SkeletonTemplate::GetAnimation(char const* animName) const {
    if (!table) return nullptr;
    return table->Get(HashedString(animName ? animName : "", HashedString::kBorrowed));
}

// Takes ownership even when it refuses: a single animation that is invalid or moves a bone the
// template lacks is deleted, so the caller must not use it after false. Other kinds are added
// without a bone check.
bool SkeletonTemplate::AddAnimation(Animation* animation) {
    if (!animation) return false;
    if (auto* single = dynamic_cast<SingleAnimation*>(animation)) {
        bool ok = single->IsValid();
        for (int v : single->boneList) ok = ok && BoneOf(v) < boneCount;
        if (!ok) {
            if (single->IsValid())
                platform::Report(platform::LineKind::RefusedData,
                                 "ZULD: %s: animation %s moves a bone past the template's %d; not added\n",
                                 fileName.c_str(), single->name.GetText(), boneCount);
            delete single;
            return false;
        }
    }
    table->Add(animation);
    return true;
}

RsrcManager::IResource* SkeletonTemplateFactory::LoadResource(RsrcManager::FileLoader*, char const* name,
                                                              char const* extension, int extensionLength,
                                                              RsrcManager::ResourcePool*) {
    if (!extension) return nullptr;
    // A negative length means the extension ends at its terminator, so the limit is set too large
    // to matter. Otherwise only that many characters count, which allows a pointer into a longer
    // string. Case is ignored.
    const size_t n = extensionLength < 0 ? 0x7FFFFFFF : static_cast<size_t>(extensionLength);
    if (strncasecmp(extension, ".skt", n) != 0 && strncasecmp(extension, ".sttxt", n) != 0) return nullptr;
    // A file that does not open still yields a template, an empty one with its error set. Null
    // means only that the extension is missing or belongs to another kind of resource.
    return new SkeletonTemplate(name);
}

} // namespace ZULD
