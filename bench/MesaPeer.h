// Mesa's llvmpipe (OSMesa) as the benchmarks' drawing peer: a single-threaded
// context drawn in pixel coordinates, and a samples-passed query that counts
// the pixels it writes.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace benchpeer {

// This thread's processor time as a clock. Where both sides draw on the
// calling thread (our GS with one drawing thread, llvmpipe with no threads
// of its own), it times the same work without the waits a loaded machine
// adds to the wall clock.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadClock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

// Makes a single-threaded (unless LP_NUM_THREADS says otherwise) RGBA context with `depthBits` of depth current on
// `buf` (sized to w x h here), with the origin at the top left and one unit a
// pixel. Null when OSMesa gives no context or it cannot be made current.
inline OSMesaContext MakePixelContext(std::vector<std::uint8_t>& buf, int w, int h, GLint depthBits) {
    // llvmpipe reads its thread count once a process: a count given in the
    // environment (LP_NUM_THREADS=N bench_...) is kept.
    setenv("LP_NUM_THREADS", "0", 0);
    // glibc moves its mmap and trim thresholds as large blocks are freed, so
    // large allocations (llvmpipe's per-draw vertex and bin buffers among
    // them) come from fresh, page-faulting memory or from the warm heap
    // depending on what ran earlier in the process: the point sprites' Mesa
    // time differed threefold with the benchmark run before them. Fixed
    // thresholds make every timing independent of the benchmarks run before.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, depthBits, 0, 0, nullptr);
    buf.resize(std::size_t(w) * h * 4);
    if (!ctx || !OSMesaMakeCurrent(ctx, buf.data(), GL_UNSIGNED_BYTE, w, h)) return nullptr;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return ctx;
}

// GL_SAMPLES_PASSED around a draw, through the entry points OSMesa offers;
// each call does nothing where the entry point is missing.
struct SamplesQuery {
    using BeginQ = void (*)(GLenum, GLuint);
    using EndQ = void (*)(GLenum);
    using GenQ = void (*)(GLsizei, GLuint*);
    using GetQ = void (*)(GLuint, GLenum, GLuint*);
    BeginQ beginQuery = nullptr;
    EndQ endQuery = nullptr;
    GetQ getQuery = nullptr;
    GLuint query = 0;
    // Looks the entry points up and makes the query, in the current context.
    void Create() {
        beginQuery = reinterpret_cast<BeginQ>(OSMesaGetProcAddress("glBeginQuery"));
        endQuery = reinterpret_cast<EndQ>(OSMesaGetProcAddress("glEndQuery"));
        getQuery = reinterpret_cast<GetQ>(OSMesaGetProcAddress("glGetQueryObjectuiv"));
        auto gen = reinterpret_cast<GenQ>(OSMesaGetProcAddress("glGenQueries"));
        if (gen) gen(1, &query);
    }
    void Begin() const {
        if (beginQuery) beginQuery(0x8914 /* GL_SAMPLES_PASSED */, query);
    }
    void End() const {
        if (endQuery) endQuery(0x8914);
    }
    // Stores the count of the last query in `pixels`.
    void Result(GLuint& pixels) const {
        if (getQuery) getQuery(query, 0x8866 /* GL_QUERY_RESULT */, &pixels);
    }
};

// A w x h pixel context with a 16-bit depth buffer, a sample-count query
// and one texture name, made once and kept for the benchmark's run.
struct TexturedContext {
    OSMesaContext ctx = nullptr;
    std::vector<std::uint8_t> buf;
    GLuint tex = 0;
    SamplesQuery samples;
    TexturedContext(int w, int h) {
        ctx = MakePixelContext(buf, w, h, 16);
        if (!ctx) return;
        samples.Create();
        glGenTextures(1, &tex);
    }
    ~TexturedContext() {
        if (ctx) OSMesaDestroyContext(ctx);
    }
    TexturedContext(const TexturedContext&) = delete;
    TexturedContext& operator=(const TexturedContext&) = delete;
};

} // namespace benchpeer
