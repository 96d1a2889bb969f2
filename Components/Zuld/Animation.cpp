// Keyframed and composite animations: reading a record, sampling it into
// weighted bone transforms, the sparse-key context, triggers and flags.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Components/Zuld/Zuld.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"

namespace ZULD {

namespace {
// The pose of an entry that has no key before the current one.
constexpr AnimationOrientation kIdentityKey{0, 0, 0, -1024};

// Each round clears the lowest set bit, so the loop runs once per set bit: 0x16 takes three
// rounds. Load uses it to count the entries a mask byte marks absent.
int PopCount(std::uint8_t b) {
    int n = 0;
    for (; b; b &= static_cast<std::uint8_t>(b - 1)) ++n;
    return n;
}

// A negative entry stores its bone as a ones' complement, so bone 0 can be marked too: -1 is bone
// 0 and -6 is bone 5. Unlike a minus sign, ~ cannot overflow on INT_MIN.
int BoneOf(int entry) { return entry >= 0 ? entry : ~entry; }
constexpr int kMaxBoneIndex = 65536;
} // namespace

// ---------------------------------------------------------------- loading

SingleAnimation::SingleAnimation(HashedString const& animName, ZULDFile* file) {
    // Reads one record from the file's current position and leaves the file open. Bytes after the
    // record are not checked here, and a failure shows only in error and valid.
    name = animName;
    Load(file);
}

// Loads a file that must hold exactly one record. A failure does not throw: the object stays
// empty, with valid false and the cause in error.
SingleAnimation::SingleAnimation(HashedString const& animName, char const* fileName) {
    name = animName;
    std::string path = fileName ? fileName : "";
    // The size test keeps the pointer arithmetic inside the string. Case is ignored, so "walk.AMF"
    // opens "walk.kfa".
    if (path.size() >= 3 && strcasecmp(path.c_str() + path.size() - 3, "amf") == 0)
        path.replace(path.size() - 3, 3, "kfa");
    ZULDFile* file = ZULDFile::OpenFile(path.c_str());
    if (!file) {
        // Nothing is read through a handle that did not open.
        error = {true, "file (does not open)", 0};
        platform::Report(platform::LineKind::MissingData, "ZULD: %s: the animation file does not open\n", path.c_str());
        return;
    }
    // The end of the file is asked about only after a successful Load, so a parse error is not
    // replaced by this one. Reset leaves error alone, which is why it can follow the assignment.
    if (Load(file) && !file->AtEOF()) {
        error = {true, "end (bytes after the record)", file->Offset()};
        Reset();
    }
    if (error.failed)
        platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad %s at offset %u; animation not loaded\n", path.c_str(),
                         error.item.c_str(), error.offset);
    ZULDFile::CloseFile(file);
}

// Drops everything Load builds but keeps error and the header values such as timeStep. A
// movementEntry of -1 matches no entry index in ApplyAnimation.
void SingleAnimation::Reset() {
    numEntries = numKeys = 0;
    boneList.clear();
    keyTimes.clear();
    orientations.clear();
    positions.clear();
    keyMasks.clear();
    orientationStart.clear();
    positionStart.clear();
    triggers.clear();
    parameters.clear();
    stringBlock.clear();
    flagChanges.clear();
    coverage.Initialise(0);
    movementEntry = -1;
    valid = false;
}

// Only the first failure is recorded, with the offset the file had reached by then. The constant
// false result lets Load clean up and leave in one statement.
bool SingleAnimation::Fail(ZULDFile* file, const char* item) {
    if (!error.failed) error = {true, item, file ? file->Offset() : 0};
    Reset();
    return false;
}

