// The video manager and its controllers: error codes, handles, state
// changes, the default file access, and damaged movies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/common/CaptureOutput.h"
#include "movieplayer/PS2DefaultCallbacks.h"
#include "movieplayer/PS2VideoManager.h"
#include "platform/hw/Bus.h"
#include "platform/host/Settings.h"
#include "platform/hw/Display.h"
#include "platform/hw/spu2.h"
#include "platform/iop/IopMemory.h"
#include "tests/movieplayer/MovieFixture.h"

namespace {

using namespace JEX;
using movietest::Engine;

// Drives the video manager with small encoded movies on test discs and checks return codes,
// handles, engine events, display state and memory counts. The usual path is MakeDisc,
// FreshManager, OpenVideo, PlayVideo, repeated VideoManagerUpdate calls and CloseVideo, while
// Engine records events such as "end 0", where the number is the handle. The factory hands out one
// shared manager, so tests that need their own callbacks destroy it before initialising it again.
// Where the interface hides state, this cast gives access to the controller. Other tests call the
// stream file functions and the ring buffer callbacks directly.
PS2VideoManager* Ps2(IVideoManager* m) { return static_cast<PS2VideoManager*>(m); }

// Plays until the movie ends (or `limit` updates); returns the updates run.
int PlayToEnd(IVideoManager* m, Engine* e, int h, int limit = 300) {
    int n = 0;
    // The limit turns a movie that never ends into a missing "end" event instead of a test that
    // hangs.
    while (!e->Saw("end " + std::to_string(h)) && n < limit) {
        // A failing update stops the loop and is not counted.
        if (m->VideoManagerUpdate() != JEX_NO_ERROR) break;
        ++n;
    }
    return n;
}

TEST(VideoManager, TranslateErrorTexts) {
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    EXPECT_STREQ(m->TranslateError(15), "JEX Error Translator: Error during playback.");
    EXPECT_STREQ(m->TranslateError(21), "JEX Error Translator: Load texture failed.");
    // 16 lies between two codes that have texts, so gaps inside the range fall back as well as
    // values on either side of it.
    for (int code : {16, -1, 22, 1000})
        EXPECT_STREQ(m->TranslateError(code), "JEX Error Translator: No error.") << code;
}

TEST(VideoManager, UninitialisedAndBadArguments) {
    // An earlier test may have left an initialised manager; after this the factory gives one on
    // which InitialiseManager has not been called.
    VideoManagerFactory::DestroyVideoManager();
    IVideoManager* m = VideoManagerFactory::GetVideoManagerInterface();
    EXPECT_EQ(m->CloseVideo(0), JEX_NOT_INITIALISED);
    // OpenVideo returns a handle, so its failure is -1 and not one of the error codes.
    EXPECT_EQ(m->OpenVideo("attract", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW), -1);
    EXPECT_EQ(m->InitialiseFontRendering(_JEXFontTexture{}, 0.8f), JEX_NOT_INITIALISED);
    Engine* e;
    m = movietest::FreshManager(e);
    EXPECT_EQ(m->InitialiseManager(JEX_VIDEOMODE_480, nullptr, nullptr, nullptr), JEX_ALREADY_INITIALISED);
    // The first engine still gets the report, with -1 in the handle's place because no movie is
    // concerned.
    EXPECT_TRUE(e->Saw("error -1"));
    EXPECT_EQ(m->CloseVideo(3), JEX_INVALID_PARAMETER); // never created
    EXPECT_EQ(m->PlayVideo(0), JEX_INVALID_PARAMETER);
    // Status 4 marks a handle without a movie; the open movies in these tests show 0, 1 or 2.
    EXPECT_EQ(m->GetVideoStatus(0), 4);
    // Frame 0 is a real picture, so "no frame" has to be -1.
    EXPECT_EQ(m->GetVideoCurrentFrame(0), -1);
    EXPECT_EQ(m->InitialiseFontRendering(_JEXFontTexture{}, 0.8f), JEX_NO_FONT_DATA);
    // Names that are not plain file names are refused, as is a null name.
    movietest::MakeDisc("names", {});
    // The name ends up inside a path such as "cdrom0:\other.pss;1", where a separator, colon or
    // semicolon would change the meaning. The last entry is 34 characters long.
    for (const char* bad : {"", "a/b", "a\\b", "c:x", "a;1", "tab\there", "0123456789012345678901234567890123"})
        EXPECT_EQ(m->OpenVideo(bad, JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW), -1) << bad;
    EXPECT_EQ(m->OpenVideo(nullptr, JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW), -1);
}

// Main memory from the host heap: ten open movies do not fit in 32 MB.
struct HostMemory : JEXToPS2DefaultMemoryCallback {
    // Counts main memory blocks that are still held; other memory types go to the default callback
    // and are not counted.
    int live = 0;
    _JEXErrors MemMalloc(void** out, std::int32_t size, _JEXMemoryTypes type) override {
        if (type != JEX_MEMORY_MAIN) return JEXToPS2DefaultMemoryCallback::MemMalloc(out, size, type);
        *out = std::aligned_alloc(64, (static_cast<std::size_t>(size) + 63) / 64 * 64);
        ++live;
        return JEX_NO_ERROR;
    }
    _JEXErrors MemRelease(void* p, _JEXMemoryTypes type) override {
        // The type chooses the heap, so a block must be released under the type it was allocated
        // with.
        if (type != JEX_MEMORY_MAIN) return JEXToPS2DefaultMemoryCallback::MemRelease(p, type);
        std::free(p);
        --live;
        return JEX_NO_ERROR;
    }
};

TEST(VideoManager, HandlesAreReusedAndTheTableHoldsTen) {
    VideoManagerFactory::DestroyVideoManager();
    auto* mem = new HostMemory;
    IVideoManager* m = VideoManagerFactory::GetVideoManagerInterface();
    m->InitialiseManager(JEX_VIDEOMODE_480, new Engine, mem, nullptr);
    movietest::MakeDisc("handles", {});
    // Taken after InitialiseManager, so that what the manager holds for itself is part of the
    // baseline.
    int liveBefore = mem->live;
    // The disc is empty, yet opening succeeds: the movie file is first needed when an update plays
    // it. Handles come out in order from 0.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m->OpenVideo("movie", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY), i);
    EXPECT_EQ(m->OpenVideo("movie", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY), -1);
    EXPECT_EQ(m->CloseVideo(4), JEX_NO_ERROR);
    // Only slot 4 is free, so the new movie gets that handle and replaces the old file name.
    EXPECT_EQ(m->OpenVideo("other", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY), 4);
    EXPECT_STREQ(m->GetVideoFilename(4), "cdrom0:\\other.pss;1");
    // Tracks: one active at a time, numbers outside 0-19 refused.
    EXPECT_TRUE(m->IsSoundTrackActivated(4, 0));
    // Activating track 7 switches track 0 off without a call to DeactivateSoundTrack.
    EXPECT_EQ(m->ActivateSoundTrack(4, 7), JEX_NO_ERROR);
    EXPECT_FALSE(m->IsSoundTrackActivated(4, 0));
    EXPECT_TRUE(m->IsSoundTrackActivated(4, 7));
    EXPECT_EQ(m->ActivateSoundTrack(4, 20), JEX_INVALID_PARAMETER);
    EXPECT_EQ(m->DeactivateSoundTrack(4, -1), JEX_INVALID_PARAMETER);
    // The track number is checked first: 21 is an invalid parameter, while the valid 2 gets as far
    // as "not implemented".
    EXPECT_EQ(m->SetSoundTrackVolume(4, 21, 1.0f), JEX_INVALID_PARAMETER);
    EXPECT_EQ(m->SetSoundTrackVolume(4, 2, 1.0f), JEX_NOT_IMPLEMENTED);
    EXPECT_EQ(m->GetSoundTrackMode(4, 0), 3);
    EXPECT_EQ(m->GetVideoNumberOfSoundTrack(4), 20);
    // Play and pause only change what they should.
    EXPECT_EQ(m->PauseVideo(4), JEX_NO_ERROR);
    EXPECT_EQ(m->GetVideoStatus(4), 0);
    EXPECT_EQ(m->PlayVideo(4), JEX_NO_ERROR);
    // A second PlayVideo on a playing movie is accepted and changes nothing.
    EXPECT_EQ(m->PlayVideo(4), JEX_NO_ERROR);
    EXPECT_EQ(m->GetVideoStatus(4), 1);
    EXPECT_TRUE(m->IsPlaying());
    EXPECT_EQ(m->PauseVideo(4), JEX_NO_ERROR);
    // PlayVideo reports success after the pause but does not bring the status back to 1; it stays
    // at 2.
    EXPECT_EQ(m->PlayVideo(4), JEX_NO_ERROR);
    EXPECT_EQ(m->GetVideoStatus(4), 2);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m->CloseVideo(i), JEX_NO_ERROR);
    EXPECT_FALSE(m->IsPlaying());
    // Balanced only if the ten movies, including the one that reused slot 4, returned their main
    // memory.
    EXPECT_EQ(mem->live, liveBefore);
}

