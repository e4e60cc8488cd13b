// The LWO2 reader: an IFF "FORM" of type "LWO2", big-endian. It reads layers, points, face
// polygons and subdivision patches (their control cages, as polygons), surface tags, surfaces
// (colour, diffuse, specularity, glossiness, transparency, image), still-image clips and 2D
// texture-coordinate maps; everything else is skipped by its length.
//
// Repairs: points, polygons, tags and maps that come before the first LAYR go to an implicit
// first layer (files written without LAYR exist). Layers with more than 65535 points are kept
// whole. The FORM size is not trusted: writers that count it a few bytes long or short exist,
// so every chunk that lies whole inside the file is read (bytes at the FORM's end that do not
// make a whole chunk are ignored). Refusals: a chunk running past the end of the file, a
// sub-chunk running past its chunk, polygon data running past its chunk, strings without
// their zero within 255 characters, a polygon corner on a point the layer does not have.
#include <cmath>
#include <unordered_map>

#include "resources/model.h"
#include "resources/model_bytes.h"

namespace {

constexpr uint32_t id4(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 | static_cast<unsigned char>(s[1]) << 16 |
           static_cast<unsigned char>(s[2]) << 8 | static_cast<unsigned char>(s[3]);
}

constexpr float kDefaultGlossiness = 0.4f;   // a surface without GLOS

// The 3DS-like shininess fraction of a LightWave glossiness: the exponent LightWave uses,
// 2^(10 g + 2), over OpenGL's largest, 128 (reached at 50 % glossiness).
float lightwave_shininess(float glossiness)
{
    if (!(glossiness > 0)) glossiness = 0;   // also a value that is not a number
    if (glossiness >= 0.5f) return 1;
    return std::exp2(10 * glossiness + 2) / kMaxShininessExponent;
}

// A chunk id as text for messages: its four characters, or "?" for each unprintable one.
std::string id_text(uint32_t id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(id >> shift & 0xFF);
        text += c >= ' ' && c <= '~' ? c : '?';
    }
    return text;
}

struct ReaderLwo {
    ModelBytes in;
    Model& model;
    int layer = -1;   // index of the current layer object; -1 before the first
    // The clip index each surface's image names (any index a CLIP may have, 0 included),
    // kept apart from the material until the clips are known.
    std::unordered_map<const Material*, uint32_t> imageClip;

    MeshObject& current()
    {
        if (layer < 0) {   // data before the first LAYR: an implicit first layer
            model.objects.emplace_back();
            layer = 0;
        }
        return model.objects[layer];
    }

    // A string padded to an even length, as IFF strings are.
    std::string str()
    {
        std::string s = in.str();
        if ((s.size() + 1) % 2) in.skip(1);
        return s;
    }

    void pnts(size_t end)
    {
        MeshObject& obj = current();
        const size_t n = (end - in.pos()) / 12;
        const unsigned char* p = in.take(n * 12);
        obj.vertices.assign(n, Vertex{});
        for (Vertex& v : obj.vertices) {
            for (int i = 0; i < 3; ++i) v.position[i] = ModelBytes::befat(p + 4 * i);
            p += 12;
        }
    }

    void pols(size_t end)
    {
        MeshObject& obj = current();
        // a subdivision patch is drawn as its control cage, a polygon like a face
        const uint32_t type = in.be32();
        if (type != id4("FACE") && type != id4("PTCH")) {   // curves, bones, metaballs: not read
            obj.hasNonFacePolygons = 1;
            return;
        }
        // counting pass: polygons and their corners, so both arrays are allocated once
        const size_t start = in.pos();
        size_t polygons = 0, corners = 0;
        while (in.pos() < end) {
            const unsigned count = in.be16() & 0x3FF;   // the upper six bits are flags
            for (unsigned k = 0; k < count; ++k) in.vx();
            ++polygons;
            corners += count;
        }
        in.seek(start);
        obj.cornerPool.assign(corners, FaceCorner{});
        obj.faces.assign(polygons, Face{});
        FaceCorner* next = obj.cornerPool.data();
        for (Face& f : obj.faces) {
            f.cornerCount = static_cast<uint16_t>(in.be16() & 0x3FF);
            f.corners = next;
            f.surfaceTag = -1;
            for (unsigned k = 0; k < f.cornerCount; ++k) next[k].vertex = in.vx();
            next += f.cornerCount;
        }
    }

    void ptag(size_t end, uint32_t size)
    {
        if (layer < 0) return;   // no layer yet, so no faces to tag
        MeshObject& obj = model.objects[layer];
        if (obj.faces.empty()) return;
        if (in.be32() != id4("SURF") || size <= 4) return;   // PART, SMGP and other tag kinds
        while (in.pos() < end) {
            const uint32_t polygon = in.vx();
            const uint32_t tag = in.vx();
            if (polygon < obj.faces.size()) obj.faces[polygon].surfaceTag = static_cast<int>(tag);
        }
    }

