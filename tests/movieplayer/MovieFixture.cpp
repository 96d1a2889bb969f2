/*
 * Supplies the movie tests with encoded movies, a disc folder to play them from and a newly
 * initialised video manager. The movie cache, the disc variable and the one-time platform setup
 * are process-wide, so they carry over from one test to the next.
 */
#include "tests/movieplayer/MovieFixture.h"

#include <cstdlib>
#include <tuple>

#include "platform/ee/cd.h"
#include "platform/ee/libgraph.h"
#include "platform/host/Clock.h"
#include "platform/host/Settings.h"
#include "platform/iop/Modules.h"

namespace movietest {

const tools::EncodedMovie& Movie(int width, int height, int frames, int bFrames, int tracks) {
    static std::map<std::tuple<int, int, int, int, int>, tools::EncodedMovie> cache;
    auto key = std::make_tuple(width, height, frames, bFrames, tracks);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    tools::MovieDesc desc;
    desc.width = width;
    desc.height = height;
    desc.frames = frames;
    desc.bFrames = bFrames;
    desc.tracks = tracks;
    tools::EncodedMovie m;
    tools::EncodeMovie(desc, m);
    // Map nodes don't move on insertion, so references handed out earlier stay valid as more
    // movies are added.
    return cache.emplace(key, std::move(m)).first->second;
}

std::string MakeDisc(const std::string& name, const std::map<std::string, tools::Bytes>& files) {
    std::filesystem::path dir = std::filesystem::path(BRONDELS_TEST_TMP) / "movieplayer" / name;
    // Reusing a name discards the earlier folder, so no stale file survives.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (auto& [file, bytes] : files) tools::WriteFileBytes((dir / file).string(), bytes);
    // Must precede the two calls below, so that they run with the new folder named.
    setenv("BRONDELS_DISC", dir.c_str(), 1);
    platform::ReloadSettings();
    platform::CdRefreshMap();
    return dir.string();
}

JEX::IVideoManager* FreshManager(Engine*& engine, JEX::_JEXVideoModes mode) {
    // Ends the previous manager first; Engine pointers from earlier calls must not be used after
    // this.
    JEX::VideoManagerFactory::DestroyVideoManager();
    static bool once = false;
    if (!once) {
        once = true;
        platform::SetManualClock(true); // vertical blanks run at once
        sceGsResetGraph(0, 1, 2, 1);
        platform::iop::StartSdrDrv();
    }
    engine = new Engine;
    JEX::IVideoManager* m = JEX::VideoManagerFactory::GetVideoManagerInterface();
    m->InitialiseManager(mode, engine, nullptr, nullptr);
    return m;
}

} // namespace movietest