TEST(VideoManager, MissingMovieFailsToPlayWithOpenFileError) {
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    movietest::MakeDisc("missing", {});
    int h = m->OpenVideo("absent", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW);
    ASSERT_EQ(h, 0);
    // Read after OpenVideo, so the comparison covers just what the failed file open takes and
    // returns.
    std::uint32_t iopBefore = platform::iop::IopHeapBytesInUse();
    m->PlayVideo(h);
    // The missing file shows up in the first update, not in OpenVideo.
    EXPECT_EQ(m->VideoManagerUpdate(), JEX_OPEN_FILE_FAILED);
    EXPECT_TRUE(e->Saw("error 0"));
    EXPECT_EQ(platform::iop::IopHeapBytesInUse(), iopBefore); // the failed open gave its buffer back
}

// A memory callback that fails its nth allocation.
struct FailingMemory : JEXToPS2DefaultMemoryCallback {
    // calls counts up from 0 and never equals -1, so nothing fails until a test sets failAt.
    int failAt = -1, calls = 0;
    _JEXErrors MemMalloc(void** out, std::int32_t size, _JEXMemoryTypes type) override {
        // The old count is compared, so numbering starts at 0: failAt = 1 lets one allocation
        // through and fails the second.
        if (calls++ == failAt) return JEX_ALLOCATION_FAILED;
        return JEXToPS2DefaultMemoryCallback::MemMalloc(out, size, type);
    }
};

