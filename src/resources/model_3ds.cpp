// The 3DS reader: a tree of chunks (16-bit id, 32-bit length counting the header, the data
// and the sub-chunks), little-endian. It reads the materials, the named triangle meshes with
// their vertex lists, face lists, material groups and texture coordinates; everything else
// (keyframer, lights, cameras, smoothing groups, other maps) is skipped by its length.
//
// Every chunk that lies whole inside the file is read, as its length says, even where it
// runs past the end of its parent (writers that count a parent's length short exist):
// reading then goes on after it. A chunk running past the end of the file, a chunk shorter
// than its own header, data running past its chunk, a name without its zero within 255
// characters, or an index that cannot be valid makes the whole file refused.
#include <algorithm>

#include "resources/model.h"
#include "resources/model_bytes.h"

namespace {

constexpr int kMaxDepth = 64;   // nesting of chunks; real files use fewer than ten levels

struct Chunk {
    uint16_t id;
    size_t end;   // offset just past the chunk
};

struct Reader3ds {
    ModelBytes in;
    Model& model;
    int depth = 0;
    MaterialIndex materialsSoFar;   // material groups find only materials read before them

    // The header of the next chunk, checked against the end of the file.
    Chunk header()
    {
        const size_t start = in.pos();
        if (in.fileLeft() < 6) ModelBytes::fail("the chunk header at offset %zu runs past the end of the file", start);
        const uint16_t id = ModelBytes::le16at(in.here());
        const uint32_t length = ModelBytes::le32at(in.here() + 2);
        if (length < 6) ModelBytes::fail("chunk 0x%04X at offset %zu is shorter than its header", id, start);
        if (length > in.size() - start)
            ModelBytes::fail("chunk 0x%04X at offset %zu runs past the end of the file", id, start);
        in.jump(start + 6);
        return {id, start + length};
    }

    // Read the sub-chunks up to the end of the current chunk with a handler. The position
    // is left past end when a sub-chunk ran past it.
    template <typename Handler>
    void subChunks(size_t end, Handler handle)
    {
        if (++depth > kMaxDepth) ModelBytes::fail("chunks nested deeper than %d levels", kMaxDepth);
        const size_t outer = in.limitInFile(end, "a chunk");
        while (in.pos() < end) {
            const Chunk c = header();
            const size_t parent = in.limitInFile(c.end, "a chunk");
            handle(c);
            in.restore(parent);
            // whatever the handler left unread is skipped; after a sub-chunk of c that ran
            // past c's end, reading goes on after that sub-chunk
            in.jump(std::max(c.end, in.pos()));
        }
        in.restore(outer);
        --depth;
    }

    void mainLevel(const Chunk& c)
    {
        switch (c.id) {
        case 0x3D3D:
            subChunks(c.end, [this](const Chunk& s) { mainLevel(s); });
            break;
        case 0xAFFF: {
            auto m = std::make_unique<Material>();
            Material& mat = *m;
            subChunks(c.end, [this, &mat](const Chunk& s) { material(s, mat); });
            materialsSoFar.add(&mat);
            model.materials.push_back(std::move(m));
            break;
        }
        case 0x4000: {
            model.objects.emplace_back();
            const size_t index = model.objects.size() - 1;
            model.objects[index].name = in.str();
            subChunks(c.end, [this, index](const Chunk& s) { object(s, model.objects[index]); });
            break;
        }
        default:
            break;
        }
    }

    // Three floats (0x0010, 0x0013) or three bytes (0x0011, 0x0012); the last one wins.
    void colour(const Chunk& c, float* out)
    {
        out[0] = out[1] = out[2] = 0;
        subChunks(c.end, [this, out](const Chunk& s) {
            if (s.id == 0x0010 || s.id == 0x0013) {
                for (int i = 0; i < 3; ++i) out[i] = in.lef();
            } else if (s.id == 0x0011 || s.id == 0x0012) {
                for (int i = 0; i < 3; ++i) out[i] = in.u8() / 255.0f;
            }
        });
    }

    // 0x0030: an integer percentage; 0x0031: a float used as stored.
    float percentage(const Chunk& c)
    {
        float value = 0;
        subChunks(c.end, [this, &value](const Chunk& s) {
            if (s.id == 0x0030) value = in.le16() / 100.0f;
            else if (s.id == 0x0031) value = in.lef();
        });
        return value;
    }

