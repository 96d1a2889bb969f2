// wadtool: writes, lists and extracts resource archives.
//   wadtool pack OUT [--cache] NAME PATH [[--cache] NAME PATH ...]
//   wadtool list ARCHIVE          NAME<TAB>UNPACKED-SIZE<TAB>CACHE-FLAG per entry
//                                 (the disc's "GAME.WAD", with its "GAME.DIR"
//                                 beside it: every disc file, and inside each
//                                 ".wad" file its entries as FILE/ENTRY)
//   wadtool extract ARCHIVE NAME  the entry's bytes on standard output
// Reading is strict: a catalogue that does not read cleanly, an entry that is
// missing or does not inflate to its size is an error (exit code 1).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "core/WadArchive.h"
#include "tools/lib/WadWriter.h"

namespace {

// Returns 2, so a caller of the tool can tell a bad command line from a failed operation, which
// exits with 1.
int Usage() {
    std::fprintf(stderr, "usage: wadtool pack OUT [--cache] NAME PATH [[--cache] NAME PATH ...]\n"
                         "       wadtool list ARCHIVE\n"
                         "       wadtool extract ARCHIVE NAME\n");
    return 2;
}

// Loads every input file into memory before packing, so an unreadable file or an incomplete
// argument list ends the run before OUT is written. With nothing after OUT the loop does not run
// and PackWad gets an empty list.
int Pack(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::vector<tools::WadEntry> entries;
    for (int i = 3; i < argc;) {
        tools::WadEntry e;
        // The flag covers just the one entry that follows, because e is made anew on each pass.
        if (std::strcmp(argv[i], "--cache") == 0) {
            e.cache = true;
            ++i;
        }
        // A NAME must have a PATH after it. For "pack OUT --cache NAME" argc is 5 and i is 4 once
        // the flag is passed, so i + 1 reaches argc and argv[i + 1] is not read as a path.
        if (i + 1 >= argc) return Usage();
        e.name = argv[i];
        if (!tools::ReadFileBytes(argv[i + 1], e.data)) {
            std::fprintf(stderr, "wadtool: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        entries.push_back(std::move(e));
        i += 2;
    }
    tools::Bytes out;
    std::string error;
    if (!tools::PackWad(entries, out, error)) {
        std::fprintf(stderr, "wadtool: %s\n", error.c_str());
        return 1;
    }
    return tools::WriteFileBytes(argv[2], out) ? 0 : 1;
}

// Field order matters: members are destroyed in reverse, so wad goes before the reader whose
// address it was given.
struct OpenArchive {
    tools::PlainWadReader reader;
    std::unique_ptr<Vorn::WadInternal> wad;
};

// Succeeds only when the archive object exists and its catalogue read cleanly, so callers need no
// check of their own. The downcast is unchecked and relies on Create returning a
// Vorn::WadInternal.
bool Open(const char* path, OpenArchive& a) {
    a.wad.reset(static_cast<Vorn::WadInternal*>(Vorn::IWadInternal::Create(path, &a.reader)));
    if (!a.wad) {
        std::fprintf(stderr, "wadtool: cannot open %s\n", path);
        return false;
    }
    if (!a.wad->CatalogOk()) {
        std::fprintf(stderr, "wadtool: %s: malformed catalogue\n", path);
        return false;
    }
    return true;
}

int ListDisc(const char* wadPath, const std::string& dirPath);
int ListArchive(const char* path, Vorn::WadInternal& wad, const std::string& prefix);
bool EndsWithNoCase(const std::string& s, const char* tail);

int List(const char* path) {
    // The disc's "GAME.WAD" holds many files, not one archive: with its
    // directory beside it, every file is listed.
    std::string p = path;
    if (EndsWithNoCase(p, ".wad")) {
        // The case of the last letter picks the extension: "GAME.WAD" looks for "GAME.DIR",
        // "game.wad" for "game.dir". The suffix test above guarantees the four characters that are
        // cut off.
        std::string dir = p.substr(0, p.size() - 4) + (p.back() == 'D' ? ".DIR" : ".dir");
        // Opened purely as an existence test, since ListDisc reads the directory again by name. If
        // it does not open, the path is listed as a single archive.
        if (std::FILE* f = std::fopen(dir.c_str(), "rb")) {
            std::fclose(f);
            return ListDisc(path, dir);
        }
    }
    OpenArchive a;
    if (!Open(path, a)) return 1;
    return ListArchive(path, *a.wad, "");
}

// Lists one archive's entries, each name after the prefix.
int ListArchive(const char* path, Vorn::WadInternal& wad, const std::string& prefix) {
    for (int i = 0; i < wad.GetNumDependantResources(); ++i) {
        std::unique_ptr<Vorn::IDependantResource> r(wad.GetDependantResource(i));
        // The entry is opened to ask for its unpacked size, and its data is never read here. A
        // failure stops the listing, but lines already printed stay on standard output.
        std::unique_ptr<Vorn::IFile> f(wad.OpenFile(r->GetFilename()));
        if (!f) {
            std::fprintf(stderr, "wadtool: %s: entry %s has no size word\n", path, r->GetFilename());
            return 1;
        }
        std::printf("%s%s\t%u\t%d\n", prefix.c_str(), r->GetFilename(), f->GetSize(), r->ShouldBeCached() ? 1 : 0);
    }
    return 0;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, tail, n) == 0;
}

// Needs at + 4 <= b.size(), which callers must check. Each byte is widened to unsigned before its
// shift, because a top byte of 0x80 or more would not fit a signed int. Bytes 10 02 00 00 give
// 0x210, or 528.
std::uint32_t Le32At(const tools::Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The disc's single archive: "GAME.DIR" (count, then 72-byte entries {file
// name[32], directory[32], size, offset}) indexes the files concatenated in
// "GAME.WAD". Each disc file is listed, and the resource archives among them
// with their entries.
int ListDisc(const char* wadPath, const std::string& dirPath) {
    tools::Bytes dir, wad;
    if (!tools::ReadFileBytes(dirPath, dir) || !tools::ReadFileBytes(wadPath, wad)) {
        std::fprintf(stderr, "wadtool: cannot read %s and %s\n", dirPath.c_str(), wadPath);
        return 1;
    }
    // Guards the read of the count and also keeps dir.size() - 4 below from wrapping around.
    if (dir.size() < 4) {
        std::fprintf(stderr, "wadtool: %s: too short for its entry count\n", dirPath.c_str());
        return 1;
    }
    const std::uint32_t count = Le32At(dir, 0);
    // Dividing the size avoids a product that could overflow with a huge count. A 148-byte
    // directory holds (148 - 4) / 72 = 2 entries, and leftover bytes that do not fill an entry are
    // ignored.
    if (count > (dir.size() - 4) / 72) {
        std::fprintf(stderr, "wadtool: %s: %u entries claimed, the file holds %zu\n", dirPath.c_str(), count,
                     (dir.size() - 4) / 72);
        return 1;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // For i = 1 the entry starts at 76, with its size at 140 and its offset at 144.
        const std::size_t at = 4 + std::size_t(i) * 72;
        // A name may fill all 32 bytes with no terminator, so strnlen stops at the field's end.
        std::string name(reinterpret_cast<const char*>(&dir[at]), strnlen(reinterpret_cast<const char*>(&dir[at]), 32));
        std::string folder(reinterpret_cast<const char*>(&dir[at + 32]),
                           strnlen(reinterpret_cast<const char*>(&dir[at + 32]), 32));
        const std::uint32_t size = Le32At(dir, at + 64), offset = Le32At(dir, at + 68);
        const std::string path = folder.empty() ? name : folder + "/" + name;
        // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32
        // bits and pass. The slice taken below depends on this check.
        if (std::uint64_t(offset) + size > wad.size()) {
            std::fprintf(stderr, "wadtool: %s: %s lies beyond %s\n", dirPath.c_str(), path.c_str(), wadPath);
            return 1;
        }
        // The cache column is a fixed 0 because directory entries carry no such flag.
        std::printf("%s\t%u\t0\n", path.c_str(), size);
        if (!EndsWithNoCase(name, ".wad")) continue;
        // The reader gets its own copy of the file's bytes. It is declared before inner so that it
        // outlives the archive reading through it.
        tools::MemoryWadReader reader(tools::Bytes(wad.begin() + offset, wad.begin() + offset + size));
        std::unique_ptr<Vorn::WadInternal> inner(
            static_cast<Vorn::WadInternal*>(Vorn::IWadInternal::Create(path.c_str(), &reader)));
        if (!inner || !inner->CatalogOk()) {
            std::fprintf(stderr, "wadtool: %s: malformed catalogue\n", path.c_str());
            return 1;
        }
        if (int rc = ListArchive(path.c_str(), *inner, path + "/")) return rc;
    }
    return 0;
}

// Writes the entry in pieces of up to 64 KiB: 100000 bytes go out as 65536 and then 34464. If a
// later piece fails to inflate, the earlier ones may already be on standard output, so the exit
// code decides whether the result is complete.
int Extract(const char* path, const char* name) {
    OpenArchive a;
    if (!Open(path, a)) return 1;
    std::unique_ptr<Vorn::IFile> f(a.wad->OpenFile(name));
    if (!f) {
        std::fprintf(stderr, "wadtool: %s: no entry %s\n", path, name);
        return 1;
    }
    std::vector<char> chunk(65536);
    for (unsigned int left = f->GetSize(); left > 0;) {
        int step = static_cast<int>(std::min<unsigned int>(left, static_cast<unsigned int>(chunk.size())));
        if (!f->Read(chunk.data(), step)) {
            std::fprintf(stderr, "wadtool: %s: entry %s does not inflate to its size\n", path, name);
            return 1;
        }
        if (std::fwrite(chunk.data(), 1, static_cast<std::size_t>(step), stdout) != static_cast<std::size_t>(step))
            break; // reported below
        left -= static_cast<unsigned int>(step);
    }
    // Buffered bytes may fail only when flushed, for instance on a full disk, so success is
    // reported after the flush. This also catches the short write that left the loop.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "wadtool: cannot write entry %s to standard output\n", name);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: wadtool pack OUT [--cache] NAME PATH [[--cache] NAME PATH ...]\n"
                    "       wadtool list ARCHIVE          NAME, unpacked size and cache flag per entry\n"
                    "                                     (GAME.WAD with GAME.DIR beside it: every disc file,\n"
                    "                                     and each .wad file's entries as FILE/ENTRY)\n"
                    "       wadtool extract ARCHIVE NAME  the entry's bytes on standard output\n");
        return 0;
    }
    // Only names the unknown command. Control goes on to one of the Usage returns below, which set
    // the exit code.
    if (argc >= 2 && std::strcmp(argv[1], "pack") != 0 && std::strcmp(argv[1], "list") != 0 &&
        std::strcmp(argv[1], "extract") != 0)
        std::fprintf(stderr, "wadtool: unknown command \"%s\"\n", argv[1]);
    if (argc < 3) return Usage();
    std::string cmd = argv[1];
    if (cmd == "pack") return Pack(argc, argv);
    if (cmd == "list" && argc == 3) return List(argv[2]);
    if (cmd == "extract" && argc == 4) return Extract(argv[2], argv[3]);
    return Usage();
}
