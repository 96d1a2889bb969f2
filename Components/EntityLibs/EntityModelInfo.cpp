/*
 * Parses support files into per-sub-model blocks of points and answers queries from them. The
 * dependency handler opens a file whose type matches, has it read and parsed, and moves the blocks
 * into a cache keyed by file name; Find then hands out pointers into that cache. Parsing is all or
 * nothing, so a query never sees half a file. The handler must be registered before files are
 * offered, and clearing the cache ends the life of every pointer that Find gave out.
 */
#include "Components/EntityLibs/EntityModelInfo.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/DbgPrint.h"
#include "core/ResourceManager.h"
#include "core/MainLoop.h"
#include "Vorn/Vorn.h"

EntityModelInfoDependencyHandler theInfoHandler;

namespace {

// Little-endian reads with the remaining length checked.
class ByteReader {
public:
    ByteReader(const unsigned char* d, std::size_t n) : data(d), size(n) {}
    bool U32(std::uint32_t& v) {
        // pos never passes size, so the subtraction cannot wrap, whereas adding to pos first could
        // overflow for a huge length.
        if (size - pos < 4) return false;
        v = 0;
        // The lowest byte comes first on any host: 01 02 00 00 gives 1 + 2 * 256 = 513.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[pos + i]) << (8 * i);
        pos += 4;
        return true;
    }
    bool Float(float& f) {
        std::uint32_t v;
        if (!U32(v)) return false;
        // Copying the bits reinterprets them as a float without breaking the aliasing rules.
        std::memcpy(&f, &v, 4);
        return true;
    }
    bool Point(MathLib::Vec3f& p) { return Float(p.x) && Float(p.y) && Float(p.z); }
    bool Bytes(void* out, std::size_t n) {
        if (size - pos < n) return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    // A count of records of `each` bytes that fits in what remains.
    bool Count(std::uint32_t& n, std::size_t each) { return U32(n) && n <= (size - pos) / each; }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
};

template <class T> bool InRange(int index, const std::vector<T>& v) {
    // The sign is tested first, because a negative index cast to size_t would become a huge value.
    return index >= 0 && static_cast<std::size_t>(index) < v.size();
}

} // namespace

bool FilenameLess::operator()(const std::string& a, const std::string& b) const {
    return FilenameSupport::Compare(a.c_str(), b.c_str()) < 0;
}

bool InternalEntityModelInfo::Load(const unsigned char* data, std::size_t size, const char* fileName) {
    blocks.clear();
    ByteReader r(data, size);
    std::uint32_t count;
    // Parsing fills this local list, which replaces blocks only after the last read has succeeded.
    std::vector<ModelInfoBlock> read;
    // The smallest block is its three counts.
    bool ok = r.Count(count, 12);
    if (ok) read.resize(count);
    for (std::size_t b = 0; ok && b < read.size(); ++b) {
        ModelInfoBlock& block = read[b];
        std::uint32_t n;
        // The smallest target is 16 bytes: 12 for the position and 4 for the length of an empty
        // name. With 40 bytes left, a count of 3 is refused before anything is allocated, since 40
        // / 16 = 2.
        ok = r.Count(n, 16);
        if (ok) block.targets.resize(n);
        for (TargetPoint& t : block.targets) {
            std::uint32_t len;
            // Leaving the loop here keeps ok false, which skips the feet and cameras and ends the
            // outer loop too.
            if (!(ok = r.Point(t.position) && r.Count(len, 1))) break;
            t.name.resize(len);
            ok = r.Bytes(t.name.data(), len);
        }
        ok = ok && r.Count(n, 12);
        if (ok) block.feet.resize(n);
        for (std::size_t i = 0; ok && i < block.feet.size(); ++i) ok = r.Point(block.feet[i]);
        ok = ok && r.Count(n, 8);
        if (ok) {
            block.cameras.resize(n);
            // The result needs no test: Count has already shown that n records of 8 bytes remain.
            for (CameraPoint& c : block.cameras) r.Bytes(c.bytes, sizeof c.bytes);
        }
    }
    if (!ok) {
        DbgPrint("ERROR: support file \"%s\" is truncated or malformed; no support points kept\n",
                 fileName ? fileName : "");
        return false;
    }
    blocks.swap(read);
    return true;
}

bool InternalEntityModelInfo::Load(Vorn::IFile* file, const char* fileName) {
    blocks.clear();
    if (!file) return false;
    // The file's stated size is only a claim: the bytes are read a piece at
    // a time, so memory grows with what the file really holds.
    constexpr unsigned int kPiece = 65536;
    const unsigned int size = file->GetSize();
    std::vector<unsigned char> bytes;
    for (unsigned int done = 0; done < size;) {
        // A stated size of 150000 is read as 65536, 65536 and 18928 bytes.
        const unsigned int step = std::min(kPiece, size - done);
        bytes.resize(done + step);
        if (!file->Read(bytes.data() + done, static_cast<int>(step))) {
            DbgPrint("ERROR: support file \"%s\" could not be read\n", fileName ? fileName : "");
            return false;
        }
        done += step;
    }
    return Load(bytes.data(), bytes.size(), fileName);
}

const ModelInfoBlock* InternalEntityModelInfo::Block(int sub) const {
    return InRange(sub, blocks) ? &blocks[static_cast<std::size_t>(sub)] : nullptr;
}

int InternalEntityModelInfo::GetNumTargetPoints(int sub) const {
    const ModelInfoBlock* b = Block(sub);
    return b ? static_cast<int>(b->targets.size()) : 0;
}
int InternalEntityModelInfo::GetNumFootPoints(int sub) const {
    const ModelInfoBlock* b = Block(sub);
    return b ? static_cast<int>(b->feet.size()) : 0;
}
int InternalEntityModelInfo::GetNumCameraPoints(int sub) const {
    const ModelInfoBlock* b = Block(sub);
    return b ? static_cast<int>(b->cameras.size()) : 0;
}

bool InternalEntityModelInfo::GetTargetPoint(int sub, int index, MathLib::Vec3f& out) const {
    // On false, out keeps what the caller had in it; the other point queries do the same.
    const ModelInfoBlock* b = Block(sub);
    if (!b || !InRange(index, b->targets)) return false;
    out = b->targets[static_cast<std::size_t>(index)].position;
    return true;
}

bool InternalEntityModelInfo::GetTargetPoint(int sub, const char* name, MathLib::Vec3f& out) const {
    const ModelInfoBlock* b = Block(sub);
    if (!b || !name) return false;
    for (const TargetPoint& t : b->targets) {
        // Names match without regard to case, and the first match in file order wins.
        if (strcasecmp(t.name.c_str(), name) == 0) {
            out = t.position;
            return true;
        }
    }
    return false;
}

bool InternalEntityModelInfo::GetFootPoint(int sub, int index, MathLib::Vec3f& out) const {
    const ModelInfoBlock* b = Block(sub);
    if (!b || !InRange(index, b->feet)) return false;
    out = b->feet[static_cast<std::size_t>(index)];
    return true;
}

bool InternalEntityModelInfo::GetCameraPoint(int sub, int index, CameraPoint& out) const {
    const ModelInfoBlock* b = Block(sub);
    if (!b || !InRange(index, b->cameras)) return false;
    out = b->cameras[static_cast<std::size_t>(index)];
    return true;
}

EntityModelInfo* EntityModelInfo::Find(const char* fileName) {
    if (!fileName) return nullptr;
    auto it = theInfoHandler.cache.find(fileName);
    // The pointer stays owned by the cache. Map entries do not move when others are added, so it
    // holds until the cache is cleared.
    return it == theInfoHandler.cache.end() ? nullptr : &it->second;
}

bool EntityModelInfoDependencyHandler::HandleDependency(const char* fileName, const char* type, int typeLength) {
    if (!fileName || !type || typeLength < 0) return false;
    std::size_t n = static_cast<std::size_t>(typeLength);
    // At most the first typeLength characters are compared, and the compare
    // ends at the end of the strings: a prefix of a support type is taken
    // too, and a name without '=' (typeLength 0x7FFFFFFF) is compared whole.
    auto matches = [&](const char* ours) { return strncasecmp(type, ours, n) == 0; };
    if (!matches(".entsupp") && !matches(".mtxtentsupp")) return false;
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    Vorn::IFile* file = files ? files->OpenFile(fileName, Vorn::kResourceFile) : nullptr;
    if (!file) return false;
    // Loading into a local means that a failed load neither creates a cache entry nor disturbs one
    // already stored under this name.
    InternalEntityModelInfo info;
    // A bad file is taken (it is of our type) but leaves the model without
    // support points.
    if (info.Load(file, fileName)) cache[fileName].blocks = std::move(info.blocks);
    // The opened file belongs to this function, and Load does not delete it, so it is released
    // here whether or not the parse succeeded.
    delete file;
    return true;
}

void InitEntityModelInfoDependencyHandler() {
    // The manager is given the address of the global handler, so the matching Final call has to
    // come while the renderer still exists. Without a renderer both calls do nothing.
    if (theVorn && theVorn->GetDependencyManager())
        theVorn->GetDependencyManager()->AddDependencyHandler(&theInfoHandler);
}

void FinalEntityModelInfoDependencyHandler() {
    if (theVorn && theVorn->GetDependencyManager())
        theVorn->GetDependencyManager()->RemoveDependencyHandler(&theInfoHandler);
}

void ClearEntityModelInfoData() {
    // Callers must have dropped their pointers from Find by now.
    if (!theInfoHandler.cache.empty()) theInfoHandler.cache.clear();
}