// Reads the record strictly in file order, since each part's size comes from a count read earlier.
// Every count is held against the bytes left before memory is sized from it, and any failure goes
// through Fail, so no half-filled animation remains.
bool SingleAnimation::Load(ZULDFile* file) {
    Reset();
    error = LoadError();
    if (!file) return Fail(file, "file");
    int header = 0, n = 0, k = 0;
    short flags16 = 0;
    // The order of these reads is the layout of the header; the || chain stops at the first one
    // that fails.
    if (!file->ReadInt(header) || !file->ReadInt(defaultPriority) || !file->ReadFloat(timeStep) ||
        !file->ReadFloat(blendInSpeed) || !file->ReadFloat(blendOutSpeed) || !file->ReadInt(animFlags) ||
        !file->ReadShort(flags16))
        return Fail(file, "record header");
    keyFlags = static_cast<unsigned short>(flags16);
    // Testing n < 0 first makes the cast harmless, and the 64-bit product cannot wrap: 0x40000001
    // * 4 would be 4 in 32 bits and pass the size test.
    if (!file->ReadInt(n) || n < 0 || static_cast<unsigned long long>(n) * 4 > file->Remaining())
        return Fail(file, "bone entry count N");
    // At least two keys are needed because sampling works between key s and key s + 1. The factor
    // 4 is the size of one key time.
    if (!file->ReadInt(k) || k < 2 || static_cast<unsigned long long>(k) * 4 > file->Remaining())
        return Fail(file, "key count K");
    if (!file->ReadInt(movementEntry)) return Fail(file, "movement entry");
    if (!file->ReadUInt(keyDataSize) || keyDataSize > file->Remaining()) return Fail(file, "key data size");
    numEntries = n;
    numKeys = k;
    boneList.resize(static_cast<size_t>(n));
    if (n && !file->ReadIntArray(boneList.data(), static_cast<unsigned>(n))) return Fail(file, "bone list");
    // Bones are checked against their skeleton when the animation is added;
    // an index past any rig would size the coverage set absurdly.
    for (int v : boneList)
        if (BoneOf(v) >= kMaxBoneIndex) return Fail(file, "bone list (bone index)");
    const int m = MaskBytes();
    // Each key has a row of m mask bytes with one bit per entry, and a set bit means the entry has
    // no orientation in that key. Without the flag keyMasks stays empty, which the other methods
    // read as "every entry present".
    if (keyFlags & kMaskFlag) {
        const unsigned long long maskBytes = static_cast<unsigned long long>(k) * static_cast<unsigned>(m);
        if (maskBytes > file->Remaining()) return Fail(file, "key masks");
        keyMasks.resize(static_cast<size_t>(maskBytes));
        if (maskBytes && !file->ReadCharArray(reinterpret_cast<char*>(keyMasks.data()), static_cast<unsigned>(maskBytes)))
            return Fail(file, "key masks");
        // Bits past the last entry would move the walk off the data.
        if (n % 8)
            for (int key = 0; key < k; ++key)
                if (keyMasks[static_cast<size_t>(key * m + m - 1)] >> (n % 8)) return Fail(file, "key mask bits");
    }
    // The walk the key data must match exactly.
    int e = 0;
    // e counts the non-negative entries, which have a position in every key. Complemented entries
    // have one in key 0 only.
    for (int v : boneList) e += v >= 0;
    unsigned long long expected = 0;
    std::vector<int> present(static_cast<size_t>(k));
    for (int key = 0; key < k; ++key) {
        int count = n;
        for (int b = 0; b < m && !keyMasks.empty(); ++b) count -= PopCount(keyMasks[static_cast<size_t>(key * m + b)]);
        present[static_cast<size_t>(key)] = count;
        // An orientation takes 8 bytes and a position 12; masks drop orientations, never
        // positions. Example: n = 3, e = 2, two unmasked keys give 24 + 36 for key 0 and 24 + 24
        // for key 1, 108 bytes in all.
        expected += 8ull * static_cast<unsigned>(count) + 12ull * static_cast<unsigned>(key == 0 ? n : e);
    }
    // This equality is what lets the decoding below index data without bounds checks of its own;
    // it must stay ahead of those loops.
    if (expected != keyDataSize) return Fail(file, "key data size");
    std::vector<std::uint8_t> data(keyDataSize);
    if (keyDataSize && !file->ReadCharArray(reinterpret_cast<char*>(data.data()), keyDataSize))
        return Fail(file, "key data");
    // Values are put together low byte first, so neither host byte order nor alignment matters.
    // The bytes 00 FC give 0xFC00, which is -1024 as a signed 16-bit value.
    auto le16 = [&data](size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at] | data[at + 1] << 8));
    };
    auto leFloat = [&data](size_t at) {
        const std::uint32_t u = static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
                                static_cast<std::uint32_t>(data[at + 2]) << 16 |
                                static_cast<std::uint32_t>(data[at + 3]) << 24;
        // Copying the bits reinterprets them as a float without breaking the aliasing rules.
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    };
    // Masked keys hold differing numbers of orientations and key 0 can hold more positions than
    // the rest, so the first index of each key is stored instead of computed.
    orientationStart.resize(static_cast<size_t>(k));
    positionStart.resize(static_cast<size_t>(k));
    size_t at = 0;
    for (int key = 0; key < k; ++key) {
        orientationStart[static_cast<size_t>(key)] = static_cast<int>(orientations.size());
        // Within a key all orientations come first, then all positions; the one cursor at runs
        // through both and on into the next key.
        for (int i = 0; i < present[static_cast<size_t>(key)]; ++i, at += 8)
            orientations.push_back({le16(at), le16(at + 2), le16(at + 4), le16(at + 6)});
        positionStart[static_cast<size_t>(key)] = static_cast<int>(positions.size());
        const int np = key == 0 ? n : e;
        for (int i = 0; i < np; ++i, at += 12) positions.push_back({leFloat(at), leFloat(at + 4), leFloat(at + 8)});
    }
    keyTimes.resize(static_cast<size_t>(k));
    if (!file->ReadFloatArray(keyTimes.data(), static_cast<unsigned>(k))) return Fail(file, "key times");
    // The negated comparison also refuses NaN. Equal neighbours are refused because ApplyAnimation
    // divides by the time between two keys.
    for (int key = 1; key < k; ++key)
        if (!(keyTimes[static_cast<size_t>(key)] > keyTimes[static_cast<size_t>(key - 1)]))
            return Fail(file, "key times (not rising)");

    // Coverage: every entry's bone, sized by the largest bone.
    int top = -1;
    // Starting from -1 gives an empty bone list a coverage set of size 0.
    for (int v : boneList) top = std::max(top, BoneOf(v));
    coverage.Initialise(top + 1);
    for (int v : boneList) coverage.Set(BoneOf(v), true);

    int t = 0;
    // A trigger takes 12 bytes here: time, type and parameter count. Its strings come later in a
    // shared block.
    if (!file->ReadInt(t) || t < 0 || static_cast<unsigned long long>(t) * 12 > file->Remaining())
        return Fail(file, "trigger count T");
    // With no triggers the record has neither a parameter total nor a string block, and the flag
    // change count follows at once.
    if (t > 0) {
        int p = 0;
        if (!file->ReadInt(p) || p < 0 || static_cast<unsigned long long>(p) * 8 > file->Remaining())
            return Fail(file, "parameter total P");
        // Both vectors get their final size before pointers into them are taken. Growing
        // parameters later would leave the triggers' parameters pointers dangling.
        triggers.resize(static_cast<size_t>(t));
        parameters.resize(static_cast<size_t>(p));
        long long used = 0;
        for (AnimationTrigger& tr : triggers) {
            int count = 0;
            if (!file->ReadFloat(tr.time) || !file->ReadInt(tr.type) || !file->ReadInt(count))
                return Fail(file, "trigger");
            // used is 64 bits wide, so the sum cannot overflow, and the test keeps each trigger's
            // slice inside parameters.
            if (count < 0 || used + count > p) return Fail(file, "trigger parameter count");
            tr.parameterCount = count;
            // A trigger without parameters gets null, because used may already equal the vector's
            // size and index no element.
            tr.parameters = count ? &parameters[static_cast<size_t>(used)] : nullptr;
            for (int i = 0; i < count; ++i) {
                AnimationTriggerParameter& pr = parameters[static_cast<size_t>(used + i)];
                if (!file->ReadInt(pr.carried0) || !file->ReadInt(pr.carried1)) return Fail(file, "trigger parameter");
            }
            used += count;
        }
        // The triggers together must claim all P parameters, so none is left without an owner.
        if (used != p) return Fail(file, "parameter total P");
        int size = 0;
        if (!file->ReadInt(size) || size < 0 || static_cast<unsigned>(size) > file->Remaining())
            return Fail(file, "trigger string block size");
        stringBlock.resize(static_cast<size_t>(size));
        if (size && !file->ReadCharArray(stringBlock.data(), static_cast<unsigned>(size)))
            return Fail(file, "trigger string block");
        at = 0;
        // Hands out the next zero-terminated string as a pointer into stringBlock, which must
        // therefore not be resized afterwards. A string with no terminator inside the block fails,
        // as does one whose length leaves no room for the terminator in kStringBufferSize bytes.
        auto next = [&](const char*& out) {
            const void* end = at < stringBlock.size() ? std::memchr(&stringBlock[at], 0, stringBlock.size() - at) : nullptr;
            if (!end) return false;
            const size_t len = static_cast<size_t>(static_cast<const char*>(end) - &stringBlock[at]);
            if (len >= static_cast<size_t>(kStringBufferSize)) return false;
            out = &stringBlock[at];
            at += len + 1;
            return true;
        };
        // Strings are matched to their owners by order alone: a trigger's name and kind, then name
        // and value for each of its parameters, then the next trigger.
        for (AnimationTrigger& tr : triggers) {
            if (!next(tr.name) || !next(tr.kind)) return Fail(file, "trigger name");
            for (int i = 0; i < tr.parameterCount; ++i) {
                // The element is reached through its index in the vector. With a parameter count
                // of 0 the loop body does not run, so the null pointer is never subtracted from.
                AnimationTriggerParameter& pr = parameters[static_cast<size_t>(tr.parameters - parameters.data() + i)];
                if (!next(pr.name) || !next(pr.value)) return Fail(file, "trigger parameter name");
            }
        }
    }
    int f = 0;
    // One flag change is 8 bytes: two 16-bit values and a float time.
    if (!file->ReadInt(f) || f < 0 || static_cast<unsigned long long>(f) * 8 > file->Remaining())
        return Fail(file, "flag change count F");
    flagChanges.resize(static_cast<size_t>(f));
    for (FlagChange& c : flagChanges)
        if (!file->ReadUShort(c.flag) || !file->ReadUShort(c.state) || !file->ReadFloat(c.time))
            return Fail(file, "flag change");
    // Set last, so valid implies that every check above has passed.
    valid = true;
    return true;
}

