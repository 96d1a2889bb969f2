// Resource archives: catalogue, shared buffered stream, entry inflation and
// the disc medium's reader.
#include "core/WadArchive.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "Vorn/ResourceLoading.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "platform/host/Console.h"
#include "core/FileSystem.h"
#include "core/LittleEndian.h"
#include "core/ResourceManager.h"
#include "platform/ee/fileio.h"
#include "platform/ee/kernel.h"

namespace Vorn {

// Never destroyed: an archive still open at exit closes through it after
// the other statics are gone.
Ps2PlatSpecCD& ps2PlatSpecCD = *new Ps2PlatSpecCD;

namespace {

// The top bit of a record's offset word is the cache flag and the other 31 bits are the offset, so
// 0x80000200 means cached, at 0x200.
constexpr unsigned int kCacheBit = 0x80000000u;
constexpr unsigned int kLastRecordSize = 0x7fffffffu;
constexpr int kMaxNameLength = 1023;
constexpr int kMinRecordBytes = 2 + 1 + 4;
constexpr int kInflateBuffer = 65536;
constexpr unsigned long long kMaxInflateRatio = 1032;

bool ReadExact(BufferedFile& file, void* dst, int n) {
    return file.Read(dst, n) == n;
}

bool ReadU16(BufferedFile& file, unsigned& v) {
    unsigned char b[2];
    if (!ReadExact(file, b, 2)) return false;
    v = LoadLe16(b);
    return true;
}

bool ReadU32(BufferedFile& file, std::uint32_t& v) {
    unsigned char b[4];
    if (!ReadExact(file, b, 4)) return false;
    v = LoadLe32(b);
    return true;
}

// Only A to Z change, whatever the locale: 'Q' becomes 'q'. The hash and the equality test must
// both use it, since names that compare equal have to hash equal.
unsigned char LowerAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

} // namespace

// ---- buffered stream ----------------------------------------------------------

int BufferedFile::Read(void* destination, int n) {
    // Serves what is buffered, then either fills the caller's memory directly or refills the
    // buffer once. The result can be less than n when the source delivers less.
    if (n <= 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(destination);
    int left = end_ - pos_;
    if (left < n) {
        std::memcpy(out, buffer_.data() + pos_, static_cast<std::size_t>(left));
        end_ = pos_ = 0;
        int rest = n - left;
        // A remainder larger than the buffer bypasses it: with 100 bytes buffered and 40000 asked,
        // 39900 go straight to the caller and the buffer stays empty.
        if (rest > kBufferSize) {
            int got = source_->Read(out + left, rest);
            // A failing source after some buffered bytes still delivered them.
            return got < 0 ? (left > 0 ? left : got) : left + got;
        }
        int got = source_->Read(buffer_.data(), kBufferSize);
        if (got < 0) return got;
        end_ = std::min(got, kBufferSize);
        int take = std::min(rest, end_);
        std::memcpy(out + left, buffer_.data(), static_cast<std::size_t>(take));
        pos_ = take;
        return left + take;
    }
    std::memcpy(out, buffer_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

bool BufferedFile::SeekTo(unsigned int target) {
    int sourcePos = source_->Tell();
    // The source stands past bytes not yet handed out. With the source at 32768, a full buffer and
    // pos_ at 1000, the logical position is 1000.
    long long logical = static_cast<long long>(sourcePos) - (end_ - pos_);
    long long delta = static_cast<long long>(target) - logical;
    if (delta == 0) return true;
    if (delta < 0)
        DbgPrint("[warn] Seeking backwards from 0x%08x to 0x%08x for file\n", static_cast<unsigned>(logical), target);
    // A target inside the buffered window only moves pos_, forwards or backwards, without touching
    // the source. In the same state, target 500 gives pos_ 500.
    long long bufferStart = static_cast<long long>(sourcePos) - end_;
    if (static_cast<long long>(target) >= bufferStart && static_cast<long long>(target) <= sourcePos) {
        pos_ = static_cast<int>(target - bufferStart);
        return true;
    }
    end_ = pos_ = 0;
    // The source is sought to a multiple of four, and the bytes up to the target are read and
    // dropped: 0x1003 seeks to 0x1000 and discards 3.
    unsigned int aligned = target & ~3u;
    if (!source_->Seek(static_cast<int>(aligned))) return false;
    unsigned char scratch[4];
    int skip = static_cast<int>(target - aligned);
    return Read(scratch, skip) == skip;
}

// ---- catalogue ----------------------------------------------------------------

bool WadCatalog::Read(BufferedFile& file) {
    records_.clear();
    index_.clear();
    std::uint32_t count = 0;
    if (!ReadU32(file, count)) return false;
    bool clipped = false;
    int size = file.Source()->GetSize();
    // A negative size means unknown, and the count is then taken as given. A 50-byte file leaves
    // 42 after count and trailer, which allows 6 records.
    if (size >= 0) {
        // Each record takes at least 7 bytes and the trailer 4: a count the
        // file cannot hold is clipped before any record is made.
        std::uint32_t fits = size > 8 ? static_cast<std::uint32_t>(size - 8) / kMinRecordBytes : 0;
        if (count > fits) {
            DbgPrint("WARNING: archive catalogue claims %u records, the file holds at most %u\n", count, fits);
            count = fits;
            clipped = true;
        }
    }
    records_.assign(count, WadRecord{});
    index_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        WadRecord& r = records_[i];
        unsigned length = 0;
        if (!ReadU16(file, length) || length == 0 || length > kMaxNameLength) return false;
        std::string name(length, '\0');
        if (!ReadExact(file, name.data(), static_cast<int>(length))) return false;
        r.name = std::move(name);
        // emplace leaves an existing key alone, so of two names differing only in case the earlier
        // record is the one found.
        index_.emplace(r.name, static_cast<int>(i));
        std::uint32_t word = 0;
        if (!ReadU32(file, word)) return false;
        r.cache = (word & kCacheBit) != 0;
        r.offset = word & ~kCacheBit;
        // The size is unknown until the next record's offset arrives: offsets 0x200 and 0x500 give
        // the first entry 0x300 bytes. The last record keeps this value, which OpenFile cuts to
        // the archive's end when the archive size is known.
        r.size = kLastRecordSize;
        if (i > 0) records_[i - 1].size = r.offset - records_[i - 1].offset;
    }
    char trailer[4];
    // A clipped catalogue counts as failed even if these four bytes match, but its records stay in
    // place.
    return ReadExact(file, trailer, 4) && std::memcmp(trailer, "WAD>", 4) == 0 && !clipped;
}

std::size_t WadCatalog::NameHash::operator()(std::string_view name) const {
    // FNV-1a over the lower-cased bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= LowerAscii(c);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool WadCatalog::NameEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

int WadCatalog::FindFile(const char* name) const {
    auto it = index_.find(std::string_view(name));
    return it == index_.end() ? -1 : it->second;
}

// ---- entries ------------------------------------------------------------------

int BufferedFileAdapter::Read(void* buffer, unsigned int count) {
    // Caps each request at the entry's remaining packed bytes, so an inflater filling its large
    // input buffer cannot run into the next entry. Once the limit is used up, reads return 0.
    int k = count > 0x7fffffffu ? limit_ : std::min(limit_, static_cast<int>(count));
    if (k < 0) return k;
    int got = file_->Read(buffer, k);
    if (got < 0) return got;
    limit_ -= got;
    return got;
}

WadFileAdapter::WadFileAdapter(BufferedFileAdapter* adapter, unsigned int size, WadInternal* archive)
    : adapter_(adapter), reader_(archive ? archive->LendInflater(this, adapter) : nullptr), lender_(archive),
      remaining_(size), size_(size) {
    // Nothing was lent, either because there is no archive or because another entry holds its
    // inflater. Clearing lender_ makes the destructor delete this reader.
    if (!reader_) {
        reader_ = new ZLib::CompressedReader(adapter, kInflateBuffer, nullptr);
        lender_ = nullptr;
    }
}

// The reader is released before the adapter it uses as its source. A returned inflater keeps the
// old source pointer, so it must not be read until LendInflater restarts it.
WadFileAdapter::~WadFileAdapter() {
    if (lender_)
        lender_->ReturnInflater(reader_);
    else
        delete reader_;
    delete adapter_;
}

// The count is charged to remaining_ before inflating, so a failed read still moves the entry
// towards AtEOF. Asking for more than remains fails without consuming anything, and a count of 0
// returns false.
bool WadFileAdapter::Read(void* buffer, int count) {
    if (count < 0 || remaining_ < static_cast<unsigned int>(count)) return false;
    remaining_ -= static_cast<unsigned int>(count);
    // Fewer bytes than asked (a stream shorter than its stated size) is a
    // failure, not a partial success.
    int got = reader_->Read(buffer, static_cast<unsigned int>(count));
    return got > 0 && got == count;
}

void WadFileAdapter::Skip(int count) {
    DbgPrint("WadFileAdapter::Skip(0x%08x)\n", static_cast<unsigned>(count));
    // Reaching a later point of a deflate stream means inflating up to it, so the bytes are read
    // and discarded: 150 go as 64, 64 and 22. The cap is needed because Read refuses a count above
    // what remains.
    unsigned int left = count > 0 ? std::min(static_cast<unsigned int>(count), remaining_) : 0;
    unsigned char scratch[64];
    while (left > 0) {
        int step = static_cast<int>(std::min(left, 64u));
        if (!Read(scratch, step)) break;
        left -= static_cast<unsigned int>(step);
    }
}

// ---- the open archive -----------------------------------------------------------

IWadInternal* IWadInternal::Create(const char* path, IWadPlatformSpecific* reader) {
    // The reader is borrowed: the archive's destructor closes it but does not delete it.
    if (!reader || !path || !reader->OpenWAD(path)) return nullptr;
    WadInternal* wad = new WadInternal(reader);
    // A failed read keeps the records read so far; the user hears which
    // archive was damaged (the game's own print is silent).
    if (!wad->ReadCatalog())
        platform::ConsoleError("Archive %s: its catalogue is damaged or cut (%d records read); the rest is missing\n",
                               path, wad->GetNumDependantResources());
    return wad;
}

WadInternal::~WadInternal() {
    // An entry still open keeps the inflater it was lent: it then owns it.
    if (borrower_)
        borrower_->KeepInflater();
    else
        delete inflater_;
    file_.Source()->CloseWAD();
}

ZLib::CompressedReader* WadInternal::LendInflater(WadFileAdapter* borrower, ZLib::IReadable* source) {
    // Null tells the entry to create its own reader. Otherwise the inflater is built on the first
    // loan and restarted on later ones, which saves allocating its input buffer again.
    if (borrower_) return nullptr;
    if (!inflater_)
        inflater_ = new ZLib::CompressedReader(source, kInflateBuffer, nullptr);
    else
        inflater_->Restart(source);
    borrower_ = borrower;
    return inflater_;
}

void WadInternal::ReturnInflater(ZLib::CompressedReader* reader) {
    if (reader == inflater_) borrower_ = nullptr;
}

// The name points into the catalogue, so it must not be used after the archive is gone.
const char* WadInternal::GetNextDependantResource() {
    if (next_ < 0 || next_ >= catalog_.GetNumFiles()) return nullptr;
    return catalog_.GetFile(next_++);
}

// Walks the archive's one cursor from the start, so a GetNextDependantResource iteration already
// under way loses its place. With an empty catalogue and skipLast the count is -1 and nothing is
// loaded.
void WadInternal::RegisterResources(IVorn* engine, RsrcManager::ResourcePool* pool, bool skipLast) {
    ResetNextDependantResource();
    int count = catalog_.GetNumFiles();
    if (skipLast) --count;
    for (int i = 0; i < count; ++i) {
        const char* name = GetNextDependantResource();
        LoadResourceThroughEngine(engine, RsrcManager::ResourceHandle(name, pool));
    }
}

// Finds the record, positions the shared stream on it, bounds its packed bytes and checks its size
// word before building the entry. Every entry reads from that one stream, so finish reading one
// before opening the next. The caller owns the result.
IFile* WadInternal::OpenFile(const char* name) {
    int index = name ? catalog_.FindFile(name) : -1;
    if (index < 0) return nullptr;
    const WadRecord& r = catalog_.Record(index);
    if (!file_.SeekTo(r.offset)) {
        // Reading on from the wrong place would hand out another entry's bytes.
        platform::ConsoleError("Archive entry %s lies beyond the archive (offset 0x%08x)\n", r.name.c_str(), r.offset);
        return nullptr;
    }
    // What the entry really holds: up to the next entry, and never past the
    // archive's last byte.
    unsigned int packed = r.size;
    if (archiveSize_ == -2) archiveSize_ = file_.Source()->GetSize();
    const int archiveSize = archiveSize_;
    if (archiveSize >= 0) {
        // In a 1000-byte archive, a last entry at offset 900 gets 100 bytes.
        const unsigned int rest = static_cast<unsigned int>(archiveSize) > r.offset
                                      ? static_cast<unsigned int>(archiveSize) - r.offset
                                      : 0u;
        packed = std::min(packed, rest);
    }
    BufferedFileAdapter* adapter = new BufferedFileAdapter(static_cast<int>(packed), &file_);
    // Reading the size word through the adapter also takes its four bytes off the limit, leaving
    // packed - 4 for the inflater.
    unsigned char word[4];
    if (packed < 4 || adapter->Read(word, 4) != 4) {
        platform::ConsoleError("Archive entry %s has no size word\n", r.name.c_str());
        delete adapter;
        return nullptr;
    }
    // Deflate expands at most 1032 to 1: an unpacked size the packed bytes
    // cannot give is refused before anyone allocates for it.
    const unsigned long long unpacked = LoadLe32(word);
    // For 100 packed bytes the ceiling is 96 * 1032 + 64 = 99136. The 64-bit arithmetic keeps the
    // product from wrapping.
    if (unpacked > (static_cast<unsigned long long>(packed) - 4) * kMaxInflateRatio + 64) {
        platform::ConsoleError("Archive entry %s claims %llu bytes unpacked from %u packed: refused\n", r.name.c_str(),
                 unpacked, packed - 4);
        delete adapter;
        return nullptr;
    }
    return new WadFileAdapter(adapter, static_cast<unsigned int>(unpacked), this);
}

// The caller owns the wrapper, which points at the catalogue's record and must not outlive the
// archive.
IDependantResource* WadInternal::GetDependantResource(int index) {
    if (index < 0 || index >= catalog_.GetNumFiles()) return nullptr;
    return new CatalogWrapper(&catalog_.Record(index));
}

// ---- the disc reader ------------------------------------------------------------

Ps2PlatSpecCD::~Ps2PlatSpecCD() {
    CloseWAD();
}

bool Ps2PlatSpecCD::OpenWAD(const char* name) {
    if (handle_ != -1 || !name) return false;
    if (std::strlen(name) >= sizeof name_) {
        scePrintf("Ps2PlatSpecCD: name longer than %d characters: %s\n", kNameSize - 1, name);
        return false;
    }
    int h = Open(name, false);
    if (h < 0) return false;
    handle_ = h;
    position_ = 0;
    std::strcpy(name_, name);
    return true;
}

void Ps2PlatSpecCD::CloseWAD() {
    if (handle_ != -1) Close();
    handle_ = -1;
}

int Ps2PlatSpecCD::Read(void* buffer, int count) {
    if (handle_ == -1) return 0;
    // The file layer's read takes no handle, so handle_ only records that a file is open, and
    // position_ is tracked here for Tell and Seek.
    int got = ::Read(buffer, count);
    if (got > 0) position_ += static_cast<unsigned int>(got);
    return got;
}

bool Ps2PlatSpecCD::Seek(int position) {
    unsigned int target = static_cast<unsigned int>(position);
    if (target == position_) return true;
    if (handle_ == -1) return false;
    // Disc reads run on past the end of a file (as zeros): a target beyond
    // the file is refused rather than read up to.
    if (position < 0 || target > FileSystem::OpenFileSize()) return false;
    if (!FileSystem::SeekOpenFile(target)) return false;
    position_ = target;
    return true;
}

int Ps2PlatSpecCD::GetSize() {
    return handle_ == -1 ? -1 : static_cast<int>(FileSystem::OpenFileSize());
}

} // namespace Vorn

int hostOpen(const char* path, unsigned int flags) {
    const char* rest = path ? path : "";
    if (const char* colon = std::strchr(rest, ':')) rest = colon + 1;
    // The leading dot is dropped: "host:./cfg/a.txt" becomes "host0:/cfg/a.txt", while "a.txt"
    // goes under the title's ps2 directory.
    std::string host = rest[0] == '.' ? std::string("host0:") + (rest + 1)
                                      : std::string("host0:") + Vorn::EngineTitleName() + "/ps2/" + rest;
    scePrintf("openHost(%s) --> %s\n", path ? path : "", host.c_str());
    return sceOpen(host.c_str(), static_cast<int>(flags));
}

bool ReadHostText(const char* path, std::string& text) {
    int fd = hostOpen(path, SCE_RDONLY | SCE_NOWBDC);
    if (fd < 0) return false;
    char buffer[512];
    int n = sceRead(fd, buffer, 512);
    sceClose(fd);
    // A read error or an empty file gives an empty text and still returns true, since the result
    // only reports whether the file opened.
    text.assign(buffer, n > 0 ? ::strnlen(buffer, static_cast<std::size_t>(n)) : 0);
    return true;
}
