// The model cache and the loading steps around the two readers: the file's bytes through the
// file layer (zziplib), the reader chosen by content, the geometry pass, the transparent
// split, the cache slot; and the textures of the materials, loaded on request of a section.
#include "resources/model.h"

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

constexpr FileCap kModelCap{size_t(256) << 20, "a model file"};   // larger model files are refused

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
    return zfile_isRegular(path) && zfile_load(path, out, kModelCap);
}

std::unique_ptr<Model> model_parse(const unsigned char* data, size_t size, const std::string& name,
                                   std::string* why)
{
    std::unique_ptr<Model> model;
    try {
        model = HRead3dsScene(data, size);
        if (!model) model = readLWO(data, size);
        if (!model) {
            if (why) *why = "'" + name + "' is neither a 3DS nor an LWO2 file";
            return nullptr;
        }
    } catch (const ModelFormatError& e) {
        if (why) *why = "'" + name + "' is damaged: " + e.message;
        return nullptr;
    } catch (const std::bad_alloc&) {
        if (why) *why = "'" + name + "' is too large to read";
        return nullptr;
    }
    calculateNormals(model.get());
    reorderFaces(model.get());
    return model;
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
    FileImage file;
    if (!model_readFile(filename, file)) {
        lastError = dkernel_format("'%s' cannot be read (missing, or not a regular file)", filename);
        return nullptr;
    }
    auto model = model_parse(file.bytes.data(), file.bytes.size(), file.name, &lastError);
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
}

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
