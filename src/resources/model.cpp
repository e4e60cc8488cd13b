// The model cache and the loading steps around the two readers: the file's bytes through the
// file layer (zziplib), the reader chosen by content, the geometry pass, the transparent
// split, the cache slot; and the textures of the materials, loaded on request of a section.
#include "resources/model.h"

#include <malloc.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <memory>

#include "base/report.h"
#include "base/zfile.h"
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

std::unique_ptr<Model> model_parse(const unsigned char* data, size_t size, std::string* why, bool* outOfMemory)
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
        if (!model) return refuse("neither a 3DS nor an LWO2 file", false);
        // refused before the triangles, the geometry pass and the first draw build what the file asks for
        const size_t needed = model_footprint(*model), bound = model_bound(size);
        if (needed > bound)
            return refuse(dkernel_format("%zu MB needed; a model may take %zu times the size of its file and %zu MB "
                                         "more: %zu MB",
                                         megabytes(needed), kModelBytesPerFileByte, megabytes(kModelBytesBeyondFile),
                                         megabytes(bound)),
                          true);
        triangulatePolygons(model.get());
        calculateNormals(model.get());
        reorderFaces(model.get());
    } catch (const ModelFormatError& e) {
        return refuse("damaged: " + e.message, false);
    } catch (const std::bad_alloc&) {
        return refuse(dkernel_format("a file of %zu MB", megabytes(size)), true);
    }
    return model;
}

std::unique_ptr<Model> model_read(const std::string& path, FileImage* image)
{
    FileImage own;
    FileImage& file = image ? *image : own;
    try {
        if (!model_readFile(path, file)) {
            lastError = "cannot be read (missing, or not a regular file)";
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(dkernel_format("Out of memory loading %s (reading the file)", path.c_str()));
    }
    bool outOfMemory = false;
    auto model = model_parse(file.bytes.data(), file.bytes.size(), &lastError, &outOfMemory);
    if (outOfMemory) throw OutOfMemory(dkernel_format("Out of memory loading %s (%s)", file.name.c_str(), lastError.c_str()));
    if (model) model->name = file.name;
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
        if (!t || !zfile_sameFile(t->name, t->file, t->stamp)) return true;
    }
    return false;
}

