// Reading every entry of an archive through the archive file manager (host
// medium: the real reader, buffered stream and inflater), side by side with
// zlib's own uncompress of the same streams from memory. The counters give
// both costs per entry and their ratio; the runs from 500 to 5,000 entries
// show how the cost grows.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/WADFileManager.h"
#include "core/FileSystem.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tools/lib/WadWriter.h"

namespace {

struct Fixture {
    std::vector<tools::WadEntry> entries;
    std::vector<tools::Bytes> streams; // the zlib streams as stored
};

tools::Bytes Payload(std::size_t n, unsigned seed) {
    tools::Bytes b(n);
    unsigned x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Text-like bytes: compressible, not trivially so.
        b[i] = static_cast<std::uint8_t>("etaoin shrdlu\n0123456789"[(x >> 16) % 24]);
    }
    return b;
}

const Fixture& Make(int count) {
    static std::map<int, Fixture> cache;
    auto it = cache.find(count);
    if (it != cache.end()) return it->second;
    Fixture& f = cache[count];
    for (int i = 0; i < count; ++i) {
        tools::Bytes data = Payload(1024 + static_cast<std::size_t>(i % 7) * 512, static_cast<unsigned>(i));
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        tools::Bytes z(size);
        compress2(z.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
        z.resize(size);
        f.streams.push_back(std::move(z));
        f.entries.push_back({"levels/res" + std::to_string(i) + ".mdl", std::move(data), false});
    }
    tools::Bytes wad;
    std::string error;
    tools::PackWad(f.entries, wad, error);
    std::string host = std::filesystem::temp_directory_path().string() + "/brondels_bench_archive";
    tools::WriteFileBytes(host + "/Brondels/ps2/bench" + std::to_string(count) + ".wad", wad);
    platform::GetSettings().hostDir = host;
    return f;
}

// Processor time of this thread: the machine running the benchmarks is often
// shared, and the wall clock then also counts other programs' turns.
double ThreadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

class HostManager : public Vorn::WADFileManager {
public:
    int GetMediaType() const override { return 3; }
    const char* GetTitleName() const override { return "Brondels"; }
};

void BM_ArchiveVersusUncompress(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    const Fixture& f = Make(count);
    platform::SetConsoleHook([](int, const std::string&) {}); // the open messages
    use_cd = big_file = 0;
    InitFilesystem("Brondels", nullptr);
    HostManager fm;
    std::string name = "bench" + std::to_string(count);
    std::vector<unsigned char> out(8192);
    // Both sides must give every entry's bytes, checked once before timing.
    fm.OpenWAD(name.c_str(), Vorn::kResourceMap, Vorn::kOpenWadNoPackage);
    for (std::size_t i = 0; i < f.entries.size(); ++i) {
        const tools::Bytes& want = f.entries[i].data;
        std::unique_ptr<Vorn::IFile> file(fm.OpenFile(f.entries[i].name.c_str(), Vorn::kResourceFile));
        if (!file || file->GetSize() != want.size() || !file->Read(out.data(), static_cast<int>(want.size())) ||
            !std::equal(want.begin(), want.end(), out.begin()))
            state.SkipWithError("our archive read differs from the entry");
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, f.streams[i].data(), static_cast<uLong>(f.streams[i].size())) != Z_OK ||
            size != want.size() || !std::equal(want.begin(), want.end(), out.begin()))
            state.SkipWithError("uncompress differs from the entry");
    }
    fm.CloseWAD();
    double oursNs = 0, zlibNs = 0;
    for (auto _ : state) {
        const double t0 = ThreadNs();
        fm.OpenWAD(name.c_str(), Vorn::kResourceMap, Vorn::kOpenWadNoPackage);
        for (const tools::WadEntry& e : f.entries) {
            std::unique_ptr<Vorn::IFile> file(fm.OpenFile(e.name.c_str(), Vorn::kResourceFile));
            if (!file || !file->Read(out.data(), static_cast<int>(file->GetSize()))) state.SkipWithError("read failed");
        }
        fm.CloseWAD();
        const double t1 = ThreadNs();
        for (std::size_t i = 0; i < f.streams.size(); ++i) {
            uLongf size = static_cast<uLongf>(out.size());
            if (uncompress(out.data(), &size, f.streams[i].data(), static_cast<uLong>(f.streams[i].size())) != Z_OK)
                state.SkipWithError("uncompress failed");
        }
        const double t2 = ThreadNs();
        oursNs += t1 - t0;
        zlibNs += t2 - t1;
        benchmark::DoNotOptimize(out.data());
    }
    double n = static_cast<double>(state.iterations()) * count;
    state.counters["ours_ns_per_entry"] = oursNs / n;
    state.counters["zlib_ns_per_entry"] = zlibNs / n;
    state.counters["ratio"] = zlibNs > 0 ? oursNs / zlibNs : 0;
}

BENCHMARK(BM_ArchiveVersusUncompress)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