TEST(VideoManager, FailedOpenGivesBackWhatItTook) {
    movietest::MakeDisc("failopen", {});
    for (int failAt = 1; failAt <= 12; ++failAt) {
        // Each round needs a new manager, since the previous one may hold an open movie.
        VideoManagerFactory::DestroyVideoManager();
        auto* mem = new FailingMemory;
        IVideoManager* m = VideoManagerFactory::GetVideoManagerInterface();
        m->InitialiseManager(JEX_VIDEOMODE_480, new Engine, mem, nullptr);
        std::size_t bus = platform::hw::BusBytesInUse();
        std::uint32_t iop = platform::iop::IopHeapBytesInUse();
        // Initialisation may have allocated too; restarting the count makes failAt refer to
        // allocations made by OpenVideo.
        mem->calls = 0;
        mem->failAt = failAt;
        int h = m->OpenVideo("movie", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW);
        // When failAt lies beyond the allocations OpenVideo makes, the open succeeds and there is
        // nothing to compare.
        if (h < 0) {
            EXPECT_EQ(platform::hw::BusBytesInUse(), bus) << failAt;
            EXPECT_EQ(platform::iop::IopHeapBytesInUse(), iop) << failAt;
        }
    }
    // Keeps the failing memory callback from serving later tests.
    VideoManagerFactory::DestroyVideoManager();
}

