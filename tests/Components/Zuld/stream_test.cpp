// Cutscene streams: tables written and read back, chunk handling and
// interpolation, and damaged streams handled without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Components/Zuld/AnimationStream.h"
#include "RigFiles.h"
#include "tools/lib/ByteWriter.h"

namespace {

using tools::Bytes;
using tools::StreamWriter;
using tools::ZOrient;
using tools::ZPos;

// An open stream over bytes; closes its file when done.
struct OpenStream {
    rigtest::MemoryArchive files;
    ZULD::ZULDFile* file = nullptr;
    std::unique_ptr<ZULD::AnimationStream> stream;
    explicit OpenStream(const Bytes& bytes) {
        files.Add("s.saf", bytes);
        file = ZULD::ZULDFile::OpenFile("s.saf");
        // If the file did not open, the stream stays null; tests that may meet this check the
        // pointer first.
        if (file) stream = std::make_unique<ZULD::AnimationStream>(file);
    }
    // The stream works on the file, so it is destroyed before the file is closed.
    ~OpenStream() {
        stream.reset();
        ZULD::ZULDFile::CloseFile(file);
    }
};

// The payload alone, opened as a file for a table's Read.
struct OpenPayload {
    // Declared before the file so that the archive outlives it; the file is closed in the
    // destructor, before the members go.
    rigtest::MemoryArchive files;
    ZULD::ZULDFile* file;
    explicit OpenPayload(const Bytes& bytes) {
        files.Add("p.bin", bytes);
        file = ZULD::ZULDFile::OpenFile("p.bin");
    }
    ~OpenPayload() { ZULD::ZULDFile::CloseFile(file); }
};

// Frames whose transform i sits at x = 3·k·i in frame k, turning about y.
std::vector<ZPos> Positions(int e, int k) {
    // Transform 2 in frame 1 is at x = 6. Transform 0 stays at 0 in each frame.
    std::vector<ZPos> p(static_cast<size_t>(e));
    for (int i = 0; i < e; ++i) p[static_cast<size_t>(i)].x = 3.0f * static_cast<float>(k * i);
    return p;
}
std::vector<ZOrient> Orients(int e, int k) {
    // All transforms of a frame share one rotation, 0.1 rad more than in the frame before.
    return std::vector<ZOrient>(static_cast<size_t>(e), tools::RotationKey(0, 1, 0, 0.1f * static_cast<float>(k)));
}

// A stream of E transforms and C cameras at 30 fps: the tables, then frames
// 0 .. frames - 1 (camera value k + 1 in frame k).
StreamWriter Basic(int e, int c, int frames) {
    // In each frame the transform chunk comes before the camera chunk with the same time. Tests
    // that stop between the two depend on this order.
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, e, 0, c, frames));
    w.Entities(*tools::MakeEntityTable({{{"ent"}, {0}}}, e));
    // Without cameras neither a camera table nor camera chunks are written.
    if (c) {
        std::vector<std::pair<std::string, int>> cams;
        for (int i = 0; i < c; ++i) cams.emplace_back("cam" + std::to_string(i), 0);
        w.Cameras(*tools::MakeCameraTable(cams));
    }
    for (int k = 0; k < frames; ++k) {
        const float t = static_cast<float>(k) / 30.0f;
        w.Transforms(t, Orients(e, k), Positions(e, k));
        if (c) w.CameraValues(t, std::vector<float>(static_cast<size_t>(c), static_cast<float>(k + 1)));
    }
    return w;
}

std::vector<std::string> fired;
// Logs name/kind, then the first parameter's value if there is one, then "/skeleton" if a skeleton
// was passed. Handlers are plain function pointers, so the log has to be a global.
bool Record(const ZULD::AnimationTrigger* t, ZULD::Skeleton* s) {
    fired.push_back(std::string(t->name) + "/" + t->kind + (t->parameterCount ? "/" + std::string(t->parameters[0].value) : "") +
                    (s ? "/skeleton" : ""));
    return true;
}
// Installs Record as the only global trigger handler.
struct TriggerLog {
    // The copy is made before the constructor's body clears the global list, and the destructor
    // puts it back, so no handler leaks into other tests.
    ZULD::TriggerHandlerList saved = ZULD::globalTriggerHandlerList;
    TriggerLog() {
        fired.clear();
        ZULD::globalTriggerHandlerList.Clear();
        ZULD::globalTriggerHandlerList.AddHandler(Record);
    }
    ~TriggerLog() { ZULD::globalTriggerHandlerList = saved; }
};

