// qibtool pack OUT MANIFEST: writes a package from a manifest, one entry a line:
//   texture NAME PNG FORMAT [mips=N] [flipped]   FORMAT: ct32, ct16, t8 (palette
//                                                 from the picture's colours), t8-ct16
//   model NAME SIZE                               an opaque record of SIZE bytes
//   mesh NAME SHAPE [lit]                         a drawable model of a shape (box, cylinder,
//                                                 dome), drawn lit or unlit
//   skinned NAME RIG                              a skinned model over a rig's bones (walker,
//                                                 humanoid or gun), its skin deformed per instance
//   skydome MODEL                                 the package's background: a sky dome of a mesh
//   multimodel NAME MODEL...                      a set of the named models
//   object NAME                                   the named texture is the package object
//   map SIZE                                      a map record of SIZE bytes (zero-padded to 268)
//   map FILE                                      the static map from a text file, one line each:
//                                                   regions 0|1          use the camera's region
//                                                   ambient R G B A      the ambient colour
//                                                   region X0 X1 Z0 Z1   a new region: an x-z box
//                                                   visible I...         regions seen from it
//                                                   place MODEL X Y Z [portal=N]
//                                                                        a model (named before) in it
//   anim NAME FRAME...                            a texture animation of textures named before
//   composition NAME W H LAYER...                 a composed texture; LAYER is
//                                                 TEXTURE[,SCROLLU,SCROLLV,SPIN,BLEND]
//   heap SIZE                                     a heap record and the layer heap's size
//   sound NAME WAV [stream]                       a sound: samples in the sound block, or
//                                                 with stream in the streamed area; a
//                                                 reverb form goes in whole
// qibtool dump FILE: prints every header field and word; exits 1 when the
// loader would refuse the file.
// qibtool without IN NAME OUT: writes OUT, the package IN without its entry
// NAME (a texture, model, multi-model or sound as its catalog names it): the
// catalog no longer names it and a sound is no longer registered, so the
// game finds no entry of that name; exits 1 when no catalog names it.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/lib/HumanoidRig.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/QibWriter.h"

namespace {

bool ReadPng(const std::string& path, unsigned& w, unsigned& h, tools::Bytes& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    w = image.width;
    h = image.height;
    return true;
}

bool ToImage(const tools::Bytes& rgba, unsigned w, unsigned h, const std::string& format, tools::QibImage& out,
             std::string& why) {
    out.width = w;
    out.height = h;
    std::size_t n = std::size_t(w) * h;
    if (format == "ct32") {
        out.format = 0;
        out.texels = rgba;
        for (std::size_t i = 0; i < n; ++i) out.texels[i * 4 + 3] = std::uint8_t((rgba[i * 4 + 3] + 1) / 2);
    } else if (format == "ct16") {
        out.format = 2;
        out.texels.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &rgba[i * 4];
            unsigned v = (p[0] >> 3) | ((p[1] >> 3) << 5) | ((p[2] >> 3) << 10) | (p[3] >= 128 ? 0x8000 : 0);
            out.texels[i * 2] = std::uint8_t(v);
            out.texels[i * 2 + 1] = std::uint8_t(v >> 8);
        }
    } else if (format == "t8" || format == "t8-ct16") {
        out.format = 19;
        out.paletteFormat = format == "t8" ? 0 : 2;
        std::map<std::uint32_t, unsigned> index;
        out.texels.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &rgba[i * 4];
            std::uint32_t c = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t((p[3] + 1) / 2) << 24);
            auto it = index.find(c);
            if (it == index.end()) {
                if (index.size() == 256) {
                    why = "more than 256 colours for a T8 texture";
                    return false;
                }
                it = index.emplace(c, unsigned(index.size())).first;
                out.palette.push_back(c);
            }
            out.texels[i] = std::uint8_t(it->second);
        }
        out.palette.resize(256, 0);
    } else {
        why = "format \"" + format + "\" is not ct32, ct16, t8 or t8-ct16";
        return false;
    }
    return true;
}

// Record and heap sizes are bounded by the package arena the game loads
// into (12 MB): a larger one could never load.
constexpr unsigned long kMaxSize = 16ul << 20;