    void tags(size_t end)
    {
        while (in.pos() < end) model.tags.push_back({str(), nullptr});
    }

    // A sub-chunk id is four printable characters; a surface's source name is a string.
    bool looksLikeSubChunk() const
    {
        if (in.left() < 6) return false;
        for (int i = 0; i < 4; ++i) {
            const unsigned char ch = in.here()[i];
            if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ')) return false;
        }
        return true;
    }

    // A surface: the colour lands in ambient and scales the diffuse level read after it.
    // LightWave draws highlights white, SPEC bright (the shininess strength) and GLOS
    // sharp: the exponent 2^(10 GLOS + 2) of LightWave's own curve (16 at its "low" 20 %,
    // 64 at "medium" 40 %, the default), kept as the same fraction of 128 a 3DS shininess is.
    void surf(size_t end)
    {
        auto m = std::make_unique<Material>();
        Material& mat = *m;
        mat.name = str();
        for (float& c : mat.specular) c = 1;
        float glossiness = kDefaultGlossiness;
        // the source surface name: usually empty (zero bytes); a non-empty one is skipped as a string
        while (in.pos() < end && in.here()[0] == 0) in.skip(1);
        if (in.pos() < end && !looksLikeSubChunk()) str();
        while (in.pos() < end) {
            const uint32_t id = in.be32();
            const size_t length = in.be16();   // unsigned: sub-chunks of 32768 bytes and more are legal
            const size_t q = in.pos();
            const size_t parent = in.limit(q + length, "a surface sub-chunk");
            if (id == id4("COLR")) {
                for (float& c : mat.ambient) c = in.bef();
            } else if (id == id4("DIFF")) {
                const float f = in.bef();
                for (int i = 0; i < 3; ++i) mat.diffuse[i] = f * mat.ambient[i];
            } else if (id == id4("SPEC")) {
                mat.shininessStrength = in.bef();
            } else if (id == id4("GLOS")) {
                glossiness = in.bef();
            } else if (id == id4("TRAN")) {
                mat.transparency = in.bef();
            } else if (id == id4("BLOK")) {
                // the block's own sub-chunks; the last IMAG of the last block wins
                while (in.pos() < q + length) {
                    const uint32_t sub = in.be32();
                    const size_t subLength = in.be16();
                    const size_t r = in.pos();
                    const size_t block = in.limit(r + subLength, "a block sub-chunk");
                    if (sub == id4("IMAG")) imageClip[&mat] = in.vx();
                    in.restore(block);
                    in.seek(r + subLength);
                }
            }
            in.restore(parent);
            in.seek(q + length);
        }
        mat.shininess = lightwave_shininess(glossiness);
        model.materials.push_back(std::move(m));
    }

    void clip()
    {
        const uint32_t index = in.be32();
        const uint32_t id = in.be32();
        const size_t length = in.be16();
        if (id != id4("STIL")) return;   // image sequences and animations are not read
        const size_t parent = in.limit(in.pos() + length, "a clip sub-chunk");
        model.clips.push_back({index, str()});
        in.restore(parent);
    }

    void vmap(size_t end, int isVmad)
    {
        MeshObject& obj = current();
        const uint32_t type = in.be32();
        const uint16_t dimension = in.be16();
        if (type != id4("TXUV") || dimension != 2) {   // weights, morphs, colours, normals
            obj.hasOtherVertexMaps = 1;
            return;
        }
        str();   // the map's name
        TexCoordList list;
        list.isVmad = isVmad;
        list.entries.reserve((end - in.pos()) / (isVmad ? 12 : 10));   // entries are at least this long
        while (in.pos() < end) {
            TexCoordEntry e;
            e.vertex = in.vx();
            if (isVmad) e.polygon = in.vx();
            e.u = in.bef();
            e.v = in.bef();
            list.entries.push_back(e);
        }
        obj.texCoordLists.push_back(std::move(list));
    }
};

// Tags find their surfaces by name, faces their materials by tag, and materials their image
// files by clip index.
void updateSurfaces(Model& model, const std::unordered_map<const Material*, uint32_t>& imageClip)
{
    MaterialIndex byName;
    for (auto& mat : model.materials) byName.add(mat.get());
    for (SurfaceTag& tag : model.tags) tag.material = byName.find(tag.name);
    for (MeshObject& obj : model.objects)
        for (Face& f : obj.faces)
            if (f.surfaceTag >= 0 && static_cast<size_t>(f.surfaceTag) < model.tags.size())
                f.material = model.tags[f.surfaceTag].material;
    std::unordered_map<uint32_t, const Clip*> clipByIndex;   // the newest clip of each index
    for (const Clip& clip : model.clips) clipByIndex[clip.index] = &clip;
    for (auto& mat : model.materials) {
        auto image = imageClip.find(mat.get());
        if (image == imageClip.end()) continue;
        auto it = clipByIndex.find(image->second);
        if (it != clipByIndex.end()) {
            mat->textureFile = it->second->name;
            mat->texture = 1;
        }
    }
}

