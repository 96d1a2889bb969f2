#include "tools/lib/ZuldWriter.h"

#include <cmath>

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {
void Field(ZFields* f, const std::string& prefix, const char* name, const Bytes& out) {
    if (f) f->emplace_back(prefix + name, out.size());
}
void PutString(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}
bool Masked(const ZAnimation& a, size_t key, size_t entry) {
    if (a.masks.empty()) return false;
    return (a.masks[key][entry / 8] >> (entry % 8)) & 1;
}
std::int16_t Clamp16(double v) {
    v = std::round(v);
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<std::int16_t>(v);
}
} // namespace

ZOrient EncodeOrientation(float x, float y, float z, float w) {
    return {Clamp16(x * 32767.0), Clamp16(y * 32767.0), Clamp16(z * 32767.0), Clamp16(w * 1024.0)};
}

ZOrient RotationKey(float ax, float ay, float az, float angle) {
    // The library's quaternions keep w negative.
    const double s = std::sin(angle * 0.5), c = std::cos(angle * 0.5);
    return EncodeOrientation(static_cast<float>(-ax * s), static_cast<float>(-ay * s), static_cast<float>(-az * s),
                             static_cast<float>(-c));
}

ZOrient TurnRateKey(float radiansPerSecond) {
    // Read back through the bone's matrix, a key (0, y, 0, w) gives the
    // quaternion (0, -P/c, 0, -c) with P = y·w and c = sqrt(1 - y²); scaling
    // its w by the frame step f and orthonormalising turns by
    // atan2(2·P·f, 1 - 2·P²/c²) per step: a rate of 2P / (1 - 2P²/c²).
    constexpr double kW = 16.0;
    const double want = std::fabs(static_cast<double>(radiansPerSecond));
    auto rate = [&](double p) {
        const double y = p / kW, c2 = 1.0 - y * y;
        return 2.0 * p / (1.0 - 2.0 * p * p / c2);
    };
    double lo = 0.0, hi = 0.7;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (rate(mid) < want ? lo : hi) = mid;
    }
    const double y = 0.5 * (lo + hi) / kW * (radiansPerSecond < 0 ? -1.0 : 1.0);
    return {0, Clamp16(y * 32767.0), 0, Clamp16(kW * 1024.0)};
}

ZAnimation ZAnimation::Rest(int entries, int keys) {
    ZAnimation a;
    for (int i = 0; i < entries; ++i) a.boneList.push_back(i);
    for (int k = 0; k < keys; ++k) {
        a.keyTimes.push_back(keys > 1 ? static_cast<float>(k) / static_cast<float>(keys - 1) : 0.0f);
        a.orient.emplace_back(static_cast<size_t>(entries));
        a.pos.emplace_back(static_cast<size_t>(entries));
    }
    return a;
}

std::size_t KeyDataSize(const ZAnimation& a) {
    size_t size = 0, e = 0;
    for (int v : a.boneList) e += v >= 0;
    for (size_t k = 0; k < a.keyTimes.size(); ++k) {
        for (size_t i = 0; i < a.boneList.size(); ++i) size += Masked(a, k, i) ? 0 : 8;
        size += 12 * (k == 0 ? a.boneList.size() : e);
    }
    return size;
}