TEST(StreamTables, WrittenTablesReadBackUnchanged) {
    auto table = tools::MakeEntityTable({{{"Man", "Arm", "Hand"}, {0, 1, 2}}, {{"Box"}, {3}}}, 4);
    const int s = table->nameBlockSize;
    // Each 0 in the literal stands in for a terminator, so the names take 4 + 4 + 5 + 4 = 17 bytes
    // without padding.
    EXPECT_EQ(static_cast<int>(std::string("Man0Arm0Hand0Box0").size()), s);
    // After the names come 12 bytes for three header words, then a bone count and one index per
    // bone: 4 + 3 * 4 = 16 for the first entity and 4 + 4 = 8 for the second, 53 bytes in all.
    EXPECT_EQ(s + 12 + 16 + 8, table->Size());
    const Bytes bytes = tools::WriteTable(*table);
    ASSERT_EQ(static_cast<size_t>(table->Size()), bytes.size());
    OpenPayload p(bytes);
    ZULD::SAFEntityTranslator back;
    const char* reason = "";
    ASSERT_TRUE(back.Read(p.file, static_cast<std::uint32_t>(bytes.size()), 4, reason)) << reason;
    EXPECT_EQ(2, back.numEntities);
    EXPECT_EQ(4, back.numTransforms);
    // There is one binding slot per transform, and reading alone does not map the table to
    // anything.
    EXPECT_EQ(4u, back.binding.size());
    EXPECT_FALSE(back.mapped);
    ASSERT_EQ(2u, back.translators.size());
    EXPECT_STREQ("Man", back.translators[0].name);
    // An entity takes its name from its first bone, so the two strings are equal.
    EXPECT_STREQ("Man", back.translators[0].boneNames[0]);
    EXPECT_STREQ("Hand", back.translators[0].boneNames[2]);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), back.translators[0].indices);
    EXPECT_STREQ("Box", back.translators[1].name);
    EXPECT_EQ(3, back.translators[1].indices[0]);
    // Writing the table just read must give the same bytes, which would also show a loss in a
    // field not compared above.
    EXPECT_EQ(bytes, tools::WriteTable(back));

    auto cams = tools::MakeCameraTable({{"Wide", 5}, {"Close", 7}});
    // Two header words make 8 bytes, and one index per camera makes 8 more for two cameras.
    EXPECT_EQ(cams->nameBlockSize + 8 + 8, cams->Size());
    const Bytes cbytes = tools::WriteTable(*cams);
    OpenPayload q(cbytes);
    ZULD::SAFCameraTable cback;
    ASSERT_TRUE(cback.Read(q.file, static_cast<std::uint32_t>(cbytes.size()), reason)) << reason;
    ASSERT_EQ(2, cback.numCameras);
    EXPECT_STREQ("Close", cback.entries[1].name);
    EXPECT_EQ(7, cback.entries[1].index);
    EXPECT_EQ(cbytes, tools::WriteTable(cback));

    const ZULD::SAFHeader h = tools::MakeStreamHeader(30, 4, 2, 1, 90, 1.5f);
    // The header is seven 32-bit words.
    EXPECT_EQ(28u, tools::WriteTable(h).size());
    EXPECT_FLOAT_EQ(1.5f, h.AspectRatio());
}