TEST(VideoManager, StopLeavesBlackAndTheLibraryDisplayValues) {
    const auto& movie = movietest::Movie(320, 224, 40);
    movietest::MakeDisc("stop", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW);
    m->PlayVideo(h);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
    PS2VideoController* c = Ps2(m)->Controller(h);
    // A position set by playing, which gives the comparison with fresh below something to undo.
    EXPECT_EQ(c->mDB.disp[0].dispfb.DBX, 40u);
    EXPECT_EQ(m->StopVideo(h), JEX_NO_ERROR);
    EXPECT_TRUE(e->Saw("stop 0"));
    sceGsDBuff fresh{};
    // The library fills in the expected values itself, so none of them are written out by hand
    // here.
    sceGsSetDefDBuff(&fresh, SCE_GS_PSMCT32, 640, 448, 1, SCE_GS_PSMZ16S, 0);
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(c->mDB.disp[b].dispfb.DBX, fresh.disp[b].dispfb.DBX);
        EXPECT_EQ(c->mDB.disp[b].dispfb.DBY, fresh.disp[b].dispfb.DBY);
        EXPECT_EQ(c->mDB.disp[b].dispfb.FBP, fresh.disp[b].dispfb.FBP);
        EXPECT_EQ(c->mDB.disp[b].dispfb.FBW, fresh.disp[b].dispfb.FBW);
    }
    EXPECT_EQ(c->mDB.draw0.scissor1.SCAX1, fresh.draw0.scissor1.SCAX1);
    EXPECT_EQ(c->mDB.draw1.frame1.FBP, fresh.draw1.frame1.FBP);
    std::vector<std::uint8_t> screen = platform::hw::display::ReadOut();
    // Looks at one pixel in 997, a step that does not keep landing in the same column. Only the
    // three colour bytes count; the fourth is ignored.
    for (std::size_t i = 0; i < screen.size(); i += 4 * 997) EXPECT_EQ(screen[i] | screen[i + 1] | screen[i + 2], 0) << i;
    // Closing after the stop frees without a second teardown.
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
    EXPECT_EQ(std::count(e->events.begin(), e->events.end(), "stop 0"), 1);
}

TEST(VideoManager, PacketsAreBuiltOnFrameZeroAndAfterATvTypeChange) {
    const auto& movie = movietest::Movie(640, 448, 9);
    movietest::MakeDisc("tvtype", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    // Set before the movie opens, so the first packets are built at full height.
    m->SetTVType(JEX_TVTYPE_1);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW);
    m->PlayVideo(h);
    PS2VideoController* c = Ps2(m)->Controller(h);
    ASSERT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
    EXPECT_EQ(m->GetVideoCurrentFrame(h), 0);
    EXPECT_EQ(m->GetVideoWidth(h), 640);
    // Reads the packet anew at each call, because an update may rebuild it. For 448 lines there
    // are 28 macroblock rows, so the index is 4 + 672 + 1 + 10 = 687 quadwords.
    auto bottom = [&]() {
        // The first strip's second XYZ2: after 4 + 4 * rows * 6 quadwords and the draw block's start.
        const QW* q = reinterpret_cast<const QW*>(c->mPacketBase) + 4 + 4 * 28 * 6 + 1 + 10;
        // Y occupies bits 16 to 31 of XYZ2 with four fraction bits; the shift by 4 leaves whole
        // lines.
        return int((q->lo >> 16) & 0xFFFF) >> 4;
    };
    int full = bottom();
    m->SetTVType(JEX_TVTYPE_0); // video type 1 on the other TV type: two thirds high
    ASSERT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
    // Would fail if packets were built on frame 0 only, since this is already the second picture.
    EXPECT_LT(bottom(), full);
    // Each picture carries its own time stamp through the B-picture reordering.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
        // Frame 2 must carry 9000. The loop covers frames 2 to 7 of a nine-picture movie, so it
        // stays short of the end.
        EXPECT_EQ(c->mTimeStamp, 3000 * (m->GetVideoCurrentFrame(h) + 1));
    }
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
}

