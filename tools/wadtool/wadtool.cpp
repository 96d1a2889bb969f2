// wadtool: writes, lists and extracts resource archives.
//   wadtool pack OUT [--cache] NAME PATH [[--cache] NAME PATH ...]
//   wadtool list ARCHIVE          NAME<TAB>UNPACKED-SIZE<TAB>CACHE-FLAG per entry
//   wadtool extract ARCHIVE NAME  the entry's bytes on standard output
// Reading is strict: a catalogue that does not read cleanly, an entry that is
// missing or does not inflate to its size is an error (exit code 1).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/WadArchive.h"
#include "tools/lib/WadWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: wadtool pack OUT [--cache] NAME PATH [[--cache] NAME PATH ...]\n"
                         "       wadtool list ARCHIVE\n"
                         "       wadtool extract ARCHIVE NAME\n");
    return 2;
}

int Pack(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::vector<tools::WadEntry> entries;
    for (int i = 3; i < argc;) {
        tools::WadEntry e;
        if (std::strcmp(argv[i], "--cache") == 0) {
            e.cache = true;
            ++i;
        }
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

struct OpenArchive {
    tools::PlainWadReader reader;
    std::unique_ptr<Vorn::WadInternal> wad;
};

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

int List(const char* path) {
    OpenArchive a;
    if (!Open(path, a)) return 1;
    for (int i = 0; i < a.wad->GetNumDependantResources(); ++i) {
        std::unique_ptr<Vorn::IDependantResource> r(a.wad->GetDependantResource(i));
        std::unique_ptr<Vorn::IFile> f(a.wad->OpenFile(r->GetFilename()));
        if (!f) {
            std::fprintf(stderr, "wadtool: entry %s has no size word\n", r->GetFilename());
            return 1;
        }
        std::printf("%s\t%u\t%d\n", r->GetFilename(), f->GetSize(), r->ShouldBeCached() ? 1 : 0);
    }
    return 0;
}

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
                    "       wadtool extract ARCHIVE NAME  the entry's bytes on standard output\n");
        return 0;
    }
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