TEST(StreamTables, DamagedTablesAreRefusedOrNamedEmpty) {
    struct Case {
        const char* what;
        Bytes payload;
        bool entities;
        bool ok;
    };
    // Builds a payload from little-endian words followed by raw bytes. The tails pass explicit
    // lengths because a string made from a plain literal would stop at its first zero byte.
    auto words = [](std::initializer_list<std::int32_t> ws, const std::string& tail = "") {
        Bytes b;
        for (std::int32_t w : ws) tools::PutLe32(b, static_cast<std::uint32_t>(w));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // A count or block size larger than the payload, or below zero, is refused. Names that lack a
    // terminator or are missing are accepted and read as empty, so no string runs past its block.
    const Case cases[] = {
        {"entity count past the payload", words({1000, 0, 1}), true, false},
        {"negative entity count", words({-1, 0, 1}), true, false},
        {"name block past the payload", words({1, 100, 1}, std::string("A\0", 2)), true, false},
        {"bone count past the payload", words({1, 2, 1}, std::string("A\0", 2) + std::string("\x09\0\0\0", 4)), true,
         false},
        {"unterminated names", words({1, 2, 1}, "AB" + std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)), true, true},
        {"camera count past the payload", words({50, 0}), false, false},
        {"negative camera name block", words({1, -4, 0}), false, false},
        {"short camera names", words({2, 2}, std::string("A\0", 2) + std::string(8, '\0')), false, true},
    };
    for (const Case& c : cases) {
        OpenPayload p(c.payload);
        const char* reason = "";
        const auto size = static_cast<std::uint32_t>(c.payload.size());
        if (c.entities) {
            ZULD::SAFEntityTranslator t;
            EXPECT_EQ(c.ok, t.Read(p.file, size, 1, reason)) << c.what;
            // In the accepted entity case the block "AB" has no terminator, so both bones must end
            // up with empty names.
            if (c.ok) {
                for (const ZULD::BoneTranslator& b : t.translators)
                    for (const char* n : b.boneNames) EXPECT_STREQ("", n) << c.what;
            }
        } else {
            ZULD::SAFCameraTable t;
            EXPECT_EQ(c.ok, t.Read(p.file, size, reason)) << c.what;
            if (c.ok) {
                // The name block holds only "A", so the second camera finds no bytes left and gets
                // an empty name.
                EXPECT_STREQ("A", t.entries[0].name);
                EXPECT_STREQ("", t.entries[1].name);
            }
        }
    }
}

TEST(Stream, InterpolatesBetweenTheFramesAroundThePlayTime) {
    StreamWriter w = Basic(3, 2, 4);
    w.Raw("JUNK", 0.1f, Bytes(12, 0xAB)); // an unknown chunk of 12 bytes
    w.Transforms(0.11f, Orients(3, 9), Positions(3, 9));
    w.Raw("LAST", 0.2f, {});
    OpenStream s(w.bytes);
    ASSERT_TRUE(s.stream && s.stream->IsValid());
    // Starts from zero matrices so that a transform the stream leaves alone can be told from one
    // it writes.
    std::vector<MathLib::Matrix> m(3, MathLib::Matrix::_zero);
    float cams[2] = {};
    // Reading goes on until a chunk later than the play time has been read. Here that is the
    // transform frame at 2/30 s.
    ASSERT_TRUE(s.stream->Process(0.05f, m.data(), nullptr, cams));
    // 0.05 s at 30 fps is halfway between frames 1 and 2.
    EXPECT_EQ(0.0f, m[0].row[3].x); // transform 0 is never written
    // Transform 1 is at 3 in frame 1 and at 6 in frame 2, so halfway is 4.5; transform 2 goes from
    // 6 to 12, which gives 9.
    EXPECT_NEAR(4.5f, m[1].row[3].x, 1e-5f);
    EXPECT_NEAR(9.0f, m[2].row[3].x, 1e-5f);
    // The camera frame of 2/30 s follows the transform frame that stopped
    // the read: the cameras are between frames 0 and 1.
    EXPECT_NEAR(1.5f, cams[0], 1e-6f);
    EXPECT_NEAR(1.5f, cams[1], 1e-6f);
    const MathLib::Quat mid =
        MathLib::Quat(0, std::sin(-0.075f), 0, -std::cos(0.075f)); // halfway between 0.1 and 0.2 rad
    const MathLib::Quat got(m[1]);
    // Magnitudes are compared because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::fabs(mid.y), std::fabs(got.y), 2e-3f);
    ASSERT_NE(nullptr, s.stream->GetEntityTable());
    ASSERT_NE(nullptr, s.stream->GetCameraTable());
    EXPECT_STREQ("cam1", s.stream->GetCameraTable()->entries[1].name);
    // The unknown chunk is skipped and the frame after it read.
    EXPECT_TRUE(s.stream->Process(0.05f, m.data(), nullptr, cams));
    EXPECT_STREQ("TRAN", std::string(s.stream->tag, 4).c_str());
    // The play time is now 0.1, so the read passes the unknown chunk at 0.1 and stops at the first
    // later one, 0.11.
    EXPECT_FLOAT_EQ(0.11f, s.stream->time);
    // The last chunk read ends the stream.
    EXPECT_FALSE(s.stream->Process(0.05f, m.data(), nullptr, nullptr));
}