Bytes WriteAnimation(const ZAnimation& a, ZFields* f, const std::string& p) {
    Bytes out;
    Field(f, p, "header", out);
    PutLe32(out, static_cast<std::uint32_t>(a.header));
    Field(f, p, "priority", out);
    PutLe32(out, static_cast<std::uint32_t>(a.defaultPriority));
    Field(f, p, "timeStep", out);
    PutLeFloat(out, a.timeStep);
    PutLeFloat(out, a.blendIn);
    PutLeFloat(out, a.blendOut);
    PutLe32(out, static_cast<std::uint32_t>(a.animFlags));
    Field(f, p, "keyFlags", out);
    PutLe16(out, static_cast<unsigned>(a.keyFlags | (a.masks.empty() ? 0 : 8)));
    Field(f, p, "N", out);
    PutLe32(out, static_cast<std::uint32_t>(a.boneList.size()));
    Field(f, p, "K", out);
    PutLe32(out, static_cast<std::uint32_t>(a.keyTimes.size()));
    Field(f, p, "movementEntry", out);
    PutLe32(out, static_cast<std::uint32_t>(a.movementEntry));
    Field(f, p, "keyDataSize", out);
    PutLe32(out, static_cast<std::uint32_t>(KeyDataSize(a)));
    Field(f, p, "boneList", out);
    for (int v : a.boneList) PutLe32(out, static_cast<std::uint32_t>(v));
    if (!a.masks.empty()) {
        Field(f, p, "masks", out);
        for (const auto& row : a.masks) out.insert(out.end(), row.begin(), row.end());
    }
    Field(f, p, "keyData", out);
    for (size_t k = 0; k < a.keyTimes.size(); ++k) {
        for (size_t i = 0; i < a.boneList.size(); ++i) {
            if (Masked(a, k, i)) continue;
            const ZOrient& o = a.orient[k][i];
            PutLe16(out, static_cast<std::uint16_t>(o.x));
            PutLe16(out, static_cast<std::uint16_t>(o.y));
            PutLe16(out, static_cast<std::uint16_t>(o.z));
            PutLe16(out, static_cast<std::uint16_t>(o.w));
        }
        for (size_t i = 0; i < a.boneList.size(); ++i) {
            if (k > 0 && a.boneList[i] < 0) continue;
            const ZPos& q = a.pos[k][i];
            PutLeFloat(out, q.x);
            PutLeFloat(out, q.y);
            PutLeFloat(out, q.z);
        }
    }
    Field(f, p, "keyTimes", out);
    for (float t : a.keyTimes) PutLeFloat(out, t);
    Field(f, p, "T", out);
    PutLe32(out, static_cast<std::uint32_t>(a.triggers.size()));
    if (!a.triggers.empty()) {
        size_t total = 0;
        for (const ZTrigger& t : a.triggers) total += t.params.size();
        Field(f, p, "P", out);
        PutLe32(out, static_cast<std::uint32_t>(total));
        Field(f, p, "triggers", out);
        for (const ZTrigger& t : a.triggers) {
            PutLeFloat(out, t.time);
            PutLe32(out, static_cast<std::uint32_t>(t.type));
            Field(f, p, "paramCount", out);
            PutLe32(out, static_cast<std::uint32_t>(t.params.size()));
            for (const ZTriggerParam& q : t.params) {
                PutLe32(out, static_cast<std::uint32_t>(q.carried0));
                PutLe32(out, static_cast<std::uint32_t>(q.carried1));
            }
        }
        Bytes strings;
        for (const ZTrigger& t : a.triggers) {
            PutString(strings, t.name);
            PutString(strings, t.kind);
            for (const ZTriggerParam& q : t.params) {
                PutString(strings, q.name);
                PutString(strings, q.value);
            }
        }
        Field(f, p, "stringBlockSize", out);
        PutLe32(out, static_cast<std::uint32_t>(strings.size()));
        Field(f, p, "stringBlock", out);
        out.insert(out.end(), strings.begin(), strings.end());
    }
    Field(f, p, "F", out);
    PutLe32(out, static_cast<std::uint32_t>(a.flagChanges.size()));
    for (const ZFlagChange& c : a.flagChanges) {
        PutLe16(out, c.flag);
        PutLe16(out, c.state);
        PutLeFloat(out, c.time);
    }
    Field(f, p, "end", out);
    return out;
}