// ---------------------------------------------------------------- keys

bool SingleAnimation::Present(int key, int entry) const {
    // No masks means that every key stores every entry.
    if (keyMasks.empty()) return true;
    const int m = MaskBytes();
    // Entry 10 is bit 2 of byte 1 in the key's row; a set bit means absent, hence the negation.
    return !((keyMasks[static_cast<size_t>(key * m + entry / 8)] >> (entry % 8)) & 1);
}

// Returns null when the key lacks the entry. Otherwise the absent entries before it are taken off
// its index: with entries 1 and 3 missing, entry 4 is the key's third orientation, index 2. The
// cost grows with entry, so loops over all entries keep a running index instead.
AnimationOrientation const* SingleAnimation::Orientation(int key, int entry) const {
    if (!Present(key, entry)) return nullptr;
    int index = entry;
    if (!keyMasks.empty())
        for (int i = 0; i < entry; ++i) index -= !Present(key, i);
    return &orientations[static_cast<size_t>(orientationStart[static_cast<size_t>(key)] + index)];
}

// Null is a normal result: without masks ApplyAnimation indexes the keys directly and has nothing
// to cache. Otherwise the caller receives a new object to delete.
AnimationContext* SingleAnimation::CreateAnimationContext() const {
    if (keyMasks.empty() || !valid) return nullptr;
    return new SingleAnimationContext(numEntries, numKeys);
}