TEST(Stream, BeforeTwoFramesArriveTheTransformsAreAtRest) {
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 2, 0, 1, 10));
    w.CameraValues(0.5f, {1.0f});
    w.Transforms(1.0f, Orients(2, 3), Positions(2, 3));
    OpenStream s(w.bytes);
    // The zero matrices and the camera value of -1 are markers: finding the identity and 0
    // afterwards proves that both were written and not just left alone.
    std::vector<MathLib::Matrix> m(2, MathLib::Matrix::_zero);
    float cam = -1.0f;
    ASSERT_TRUE(s.stream->Process(0.0f, m.data(), nullptr, &cam));
    EXPECT_EQ(MathLib::Matrix::_identity.row[3], m[1].row[3]);
    EXPECT_NEAR(1.0f, std::fabs(MathLib::Quat(m[1]).w), 1e-6f);
    EXPECT_EQ(0.0f, cam);
}

TEST(Stream, NoCamerasPlays) {
    OpenStream s(Basic(2, 0, 3).bytes);
    ASSERT_TRUE(s.stream->IsValid());
    EXPECT_EQ(nullptr, s.stream->GetCameraTable());
    std::vector<MathLib::Matrix> m(2);
    // With no cameras in the header the camera buffer must not be touched, so the 7 has to
    // survive.
    float unused = 7.0f;
    EXPECT_TRUE(s.stream->Process(0.01f, m.data(), nullptr, &unused));
    EXPECT_EQ(7.0f, unused);
    // The last frame is at 2/30 s, so a further second runs off the end of the stream.
    EXPECT_FALSE(s.stream->Process(1.0f, m.data(), nullptr, nullptr));
}

TEST(Stream, TriggersFireInFileOrderWithTheChunkTime) {
    TriggerLog log;
    StreamWriter w = Basic(1, 0, 1);
    tools::ZTrigger a{"SwitchToCamera", "Camera", 0.02f, 3, {{"camera", "Close", 1, 2}}};
    tools::ZTrigger b{"Second", "Sound", 0.02f, 0, {}};
    w.Trigger(a);
    w.Trigger(b);
    // The frame at 0.5 is later than the play time and stops the read after both triggers. The
    // chunk behind it is there because reading the last chunk of a file ends the stream.
    w.Transforms(0.5f, Orients(1, 0), Positions(1, 0));
    w.Raw("MORE", 1.0f, {});
    OpenStream s(w.bytes);
    ASSERT_TRUE(s.stream->Process(0.03f, nullptr, nullptr, nullptr));
    // Neither entry ends in "/skeleton": a stream passes no skeleton to the handlers.
    EXPECT_EQ((std::vector<std::string>{"SwitchToCamera/Camera/Close", "Second/Sound"}), fired);
}

TEST(Stream, VertexDeltasMoveThePreviousFrame) {
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 0, 1, 0, 10));
    w.Vertices(0.0f, {1, 2, 3, 0.5f, 0, 0});
    w.VertexDeltas(0.0f, {100, 0, 0, 16383, 0, 0});
    w.Raw("NEXT", 1.0f, {});
    w.Raw("MORE", 2.0f, {});
    OpenStream s(w.bytes);
    ASSERT_TRUE(s.stream->Process(0.0f, nullptr, nullptr, nullptr));
    // A position delta counts in hundredths, so x = 1 + 100 / 100 = 2, while y has a delta of 0
    // and stays at 2. In the second triple 16383 stands for 1, so 0.5 becomes 1.5.
    const float* v = s.stream->GetVertices();
    EXPECT_FLOAT_EQ(2.0f, v[0]);
    EXPECT_FLOAT_EQ(2.0f, v[1]);
    EXPECT_FLOAT_EQ(1.5f, v[3]);
}