// The next word of the line as a whole decimal number from `low` to `high`;
// false for a sign, other characters or a value outside.
bool Number(std::istringstream& ls, unsigned long low, unsigned long high, unsigned& out) {
    std::string word;
    if (!(ls >> word) || word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long v = std::stoul(word);
    if (v < low || v > high) return false;
    out = static_cast<unsigned>(v);
    return true;
}

// The static map's text file (see the header); models are those the
// manifest named before.
bool ReadMapText(const std::string& path, const std::map<std::string, std::uint32_t>& models,
                 tools::QibWriter::MapContent& map, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read the map \"" + path + "\"";
        return false;
    }
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& what) {
        why = path + ":" + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream ls(line);
        std::string kind;
        if (!(ls >> kind) || kind[0] == '#') continue;
        if (kind == "regions") {
            int use = 0;
            if (!(ls >> use) || (use != 0 && use != 1)) return bad("regions 0|1");
            map.useRegions = use != 0;
        } else if (kind == "ambient") {
            if (!(ls >> map.ambient[0] >> map.ambient[1] >> map.ambient[2] >> map.ambient[3]))
                return bad("ambient R G B A");
        } else if (kind == "region") {
            float x0, x1, z0, z1;
            if (!(ls >> x0 >> x1 >> z0 >> z1) || !(x0 <= x1) || !(z0 <= z1)) return bad("region X0 X1 Z0 Z1");
            tools::QibWriter::MapRegion r;
            const float planes[4][4] = {{1, 0, 0, -x0}, {-1, 0, 0, x1}, {0, 0, 1, -z0}, {0, 0, -1, z1}};
            std::memcpy(r.planes, planes, sizeof planes);
            map.regions.push_back(r);
        } else if (kind == "visible") {
            if (map.regions.empty()) return bad("visible before any region");
            int i;
            while (ls >> i) {
                if (i < 0 || i >= 65536) return bad("a region index from 0");
                map.regions.back().visible.push_back(i);
            }
        } else if (kind == "place") {
            if (map.regions.empty()) return bad("place before any region");
            tools::QibWriter::MapPlaced p;
            std::string model, opt;
            if (!(ls >> model >> p.x >> p.y >> p.z)) return bad("place MODEL X Y Z [portal=N]");
            auto it = models.find(model);
            if (it == models.end()) return bad("no model \"" + model + "\"");
            p.model = it->second;
            if (ls >> opt) {
                if (opt.rfind("portal=", 0) != 0) return bad("unknown option \"" + opt + "\"");
                std::istringstream count(opt.substr(7));
                int portal;
                if (!(count >> portal) || portal < -1 || portal > 32767) return bad("portal=N takes N from -1 to 32767");
                p.portal = static_cast<std::int16_t>(portal);
            }
            map.regions.back().placed.push_back(p);
        } else {
            return bad("unknown line \"" + kind + "\"");
        }
    }
    for (const auto& r : map.regions)
        for (int v : r.visible)
            if (std::size_t(v) >= map.regions.size()) {
                why = path + ": a visible list names region " + std::to_string(v) + ", past the last";
                return false;
            }
    return true;
}