TEST(VideoManager, DamagedMoviesEndInsteadOfHanging) {
    // A copy, because endCode is changed below.
    tools::EncodedMovie movie = movietest::Movie(320, 224, 14);
    // Written before endCode is cleared: the cut, corrupted and reordered versions all start from
    // the movie that has its end code.
    tools::Bytes whole = tools::WritePss(movie.pss);
    movie.pss.endCode = false;
    tools::Bytes noEnd = tools::WritePss(movie.pss);
    // Half of a whole number of 2048-byte packs falls on a multiple of 1024, so 1000 more bytes
    // put the cut inside a pack.
    tools::Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2 + 1000));
    tools::Bytes corrupt = whole;
    // 3000 bytes are more than one pack, so at least one pack header is overwritten along with
    // payload.
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 3000; ++i) corrupt[i] = static_cast<std::uint8_t>(i * 13);
    tools::Bytes reordered = whole;
    // Exchanges packs 10 and 14, leaving each of them intact.
    std::swap_ranges(reordered.begin() + 10 * 2048, reordered.begin() + 11 * 2048, reordered.begin() + 14 * 2048);
    struct Case {
        const char* name;
        const tools::Bytes* bytes;
    } cases[] = {{"no end code", &noEnd}, {"cut", &cut}, {"corrupted", &corrupt}, {"reordered", &reordered}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        movietest::MakeDisc("damaged", {{"M.PSS", *k.bytes}}); // decoded only: the display plays no part
        Engine* e;
        IVideoManager* m = movietest::FreshManager(e);
        int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
        m->PlayVideo(h);
        // 200 updates are plenty for 14 pictures; a movie that hangs shows up as the missing event
        // below.
        PlayToEnd(m, e, h, 200);
        EXPECT_TRUE(e->Saw("end 0"));
        EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
    }
}

TEST(VideoManager, EndCallbackMayCloseAndOpenMovies) {
    const auto& movie = movietest::Movie(320, 224, 4);
    movietest::MakeDisc("reopen", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    int first = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
    int second = -1;
    e->onEnd = [&](int h) {
        // The reopened movie ends too and calls this again; without the test it would be replaced
        // over and over.
        if (second >= 0) return;
        m->CloseVideo(h);
        // The close has just freed the slot, so the new movie takes the same handle. This happens
        // while VideoManagerUpdate is still running for the movie that ended.
        second = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
        // Opens one more movie that is never played, so the table also gains an entry during the
        // update.
        m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
        m->PlayVideo(second);
    };
    m->PlayVideo(first);
    // Both movies use handle 0, so the second ending is recognised by the count of "end 0" events.
    for (int i = 0; i < 60 && std::count(e->events.begin(), e->events.end(), "end 0") < 2; ++i) m->VideoManagerUpdate();
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::count(e->events.begin(), e->events.end(), "end 0"), 2);
}

TEST(VideoManager, OversizedPictureIsAPlaybackError) {
    tools::MovieDesc desc;
    // 46 macroblocks across, one column more than a 720-pixel picture.
    desc.width = 736;
    desc.height = 448;
    desc.frames = 3;
    tools::EncodedMovie movie;
    ASSERT_TRUE(tools::EncodeMovie(desc, movie));
    movietest::MakeDisc("wide", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW);
    m->PlayVideo(h);
    EXPECT_EQ(m->VideoManagerUpdate(), JEX_PLAYBACK_ERROR);
    EXPECT_EQ(m->GetVideoStatus(h), 0); // decoding ended
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
}