Bytes WriteSkeleton(const ZSkeleton& s, ZFields* f) {
    Bytes out;
    const std::string p;
    Field(f, p, "header", out);
    PutLe32(out, static_cast<std::uint32_t>(s.header));
    Field(f, p, "title", out);
    PutString(out, s.title);
    Field(f, p, "B", out);
    PutLe32(out, static_cast<std::uint32_t>(s.boneNames.size()));
    Field(f, p, "boneNames", out);
    for (const std::string& n : s.boneNames) PutString(out, n);
    Field(f, p, "usage", out);
    for (size_t i = 0; i < s.boneNames.size(); ++i) out.push_back(i < s.usage.size() ? s.usage[i] : 1);
    Field(f, p, "A", out);
    PutLe32(out, static_cast<std::uint32_t>(s.animations.size()));
    Field(f, p, "C", out);
    PutLe32(out, static_cast<std::uint32_t>(s.composites.size()));
    Bytes s1, s2;
    for (const auto& a : s.animations) PutString(s1, a.first + ".src");
    for (const auto& a : s.animations) PutString(s2, a.first);
    for (const ZComposite& c : s.composites) {
        PutString(s2, c.name);
        for (const std::string& n : c.components) PutString(s2, n);
    }
    Field(f, p, "S1", out);
    PutLe32(out, static_cast<std::uint32_t>(s1.size()));
    Field(f, p, "stringBlock", out);
    out.insert(out.end(), s1.begin(), s1.end());
    Field(f, p, "S2", out);
    PutLe32(out, static_cast<std::uint32_t>(s2.size()));
    Field(f, p, "nameBlock", out);
    out.insert(out.end(), s2.begin(), s2.end());
    Field(f, p, "movementBone", out);
    PutLe32(out, static_cast<std::uint32_t>(s.movementBone));
    for (const auto& a : s.animations) {
        ZFields inner;
        const size_t base = out.size();
        Bytes rec = WriteAnimation(a.second, f ? &inner : nullptr, a.first + ".");
        for (auto& fi : inner) f->emplace_back(fi.first, fi.second + base);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    Field(f, p, "end", out);
    return out;
}

std::size_t FieldOffset(const ZFields& fields, const std::string& name) {
    for (const auto& fi : fields)
        if (fi.first == name) return fi.second;
    return static_cast<std::size_t>(-1);
}

void PatchLe32(Bytes& data, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4 && offset + static_cast<size_t>(i) < data.size(); ++i)
        data[offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ---------------------------------------------------------------- the walker

std::vector<int> WalkerRig::Parents() {
    std::vector<int> parents(kBones);
    parents[0] = -1;
    parents[1] = 0;
    parents[2] = 0;
    for (int i = 3; i < kBones; ++i) parents[static_cast<size_t>(i)] = i < 20 ? i - 1 : (i == 20 ? 2 : i - 1);
    return parents;
}

std::vector<std::vector<float>> WalkerRig::RestMatrices() {
    std::vector<std::vector<float>> m;
    m.push_back({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}); // y and z swapped
    m.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (int i = 2; i < kBones; ++i) {
        const float along = 4.0f + static_cast<float>(i % 5);
        const float side = (i % 2) ? 1.5f : -1.5f;
        m.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, side, 0, along, 1});
    }
    return m;
}