TEST(Stream, FractionAtThirtyFramesAndFiftyMilliseconds) {
    // Positions 0 and 10 in frames 1 and 2: f = 0.5 gives 5.
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 2, 0, 0, 3));
    for (int k = 0; k < 4; ++k) {
        std::vector<ZPos> p(2);
        // Only frame 2 differs. At 0.05 s the fraction is (0.05 - 1/30) / (1/30) = 0.5, and the
        // result is 5.
        p[1].x = k == 2 ? 10.0f : 0.0f;
        w.Transforms(static_cast<float>(k) / 30.0f, Orients(2, 0), p);
    }
    OpenStream s(w.bytes);
    std::vector<MathLib::Matrix> m(2);
    s.stream->Process(0.05f, m.data(), nullptr, nullptr);
    EXPECT_FLOAT_EQ(5.0f, m[1].row[3].x);
}

TEST(Stream, PlayingAt60HzNeverJumpsAFrameAtAFramesTime) {
    // Transform 1 sits at x = k in frame k: at every step x = play time × 30.
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 2, 0, 0, 200));
    for (int k = 0; k <= 200; ++k) {
        std::vector<ZPos> p(2);
        p[1].x = static_cast<float>(k);
        w.Transforms(static_cast<float>(k) / 30.0f, Orients(2, 0), p);
    }
    w.Raw("LAST", 200.0f / 30.0f, {});
    OpenStream s(w.bytes);
    std::vector<MathLib::Matrix> m(2);
    // Every second step lands on a frame's time, where rounding can put the play time on either
    // side; x must be continuous across it. The loop ends near 6.48 s, before the last chunk at
    // 200/30 s.
    for (int step = 1; step < 390; ++step) {
        ASSERT_TRUE(s.stream->Process(1.0f / 60.0f, m.data(), nullptr, nullptr));
        ASSERT_NEAR(s.stream->GetPlayTime() * 30.0f, m[1].row[3].x, 2e-3f) << step;
    }
}

TEST(Stream, BadHeadersAreRefused) {
    struct Case {
        const char* what;
        // The second word is the frame rate; the fourth to seventh are the transforms, vertices,
        // cameras and frames.
        std::vector<std::int32_t> words; // payload words
        bool valid;
    };
    const Case cases[] = {
        {"28 bytes", {0, 30, 0, 1, 0, 0, 10}, true},
        {"32 bytes: the rest is skipped", {0, 30, 0, 1, 0, 0, 10, 99}, true},
        {"24 bytes", {0, 30, 0, 1, 0, 0}, false},
        {"zero frames per second", {0, 0, 0, 1, 0, 0, 10}, false},
        {"negative transforms", {0, 30, 0, -1, 0, 0, 10}, false},
        {"negative vertices", {0, 30, 0, 1, -1, 0, 10}, false},
        {"negative cameras", {0, 30, 0, 1, 0, -3, 10}, false},
        {"negative frames", {0, 30, 0, 1, 0, 0, -10}, false},
        {"a frame beyond memory", {0, 30, 0, 0x7fffffff, 0, 0, 10}, false},
    };
    for (const Case& c : cases) {
        Bytes payload;
        for (std::int32_t v : c.words) tools::PutLe32(payload, static_cast<std::uint32_t>(v));
        StreamWriter w;
        w.Raw("HEAD", 0.0f, payload);
        w.Transforms(0.0f, Orients(1, 0), Positions(1, 0));
        // Reading stops at this later chunk, so finding its tag below shows that the header's
        // extra word was skipped and the chunks after it stayed aligned. The one behind it keeps
        // the stream from ending.
        w.Raw("LAST", 1.0f, {});
        w.Raw("MORE", 2.0f, {});
        OpenStream s(w.bytes);
        EXPECT_EQ(c.valid, s.stream->IsValid()) << c.what;
        MathLib::Matrix m[1];
        // After a refused header the very first Process already fails.
        EXPECT_EQ(c.valid, s.stream->Process(0.0f, m, nullptr, nullptr)) << c.what;
        if (c.valid) {
            EXPECT_STREQ("LAST", std::string(s.stream->tag, 4).c_str()) << c.what;
        }
    }
}