TEST(StreamFile, DiscAndHostPaths) {
    tools::Bytes data(5000);
    // The values repeat every 256 bytes; the last one, data[4999], is 135 and so differs from both
    // the zero padding and the 0xEE filler.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    std::string disc = movietest::MakeDisc("streamfile", {{"ATTRACT.PSS", data}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    char* path = m->GetJEXToIOCallbacks()->TranslateFilename("attract");
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "cdrom0:\\attract.pss;1");
    StrFile f{};
    ASSERT_EQ(strFileOpen(&f, path), 1);
    // The translated name is a main memory block that the caller releases, here once the file is
    // open.
    m->GetJEXToMemoryCallbacks()->MemRelease(path, JEX_MEMORY_MAIN);
    EXPECT_EQ(f.isOnCD, 1);
    EXPECT_EQ(f.size, 5000);
    // The filler shows that a zero after the data was written by the read.
    std::vector<std::uint8_t> buf(16384, 0xEE);
    // 5000 bytes need three sectors, so the result is 6144, more than f.size.
    EXPECT_EQ(strFileRead(&f, buf.data(), 16384), 3 * 2048); // whole sectors to the file's end
    EXPECT_EQ(buf[4999], data[4999]);
    EXPECT_EQ(buf[5000], 0);
    EXPECT_EQ(strFileRead(&f, buf.data(), 16384), 0);
    strFileClose(&f);
    // Without a device: host0 through file I/O, reporting what was read.
    setenv("BRONDELS_HOST", disc.c_str(), 1);
    // Makes the new host directory take effect, so it must follow setenv.
    platform::ReloadSettings();
    StrFile g{};
    ASSERT_EQ(strFileOpen(&g, "ATTRACT.PSS"), 1);
    EXPECT_EQ(g.isOnCD, 0);
    EXPECT_EQ(strFileRead(&g, buf.data(), 16384), 5000);
    EXPECT_EQ(strFileRead(&g, buf.data(), 16384), 0);
    strFileClose(&g);
    // A full IOP heap fails the disc open, which keeps nothing.
    std::vector<std::uint32_t> taken;
    while (std::uint32_t a = platform::iop::IopHeapAlloc(0x10000)) taken.push_back(a);
    // No 64 KB block can be had at this point. The count must be the same after the failed open,
    // whatever that open managed to take first.
    std::uint32_t inUse = platform::iop::IopHeapBytesInUse();
    StrFile h{};
    EXPECT_EQ(strFileOpen(&h, "cdrom0:\\ATTRACT.PSS;1"), 0);
    EXPECT_EQ(platform::iop::IopHeapBytesInUse(), inUse);
    // Returned before the next case, so that it fails for the missing file and not for lack of
    // memory.
    for (std::uint32_t a : taken) platform::iop::IopHeapFree(a);
    StrFile missing{};
    std::uint32_t before = platform::iop::IopHeapBytesInUse();
    EXPECT_EQ(strFileOpen(&missing, "cdrom0:\\NOPE.PSS"), 0);
    EXPECT_EQ(platform::iop::IopHeapBytesInUse(), before);
}

} // namespace

