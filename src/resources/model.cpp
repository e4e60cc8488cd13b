// The model cache and the loading steps around the two readers: the file's bytes through the
// file layer (zziplib), the reader chosen by content, the geometry pass, the transparent
// split, the cache slot; and the textures of the materials, loaded on request of a section.
#include "resources/model.h"

#include <malloc.h>
#include <strings.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <memory>

#include "kernel/report.h"
#include "kernel/zfile.h"
#include "resources/texture.h"

// Texture flags of model materials: linear without mipmaps, clamped to the edge, modulated by
// the lit colour. The value models have always stored also carries bits 0xA120, which no
// texture property reads; they are kept so that the stored flags stay the same.
constexpr int kModelTextureUnusedBits = 0xA120;
constexpr int kModelTextureFlags =
    kTexNoMipmaps | kTexClamp | kTexClampToEdge | kTexModulate | kModelTextureUnusedBits;
static_assert(kModelTextureFlags == 41263);

SceneCacheEntry sceneCache[kModelCacheSlots];
int sceneCount = 0;

namespace {

constexpr size_t kModelFileMax = size_t(1) << 30;   // a model file larger than 1 GiB is refused

std::vector<std::unique_ptr<Model>> model_store;   // every model read, cached or not, until model_freeAll
std::string lastError;

}  // namespace

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = size_t(1) << 20;   // arrays from 1 MB on: at most half a huge page wasted
}

void* model_allocate(size_t bytes)
{
    if (bytes >= kHugeFrom) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);   // a hint: without huge pages the memory is used as it is
        return p;
    }
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void model_release(void* p, size_t) { std::free(p); }

bool model_readFile(const std::string& path, FileImage& out)
{
    // a pipe or a device named like a model would block or flood the reader: refused here
    // rather than fatal, so that model_load reports it as an unreadable file
    return zfile_isRegular(path) && zfile_load(path, out, kModelFileMax);
}

namespace {

// The drawing arrays at their largest (render/draw_buffered.cpp builds them at the first draw
// of each mode), with room for the driver's copy and for the arrays being built: a triangle
// corner in the indexed, flat and textured arrays (an index; a source, normal, position and
// edge flag; a source, u and v, position, flag and light vector); a vertex's position, normal,
// flag and flagged copy; a face's normal line.
constexpr size_t kDrawBytesPerCorner = 96;
constexpr size_t kDrawBytesPerVertex = 80;
constexpr size_t kDrawBytesPerFace = 48;

size_t megabytes(size_t bytes) { return (bytes + (size_t(1) << 20) - 1) >> 20; }

size_t model_bound(size_t fileBytes) { return kModelBytesPerFileByte * fileBytes + kModelBytesBeyondFile; }

}  // namespace

size_t model_footprint(const Model& model)
{
    size_t bytes = 0;
    for (const MeshObject& o : model.objects) {
        bytes += o.vertices.size() * (sizeof(Vertex) + kDrawBytesPerVertex);
        bytes += o.cornerPool.size() * sizeof(FaceCorner);
        for (const TexCoordList& list : o.texCoordLists) bytes += list.entries.size() * sizeof(TexCoordEntry);
        for (const auto* faces : {&o.faces, &o.transparentFaces})
            for (const Face& f : *faces) {
                const size_t triangleCorners = f.cornerCount >= 3 ? 3 * (f.cornerCount - 2u) : 0;
                bytes += sizeof(Face) + kDrawBytesPerFace + triangleCorners * kDrawBytesPerCorner;
            }
    }
    return bytes;
}

std::unique_ptr<Model> model_parse(const unsigned char* data, size_t size, const std::string& name,
                                   std::string* why, bool* outOfMemory)
{
    std::unique_ptr<Model> model;
    auto refuse = [&](const std::string& text, bool memory) {
        if (why) *why = text;
        if (outOfMemory) *outOfMemory = memory;
        return nullptr;
    };
    try {
        model = HRead3dsScene(data, size);
        if (!model) model = readLWO(data, size);
        if (!model) return refuse("'" + name + "' is neither a 3DS nor an LWO2 file", false);
        // refused before the geometry pass, and the first draw, build what the file asks for
        const size_t needed = model_footprint(*model), bound = model_bound(size);
        if (needed > bound)
            return refuse(dkernel_format("Out of memory loading %s (%zu MB needed; a model may take %zu times "
                                         "the size of its file and %zu MB more: %zu MB)",
                                         name.c_str(), megabytes(needed), kModelBytesPerFileByte,
                                         megabytes(kModelBytesBeyondFile), megabytes(bound)),
                          true);
        calculateNormals(model.get());
        reorderFaces(model.get());
    } catch (const ModelFormatError& e) {
        return refuse("'" + name + "' is damaged: " + e.message, false);
    } catch (const std::bad_alloc&) {
        return refuse(dkernel_format("Out of memory loading %s (a file of %zu MB)", name.c_str(), megabytes(size)), true);
    }
    model->name = name;
    return model;
}