    void material(const Chunk& c, Material& mat)
    {
        switch (c.id) {
        case 0xA000: mat.name = in.str(); break;
        case 0xA010: colour(c, mat.ambient); break;
        case 0xA020: colour(c, mat.diffuse); break;
        case 0xA030: colour(c, mat.specular); break;
        case 0xA040: mat.shininess = percentage(c); break;
        case 0xA041: mat.shininessStrength = percentage(c); break;
        case 0xA050: mat.transparency = percentage(c); break;
        case 0xA081: mat.twoSided = 1; break;
        case 0xA200:   // the first texture map belongs to the material itself
            subChunks(c.end, [this, &mat](const Chunk& s) { material(s, mat); });
            break;
        case 0xA300:
            mat.textureFile = in.str();
            mat.texture = 1;
            break;
        case 0xA351: mat.mapTiling = in.le16(); break;
        case 0xA354: mat.uScale = in.lef(); break;
        case 0xA356: mat.vScale = in.lef(); break;
        case 0xA358: mat.uOffset = in.lef(); break;
        case 0xA35A: mat.vOffset = in.lef(); break;
        case 0xA35C: mat.mapRotation = in.lef(); break;
        default: break;
        }
    }

    void object(const Chunk& c, MeshObject& obj)
    {
        switch (c.id) {
        case 0x4100:
            subChunks(c.end, [this, &obj](const Chunk& s) { object(s, obj); });
            break;
        case 0x4110: {
            const uint16_t n = in.le16();
            const unsigned char* p = in.take(static_cast<size_t>(n) * 12);
            obj.vertices.assign(n, Vertex{});
            for (Vertex& v : obj.vertices) {
                // the file's Z-up axes become Y-up
                v.position[0] = ModelBytes::lefat(p);
                v.position[1] = ModelBytes::lefat(p + 8);
                v.position[2] = -ModelBytes::lefat(p + 4);
                p += 12;
            }
            break;
        }
        case 0x4120: {
            const uint16_t n = in.le16();
            const unsigned char* p = in.take(static_cast<size_t>(n) * 8);
            obj.cornerPool.assign(static_cast<size_t>(n) * 3, FaceCorner{});
            obj.faces.assign(n, Face{});
            for (size_t i = 0; i < n; ++i, p += 8) {
                Face& f = obj.faces[i];
                f.cornerCount = 3;
                f.corners = &obj.cornerPool[i * 3];
                for (int k = 0; k < 3; ++k) f.corners[k].vertex = ModelBytes::le16at(p + 2 * k);
                f.flags = ModelBytes::le16at(p + 6);
            }
            // the face list's own sub-chunks (material and smoothing groups) follow its data
            subChunks(c.end, [this, &obj](const Chunk& s) { object(s, obj); });
            break;
        }
        case 0x4130: {
            const std::string name = in.str();
            Material* mat = materialsSoFar.find(name);   // the newest of that name, or null
            const uint16_t n = in.le16();
            in.need(static_cast<size_t>(n) * 2);
            for (int i = 0; i < n; ++i) {
                const uint16_t face = in.le16();
                if (face >= obj.faces.size())
                    ModelBytes::fail("material group '%s' names face %u of %zu", name.c_str(), face, obj.faces.size());
                obj.faces[face].material = mat;
            }
            break;
        }
        case 0x4140: {
            const uint16_t n = in.le16();
            const unsigned char* p = in.take(static_cast<size_t>(n) * 8);
            TexCoordList list;
            list.entries.resize(n);
            for (TexCoordEntry& e : list.entries) {
                e.u = ModelBytes::lefat(p);
                e.v = ModelBytes::lefat(p + 4);
                p += 8;
            }
            obj.texCoordLists.push_back(std::move(list));
            break;
        }
        case 0x4165: obj.colorIndex = in.u8(); break;
        default: break;
        }
    }
};

// The corners take u and v from the newest texture-coordinate list, v as stored. A list
// shorter than the vertex list leaves the corners past its end at (0, 0).
void copy_texcoords(Model& model)
{
    for (MeshObject& obj : model.objects) {
        if (obj.texCoordLists.empty()) continue;
        const auto& list = obj.texCoordLists.back().entries;
        for (FaceCorner& c : obj.cornerPool)
            if (c.vertex < list.size()) {
                c.u = list[c.vertex].u;
                c.v = list[c.vertex].v;
            }
    }
}

}  // namespace

std::unique_ptr<Model> HRead3dsScene(const unsigned char* data, size_t size)
{
    if (size < 2 || data[0] != 0x4D || data[1] != 0x4D) return nullptr;   // not 3DS: offered to the LWO2 reader
    auto model = std::make_unique<Model>();
    Reader3ds r{ModelBytes(data, size), *model, 0, {}};
    const Chunk main = r.header();
    r.subChunks(main.end, [&r](const Chunk& c) { r.mainLevel(c); });
    for (const MeshObject& obj : model->objects)
        for (const FaceCorner& c : obj.cornerPool)
            if (c.vertex >= obj.vertices.size())
                ModelBytes::fail("object '%s' has a face on vertex %u of %zu", obj.name.c_str(), c.vertex,
                                 obj.vertices.size());
    copy_texcoords(*model);
    model->format = 1;
    return model;
}