int Pack(const std::string& outPath, const std::string& manifest) {
    std::ifstream in(manifest);
    if (!in) {
        std::fprintf(stderr, "qibtool: cannot read \"%s\"\n", manifest.c_str());
        return 1;
    }
    std::string dir = manifest.find('/') == std::string::npos ? "." : manifest.substr(0, manifest.rfind('/'));
    tools::QibWriter w;
    std::map<std::string, std::uint32_t> textures, models;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "qibtool: %s:%d: %s\n", manifest.c_str(), number, why.c_str());
        return 1;
    };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream ls(line);
        std::string kind, name;
        if (!(ls >> kind) || kind[0] == '#') continue;
        if (kind == "texture") {
            std::string png, format, opt;
            if (!(ls >> name >> png >> format)) return fail("texture NAME PNG FORMAT [mips=N] [flipped]");
            unsigned mips = 1;
            bool flipped = false;
            while (ls >> opt) {
                std::istringstream count(opt.rfind("mips=", 0) == 0 ? opt.substr(5) : std::string());
                if (opt.rfind("mips=", 0) == 0) {
                    if (!Number(count, 1, 7, mips)) return fail("mips=N takes N from 1 to 7");
                }
                else if (opt == "flipped") flipped = true;
                else return fail("unknown option \"" + opt + "\"");
            }
            unsigned pw, ph;
            tools::Bytes rgba;
            std::string path = png[0] == '/' ? png : dir + "/" + png;
            if (!ReadPng(path, pw, ph, rgba)) return fail("cannot read the picture \"" + path + "\"");
            tools::QibImage image;
            std::string why;
            if (!ToImage(rgba, pw, ph, format, image, why)) return fail(why);
            std::uint32_t off = w.AddTexture(name, image, mips, flipped);
            if (off == ~0u) return fail(w.error);
            textures[name] = off;
        } else if (kind == "model") {
            unsigned size = 0;
            if (!(ls >> name) || !Number(ls, 1, kMaxSize, size))
                return fail("model NAME SIZE (SIZE from 1 to " + std::to_string(kMaxSize) + " bytes)");
            models[name] = w.AddModel(name, tools::Bytes(size, 0));
        } else if (kind == "mesh") {
            std::string shape, opt;
            if (!(ls >> name >> shape)) return fail("mesh NAME SHAPE [lit] (SHAPE box, cylinder or dome)");
            bool lit = false;
            while (ls >> opt) {
                if (opt != "lit") return fail("unknown option \"" + opt + "\"");
                lit = true;
            }
            std::vector<tools::MeshVertex> tris;
            if (shape == "box") tris = tools::BoxMesh(20, 20, 20, 0x80808080u);
            else if (shape == "cylinder") tris = tools::CylinderMesh(15, 25, 12, 0x80808080u);
            else if (shape == "dome") tris = tools::DomeMesh(500, 3, 12, 0x80C0A080u, 0x80A05020u);
            else return fail("unknown shape \"" + shape + "\" (box, cylinder or dome)");
            models[name] = w.AddModelRecord(name, tools::ShapeModel(tris, lit));
        } else if (kind == "skinned") {
            std::string rig;
            if (!(ls >> name >> rig)) return fail("skinned NAME RIG (RIG walker, humanoid or gun)");
            tools::SkinnedModelContent content;
            if (rig == "walker") content = tools::WalkerSkinnedModel();
            else if (rig == "humanoid") content = tools::HumanoidRig::PackageModel();
            else if (rig == "gun") content = tools::GunPackageModel();
            else return fail("unknown rig \"" + rig + "\" (walker, humanoid or gun)");
            const std::uint32_t rec = tools::AddSkinnedModel(w, name, content);
            if (rec == ~0u) return fail(w.error);
            models[name] = rec;
        } else if (kind == "skydome") {
            if (!(ls >> name) || !models.count(name)) return fail("skydome MODEL (a mesh named before)");
            tools::AddSkydome(w, models[name]);
        } else if (kind == "multimodel") {
            if (!(ls >> name)) return fail("multimodel NAME MODEL...");
            std::vector<std::uint32_t> parts;
            std::string m;
            while (ls >> m) {
                if (!models.count(m)) return fail("no model \"" + m + "\"");
                parts.push_back(models[m]);
            }
            w.AddMultiModel(name, parts);
        } else if (kind == "object") {
            if (!(ls >> name) || !textures.count(name)) return fail("object TEXTURE (a texture named before)");
            w.SetPackageObject(textures[name]);
        } else if (kind == "map") {
            std::string word;
            if (!(ls >> word)) return fail("map SIZE or map FILE");
            if (word.find_first_not_of("0123456789") == std::string::npos) {
                std::istringstream number(word);
                unsigned size = 0;
                if (!Number(number, 1, kMaxSize, size))
                    return fail("map SIZE (SIZE from 1 to " + std::to_string(kMaxSize) + " bytes)");
                w.AddMap(tools::Bytes(size, 0));
            } else {
                tools::QibWriter::MapContent map;
                std::string why;
                const std::string path = word[0] == '/' ? word : dir + "/" + word;
                if (!ReadMapText(path, models, map, why)) return fail(why);
                w.AddMapRegions(map);
            }
        } else if (kind == "anim") {
            if (!(ls >> name)) return fail("anim NAME FRAME...");
            std::vector<std::uint32_t> frames;
            std::string t;
            while (ls >> t) {
                if (!textures.count(t)) return fail("no texture \"" + t + "\"");
                frames.push_back(textures[t]);
            }
            if (frames.empty()) return fail("anim NAME FRAME... (at least one frame)");
            textures[name] = w.AddTextureAnimation(name, frames);
        } else if (kind == "composition") {
            unsigned width = 0, height = 0;
            if (!(ls >> name) || !Number(ls, 1, 4096, width) || !Number(ls, 1, 4096, height))
                return fail("composition NAME W H LAYER...");
            std::vector<tools::QibWriter::CompositionLayer> layers;
            std::string layerText;
            while (ls >> layerText) {
                std::replace(layerText.begin(), layerText.end(), ',', ' ');
                std::istringstream ps(layerText);
                std::string t;
                ps >> t;
                if (!textures.count(t)) return fail("no texture \"" + t + "\"");
                tools::QibWriter::CompositionLayer layer;
                layer.texture = textures[t];
                if (ps >> layer.scrollU && !(ps >> layer.scrollV >> layer.spin >> layer.blend))
                    return fail("a layer is TEXTURE[,SCROLLU,SCROLLV,SPIN,BLEND]");
                layers.push_back(layer);
            }
            textures[name] = w.AddComposition(name, width, height, layers);
        } else if (kind == "sound") {
            std::string wav, opt;
            if (!(ls >> name >> wav)) return fail("sound NAME WAV [stream]");
            bool stream = false;
            if (ls >> opt) {
                if (opt != "stream") return fail("unknown option \"" + opt + "\"");
                stream = true;
            }
            tools::Bytes bytes;
            std::string path = wav[0] == '/' ? wav : dir + "/" + wav;
            if (!tools::ReadFileBytes(path, bytes)) return fail("cannot read the sound \"" + path + "\"");
            if (w.AddSound(name, bytes, stream) == ~0u) return fail(w.error);
        } else if (kind == "heap") {
            unsigned size = 0;
            if (!Number(ls, 0, kMaxSize, size))
                return fail("heap SIZE (SIZE from 0, the default 65536, to " + std::to_string(kMaxSize) + " bytes)");
            w.AddHeap(size);
        } else {
            return fail("unknown entry \"" + kind + "\"");
        }
    }
    if (!tools::WriteFileBytes(outPath, w.Finish())) {
        std::fprintf(stderr, "qibtool: cannot write \"%s\"\n", outPath.c_str());
        return 1;
    }
    return 0;
}