ZSkeleton WalkerRig::Skeleton() {
    ZSkeleton s;
    s.title = "Walker";
    for (int i = 0; i < kBones; ++i) s.boneNames.push_back(i == 0 ? "Root" : i == 1 ? "MovementDummy" : "Bone" + std::to_string(i));
    s.usage.assign(kBones, 1);
    s.usage[38] = 0;
    s.usage[39] = 0;
    s.movementBone = 1;

    // Idle: 2 s, a slow sway of the body.
    ZAnimation idle;
    idle.timeStep = 0.5f;
    idle.blendIn = 0.25f;
    idle.blendOut = 0.25f;
    for (int b = 2; b < kBones; ++b) idle.boneList.push_back(b);
    for (int k = 0; k < 3; ++k) {
        idle.keyTimes.push_back(0.5f * static_cast<float>(k));
        std::vector<ZOrient> o;
        for (size_t i = 0; i < idle.boneList.size(); ++i)
            o.push_back(RotationKey(0, 0, 1, (k == 1 ? 0.05f : 0.0f) * static_cast<float>(i % 3)));
        idle.orient.push_back(o);
        idle.pos.emplace_back(idle.boneList.size());
    }

    // Walk: a 1 s loop moving forward, footsteps at 0 and 0.5.
    ZAnimation walk;
    walk.timeStep = 1.0f;
    walk.blendIn = 0.25f;
    walk.blendOut = 0.25f;
    walk.boneList.push_back(1);
    for (int b = 2; b < 38; ++b) walk.boneList.push_back(b % 7 == 3 ? ~b : b); // some positions unkeyed
    walk.movementEntry = 0;
    for (int k = 0; k < 5; ++k) {
        walk.keyTimes.push_back(0.25f * static_cast<float>(k));
        std::vector<ZOrient> o;
        std::vector<ZPos> q;
        for (size_t i = 0; i < walk.boneList.size(); ++i) {
            const float swing = (k % 2 ? 0.3f : -0.3f) * (i % 2 ? 1.0f : -1.0f);
            o.push_back(i == 0 ? ZOrient{} : RotationKey(1, 0, 0, k == 0 || k == 4 ? 0.0f : swing));
            q.push_back(i == 0 ? ZPos{0, 0, kWalkSpeed} : ZPos{});
        }
        walk.orient.push_back(o);
        walk.pos.push_back(q);
    }
    walk.triggers.push_back({"Footstep", "Footstep", 0.0f, 1, {}});
    walk.triggers.push_back({"Footstep", "Footstep", 0.5f, 2, {}});

    // Wave: the upper body, sparse keys, a sound at the wave's peak.
    ZAnimation wave;
    wave.defaultPriority = 1;
    wave.timeStep = 1.0f;
    wave.blendIn = 0.2f;
    wave.blendOut = 0.2f;
    for (int b = 20; b < 36; ++b) wave.boneList.push_back(b);
    const size_t n = wave.boneList.size(), m = (n + 7) / 8;
    for (int k = 0; k < 5; ++k) {
        wave.keyTimes.push_back(0.25f * static_cast<float>(k));
        std::vector<ZOrient> o;
        std::vector<std::uint8_t> mask(m, 0);
        for (size_t i = 0; i < n; ++i) {
            o.push_back(RotationKey(0, 0, 1, 0.2f * static_cast<float>(k % 3) + 0.01f * static_cast<float>(i)));
            // Every third entry keys only on even keys; entry 1 skips key 0.
            if ((k % 2 && i % 3 == 0) || (k == 0 && i == 1)) mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        wave.orient.push_back(o);
        wave.pos.emplace_back(n);
        wave.masks.push_back(mask);
    }
    wave.triggers.push_back({"Sound", "Sound", 0.5f, 3, {{"sound", "wave.wav", 0, 0}}});
    wave.flagChanges.push_back({1, 1, 0.25f});
    wave.flagChanges.push_back({1, 0, 0.75f});

    s.animations.emplace_back("Idle", idle);
    s.animations.emplace_back("Walk", walk);
    s.animations.emplace_back("Wave", wave);
    ZComposite ww;
    ww.name = "WalkWave";
    ww.components[0] = "Walk";
    ww.components[1] = "Wave";
    s.composites.push_back(ww);
    return s;
}

ZAnimation WalkerRig::Turn() {
    ZAnimation turn;
    turn.defaultPriority = 2;
    turn.timeStep = 1.0f;
    turn.blendIn = 0.0f;
    turn.blendOut = 0.0f;
    turn.boneList = {1};
    turn.movementEntry = 0;
    for (int k = 0; k < 2; ++k) {
        turn.keyTimes.push_back(static_cast<float>(k));
        turn.orient.push_back({TurnRateKey(kTurnRate)});
        turn.pos.push_back({ZPos{}});
    }
    return turn;
}

} // namespace tools