Model* model_load(const char* filename)
{
    // a file changed since it was read takes its slot again with the new model
    int slot = sceneCount;
    for (int i = 0; i < sceneCount; ++i) {
        const SceneCacheEntry& entry = sceneCache[i];
        if (strcasecmp(entry.name.c_str(), filename) != 0) continue;
        if (!zfile_live() || (zfile_sameFile(entry.name, entry.file, entry.stamp) && !textures_changed(*entry.model))) {
            // used by the demo as much as a file read now; a name found in another letter case
            // is watched as written too
            zfile_noteRead(entry.file);
            if (entry.name != entry.file) zfile_noteRead(entry.name);
            return entry.model;
        }
        slot = i;
        break;
    }

    FileImage file;   // its name and stamp: the file found, stamped before the read while files may change
    auto model = model_read(filename, &file);
    if (!model) return nullptr;

    Model* result = model.get();
    model_store.push_back(std::move(model));
    sceneCache[slot] = {filename, result, file.stamp, file.name};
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

MaterialLight material_light(const Material& m)
{
    MaterialLight light;
    // a float percentage chunk is kept as stored, so the fractions may lie outside 0 to 1
    const float exponent = std::clamp(m.shininess, 0.0f, 1.0f) * kMaxShininessExponent;
    const float strength = std::clamp(m.shininessStrength, 0.0f, 1.0f);
    // exponent 0 would light the whole lit side at full specular colour: no highlight instead
    if (!(exponent > 0) || !(strength > 0)) return light;
    light.exponent = exponent;
    for (int i = 0; i < 3; ++i) light.highlight[i] = m.specular[i] * strength;
    return light;
}

namespace {

// "C:" at the start of a name: a drive of another system (LightWave writes "C:Users/..." too).
bool model_hasDrive(const std::string& name)
{
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Each component of a path, in order, '/' separated (empty ones left out).
template <class F> void model_components(const std::string& path, F&& visit)
{
    for (size_t start = 0; start < path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) visit(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// Whether folder + name stays in the demo folder as far as the name goes: the name is
// relative and its ".." never climbs above the demo folder, nor above the folder itself when
// the folder is absolute or lies outside the demo folder already (the script's choice).
bool model_nameInside(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '/' || model_hasDrive(name)) return false;
    int depth = 0;
    bool outside = !folder.empty() && folder[0] == '/';
    model_components(folder, [&](const std::string& c) {
        if (c == "..") outside = outside || --depth < 0;
        else if (c != ".") depth++;
    });
    if (outside) depth = 0;
    bool inside = true;
    model_components(name, [&](const std::string& c) {
        if (c == "..") inside = inside && --depth >= 0;
        else if (c != ".") depth++;
    });
    return inside;
}

// Whether a picture is there as written, or in one other letter case (the texture manager
// finds that one itself); several gets the names when more than one matches.
bool model_pictureThere(const std::string& path, std::vector<std::string>& several)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    ZFileMatch match = zfile_matchCase(path, false);   // pictures are read from the disk only
    several = std::move(match.several);
    return !match.path.empty();
}

}  // namespace

ModelTextureFile model_textureFile(const Material& material, const std::string& folder, const std::string& modelPath)
{
    std::string name = material.textureFile;
    std::replace(name.begin(), name.end(), '\\', '/');   // written on a system that separates with backslashes
    const bool inside = model_nameInside(folder, name);
    const std::string written = inside ? folder + name : material.textureFile;
    const std::string label = dkernel_format("Texture '%s' of material '%s' in model '%s'", written.c_str(),
                                             material.name.c_str(), modelPath.c_str());
    // the file of its base name beside the model, when that is not found or points outside
    std::string base = name.substr(name.rfind('/') + 1);
    if (model_hasDrive(base)) base.erase(0, 2);
    const std::string beside = modelPath.substr(0, modelPath.rfind('/') + 1) + base;
    ModelTextureFile found;
    found.looked = inside ? written : beside;
    std::vector<std::string> several;
    if (inside && model_pictureThere(written, several)) {
        found.path = written;
        return found;
    }
    if (!several.empty()) {
        found.problem = label + ": several names differ from it only in letter case: " + zfile_severalMessage(several);
        return found;
    }
    const char* why = inside ? "not found" : "outside the demo folder";
    if (base.empty() || base == "." || base == ".." || beside == written) {
        found.problem = label + ": " + why;
    } else if (model_pictureThere(beside, several)) {
        found.path = beside;
        found.warning = dkernel_format("%s: %s; using '%s' beside the model", label.c_str(), why, beside.c_str());
    } else if (!several.empty()) {
        found.problem = dkernel_format("%s: %s, and several names beside the model differ from '%s' only in letter case: %s",
                                       label.c_str(), why, beside.c_str(), zfile_severalMessage(several).c_str());
    } else {
        found.problem = dkernel_format("%s: %s, and no '%s' beside the model", label.c_str(), why, beside.c_str());
    }
    return found;
}

std::string model_texturePathTooLong(const ModelTextureFile& file, const Material& material)
{
    if (file.looked.size() <= static_cast<size_t>(kModelPathMax) && file.path.size() <= static_cast<size_t>(kModelPathMax))
        return "";
    return dkernel_format("Texture path of material texture '%s' is longer than %d characters",
                          material.textureFile.c_str(), kModelPathMax);
}

std::string model_untexturedMessage(const ModelTextureFile& file)
{
    return file.problem + "; its faces are drawn untextured (no layer of the section draws model textures)";
}

std::string model_textureError(const std::string& error, const Material& material, const std::string& modelPath)
{
    return dkernel_format("%s (texture of material '%s' in model '%s')", error.c_str(), material.name.c_str(),
                          modelPath.c_str());
}

void model_upload_tex(Model* model, const char* folder, const char* modelPath, bool drawn)
{
    const std::string modelFile = modelPath ? modelPath : folder;
    // materials newest first, as the list runs
    for (auto it = model->materials.rbegin(); it != model->materials.rend(); ++it) {
        Material& mat = **it;
        if (mat.texture > 1) tex_noteUsed(mat.texture);   // a cached model: its textures are used, and watched, by this demo too
        if (mat.texture != 1) continue;
        const ModelTextureFile file = model_textureFile(mat, folder, modelFile);
        if (const std::string tooLong = model_texturePathTooLong(file, mat); !tooLong.empty())
            dkernel_error("%s", tooLong.c_str());
        if (file.path.empty()) {
            if (drawn) dkernel_error("%s", file.problem.c_str());
            // texture stays 1: a section that draws the model's textures stops on it
            dkernel_warn("%s", model_untexturedMessage(file).c_str());
            continue;
        }
        if (!file.warning.empty()) dkernel_warn("%s", file.warning.c_str());
        std::fprintf(stderr, "Uploading texture: %s\n", file.path.c_str());
        try {
            mat.texture = tex_loadUploaded(file.path, kModelTextureFlags);
        } catch (const DemoError& e) {
            throw DemoError(model_textureError(e.what(), mat, modelFile));
        }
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