std::unique_ptr<Model> model_read(const std::string& path)
{
    FileImage file;
    bool outOfMemory = false;
    try {
        if (!model_readFile(path, file)) {
            lastError = dkernel_format("'%s' cannot be read (missing, or not a regular file)", path.c_str());
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(dkernel_format("Out of memory loading %s (reading the file)", path.c_str()));
    }
    auto model = model_parse(file.bytes.data(), file.bytes.size(), file.name, &lastError, &outOfMemory);
    if (outOfMemory) throw OutOfMemory(lastError);
    return model;
}

void model_outOfMemory(const Model& model, const char* doing)
{
    throw OutOfMemory(dkernel_format("Out of memory %s %s (%zu MB)", doing, model.name.c_str(),
                                     megabytes(model_footprint(model))));
}

// Whether a picture the model's materials loaded has changed since (while watching): the
// model is then read again, so that a demo still playing keeps the old one's textures.
static bool textures_changed(const Model& model)
{
    for (const auto& material : model.materials) {
        if (material->texture <= 1) continue;
        const Texture* t = tex_array[material->texture].get();
        if (!t || !(t->stamp == zfile_stamp(t->name))) return true;
    }
    return false;
}

Model* model_load(const char* filename)
{
    // a file changed since it was read takes its slot again with the new model
    int slot = sceneCount;
    for (int i = 0; i < sceneCount; ++i) {
        if (strcasecmp(sceneCache[i].name.c_str(), filename) != 0) continue;
        if (!zfile_live() || (sceneCache[i].stamp == zfile_stamp(sceneCache[i].name) && !textures_changed(*sceneCache[i].model))) {
            zfile_noteRead(sceneCache[i].name);   // used by the demo as much as a file read now
            return sceneCache[i].model;
        }
        slot = i;
        break;
    }

    const FileStamp stamp = zfile_live() ? zfile_stamp(filename) : FileStamp{};   // stamped only when it may change
    auto model = model_read(filename);
    if (!model) return nullptr;

    Model* result = model.get();
    model_store.push_back(std::move(model));
    sceneCache[slot] = {filename, result, stamp};
    if (slot < sceneCount) return result;
    ++sceneCount;
    if (sceneCount > kModelCacheSlots - 1) dkernel_error("Too many 3ds scenes");
    return result;
}

void model_uncache_last()
{
    if (sceneCount == 0) return;
    --sceneCount;
    sceneCache[sceneCount] = {};
}

void model_freeAll()
{
    for (SceneCacheEntry& e : sceneCache) e = {};
    sceneCount = 0;
    model_store.clear();
    lastError.clear();
}

void model_freeUncached()
{
    std::erase_if(model_store, [](const std::unique_ptr<Model>& model) {
        for (int i = 0; i < sceneCount; ++i)
            if (sceneCache[i].model == model.get()) return false;
        return true;
    });
    malloc_trim(0);   // a model's arrays are large: the system gets their pages back now
}

size_t model_heldCount() { return model_store.size(); }

const std::string& model_error() { return lastError; }

void model_upload_tex(Model* model, const char* folder)
{
    // materials newest first, as the list runs
    for (auto it = model->materials.rbegin(); it != model->materials.rend(); ++it) {
        Material& mat = **it;
        if (mat.texture > 1) {   // a cached model: its textures are used, and watched, by this demo too
            tex_claim(mat.texture);
            if (const Texture* t = tex_array[mat.texture].get()) zfile_noteRead(t->name);
        }
        if (mat.texture != 1) continue;
        const std::string path = std::string(folder) + mat.textureFile;
        if (path.size() > static_cast<size_t>(kModelPathMax))
            dkernel_error("Texture path of material texture '%s' is longer than %d characters",
                          mat.textureFile.c_str(), kModelPathMax);
        std::fprintf(stderr, "Uploading texture: %s\n", path.c_str());
        mat.texture = tex_load(path);
        tex_properties(mat.texture, kModelTextureFlags);
        tex_upload(mat.texture);
    }
}

std::vector<int> model_shape(const Model& model)
{
    std::vector<int> shape;
    for (const MeshObject& obj : model.objects) shape.push_back(obj.vertexCount());
    return shape;
}

bool model_shapeFits(const std::vector<int>& start, const std::vector<int>& end)
{
    if (end.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); i++)
        if (end[i] < start[i]) return false;
    return true;
}