// Every array has one element per entry, since the context methods index all of them by entry
// number.
SingleAnimationContext::SingleAnimationContext(int entries, int keys)
    : pairs(static_cast<size_t>(entries), Pair{keys, 0}),
      fromOrientations(static_cast<size_t>(entries), kIdentityKey),
      toOrientations(static_cast<size_t>(entries), kIdentityKey), moved(static_cast<size_t>(entries), 0) {}

// Each context operation changes exactly the entries and values it names;
// every other cached pair and orientation stays as it was.
void SingleAnimation::SetContext(SingleAnimationContext* c, int k) const {
    // Rebuilds the cache for a jump to any key k. An entry's from is its latest key at or before k
    // and its to is its first key after k; an entry stored in keys 0, 3 and 7 gets from 3 and to 7
    // when k is 4.
    const int n = numEntries, kk = numKeys;
    if (!c || k < 0 || k >= kk) return; // keys only
    c->currentKey = k;
    int unresolved = 0;
    for (auto& p : c->pairs)
        if (k < p.from || k >= p.to) {
            // The impossible pair from = k + 1, to = k marks the entry as unresolved for both
            // searches below: the backward one tests k < from, the forward ones to <= k.
            p.from = k + 1;
            p.to = k;
            // Until a key at or before k is found, the entry is at rest.
            c->fromOrientations[static_cast<size_t>(&p - c->pairs.data())] = kIdentityKey;
            ++unresolved;
        }
    // Backward: each unresolved entry's latest key at or before k.
    int left = unresolved;
    // index must advance for every present entry, resolved or not, because it follows the key's
    // packed orientations. Going backwards, the first hit is the latest key, and the walk ends
    // once nothing is left to find.
    for (int key = k; key >= 0 && left > 0; --key) {
        int index = orientationStart[static_cast<size_t>(key)];
        for (int i = 0; i < n; ++i) {
            if (!Present(key, i)) continue;
            auto& p = c->pairs[static_cast<size_t>(i)];
            if (k < p.from) {
                c->fromOrientations[static_cast<size_t>(i)] = orientations[static_cast<size_t>(index)];
                p.from = key;
                --left;
            }
            ++index;
        }
    }
    // There is no key after the last one; numKeys serves as the "no later key" value of to.
    if (k + 1 >= kk) {
        for (auto& p : c->pairs) p.to = kk;
        return;
    }
    // From here left counts the entries whose to key is still unknown after looking at key k + 1.
    left = 0;
    int index = orientationStart[static_cast<size_t>(k + 1)];
    for (int i = 0; i < n; ++i) {
        auto& p = c->pairs[static_cast<size_t>(i)];
        if (Present(k + 1, i)) {
            // A present entry whose pair brackets k has b = k+1 already; its
            // cached to-orientation may still be the copy of its from made
            // while it was absent from the key after an earlier one, and
            // keeping that copy would carry the wrong pose into key k+1 on
            // the next forward step. Key k+1's orientation is loaded for
            // every present entry (the same value when the cache is right).
            c->toOrientations[static_cast<size_t>(i)] = orientations[static_cast<size_t>(index)];
            if (p.to <= k) p.to = k + 1;
            ++index;
        } else {
            // An entry absent from key k + 1 gets the same pose on both sides, so blending between
            // k and k + 1 holds it still.
            c->toOrientations[static_cast<size_t>(i)] = c->fromOrientations[static_cast<size_t>(i)];
        }
        left += p.to <= k;
    }
    // Only the key number is searched for here. The orientation itself is loaded once the current
    // key stands directly before it.
    for (int key = k + 2; key < kk && left > 0; ++key)
        for (int i = 0; i < n; ++i) {
            auto& p = c->pairs[static_cast<size_t>(i)];
            if (p.to <= k && Present(key, i)) {
                p.to = key;
                --left;
            }
        }
    for (auto& p : c->pairs)
        if (p.to <= k) p.to = kk;
}