// Texture coordinates of the corners: the first VMAD entry (newest list first) for this
// polygon and point, else the first VMAP entry for the point, v flipped. Both kinds of map
// are indexed once, by point and by (polygon, point), so the pass is linear in corners and
// entries.
void assign_texcoords(MeshObject& obj)
{
    if (obj.texCoordLists.empty()) return;
    const size_t points = obj.vertices.size();
    std::vector<const TexCoordEntry*> byPoint(points, nullptr);
    std::unordered_map<uint64_t, const TexCoordEntry*> byCorner;
    for (auto list = obj.texCoordLists.rbegin(); list != obj.texCoordLists.rend(); ++list)
        for (const TexCoordEntry& e : list->entries) {
            if (e.vertex >= points) continue;   // names a point the layer lacks: never matches
            if (list->isVmad)
                byCorner.emplace(static_cast<uint64_t>(e.polygon) << 32 | e.vertex, &e);
            else if (!byPoint[e.vertex])
                byPoint[e.vertex] = &e;
        }
    for (size_t f = 0; f < obj.faces.size(); ++f) {
        Face& face = obj.faces[f];
        for (unsigned k = 0; k < face.cornerCount; ++k) {
            FaceCorner& c = face.corners[k];
            const TexCoordEntry* e = nullptr;
            if (!byCorner.empty()) {
                auto it = byCorner.find(static_cast<uint64_t>(f) << 32 | c.vertex);
                if (it != byCorner.end()) e = it->second;
            }
            if (!e) e = byPoint[c.vertex];
            if (e) {
                c.u = e->u;
                c.v = 1 - e->v;
            }
        }
    }
}

}  // namespace

std::unique_ptr<Model> readLWO(const unsigned char* data, size_t size)
{
    if (size < 12 || std::memcmp(data, "FORM", 4) != 0 || std::memcmp(data + 8, "LWO2", 4) != 0) return nullptr;
    auto model = std::make_unique<Model>();
    ReaderLwo r{ModelBytes(data, size), *model, -1, {}};
    r.in.skip(4);
    const size_t formEnd = 8 + static_cast<size_t>(r.in.be32());
    r.in.skip(4);
    while (r.in.left() > 0) {
        const size_t start = r.in.pos();
        if (r.in.left() < 8) {
            if (start + 8 > formEnd) break;   // a few bytes at or after the FORM's end: a pad byte, say
            ModelBytes::fail("the chunk header at offset %zu runs past the end of the file", start);
        }
        const uint32_t id = r.in.be32();
        const uint32_t n = r.in.be32();
        const size_t p = r.in.pos();
        if (n > r.in.left()) {
            if (start >= formEnd) break;   // bytes after the FORM that are no chunk of it
            ModelBytes::fail("chunk '%s' at offset %zu runs past the end of the file", id_text(id).c_str(), start);
        }
        const size_t form = r.in.limit(p + n, "a chunk");
        const size_t end = p + n;
        if (id == id4("LAYR")) {
            model->objects.emplace_back();
            r.layer = static_cast<int>(model->objects.size()) - 1;
        } else if (id == id4("PNTS")) {
            r.pnts(end);
        } else if (id == id4("POLS")) {
            r.pols(end);
        } else if (id == id4("PTAG")) {
            r.ptag(end, n);
        } else if (id == id4("TAGS")) {
            r.tags(end);
        } else if (id == id4("SURF")) {
            r.surf(end);
        } else if (id == id4("CLIP")) {
            r.clip();
        } else if (id == id4("VMAP")) {
            r.vmap(end, 0);
        } else if (id == id4("VMAD")) {
            r.vmap(end, 1);
        }
        r.in.restore(form);
        r.in.seek(end);   // no pad byte is skipped
    }
    for (const MeshObject& obj : model->objects)
        for (const FaceCorner& c : obj.cornerPool)
            if (c.vertex >= obj.vertices.size())
                ModelBytes::fail("a polygon uses point %u of a layer with %zu points", c.vertex, obj.vertices.size());
    updateSurfaces(*model, r.imageClip);
    for (MeshObject& obj : model->objects) assign_texcoords(obj);
    model->format = 2;
    return model;
}