TEST(Stream, WrongSizedFramesAndBadTriggersAreSkipped) {
    TriggerLog log;
    StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 2, 0, 1, 10));
    // Two equal frames give x = 3 * 1 * 1 = 3 whatever the fraction between them, so another value
    // would mean that a damaged frame had been taken in.
    w.Transforms(0.0f, Orients(2, 0), Positions(2, 1));
    w.Transforms(0.0f, Orients(2, 0), Positions(2, 1));
    w.Raw("TRAN", 0.0f, Bytes(20, 0x7F));  // one transform short
    w.Raw("CAMD", 0.0f, Bytes(8, 0));      // one camera too many
    Bytes trig;
    tools::PutLe32(trig, 0);
    tools::PutLe32(trig, 5000); // parameters past the payload
    w.Raw("TRIG", 0.0f, trig);
    w.Raw("TRIG", 0.0f, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 'A'}); // unterminated name
    // This trigger comes after the damaged chunks, so its entry in the log shows that they were
    // skipped without ending the stream.
    w.Trigger({"Good", "K", 0.0f, 0, {}});
    w.Raw("END!", 1.0f, {});
    w.Raw("MORE", 2.0f, {});
    OpenStream s(w.bytes);
    std::vector<MathLib::Matrix> m(2);
    ASSERT_TRUE(s.stream->Process(0.0f, m.data(), nullptr, nullptr));
    EXPECT_EQ(3.0f, m[1].row[3].x); // the last good frame
    EXPECT_EQ((std::vector<std::string>{"Good/K"}), fired);
}

TEST(Stream, ChunkRunningPastTheFileEndsIt) {
    StreamWriter w = Basic(2, 0, 1);
    // The chunk claims 40 bytes but only 10 follow.
    w.RawSized("TRAN", 40, 0.0f, Bytes(10, 0));
    OpenStream s(w.bytes);
    std::vector<MathLib::Matrix> m(2);
    EXPECT_FALSE(s.stream->Process(0.0f, m.data(), nullptr, nullptr));
    // The failure lasts: once the stream has ended, later calls fail as well.
    EXPECT_FALSE(s.stream->Process(1.0f, m.data(), nullptr, nullptr));

    // A trigger claiming almost 4 GB ends the stream without sizing a buffer for it.
    StreamWriter big = Basic(2, 0, 1);
    // In 32 bits 0xFFFFFFF0 + 16 wraps to 0, so this size would also catch a bounds check that
    // adds before it compares.
    big.RawSized("TRIG", 0xFFFFFFF0u, 0.0f, Bytes(16, 0));
    OpenStream b(big.bytes);
    EXPECT_FALSE(b.stream->Process(0.0f, m.data(), nullptr, nullptr));
}

TEST(StreamDump, OneLinePerChunk) {
    StreamWriter w = Basic(2, 1, 1);
    w.Trigger({"SwitchToCamera", "Camera", 0.5f, 0, {{"camera", "cam0", 0, 0}}});
    std::string text;
    ASSERT_TRUE(tools::DumpStream(w.bytes, text));
    EXPECT_NE(std::string::npos, text.find("header, 30 fps"));
    EXPECT_NE(std::string::npos, text.find("ENTR"));
    EXPECT_NE(std::string::npos, text.find("\"cam0\""));
    EXPECT_NE(std::string::npos, text.find("\"SwitchToCamera\""));
    // Cuts into the trigger, the last chunk, so the dump must report failure although the chunks
    // before it are whole.
    w.bytes.resize(w.bytes.size() - 3);
    text.clear();
    EXPECT_FALSE(tools::DumpStream(w.bytes, text));
}

} // namespace