// Advances the cache by one key without a full rebuild. An entry that reaches its to key takes the
// cached to-orientation as its new from; this works because that orientation was loaded while the
// key before it was current.
void SingleAnimation::StepContextForward(SingleAnimationContext* c) const {
    const int n = numEntries, kk = numKeys;
    const int cur = ++c->currentKey;
    std::vector<std::uint8_t>& moved = c->moved;
    // moved marks the entries whose to key was just used up, and only those need a search for
    // their next key.
    std::fill(moved.begin(), moved.end(), 0);
    for (int i = 0; i < n; ++i) {
        auto& p = c->pairs[static_cast<size_t>(i)];
        if (cur >= p.to) {
            c->fromOrientations[static_cast<size_t>(i)] = c->toOrientations[static_cast<size_t>(i)];
            p.from = p.to;
            moved[static_cast<size_t>(i)] = 1;
        }
    }
    if (cur + 1 >= kk) {
        for (auto& p : c->pairs) p.to = kk;
        return;
    }
    int index = orientationStart[static_cast<size_t>(cur + 1)];
    for (int i = 0; i < n; ++i) {
        auto& p = c->pairs[static_cast<size_t>(i)];
        if (Present(cur + 1, i)) {
            // index advances only on present entries, in step with the packed orientations of key
            // cur + 1.
            c->toOrientations[static_cast<size_t>(i)] = orientations[static_cast<size_t>(index++)];
            if (moved[static_cast<size_t>(i)]) p.to = cur + 1;
        } else if (moved[static_cast<size_t>(i)]) {
            // If no later key holds the entry, the scan ends at numKeys, the same "no later key"
            // value SetContext stores.
            int key = cur + 2;
            while (key < kk && !Present(key, i)) ++key;
            p.to = key;
        }
    }
}

