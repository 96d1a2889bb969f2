/*
 * Turns a bank description into the bytes of a RIFF form, and wraps such forms in an outer
 * container. WriteSoundBank lays out the track list first, because the sound rows store byte
 * offsets into it, although the list itself comes later in the form. The tables that follow add
 * their names to a shared string pool as they are written, so the pool can only be written after
 * them. The event helpers fill in records that a caller puts into a track, and they become bytes
 * only when that track is laid out. Both writers leave the outer size word at zero and fill it in
 * once the last byte is in place.
 */
#include "tools/lib/SoundBankWriter.h"

#include <cstring>

#include "tools/lib/ByteWriter.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace tools {

namespace {

// Byte by byte: g++ 12 at -O2 takes a range insert into the empty container
// WriteContainer starts with for a write past its end (-Wstringop-overflow).
void BankTag(Bytes& out, const char* tag) {
    // Copies exactly four characters and no terminator, so the tag must have at least four.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

// A chunk whose data is padded to an even size (the pad is written after
// the data, outside the size, as RIFF does).
void BankChunk(Bytes& out, const char* id, const Bytes& data, SoundBankLayout* layout = nullptr) {
    BankTag(out, id);
    PutLe32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the tag and size word, so the entry points at the chunk's data. It is a position
    // in `out`, which is why only chunks appended straight to the form are given a layout.
    if (layout) (*layout)[id] = out.size();
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}

// The string pool: each name once, offsets from the pool's start.
struct BankStrings {
    Bytes pool;
    std::map<std::string, std::uint32_t> offsets;
    // Returns the byte offset of the name, adding it with its zero terminator only the first time.
    // In a new pool "Music" gets 0 and "calm" gets 6; asking for "Music" again gives 0 and leaves
    // the pool as it was.
    std::uint32_t Add(const std::string& name) {
        auto it = offsets.find(name);
        if (it != offsets.end()) return it->second;
        const auto at = static_cast<std::uint32_t>(pool.size());
        pool.insert(pool.end(), name.begin(), name.end());
        pool.push_back(0);
        offsets[name] = at;
        return at;
    }
    // An empty name becomes 0xFFFF, since 0 is the valid offset of the pool's first name. The
    // offset is stored in 16 bits here, so these names must lie within the pool's first 64 KB.
    std::uint16_t Optional(const std::string& name) {
        return name.empty() ? 0xFFFF : static_cast<std::uint16_t>(Add(name));
    }
};

void PutLe16Signed(Bytes& out, std::int16_t v) { PutLe16(out, static_cast<std::uint16_t>(v)); }

} // namespace

BankEvent PlayEvent(std::uint32_t time, std::uint32_t dependency, std::uint16_t loops) {
    BankEvent e;
    e.time = time;
    e.type = 2;
    e.arg = loops;
    e.data = dependency;
    return e;
}

// Reuses the plain play record: the table number takes the place of the dependency in `data`, and
// the flag 0x0004 tells the two apart.
BankEvent PlayVariationEvent(std::uint32_t time, std::uint32_t table, std::uint16_t how) {
    BankEvent e = PlayEvent(time, table);
    e.flags = static_cast<std::uint16_t>(0x0004 | how);
    return e;
}

// The four limits follow the dependency word as 8 bytes of payload, pitch pair before volume pair,
// so the record's `extra` is 4 + 8 = 12. The loop count stays at PlayEvent's default of 1.
BankEvent PlayRandomEvent(std::uint32_t time, std::uint32_t dependency, std::int16_t pitchLow, std::int16_t pitchHigh,
                          std::int16_t volumeLow, std::int16_t volumeHigh) {
    BankEvent e = PlayEvent(time, dependency);
    e.type = 1;
    PutLe16Signed(e.payload, pitchLow);
    PutLe16Signed(e.payload, pitchHigh);
    PutLe16Signed(e.payload, volumeLow);
    PutLe16Signed(e.payload, volumeHigh);
    return e;
}

// `hasData` stays true, so a zero word is written before the kind and `extra` is 8.
BankEvent MarkerEvent(std::uint32_t time, std::uint32_t kind) {
    BankEvent e;
    e.time = time;
    e.type = 10;
    e.arg = 0;
    PutLe32(e.payload, kind);
    return e;
}

// The musical time goes into `data`, and so is written ahead of the tempo in the payload.
BankEvent TempoEvent(std::uint32_t time, float bpm, std::uint32_t at) {
    BankEvent e;
    e.time = time;
    e.type = 11;
    e.arg = 0;
    e.data = at;
    PutLeFloat(e.payload, bpm);
    return e;
}

BankEvent SignatureEvent(std::uint32_t time, std::uint8_t beats, std::uint8_t unit, std::uint32_t at) {
    BankEvent e;
    e.time = time;
    e.type = 12;
    e.arg = 0;
    e.data = at;
    e.payload = {beats, unit, 0, 0};
    return e;
}

BankEvent StopEvent(std::uint32_t time) {
    BankEvent e;
    e.time = time;
    e.type = 3;
    e.arg = 0;
    return e;
}

// Upper-case ASCII letters are folded to lower case, so "Calm" and "calm" hash alike. The
// arithmetic is unsigned and wraps at 32 bits. For "a", c is 97 and h becomes 97 * 97 = 9409,
// which is bucket 16 of 31; adding "b" gives 9409 + (18818 ^ 4704 ^ 9604) = 41767, bucket 10.
std::uint32_t SoundBankHash(const std::string& name) {
    std::uint32_t h = 0;
    for (char ch : name) {
        const std::uint32_t c = static_cast<std::uint8_t>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        h = h + ((h << 1) ^ (h >> 1) ^ (c * c));
    }
    return h;
}

Bytes WriteSoundBank(const SoundBankDesc& desc, SoundBankLayout* layout) {
    BankStrings strings;
    // Names first, so that offsets are known for every row.
    const std::uint16_t waveBank = strings.Optional(desc.waveBank);
    const std::uint16_t streamBank = strings.Optional(desc.streamBank);

    // The track list: each track's sub-chunk holds its entry and then its
    // events; `firstEvent` and `trackOffset` count from the first sub-chunk.
    Bytes tracks;
    std::vector<std::uint32_t> soundTrackOffsets;
    for (const BankSound& sound : desc.sounds) {
        // A sound without tracks gets the offset at which the next track would start; its track
        // count of 0 tells that nothing there belongs to it.
        soundTrackOffsets.push_back(static_cast<std::uint32_t>(tracks.size()));
        for (const BankTrack& track : sound.tracks) {
            Bytes data;
            PutLe16(data, static_cast<unsigned>(track.events.size()));
            // The first event's offset in the list: the bytes already there, 8 for this
            // sub-chunk's tag and size, and 12 for the entry. The first track gives 20. If it
            // holds one plain play event (12 + 4 bytes), its sub-chunk takes 36 bytes and the next
            // track gives 56.
            PutLe16(data, static_cast<unsigned>(tracks.size() + 8 + 12));
            PutLe16(data, track.flags);
            PutLe16(data, 0);
            PutLe32(data, track.variationMask);
            for (const BankEvent& e : track.events) {
                // Stored in one byte below, so the data word and payload together must not exceed
                // 255 bytes.
                const std::size_t extra = (e.hasData ? 4 : 0) + e.payload.size();
                PutLe32(data, e.time);
                data.push_back(e.type);
                data.push_back(static_cast<std::uint8_t>(extra));
                PutLe16(data, e.flags);
                PutLe16(data, e.arg);
                PutLe16(data, 0);
                if (e.hasData) PutLe32(data, e.data);
                data.insert(data.end(), e.payload.begin(), e.payload.end());
            }
            // The table steps through sub-chunks without pad bytes: every
            // sub-chunk's size is even.
            if (data.size() & 1) data.push_back(0);
            BankTag(tracks, "trak");
            PutLe32(tracks, static_cast<std::uint32_t>(data.size()));
            tracks.insert(tracks.end(), data.begin(), data.end());
        }
    }

    Bytes form;
    BankTag(form, "RIFF");
    PutLe32(form, 0);
    BankTag(form, "AMPC");
    if (!desc.name.empty()) {
        Bytes name(desc.name.begin(), desc.name.end());
        name.push_back(0);
        BankChunk(form, "name", name, layout);
    }
    if (!desc.guid.empty()) BankChunk(form, "guid", desc.guid, layout);

    Bytes header;
    PutLe32(header, 0);
    PutLe32(header, 0);
    PutLe32(header, desc.buckets);
    PutLe16(header, waveBank);
    PutLe16(header, streamBank);
    BankChunk(form, "amph", header, layout);

    Bytes controls;
    PutLe32(controls, static_cast<std::uint32_t>(desc.controls.size()));
    for (const BankControl& c : desc.controls) {
        PutLe16(controls, c.flags);
        PutLe16(controls, c.sound);
        PutLe32(controls, strings.Add(c.name));
        PutLe32(controls, c.variationTable);
        PutLe16(controls, c.crossfade);
        // A bucket given by the caller wins over the hash. With no buckets the result is 0, which
        // also avoids a division by zero.
        const std::uint32_t bucket =
            c.bucket >= 0 ? static_cast<std::uint32_t>(c.bucket) : desc.buckets ? SoundBankHash(c.name) % desc.buckets : 0;
        PutLe16(controls, bucket);
    }
    BankChunk(form, "ampv", controls, layout);

    Bytes sounds;
    PutLe32(sounds, static_cast<std::uint32_t>(desc.sounds.size()));
    for (std::size_t i = 0; i < desc.sounds.size(); ++i) {
        const BankSound& s = desc.sounds[i];
        PutLe32(sounds, soundTrackOffsets[i]);
        PutLe16(sounds, s.volume);
        sounds.push_back(static_cast<std::uint8_t>(s.tracks.size()));
        sounds.push_back(0);
        sounds.push_back(s.priority);
        sounds.push_back(0);
        PutLe16Signed(sounds, s.pitch);
        PutLe16(sounds, 0);
        PutLe16(sounds, s.layer);
        PutLe16(sounds, strings.Optional(s.player));
        PutLe16(sounds, strings.Optional(s.group));
        PutLe16(sounds, s.flags);
        PutLe16(sounds, s.params3D);
        PutLe32(sounds, s.filter);
    }
    BankChunk(form, "amps", sounds, layout);

    if (!desc.rows3D.empty()) {
        Bytes rows;
        PutLe32(rows, static_cast<std::uint32_t>(desc.rows3D.size()));
        for (const Bank3D& r : desc.rows3D) {
            rows.insert(rows.end(), 14, 0);
            PutLe16(rows, r.mode);
            PutLeFloat(rows, r.minDistance);
            PutLeFloat(rows, r.maxDistance);
            rows.insert(rows.end(), 16, 0);
        }
        BankChunk(form, "amp3", rows, layout);
    }

    if (!desc.parameters.empty()) {
        // Three flat tables are built side by side. A parameter row holds the index of its first
        // mapping, and a mapping row that of its first point, counted in rows and not bytes. Two
        // parameters with 2 and 1 mappings start at 0 and 2, so the running counts may only
        // advance after the row that refers to them is written.
        Bytes params, mappings, points;
        std::uint32_t mappingCount = 0, pointCount = 0;
        for (const BankParameter& p : desc.parameters) {
            PutLe16(params, p.sound);
            params.push_back(0);
            params.push_back(static_cast<std::uint8_t>(p.mappings.size()));
            PutLe32(params, mappingCount);
            PutLe16(params, strings.Optional(p.name));
            PutLe16(params, 0);
            for (const BankMapping& m : p.mappings) {
                PutLe16(mappings, m.track);
                PutLe16(mappings, m.type);
                PutLe16(mappings, static_cast<unsigned>(m.points.size()));
                PutLe16(mappings, 0);
                PutLe32(mappings, pointCount);
                for (const auto& [x, y] : m.points) {
                    PutLe16(points, x);
                    PutLe16Signed(points, y);
                }
                pointCount += static_cast<std::uint32_t>(m.points.size());
                ++mappingCount;
            }
        }
        Bytes chunk;
        PutLe32(chunk, static_cast<std::uint32_t>(desc.parameters.size()));
        chunk.insert(chunk.end(), params.begin(), params.end());
        BankChunk(form, "ampp", chunk, layout);
        chunk.clear();
        PutLe32(chunk, mappingCount);
        chunk.insert(chunk.end(), mappings.begin(), mappings.end());
        BankChunk(form, "ampm", chunk, layout);
        chunk.clear();
        PutLe32(chunk, pointCount);
        chunk.insert(chunk.end(), points.begin(), points.end());
        BankChunk(form, "ampq", chunk, layout);
    }

    if (!desc.references.empty()) {
        Bytes rows;
        PutLe32(rows, static_cast<std::uint32_t>(desc.references.size()));
        for (const Bytes& id : desc.references) {
            Bytes sixteen = id;
            // Shorter identifiers are filled up with zeros and longer ones cut, which keeps the
            // rows at 20 bytes.
            sixteen.resize(16, 0);
            rows.insert(rows.end(), sixteen.begin(), sixteen.end());
            PutLe32(rows, 0);
        }
        BankChunk(form, "amrf", rows, layout);
    }

    if (!desc.crossfades.empty()) {
        Bytes rows;
        PutLe32(rows, static_cast<std::uint32_t>(desc.crossfades.size()));
        for (const auto& [in, out] : desc.crossfades) {
            PutLe16(rows, 0);
            PutLe16(rows, in);
            PutLe32(rows, 0);
            PutLe16(rows, out);
            PutLe16(rows, 0);
        }
        BankChunk(form, "xfde", rows, layout);
    }

    if (!tracks.empty()) {
        BankTag(form, "LIST");
        // The extra 4 bytes are the list's type tag. The layout entry is taken after that tag, so
        // adding a sound's track offset to it gives the track's place in the form.
        PutLe32(form, static_cast<std::uint32_t>(tracks.size() + 4));
        BankTag(form, "trkl");
        if (layout) (*layout)["trkl"] = form.size();
        form.insert(form.end(), tracks.begin(), tracks.end());
    }

    if (!desc.variations.empty()) {
        Bytes tables;
        for (const auto& table : desc.variations) {
            Bytes data;
            // Only the low 15 bits hold the count, so a table can state at most 32767 entries.
            PutLe32(data, static_cast<std::uint32_t>(table.size()) & 0x7FFFu);
            for (const BankVariation& v : table) {
                PutLe32(data, v.index);
                PutLe32(data, v.mask);
                PutLe16(data, v.low);
                PutLe16(data, v.high);
            }
            BankTag(tables, "vari");
            PutLe32(tables, static_cast<std::uint32_t>(data.size()));
            tables.insert(tables.end(), data.begin(), data.end());
        }
        BankTag(form, "LIST");
        PutLe32(form, static_cast<std::uint32_t>(tables.size() + 4));
        BankTag(form, "ampw");
        if (layout) (*layout)["ampw"] = form.size();
        form.insert(form.end(), tables.begin(), tables.end());
    }

    // Written after the control, sound and parameter tables, which may still add names; a name
    // added later would have an offset outside the stored pool.
    BankChunk(form, "ampz", strings.pool, layout);
    for (const Bytes& nested : desc.embedded) {
        form.insert(form.end(), nested.begin(), nested.end());
        if (nested.size() & 1) form.push_back(0);
    }
    // The outer size leaves out its own tag and size word, but counts the embedded forms and their
    // pad bytes.
    const auto size = static_cast<std::uint32_t>(form.size() - 8);
    std::memcpy(form.data() + 4, &size, 4);
    return form;
}

// The forms are copied as given, each padded to an even length so that the next starts on an even
// offset. With no header and no forms the result is 12 bytes with a size of 4, the "agcl" tag
// alone.
Bytes WriteContainer(const Bytes& header, const std::vector<Bytes>& forms) {
    Bytes out;
    BankTag(out, "RIFF");
    PutLe32(out, 0);
    BankTag(out, "agcl");
    if (!header.empty()) BankChunk(out, "XWDH", header);
    for (const Bytes& f : forms) {
        out.insert(out.end(), f.begin(), f.end());
        if (f.size() & 1) out.push_back(0);
    }
    const auto size = static_cast<std::uint32_t>(out.size() - 8);
    std::memcpy(out.data() + 4, &size, 4);
    return out;
}

} // namespace tools
