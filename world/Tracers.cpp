// The tracer manager.
#include "world/Tracers.h"

#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "world/World.h"

ITracerManager* ITracerManager::Create(World* world) {
    return new TracerManager(world);
}

// Without a world the clock stands at 0. A tracer's start is then 0 as well, so Run finds none
// expired and only Render empties the list.
float TracerManager::Now() const {
    return world ? world->gameTime : 0.0f;
}

void TracerManager::AddTracer(MathLib::Vec3f from, MathLib::Vec3f to, int owner, float duration, float alpha,
                              MathLib::Vec3f colour, float width) {
    // A zero or negative duration is raised to a tiny positive one after the warning, and the
    // tracer is still queued.
    if (duration <= 0.0f) {
        DbgPrint("WARNING: ITracerManager::Tracer::Tracer: duration was <= 0.f.\n");
        duration = 0.0001f;
    }
    // The values follow the field order of Tracer, where duration comes before owner, the reverse
    // of the parameters.
    tracers.push_back({from, to, duration, owner, alpha, colour, width, Now()});
}

// Ages tracers by the world's clock, not by the step passed in. The comparison is strict: one
// started at 1.0 for 0.5 seconds stays at 1.5 and goes at the first later time.
void TracerManager::Run(float) {
    const float now = Now();
    tracers.remove_if([now](const Tracer& t) { return t.start + t.duration < now; });
}

void TracerManager::Render() {
    while (!tracers.empty()) {
        // Copied and popped before the lookups, so a tracer whose renderer or material is missing
        // is dropped, not retried, and the loop still ends.
        const Tracer t = tracers.front();
        tracers.pop_front();
        Vorn::ITriangleRenderer* renderer = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
        if (!renderer) {
            DbgPrint("WARNING: Tracer::Draw: Could not get triangle renderer.\n");
            continue;
        }
        RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
        const int material = renderer->FindMaterial(RsrcManager::ResourceHandle(kShader, pool));
        // Test for -1 before the cast below, which would turn it into a huge unsigned index.
        if (material == -1) {
            DbgPrint("WARNING: Tracer::Draw: Could not find material.\n");
            continue;
        }
        const Vorn::Colour colour(t.colour.x, t.colour.y, t.colour.z, t.alpha);
        renderer->BeginTriangleList(static_cast<unsigned int>(material), false);
        // One band per world axis, because a band collapses to a line when the tracer runs along
        // its offset. A tracer along x keeps its y and z bands.
        const MathLib::Vec3f offsets[3] = {{t.width, 0.0f, 0.0f}, {0.0f, t.width, 0.0f}, {0.0f, 0.0f, t.width}};
        for (const MathLib::Vec3f& o : offsets) {
            // Two triangles share the diagonal from (from - o) to (to + o). The first texture
            // coordinate runs across the band, the second from 0 at the start to 1 at the end.
            renderer->RegisterVertex({t.from + o, 1.0f, 0.0f, colour});
            renderer->RegisterVertex({t.from - o, 0.0f, 0.0f, colour});
            renderer->RegisterVertex({t.to + o, 1.0f, 1.0f, colour});
            renderer->RegisterVertex({t.from - o, 0.0f, 0.0f, colour});
            renderer->RegisterVertex({t.to - o, 0.0f, 1.0f, colour});
            renderer->RegisterVertex({t.to + o, 1.0f, 1.0f, colour});
        }
        renderer->End();
    }
}