// Moves the current key back by one. Going from key 4 to 3, a pair that began at 4 now ends there,
// and its old from-orientation becomes the to-orientation.
void SingleAnimation::StepContextBackward(SingleAnimationContext* c) const {
    const int n = numEntries;
    const int cur = --c->currentKey;
    for (int i = 0; i < n; ++i) {
        auto& p = c->pairs[static_cast<size_t>(i)];
        // The from key is still at or before the new current key, so the pair keeps bracketing it.
        if (cur >= p.from) continue;
        c->toOrientations[static_cast<size_t>(i)] = c->fromOrientations[static_cast<size_t>(i)];
        p.to = p.from;
        // No key at or before the new one: at rest until its first key.
        c->fromOrientations[static_cast<size_t>(i)] = kIdentityKey;
        // Unless the scan below finds a key, from stays one past the current key, which SetContext
        // also reads as unresolved.
        p.from = cur + 1;
        for (int key = cur; key >= 0; --key)
            if (AnimationOrientation const* o = Orientation(key, i)) {
                c->fromOrientations[static_cast<size_t>(i)] = *o;
                p.from = key;
                break;
            }
    }
}

// ---------------------------------------------------------------- sampling

void SingleAnimation::ApplyAnimation(Skeleton& skeleton, float t, float w, float ms, float tp,
                                     AnimationContext* context) const {
    // Adds this animation's pose at time t to the skeleton's bones with weight w. ms scales only
    // the movement entry, and tp is the time of the previous sample, used for that entry's blend.
    // An animation that failed to load has empty arrays and must not get past this test.
    if (!valid || numKeys < 2) return;
    const int kk = numKeys;
    const float* times = keyTimes.data();
    // The key index, held in 0 .. K-2 whatever the time (NaN included).
    const float guess = t * static_cast<float>(kk - 1);
    // The guess assumes evenly spaced keys over 0 to 1, and the two loops then correct it. With
    // times 0, 0.1, 0.2, 0.3, 1 and t = 0.6 the guess is 2.4, so s starts at 2 and moves to 3.
    // Comparing before the cast keeps NaN and huge values out of the integer conversion.
    int s = guess >= 0.0f ? (guess < static_cast<float>(kk - 2) ? static_cast<int>(guess) : kk - 2) : 0;
    while (s > 0 && t < times[s]) --s;
    while (s < kk - 2 && times[s + 1] <= t) ++s;
    const float span = times[s + 1] - times[s];
    const float f = (t - times[s]) / span;
    // The previous time as a fraction of the same span. If t is below tp, playback has wrapped, so
    // tp is moved back by one full cycle: 0.9 becomes -0.1.
    const float pf = ((t < tp ? tp - 1.0f : tp) - times[s]) / span;
    // If the previous sample lay in this span too, the to key gets all the movement weight.
    // Otherwise it gets the share of the step that falls inside the span: f = 0.25 and pf = -0.75
    // give 0.25.
    const float mf = pf >= 0.0f ? 1.0f : f / (f - pf);

    SingleAnimationContext* ctx = context ? context->GetSingleAnimationContext() : nullptr;
    const bool masked = !keyMasks.empty();
    if (masked && ctx) {
        // The cache already stands at this key. A neighbouring key costs one step, and any other
        // jump goes through SetContext.
        if (ctx->currentKey == s) {
        } else if (s == ctx->currentKey + 1) {
            StepContextForward(ctx);
        } else if (s == ctx->currentKey - 1) {
            StepContextBackward(ctx);
        } else {
            SetContext(ctx, s);
        }
    }
    const AnimationPosition* pos0 = &positions[static_cast<size_t>(positionStart[0])];
    const AnimationPosition* posFrom = &positions[static_cast<size_t>(positionStart[static_cast<size_t>(s)])];
    const AnimationPosition* posTo = &positions[static_cast<size_t>(positionStart[static_cast<size_t>(s + 1)])];
    const AnimationOrientation* orFrom = &orientations[static_cast<size_t>(orientationStart[static_cast<size_t>(s)])];
    const AnimationOrientation* orTo = &orientations[static_cast<size_t>(orientationStart[static_cast<size_t>(s + 1)])];
    int rank = 0; // index among the entries with positions after key 0
    for (int i = 0; i < numEntries; ++i) {
        const int v = boneList[static_cast<size_t>(i)];
        AnimationOrientation const* of;
        AnimationOrientation const* ot;
        if (!masked) {
            // Unmasked keys store all entries in order, so the entry number is the offset.
            of = orFrom + i;
            ot = orTo + i;
        } else if (ctx) {
            of = &ctx->fromOrientations[static_cast<size_t>(i)];
            ot = &ctx->toOrientations[static_cast<size_t>(i)];
        } else {
            // No context to cache the walk: scan the entry's keys.
            of = &kIdentityKey;
            for (int key = s; key >= 0; --key)
                if (AnimationOrientation const* o = Orientation(key, i)) {
                    of = o;
                    break;
                }
            ot = Orientation(s + 1, i);
            // With no orientation in the next key, the pose is held across the span.
            if (!ot) ot = of;
        }
        AnimationPosition const* pf0;
        AnimationPosition const* pt0;
        if (v >= 0) {
            // Key 0 has positions for all entries, later keys only for the non-negative ones. For
            // a bone list of 2, ~5, 7 the last entry's position is at index 2 in key 0 but at
            // index 1 afterwards.
            pf0 = s == 0 ? pos0 + i : posFrom + rank;
            pt0 = posTo + rank;
            ++rank;
        } else {
            pf0 = pt0 = pos0 + i;
        }
        const int b = BoneOf(v);
        // This skip must come after rank has advanced, or the entries behind a skipped bone would
        // read the wrong positions.
        if (b >= skeleton.GetNumBones() || !skeleton.GetBoneUsage(b)) continue;
        Bone& bone = skeleton.bones[static_cast<size_t>(b)];
        const bool movement = i == movementEntry;
        // Exactly on a key the next key would get no weight from f, so one transform is enough.
        if (f == 0.0f) {
            bone.AddTransform(of, pf0, w, movement ? ms : 1.0f);
            continue;
        }
        // The bone's remaining weight is read once, before either part is added, so both split the
        // same amount. With limit 1, 0.5 used and w = 0.8, wb is 0.5; f = 0.25 then gives 0.375
        // and 0.125.
        const float wb = std::min(bone.limit - bone.usedWeight, w);
        // The movement entry is split by mf, its share of the step since the last sample, instead
        // of by the position f inside the span.
        if (movement) {
            bone.AddTransform(of, pf0, wb * (1.0f - mf), ms);
            bone.AddTransform(ot, pt0, wb * mf, ms);
        } else {
            bone.AddTransform(of, pf0, wb * (1.0f - f), 1.0f);
            bone.AddTransform(ot, pt0, wb * f, 1.0f);
        }
    }
}