namespace {

TEST(VideoManager, OffsetsUpdateModesFadeAndVolume) {
    const auto& movie = movietest::Movie(320, 224, 6);
    movietest::MakeDisc("modes", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_SHOW);
    PS2VideoController* c = Ps2(m)->Controller(h);
    m->PlayVideo(h);
    m->SetFadingParameter(0x10, 0x20, 0x30, 0.5f);
    ASSERT_EQ(m->VideoManagerUpdate(100, 50, JEX_UPDATE_DECODE_SWAP), JEX_NO_ERROR);
    // One field is checked in each display buffer, since the offsets have to reach both.
    EXPECT_EQ(c->mDB.disp[0].display.DX, 100u);
    EXPECT_EQ(c->mDB.disp[1].display.DY, 50u);
    // Red is the lowest byte and alpha the highest: 0.5 x 128 = 64 = 0x40 above 0x30, 0x20 and
    // 0x10.
    EXPECT_EQ(c->mBackground[kBackgroundColourQW].hi, 0x40302010u); // alpha 0.5 x 128
    ASSERT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
    EXPECT_TRUE(c->mUseOffsets); // stays set
    int frame = m->GetVideoCurrentFrame(h);
    int display = c->mCurrentDisplay;
    ASSERT_EQ(m->VideoManagerUpdate(0, 0, JEX_UPDATE_SWAP), JEX_NO_ERROR); // swap only: no picture
    EXPECT_EQ(m->GetVideoCurrentFrame(h), frame);
    EXPECT_NE(c->mCurrentDisplay, display);
    display = c->mCurrentDisplay;
    ASSERT_EQ(m->VideoManagerUpdate(0, 0, JEX_UPDATE_DECODE), JEX_NO_ERROR); // a picture, no swap
    EXPECT_EQ(m->GetVideoCurrentFrame(h), frame + 1);
    EXPECT_EQ(c->mCurrentDisplay, display);
    EXPECT_EQ(m->SetVideoVolume(h, 0.5f), JEX_NO_ERROR);
    // 8191 is half of 16383, rounded down.
    EXPECT_EQ(platform::hw::Spu2GetParam(0x0980), 8191u);
    EXPECT_EQ(platform::hw::Spu2GetParam(0x0A81), 8191u);
    EXPECT_EQ(m->GetVideoVolume(h), 1.0f); // the stored volume stays
    EXPECT_EQ(m->SetVideoVolume(7, 0.5f), JEX_INVALID_PARAMETER);
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
}

TEST(VideoManager, DecodeOnlyLeavesThePictureInTheTexture) {
    const auto& movie = movietest::Movie(320, 224, 6);
    movietest::MakeDisc("decodeonly", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
    m->PlayVideo(h);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
    // The first update delivers frame 0, so three updates end on frame 2.
    EXPECT_EQ(m->GetVideoCurrentFrame(h), 2);
    // Frame 0 brings no subtitle call.
    EXPECT_EQ(e->subtitleFrames, (std::vector<int>{1, 2}));
    const auto* picture = static_cast<const std::uint8_t*>(m->GetTexture(h));
    ASSERT_NE(picture, nullptr);
    tools::MovieLayout layout(320, 224);
    // The bars move from frame to frame, so the second argument must be the frame now in the
    // texture.
    int x = layout.BarCentre(2, 2), y = (layout.barsY + 224) / 2;
    // Macroblocks run down each column of 14 before the next column starts, with 1024 bytes each,
    // 64 per line and 4 per pixel. Pixel (40, 200) is in block 2 * 14 + 12 = 40, at byte 40960 +
    // 512 + 32 = 41504.
    const std::uint8_t* p = &picture[(std::size_t(x / 16) * 14 + y / 16) * 1024 + (y % 16) * 64 + (x % 16) * 4];
    // The tolerance allows for lossy coding and colour conversion.
    EXPECT_NEAR(p[0], 0x00, 8); // bar 2 is cyan
    EXPECT_NEAR(p[1], 0xFF, 8);
    EXPECT_NEAR(p[2], 0xFF, 8);
    EXPECT_EQ(m->GetTexture(9), nullptr);
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
}

} // namespace

namespace {

TEST(VideoController, RingNeverFillsExactlyAndRoundUpStopsAtTheWritePosition) {
    sceMpegInit();
    sceMpeg mp{};
    sceMpegCreate(&mp, nullptr, 0); // channel 4 feeds this decoder
    PS2VideoController c;
    auto* ring = static_cast<std::uint8_t*>(platform::hw::BusAlloc(256, 64));
    c.mRingStart = ring;
    c.mRingSize = 256;
    // The ring starts with 16 bytes held and 240 free.
    c.mRingWrite = ring + 16;
    c.mRingRead = ring;
    c.mRingDmaEnd = ring + 16;
    std::uint8_t payload[256] = {};
    sceMpegCbDataStr cb{};
    cb.data = payload;
    cb.len = 240; // all the free space: a full ring would read as empty
    EXPECT_EQ(videoCallback(&mp, &cb, &c), 0);
    cb.len = 224;
    EXPECT_EQ(videoCallback(&mp, &cb, &c), 1);
    // 16 + 224 = 240, which leaves 16 bytes unused.
    EXPECT_EQ(c.mRingWrite, ring + 240);
    c.mRingRead = c.mRingDmaEnd = ring + 16; // 32 bytes free, across the end
    cb.len = 32;
    EXPECT_EQ(videoCallback(&mp, &cb, &c), 0);
    // One byte less than the free space is the most that is accepted; 240 + 31 - 256 puts the
    // write position at 15, just before the read position at 16.
    cb.len = 31;
    EXPECT_EQ(videoCallback(&mp, &cb, &c), 1); // wraps to the start
    EXPECT_EQ(c.mRingWrite, ring + 15);
    // 20 bytes held, nothing more to read: the transfer takes two whole
    // quadwords, the last padded with zeros written behind the data.
    c.mRingWrite = ring + 36;
    c.mRingRead = c.mRingDmaEnd = ring + 16;
    // The counter is a running total, so the test compares the difference.
    std::uint64_t before = platform::IpuBytesReceived();
    EXPECT_EQ(nodataCallback(&mp, nullptr, &c), 1);
    EXPECT_EQ(platform::IpuBytesReceived() - before, 32u);
    // 20 bytes round up to 32, and 16 + 32 = 48.
    EXPECT_EQ(c.mRingDmaEnd, ring + 48);
    EXPECT_EQ(c.mRingWrite, ring + 48); // never behind what was sent
    // Byte 40 lies in the padding, which covers 36 to 47.
    EXPECT_EQ(ring[40], 0);
    sceMpegDelete(&mp);
    platform::hw::BusFree(ring);
}

// The default file callback whose close reports failure.
struct FailingClose : JEXToPS2DefaultIOCallback {
    _JEXErrors CloseFile(int handle) override {
        // The file really is closed; only the result is replaced, so no handle stays open.
        JEXToPS2DefaultIOCallback::CloseFile(handle);
        return JEX_CLOSE_FILE_FAILED;
    }
};

TEST(VideoController, EndTeardownFinishesBeforeACloseError) {
    const auto& movie = movietest::Movie(320, 224, 3);
    movietest::MakeDisc("closeerror", {{"M.PSS", tools::WritePss(movie.pss)}});
    VideoManagerFactory::DestroyVideoManager();
    auto* e = new Engine;
    IVideoManager* m = VideoManagerFactory::GetVideoManagerInterface();
    m->InitialiseManager(JEX_VIDEOMODE_480, e, nullptr, new FailingClose);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
    m->PlayVideo(h);
    _JEXErrors last = JEX_NO_ERROR;
    // Stops at the first error, which for a three-picture movie comes well before 20 updates.
    for (int i = 0; i < 20 && last == JEX_NO_ERROR; ++i) last = m->VideoManagerUpdate();
    EXPECT_EQ(last, JEX_CLOSE_FILE_FAILED);
    // The end event and the status change must happen even though the update returns the close
    // error.
    EXPECT_TRUE(e->Saw("end 0"));
    EXPECT_EQ(m->GetVideoStatus(h), 0);
    EXPECT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR); // nothing left to tear down
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
    VideoManagerFactory::DestroyVideoManager();
}

TEST(VideoController, DecodingErrorEndsThePlayback) {
    tools::MovieDesc desc;
    desc.width = 720;
    // 45 x 36 = 1620 macroblocks, against 45 x 30 = 1350 for 720 x 480.
    desc.height = 576; // more macroblocks than a 480-line picture buffer holds
    desc.frames = 2;
    tools::EncodedMovie movie;
    ASSERT_TRUE(tools::EncodeMovie(desc, movie));
    movietest::MakeDisc("decodeerror", {{"M.PSS", tools::WritePss(movie.pss)}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e, JEX_VIDEOMODE_480);
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
    m->PlayVideo(h);
    // Capturing starts here, so the text searched below comes from this update.
    testout::Begin();
    EXPECT_EQ(m->VideoManagerUpdate(), JEX_PLAYBACK_ERROR);
    std::string out = testout::End();
    EXPECT_NE(out.find("MPEG decoding error: 'picture has too many macroblocks'"), std::string::npos) << out;
    EXPECT_TRUE(e->Saw("error 0"));
    EXPECT_EQ(m->GetVideoStatus(h), 0);
    // After the error the movie is no longer played, so the next update has nothing to report.
    EXPECT_EQ(m->VideoManagerUpdate(), JEX_NO_ERROR);
    EXPECT_EQ(m->CloseVideo(h), JEX_NO_ERROR);
}

} // namespace

namespace {

// An emptied movie file plays nothing, and the user is told which.
TEST(VideoController, EmptyMovieFileIsNamed) {
    movietest::MakeDisc("emptymovie", {{"M.PSS", {}}});
    Engine* e;
    IVideoManager* m = movietest::FreshManager(e, JEX_VIDEOMODE_480);
    // Started before OpenVideo, so the message is caught whether opening, playing or an update
    // prints it.
    testout::Begin();
    int h = m->OpenVideo("m", JEX_VIDEOTYPE_1, JEX_PLAYBACK_DECODE_ONLY);
    m->PlayVideo(h);
    // Results are ignored: the test asks only that the message appears and that the updates
    // return.
    for (int i = 0; i < 20; ++i) m->VideoManagerUpdate();
    std::string out = testout::End();
    EXPECT_NE(out.find("M.PSS;1: the file is empty; nothing to play"), std::string::npos) << out;
    m->CloseVideo(h);
    VideoManagerFactory::DestroyVideoManager();
}

} // namespace