int Dump(const std::string& path) {
    tools::Bytes file;
    if (!tools::ReadFileBytes(path, file)) {
        std::fprintf(stderr, "qibtool: cannot read \"%s\"\n", path.c_str());
        return 1;
    }
    std::string out, why;
    bool ok = tools::QibDump(file, out, why);
    std::fputs(out.c_str(), stdout);
    if (!ok) {
        std::fprintf(stderr, "qibtool: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

int Without(const std::string& in, const std::string& name, const std::string& outPath) {
    tools::Bytes file, out;
    if (!tools::ReadFileBytes(in, file)) {
        std::fprintf(stderr, "qibtool: cannot read \"%s\"\n", in.c_str());
        return 1;
    }
    std::string why;
    if (!tools::QibWithoutEntry(file, name, out, why)) {
        std::fprintf(stderr, "qibtool: %s: %s\n", in.c_str(), why.c_str());
        return 1;
    }
    if (!tools::WriteFileBytes(outPath, out)) {
        std::fprintf(stderr, "qibtool: cannot write \"%s\"\n", outPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: qibtool pack OUT MANIFEST | qibtool dump FILE | qibtool without IN NAME OUT\n"
                        "  pack: writes the package OUT from the manifest's entries, one a line:\n"
                        "    texture NAME PNG FORMAT [mips=N] [flipped]  (ct32, ct16, t8, t8-ct16)\n"
                        "    model NAME SIZE | mesh NAME SHAPE [lit] | skinned NAME RIG | skydome MODEL |\n"
                        "    multimodel NAME MODEL... | object TEXTURE\n"
                        "    map SIZE | heap SIZE | sound NAME WAV [stream]\n"
                        "  dump: prints every header field; exits 1 when the game would refuse FILE\n"
                        "  without: writes OUT, the package IN without its catalog entry NAME\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "pack") return Pack(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "dump") return Dump(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "without") return Without(argv[2], argv[3], argv[4]);
    if (argc >= 2) std::fprintf(stderr, "qibtool: unexpected arguments after \"%s\"\n", argv[1]);
    std::fputs(usage, stderr);
    return 2;
}