// The interval includes from but not to, so back-to-back calls such as 0 to 0.5 and 0.5 to 1 queue
// a trigger at 0.5 once.
void SingleAnimation::HandleTriggers(Skeleton& skeleton, float from, float to) const {
    for (const AnimationTrigger& tr : triggers)
        if (from <= tr.time && tr.time < to) skeleton.QueueTrigger(&tr);
}

// The last change of this flag at or before t decides, and a flag with no such change is off. The
// scan stops at the first later change, so it relies on the changes being stored in time order.
bool SingleAnimation::TestFlag(unsigned short flag, float t) const {
    bool state = false;
    for (const FlagChange& c : flagChanges) {
        if (!(c.time <= t)) break;
        if (c.flag == flag) state = c.state > 0;
    }
    return state;
}

// ---------------------------------------------------------------- composites

CompositeAnimation::CompositeAnimation(HashedString const& animName, Animation const* const* list, int count) {
    name = animName;
    // Extra list items are ignored and a negative count becomes 0; a null list gives only empty
    // slots.
    count = std::clamp(count, 0, kMaxComponents);
    for (int i = 0; i < count; ++i) components[i] = list ? list[i] : nullptr;
    // Timing, blend speeds and priority come from the first component alone. If slot 0 is empty
    // they keep the values they had.
    if (components[0]) {
        timeStep = components[0]->GetTimeStep();
        blendInSpeed = components[0]->GetBlendInSpeed();
        blendOutSpeed = components[0]->GetBlendOutSpeed();
        defaultPriority = components[0]->GetDefaultPriority();
    }
}

