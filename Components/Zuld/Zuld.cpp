// The library's building blocks: the file reader, hashed names, bone sets
// and the animation hash table.
#include "Components/Zuld/Zuld.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Vorn/ResourceLoading.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"

namespace ZULD {

// ---------------------------------------------------------------- files

namespace {
// The handle table: created on the first open and kept for the run.
ZULDFile* handleArray = nullptr;

// The file manager the engine was started with; the engine object's own
// when none was recorded.
Vorn::IFileManager* FileManager() {
    if (Vorn::IFileManager* files = Vorn::EngineFileManager()) return files;
    return theVorn ? theVorn->GetFileManager() : nullptr;
}
} // namespace

ZULDFile* ZULDFile::OpenFile(char const* fileName) {
    if (!handleArray) handleArray = new ZULDFile[kMaxOpen];
    ZULDFile* handle = nullptr;
    // A slot is free exactly while its file pointer is null, which is how CloseFile hands it back
    // for reuse.
    for (int i = 0; i < kMaxOpen && !handle; ++i)
        if (!handleArray[i].file) handle = &handleArray[i];
    if (!handle || !fileName) return nullptr;
    Vorn::IFileManager* files = FileManager();
    Vorn::IFile* f = files ? files->OpenFile(fileName, Vorn::kResourceFile) : nullptr;
    if (!f) return nullptr;
    handle->file = f;
    handle->offset = 0;
    handle->size = f->GetSize();
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
    // names are cut to 63 characters.
    std::strncpy(handle->name, fileName, sizeof handle->name - 1);
    handle->name[sizeof handle->name - 1] = '\0';
    return handle;
}

void ZULDFile::CloseFile(ZULDFile* f) {
    // A second close of the same handle does nothing, because the first one nulled file.
    if (!f || !f->file) return;
    delete f->file;
    f->file = nullptr;
    f->offset = f->size = 0;
}

int ZULDFile::NumOpen() {
    int n = 0;
    for (int i = 0; handleArray && i < kMaxOpen; ++i) n += handleArray[i].file != nullptr;
    return n;
}

bool ZULDFile::ReadBytes(void* out, unsigned int n) {
    if (!file) return false;
    if (n == 0) return true;
    if (n > Remaining()) {
        // Never ask the entry for more than it holds: take what is left.
        const unsigned int left = Remaining();
        if (left) file->Skip(static_cast<int>(left));
        // A short read fails as a whole: out stays untouched, and with offset at size AtEOF holds
        // and later non-empty reads fail too.
        offset = size;
        return false;
    }
    const bool ok = file->Read(out, static_cast<int>(n));
    offset += n;
    return ok;
}

bool ZULDFile::ReadInt(int& v) {
    std::uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    // Values are stored low byte first: 01 02 00 00 gives 1 + 2 * 256 = 513. The bytes are widened
    // to unsigned before shifting so that a top byte of 128 or more does not shift into the sign
    // bit of an int.
    v = static_cast<int>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool ZULDFile::ReadUInt(unsigned int& v) {
    int i;
    if (!ReadInt(i)) return false;
    v = static_cast<unsigned int>(i);
    return true;
}

bool ZULDFile::ReadFloat(float& v) {
    unsigned int u;
    if (!ReadUInt(u)) return false;
    // The bits are copied, not converted, so the float is exactly the one stored.
    std::memcpy(&v, &u, sizeof v);
    return true;
}

bool ZULDFile::ReadShort(short& v) {
    std::uint8_t b[2];
    if (!ReadBytes(b, 2)) return false;
    v = static_cast<short>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
    return true;
}

bool ZULDFile::ReadUShort(unsigned short& v) {
    short s;
    if (!ReadShort(s)) return false;
    v = static_cast<unsigned short>(s);
    return true;
}

bool ZULDFile::ReadChar(char& v) { return ReadBytes(&v, 1); }

unsigned int ZULDFile::ReadIntArray(int* out, unsigned int n) {
    // The product is taken in 64 bits because a count of 0x40000000 would wrap to 0 in 32 and pass
    // the test. Asking Skip for one byte more than is left makes it run to the end, so an
    // oversized count leaves the file exhausted just as a short single read does. A count of zero
    // also returns 0.
    if (static_cast<unsigned long long>(n) * 4 > Remaining()) return Skip(Remaining() + 1), 0;
    for (unsigned int i = 0; i < n; ++i)
        if (!ReadInt(out[i])) return 0;
    return 4 * n;
}

unsigned int ZULDFile::ReadFloatArray(float* out, unsigned int n) {
    if (static_cast<unsigned long long>(n) * 4 > Remaining()) return Skip(Remaining() + 1), 0;
    for (unsigned int i = 0; i < n; ++i)
        if (!ReadFloat(out[i])) return 0;
    return 4 * n;
}

unsigned int ZULDFile::ReadShortArray(short* out, unsigned int n) {
    if (static_cast<unsigned long long>(n) * 2 > Remaining()) return Skip(Remaining() + 1), 0;
    for (unsigned int i = 0; i < n; ++i)
        if (!ReadShort(out[i])) return 0;
    return 2 * n;
}

unsigned int ZULDFile::ReadCharArray(char* out, unsigned int n) { return ReadBytes(out, n) ? n : 0; }

bool ZULDFile::Skip(unsigned int n) {
    if (!file) return false;
    if (n > Remaining()) {
        // Like ReadBytes, an overlong skip is cut to what the entry holds, moves to the end and
        // reports failure.
        n = Remaining();
        if (n) file->Skip(static_cast<int>(n));
        offset = size;
        return false;
    }
    if (n) file->Skip(static_cast<int>(n));
    offset += n;
    return true;
}

bool ZULDFile::AtEOF() const { return !file || offset >= size; }

bool ReadString(ZULDFile* file, char* buf) {
    buf[0] = '\0';
    if (!file) return false;
    for (int i = 0; i < kStringBufferSize; ++i) {
        char c;
        if (!file->ReadChar(c)) {
            // The characters that did arrive stay in buf, closed at the position where reading
            // failed.
            buf[i] = '\0';
            return false;
        }
        buf[i] = c;
        if (c == '\0') return true;
    }
    // 4,096 bytes without a zero: the string is too long for the buffer.
    buf[kStringBufferSize - 1] = '\0';
    return false;
}

// ---------------------------------------------------------------- names

std::uint32_t HashText(char const* text, int length) {
    // Seeding with the length separates texts of different lengths from the start. For "A" h
    // begins at 1, becomes 31, then 31 ^ 0 ^ 97 = 126, the same as for "a".
    std::uint32_t h = static_cast<std::uint32_t>(length);
    for (int i = 0; i < length; ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        // Only ASCII capitals are folded. Bytes from 0x80 up are sign-extended, so 0xE9 enters as
        // 0xFFFFFFE9 whether or not the platform's char is signed.
        const std::uint32_t c = (u >= 'A' && u <= 'Z') ? u + 32u
                                                       : static_cast<std::uint32_t>(static_cast<std::int32_t>(
                                                             static_cast<std::int8_t>(u)));
        h = h * 31u;
        h = h ^ (h >> 7) ^ c;
    }
    return h;
}

HashedString::HashedString(char const* t, int mode) {
    // Must come before SetString, which decides by it whether to copy the text or just point at
    // it.
    ownership = mode;
    SetString(t);
}

HashedString::~HashedString() { Free(); }

void HashedString::Free() {
    if (ownership == kOwned && text) std::free(text);
    text = nullptr;
}

void HashedString::SetString(char const* t) {
    char* old = ownership == kOwned ? text : nullptr; // freed after the copy: t may be it
    text = nullptr;
    if (!t) t = "";
    length = static_cast<int>(std::strlen(t));
    hash = HashText(t, length);
    if (ownership == kOwned) {
        text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        std::memcpy(text, t, static_cast<size_t>(length) + 1);
        std::free(old);
    } else {
        // A default-constructed name becomes a borrower on its first SetString, so the caller's
        // text must outlive it.
        if (ownership == kEmpty) ownership = kBorrowed;
        text = const_cast<char*>(t);
    }
}

HashedString& HashedString::operator=(HashedString const& o) {
    if (this == &o) return *this;
    // Copying a borrowed name shares the pointer, so the copy depends on the same outside text; an
    // owned name is duplicated below.
    if (o.ownership == kBorrowed) {
        Free();
        text = o.text;
        length = o.length;
        ownership = o.ownership;
        hash = o.hash;
        return *this;
    }
    // Free looks at the current ownership, so it has to run before that is overwritten.
    Free();
    ownership = o.ownership;
    length = o.length;
    if (length != 0 && o.text) {
        text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        std::memcpy(text, o.text, static_cast<size_t>(length) + 1);
        ownership = kOwned;
        hash = o.hash;
    } else {
        // Nothing is allocated for an empty source. Hash 0 is also what HashText returns for
        // length 0, so such names still compare equal.
        text = nullptr;
        length = 0;
        hash = 0;
    }
    return *this;
}

// Hash and length reject most mismatches cheaply; the case-insensitive compare then settles
// collisions, in line with the folding in HashText.
bool HashedString::operator==(HashedString const& o) const {
    if (hash != o.hash || length != o.length) return false;
    if (text == o.text || length == 0) return true;
    return strcasecmp(GetText(), o.GetText()) == 0;
}

// ---------------------------------------------------------------- bone sets

Bitfield::~Bitfield() {
    if (sizeWord < 0) delete[] heap;
}

Bitfield& Bitfield::operator=(Bitfield const& o) {
    if (this == &o) return *this;
    if (sizeWord < 0) delete[] heap;
    heap = nullptr;
    inlineBits = o.inlineBits;
    sizeWord = o.sizeWord;
    if (o.sizeWord < 0) {
        // A heap set gets its own array, since each set deletes its array in the destructor.
        heap = new std::uint32_t[static_cast<size_t>(-o.sizeWord)];
        std::memcpy(heap, o.heap, sizeof(std::uint32_t) * static_cast<size_t>(-o.sizeWord));
    }
    return *this;
}

void Bitfield::Initialise(int bits) {
    if (sizeWord < 0) delete[] heap;
    heap = nullptr;
    inlineBits = 0;
    sizeWord = 0;
    // Inline sets keep bits 32 to 63 in sizeWord, whose sign marks a heap set, so bit 63 cannot be
    // used there and 64 bits already go to the heap. For 100 bits this gives 131 / 32 = 4 words
    // and a sizeWord of -4.
    if (bits >= 64) {
        const int words = (bits + 31) / 32;
        heap = new std::uint32_t[static_cast<size_t>(words)]();
        sizeWord = -words;
    }
}

std::uint32_t* Bitfield::Words() { return sizeWord < 0 ? heap : nullptr; }

// Gives both layouts one view, with words past the end reading as zero, which lets sets of
// different sizes be combined.
std::uint32_t Bitfield::Word(int i) const {
    if (sizeWord < 0) return i >= 0 && i < -sizeWord ? heap[i] : 0;
    if (i == 0) return inlineBits;
    if (i == 1) return static_cast<std::uint32_t>(sizeWord);
    return 0;
}

void Bitfield::Set(int bit, bool value) {
    if (bit < 0 || bit >= NumWords() * 32) return; // outside the set: ignored
    // Bit 37 is bit 5 of word 1, so its mask is 32.
    const std::uint32_t mask = 1u << (bit % 32);
    const int w = bit / 32;
    std::uint32_t word = Word(w);
    word = (word & ~mask) | (value ? mask : 0u);
    if (sizeWord < 0)
        heap[w] = word;
    else if (w == 0)
        inlineBits = word;
    else
        sizeWord = static_cast<std::int32_t>(word & 0x7FFFFFFFu); // inline sets hold fewer than 64 bits
}

bool Bitfield::Get(int bit) const {
    if (bit < 0 || bit >= NumWords() * 32) return false;
    return (Word(bit / 32) >> (bit % 32)) & 1u;
}

void Bitfield::Clear() {
    // A heap set keeps its array and size; only the bits go.
    if (sizeWord < 0)
        std::memset(heap, 0, sizeof(std::uint32_t) * static_cast<size_t>(-sizeWord));
    else
        inlineBits = 0, sizeWord = 0;
}

// True when every bit of o is also set here. A longer o still passes as long as its extra words
// are zero: 0110 covers 0010 but not 1010.
bool Bitfield::Covers(Bitfield const& o) const {
    const int mine = NumWords(), theirs = o.NumWords();
    for (int i = 0; i < theirs; ++i) {
        const std::uint32_t w = o.Word(i);
        if (i < mine) {
            if ((w & Word(i)) != w) return false;
        } else if (w != 0) {
            return false;
        }
    }
    return true;
}

void Bitfield::Grow(int words) {
    if (words <= NumWords()) return;
    auto* grown = new std::uint32_t[static_cast<size_t>(words)]();
    // Word and NumWords still read the old storage here, so the old array and sizeWord may be
    // replaced only after this copy. The result is on the heap even when the set was inline
    // before.
    for (int i = 0; i < NumWords(); ++i) grown[i] = Word(i);
    if (sizeWord < 0) delete[] heap;
    heap = grown;
    inlineBits = 0;
    sizeWord = -words;
}

Bitfield& Bitfield::operator|=(Bitfield const& o) {
    // Growing first gives each word of o a place to go; a longer set on the left keeps its extra
    // words as they are.
    if (o.NumWords() > NumWords()) Grow(o.NumWords());
    for (int i = 0; i < o.NumWords(); ++i) {
        const std::uint32_t w = Word(i) | o.Word(i);
        if (sizeWord < 0)
            heap[i] = w;
        else if (i == 0)
            inlineBits = w;
        else
            sizeWord = static_cast<std::int32_t>(w & 0x7FFFFFFFu);
    }
    return *this;
}

Bitfield& Bitfield::operator&=(Bitfield const& o) {
    for (int i = 0; i < NumWords(); ++i) {
        // Words that o lacks count as zero, and the size never changes. The inline second word
        // needs no masking here, since its top bit is already clear and an AND cannot set it.
        const std::uint32_t w = i < o.NumWords() ? (Word(i) & o.Word(i)) : 0u;
        if (sizeWord < 0)
            heap[i] = w;
        else if (i == 0)
            inlineBits = w;
        else
            sizeWord = static_cast<std::int32_t>(w);
    }
    return *this;
}

Bitfield operator&(Bitfield const& a, Bitfield const& b) {
    Bitfield r(a);
    r &= b;
    return r;
}

// ---------------------------------------------------------------- table

AnimationTable::AnimationTable(int expected) {
    if (expected < 16) {
        numBuckets = 4;
    } else {
        // The bucket count stays a power of two so that hash & (numBuckets - 1) picks a bucket.
        // For 100 expected, doubling goes on while the result is at most 50 and ends at 32.
        numBuckets = 1;
        while (numBuckets * 2 <= expected / 2) numBuckets *= 2;
    }
    buckets = new Animation*[static_cast<size_t>(numBuckets)]();
}

AnimationTable::~AnimationTable() {
    for (int i = 0; i < numBuckets; ++i) {
        Animation* a = buckets[i];
        while (a) {
            // The link lives inside the animation, so it is read before the delete.
            Animation* next = a->nextInTable;
            delete a;
            a = next;
        }
    }
    delete[] buckets;
}

void AnimationTable::Add(Animation* a) {
    if (!a) return;
    const int b = static_cast<int>(a->name.GetHash() & static_cast<std::uint32_t>(numBuckets - 1));
    // New entries go to the front and duplicates are not checked, so a later animation of the same
    // name hides the earlier one from Get. With a single link per animation, it can sit in only
    // one table, and its name must not change while it is there.
    a->nextInTable = buckets[b];
    buckets[b] = a;
    ++count;
}

Animation* AnimationTable::Get(HashedString const& n) const {
    // Must pick the bucket the same way as Add; the name comparison then tells apart the entries
    // sharing it.
    const int b = static_cast<int>(n.GetHash() & static_cast<std::uint32_t>(numBuckets - 1));
    for (Animation* a = buckets[b]; a; a = a->nextInTable)
        if (a->name == n) return a;
    return nullptr;
}

} // namespace ZULD
