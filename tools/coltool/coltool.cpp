// coltool: builds collision files from a short text description, prints
// their content and casts a ray through their triangle trees.
//
//   coltool build DESC OUT
//   coltool dump FILE
//   coltool ray FILE x0 y0 z0 x1 y1 z1
//
// Description lines (# starts a comment):
//   set                                    a new set
//   entry                                  a new entry in the current set
//   tri x y z x y z x y z ID [SURFACE]     a triangle of the entry's tree
//   box x0 y0 z0 x1 y1 z1 ID [TILE]        the outward faces of a box
//   sphere x y z R ID LOOKFOR IAM [BONE]   a node of the entry's sphere tree
//   capsule ax ay az bx by bz R ID LOOKFOR IAM [BONE]
//   animbox BONE x0 y0 z0 x1 y1 z1 ID      an animated box
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "tools/lib/CollisionWriter.h"

namespace {

// Returns 2 so that callers can write "return Usage()". A wrong command line thus exits with 2,
// while a file that cannot be read, parsed or written exits with 1.
int Usage() {
    std::fprintf(stderr, "usage: coltool build DESC OUT | dump FILE | ray FILE x0 y0 z0 x1 y1 z1\n");
    return 2;
}

// Reads the description line by line and appends to sets. The first bad line stops it with false
// and a message in err, and what earlier lines added stays in sets. A description with no content
// lines succeeds and adds nothing.
bool ParseDesc(const std::string& path, std::vector<tools::ColSetDesc>& sets, std::string& err) {
    std::ifstream in(path);
    if (!in) {
        err = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNo = 0;
    // Finds the entry that a shape line belongs to, creating a set or an entry where none exists
    // yet. A file that starts with a tri line therefore fills entry 0 of set 0, and a shape right
    // after "set" needs no "entry" line. The reference holds until the next entry is added, since
    // the vector may then move its elements.
    auto entry = [&]() -> tools::ColEntryDesc& {
        if (sets.empty()) sets.emplace_back();
        if (sets.back().empty()) sets.back().emplace_back();
        return sets.back().back();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::string word;
        // Blank and comment-only lines end here, after being counted, so line numbers in messages
        // match the text file.
        if (!(ls >> word)) continue;
        // Fills err and returns false, so that "return bad()" both reports the line and ends the
        // parse.
        auto bad = [&] {
            err = path + ":" + std::to_string(lineNo) + ": cannot read \"" + word + "\" line";
            return false;
        };
        auto badRadius = [&](float r) {
            err = path + ":" + std::to_string(lineNo) + ": " + word + " radius " + std::to_string(r) +
                  " is not a positive number";
            return false;
        };
        if (word == "set") {
            sets.emplace_back();
        } else if (word == "entry") {
            if (sets.empty()) sets.emplace_back();
            sets.back().emplace_back();
        } else if (word == "tri") {
            tools::ColTri t;
            for (auto& v : t.v)
                for (float& f : v)
                    if (!(ls >> f)) return bad();
            // The surface is optional: when the line ends after the id, the read below leaves 8 in
            // place.
            unsigned id = 0, surf = 8;
            if (!(ls >> id)) return bad();
            ls >> surf;
            t.id = static_cast<std::uint16_t>(id);
            t.surface = static_cast<std::uint16_t>(surf);
            // The entry is looked up after the whole line has been read, so a bad line does not
            // create an empty entry.
            auto& e = entry();
            if (!e.tris) e.tris.emplace();
            e.tris->push_back(t);
        } else if (word == "box" || word == "animbox") {
            // Both box kinds share this branch. A bone comes first on an animbox line and is
            // required there; the tile size is optional for both and stays 0 when left out.
            int bone = -1;
            if (word == "animbox" && !(ls >> bone)) return bad();
            float mn[3], mx[3];
            unsigned id = 0;
            float tile = 0;
            if (!(ls >> mn[0] >> mn[1] >> mn[2] >> mx[0] >> mx[1] >> mx[2] >> id)) return bad();
            ls >> tile;
            // A box tiled finer than the tree can hold is refused before
            // any triangle is made.
            std::size_t held = 0;
            for (const auto& set : sets)
                for (const auto& en : set) held += en.tris ? en.tris->size() : 0;
            const std::uint64_t count = tools::BoxTriCount(mn, mx, tile);
            // The min keeps the unsigned subtraction from wrapping. If tri lines have already
            // taken held to 5 above the limit, the room left becomes 0 instead of a huge number,
            // and a box with one triangle or more is refused.
            if (count > tools::kMaxColTriangles - std::min(held, tools::kMaxColTriangles)) {
                err = path + ":" + std::to_string(lineNo) + ": box of " + std::to_string(count) +
                      " triangles: the description would hold more than " + std::to_string(tools::kMaxColTriangles);
                return false;
            }
            std::vector<tools::ColTri> tris;
            tools::AddBoxTris(tris, mn, mx, static_cast<std::uint16_t>(id), 8, tile);
            auto& e = entry();
            // A plain box adds its triangles to the entry's one tree, together with tri lines and
            // other boxes. An animated box keeps its own triangle list, paired with its bone.
            if (word == "box") {
                if (!e.tris) e.tris.emplace();
                e.tris->insert(e.tris->end(), tris.begin(), tris.end());
            } else {
                if (!e.boxes) e.boxes.emplace();
                e.boxes->push_back({static_cast<std::int16_t>(bone), tris});
            }
        } else if (word == "sphere") {
            float c[4];
            unsigned id, look, iam;
            int bone = -1;
            if (!(ls >> c[0] >> c[1] >> c[2] >> c[3] >> id >> look >> iam)) return bad();
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // values. Infinity passes the first test and is stopped by the second.
            if (!(c[3] > 0.0f) || !std::isfinite(c[3])) return badRadius(c[3]);
            ls >> bone;
            auto& e = entry();
            if (!e.sphere) {
                e.sphere.emplace();
                // 0xFFFF stands for "no sphere yet". Adding 1 and cutting the result to 16 bits
                // gives 0, so the first sphere lands in slot 0, the next in slot 1, and so on.
                e.sphere->last = 0xFFFF;
            }
            const unsigned slot = static_cast<unsigned>(static_cast<std::uint16_t>(e.sphere->last + 1));
            // Checked before the node array is indexed: slots run from 0 to 15, and a 17th sphere
            // ends the parse.
            if (slot >= 16) {
                err = path + ":" + std::to_string(lineNo) + ": more than 16 spheres in one tree";
                return false;
            }
            auto& n = e.sphere->nodes[slot];
            for (int i = 0; i < 4; ++i) n.sphere[i] = c[i];
            n.id = static_cast<std::uint16_t>(id);
            n.lookFor = static_cast<std::uint16_t>(look);
            n.iAm = static_cast<std::uint16_t>(iam);
            n.bone = static_cast<std::int16_t>(bone);
            e.sphere->last = static_cast<std::uint16_t>(slot);
            // Bit n marks slot n as in use, so after three spheres the mask is 0x0007.
            e.sphere->enabled = static_cast<std::uint16_t>(e.sphere->enabled | (1u << slot));
        } else if (word == "capsule") {
            Collision::CapsuleRec c;
            unsigned id, look, iam;
            int bone = -1;
            if (!(ls >> c.a[0] >> c.a[1] >> c.a[2] >> c.b[0] >> c.b[1] >> c.b[2] >> c.radius >> id >> look >> iam))
                return bad();
            if (!(c.radius > 0.0f) || !std::isfinite(c.radius)) return badRadius(c.radius);
            ls >> bone;
            c.a[3] = c.b[3] = 1.0f;
            c.id = static_cast<std::uint16_t>(id);
            c.lookFor = static_cast<std::uint16_t>(look);
            c.iAm = static_cast<std::uint16_t>(iam);
            c.bone = static_cast<std::int16_t>(bone);
            auto& e = entry();
            if (!e.capsules) e.capsules.emplace();
            e.capsules->push_back(c);
        } else {
            return bad();
        }
    }
    return true;
}

// Reads and decodes a collision file. It prints the reason for a failure itself, so Dump and Ray
// just turn false into exit code 1.
bool Load(const char* path, Collision::CollFileData& file) {
    tools::Bytes bytes;
    if (!tools::ReadFileBytes(path, bytes)) {
        std::fprintf(stderr, "coltool: cannot read %s\n", path);
        return false;
    }
    std::string err;
    if (!Collision::ReadCollisionFile(bytes.data(), bytes.size(), path, file, err)) {
        std::fprintf(stderr, "coltool: %s\n", err.c_str());
        return false;
    }
    return true;
}

// Prints the nodes in index order, not as a walk from the root, and then the triangles decoded
// from the tree. The indent lets entry trees and animated box trees share this code.
void DumpTree(const Collision::TriTree& t, const char* indent) {
    std::printf("%striangle tree: box (%g %g %g)-(%g %g %g) surface union 0x%04x, %u nodes, depth %u\n", indent,
                t.boxMin[0], t.boxMin[1], t.boxMin[2], t.boxMax[0], t.boxMax[1], t.boxMax[2], t.surfaceUnion,
                t.NodeCount(), t.depth);
    for (std::uint32_t n = 0; n < t.NodeCount(); ++n) {
        const std::uint32_t w = t.NodeWord(n);
        // The low two bits of a node word give its kind: 3 is a leaf, while 0, 1 and 2 pick x, y
        // or z as the split axis. A child index of 0xFFFF is printed as -1.
        if ((w & 3u) == 3u)
            std::printf("%s  node %u: leaf, strip of %u from %u\n", indent, n, t.StripCount(n), t.StripFirst(n));
        else
            std::printf("%s  node %u: split %c at %g, upper %d, lower %d\n", indent, n, "xyz"[w & 3u],
                        double(t.SplitValue(n)), t.Upper(n) == 0xFFFF ? -1 : int(t.Upper(n)),
                        t.Lower(n) == 0xFFFF ? -1 : int(t.Lower(n)));
    }
    for (const tools::ColTri& tri : tools::DecodeTriTree(t))
        std::printf("%s  triangle id %u surface 0x%04x: (%g %g %g) (%g %g %g) (%g %g %g)\n", indent, tri.id,
                    tri.surface, tri.v[0][0], tri.v[0][1], tri.v[0][2], tri.v[1][0], tri.v[1][1], tri.v[1][2],
                    tri.v[2][0], tri.v[2][1], tri.v[2][2]);
}

int Dump(const char* path) {
    Collision::CollFileData file;
    if (!Load(path, file)) return 1;
    std::printf("%zu sets\n", file.sets.size());
    for (size_t s = 0; s < file.sets.size(); ++s) {
        std::printf("set %zu: %zu entries\n", s, file.sets[s].size());
        for (size_t e = 0; e < file.sets[s].size(); ++e) {
            const auto& en = file.sets[s][e];
            std::printf(" entry %zu\n", e);
            if (en.tri) DumpTree(*en.tri, "  ");
            if (en.sphere) {
                std::printf("  sphere tree: enabled 0x%04x, last %u\n", en.sphere->enabled, en.sphere->last);
                // last is the index of the last node, not a count, hence the <=: a value of 2
                // prints three nodes.
                for (unsigned i = 0; i <= en.sphere->last; ++i) {
                    const auto& n = en.sphere->nodes[i];
                    std::printf("   node %u: (%g %g %g) r %g id %u look-for 0x%04x I-am 0x%04x bone %d\n", i,
                                n.sphere[0], n.sphere[1], n.sphere[2], n.sphere[3], n.id, n.lookFor, n.iAm, n.bone);
                }
            }
            if (en.capsules) {
                std::printf("  capsule list: %zu capsules\n", en.capsules->size());
                for (const auto& c : *en.capsules)
                    std::printf("   (%g %g %g)-(%g %g %g) r %g id %u look-for 0x%04x I-am 0x%04x bone %d\n", c.a[0],
                                c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], c.radius, c.id, c.lookFor, c.iAm, c.bone);
            }
            if (en.boxes) {
                std::printf("  animated boxes: %zu\n", en.boxes->size());
                for (const auto& b : *en.boxes) {
                    std::printf("   bone %d\n", b.bone);
                    DumpTree(b.tree, "    ");
                }
            }
        }
    }
    return 0;
}

// Casts one segment against the file's triangle trees; spheres, capsules and animated boxes take
// no part. v points at six coordinate strings, which are checked before the file is opened.
// Finding no hit is a normal result with exit code 0.
int Ray(const char* path, char** v) {
    float c[6];
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        c[i] = std::strtof(v[i], &end);
        // An empty argument leaves end at its start, "1.5x" leaves a character unread, and "inf",
        // "nan" or an overflowing "1e99" fails the finite test.
        if (!end || *end || end == v[i] || !std::isfinite(c[i])) {
            std::fprintf(stderr, "coltool: ray coordinate \"%s\" is not a finite number\n", v[i]);
            return Usage();
        }
    }
    Collision::CollFileData file;
    if (!Load(path, file)) return 1;
    Collision::SetCollisionScale(100.0);
    // Trees from different sets and entries add to this one list, so the nearest hit is chosen
    // across the whole file.
    std::vector<Collision::TriHit> hits;
    const Collision::V3 s{c[0], c[1], c[2]}, e{c[3], c[4], c[5]};
    for (const auto& set : file.sets)
        for (const auto& en : set)
            if (en.tri)
                Collision::RayCastTriTree(*en.tri, MathLib::Matrix::_identity, MathLib::Matrix::_identity, s, e, 8,
                                          false, hits);
    const Collision::TriHit* h = Collision::NearestHit(hits);
    if (!h) {
        std::printf("no hit\n");
        return 0;
    }
    std::printf("hit at (%g %g %g) distance %g normal (%g %g %g) triangle id %u surface 0x%04x\n", h->point.x,
                h->point.y, h->point.z, h->distance, h->normal.x, h->normal.y, h->normal.z, h->triId, h->surface);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("usage: coltool build DESC OUT | dump FILE | ray FILE x0 y0 z0 x1 y1 z1\n"
                    "  build: writes a collision file from a description (set, entry, tri, box, sphere, capsule)\n"
                    "  dump: prints every record; ray: the nearest triangle hit between two points\n");
        return 0;
    }
    if (argc < 3) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "build" && argc == 4) {
        std::vector<tools::ColSetDesc> sets;
        std::string err;
        tools::Bytes out;
        // The || skips the writer when parsing fails, so err keeps the parser's message. The
        // output file is opened after both steps succeed, so a bad description leaves an existing
        // file as it was.
        if (!ParseDesc(argv[2], sets, err) || !tools::WriteCollisionFile(sets, out, err)) {
            std::fprintf(stderr, "coltool: %s\n", err.c_str());
            return 1;
        }
        if (!tools::WriteFileBytes(argv[3], out)) {
            std::fprintf(stderr, "coltool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (cmd == "dump" && argc == 3) return Dump(argv[2]);
    // Nine arguments are the program, "ray", the file and six numbers, so argv + 3 is x0.
    if (cmd == "ray" && argc == 9) return Ray(argv[2], argv + 3);
    return Usage();
}