// Builds one context per component that wants one, and returns null if none does, so purely
// unmasked composites carry no cache.
AnimationContext* CompositeAnimation::CreateAnimationContext() const {
    AnimationContext* made[kMaxComponents] = {};
    bool any = false;
    // |= does not short-circuit, so the remaining components still create their contexts after the
    // first success.
    for (int i = 0; i < kMaxComponents; ++i)
        if (components[i]) any |= (made[i] = components[i]->CreateAnimationContext()) != nullptr;
    if (!any) return nullptr;
    auto* c = new CompositeAnimationContext;
    // The composite context takes over the new objects and deletes them in its destructor.
    for (int i = 0; i < kMaxComponents; ++i) c->SetComponentAnimationContext(i, made[i]);
    return c;
}

// Every component gets the same time and weights, plus its own context by slot. Without a
// composite context each gets null, and a masked single animation then scans its keys directly.
void CompositeAnimation::ApplyAnimation(Skeleton& skeleton, float t, float w, float ms, float tp,
                                        AnimationContext* context) const {
    CompositeAnimationContext* c = context ? context->GetCompositeAnimationContext() : nullptr;
    for (int i = 0; i < kMaxComponents; ++i)
        if (components[i])
            components[i]->ApplyAnimation(skeleton, t, w, ms, tp, c ? c->GetComponentAnimationContext(i) : nullptr);
}

// into is cleared first, so a set kept between calls holds no stale bones. The result is a
// reference to that same object.
Bitfield const& UnionBoneCoverage(Animation const* const* list, int n, Bitfield& into) {
    into.Clear();
    for (int i = 0; i < n; ++i)
        if (list[i]) into |= list[i]->GetBoneCoverage();
    return into;
}

void HandleAllTriggers(Animation const* const* list, int n, Skeleton& skeleton, float from, float to) {
    for (int i = 0; i < n; ++i)
        if (list[i]) list[i]->HandleTriggers(skeleton, from, to);
}

bool AnyTestFlag(Animation const* const* list, int n, unsigned short flag, float t) {
    for (int i = 0; i < n; ++i)
        if (list[i] && list[i]->TestFlag(flag, t)) return true;
    return false;
}

// The union is rebuilt in the member coverage on each call, so an earlier returned reference sees
// the new contents.
Bitfield const& CompositeAnimation::GetBoneCoverage() const {
    return UnionBoneCoverage(components, kMaxComponents, coverage);
}

void CompositeAnimation::HandleTriggers(Skeleton& skeleton, float from, float to) const {
    HandleAllTriggers(components, kMaxComponents, skeleton, from, to);
}

bool CompositeAnimation::TestFlag(unsigned short flag, float t) const {
    return AnyTestFlag(components, kMaxComponents, flag, t);
}

// Empty slots are null, which delete accepts.
CompositeAnimationContext::~CompositeAnimationContext() {
    for (AnimationContext* c : contexts) delete c;
}

void CompositeAnimationContext::SetComponentAnimationContext(int i, AnimationContext* c) {
    // An index out of range stores nothing, so c then still belongs to the caller.
    if (i < 0 || i >= CompositeAnimation::kMaxComponents) return;
    contexts[i] = c;
}

AnimationContext* CompositeAnimationContext::GetComponentAnimationContext(int i) const {
    return i >= 0 && i < CompositeAnimation::kMaxComponents ? contexts[i] : nullptr;
}

} // namespace ZULD
