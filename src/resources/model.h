// The model cache: sections that draw 3D objects name a 3DS or LWO2 file; model_load reads it
// once into a Model (materials, mesh objects, faces, vertices with normals and tangents) and
// keeps it for the whole run under its file name, so sections naming the same file share it.
//
// Reading is split in two: the file's bytes are loaded through zziplib (so a model may sit in
// a ZIP archive beside the scripts), then parsed from memory. The kind of file is decided by
// its content: the 3DS reader is tried first, then the LWO2 reader. A damaged file is refused
// as a whole (model_load returns null, model_error says why); no reader reads or writes outside
// its buffers, whatever the bytes.
//
// Lists and counts: where a model record keeps a list, it is a vector in file order (the
// newest entry last) and its count is the vector's size. Records that other records point at
// (materials) are held by unique_ptr so that their addresses stay put.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/zfile.h"
#include "base/vector.h"

// The big arrays of a model (faces, corners, vertices, texture coordinates) come from
// model_allocate: arrays of 1 MB and more are placed on transparent huge pages where the
// system offers them, which makes a model's first load several times cheaper where page
// faults are costly (a 200,000-triangle model fills about 25 MB).
void* model_allocate(size_t bytes);                    // throws std::bad_alloc
void model_release(void* p, size_t bytes);
template <typename T>
struct ModelAllocator {
    using value_type = T;
    ModelAllocator() = default;
    template <typename U>
    ModelAllocator(const ModelAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(model_allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { model_release(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const ModelAllocator<U>&) const { return true; }
};
template <typename T>
using ModelArray = std::vector<T, ModelAllocator<T>>;

constexpr int kModelCacheSlots = 64;      // the cache table; the 64th distinct file is fatal
constexpr int kModelNameMax = 255;        // longest name or string a model file may hold
constexpr int kModelPathMax = 255;        // longest folder + texture file path

struct Material {
    std::string name;                          // 0xA000 / LWO2 surface name
    std::string textureFile;                   // 0xA300 / LWO2 clip file; empty = none
    int texture = 0;                           // 0 none; 1 textureFile known, not loaded; else texture index
    Vector3 ambient{0, 0, 0};                  // LWO2: the surface colour
    Vector3 diffuse{0.7f, 0.7f, 0.7f};
    Vector3 specular{0, 0, 0};                 // the highlight's colour; LWO2: white
    float shininess = 1.0f;                    // 0xA040, a fraction: 1 = the smallest highlight; LWO2: from GLOS
    float shininessStrength = 0;               // 0xA041, a fraction of specular; LWO2: SPEC
    float transparency = 0;                    // 0xA050 / LWO2 TRAN; non-zero makes the faces transparent
    uint8_t twoSided = 0;
    uint16_t mapTiling = 0;
    float uScale = 1.0f, vScale = 1.0f;
    float uOffset = 0, vOffset = 0;
    float mapRotation = 0;
};

struct FaceCorner {
    uint32_t vertex = 0;      // index into the object's vertices (32 bits: LWO2 layers may exceed 65535 points)
    float u = 0, v = 0;
};

struct Face {
    uint16_t cornerCount = 0;          // always 3 for 3DS
    FaceCorner* corners = nullptr;     // cornerCount corners in the object's cornerPool
    // A polygon that the fan from its first corner would draw wrongly (a concave one): its
    // cornerCount - 2 triangles as corner numbers, three each, in the object's trianglePool.
    // Null for every other face: its triangles are the fan (0, i, i + 1).
    const uint16_t* triangles = nullptr;
    uint16_t flags = 0;                // 3DS face flags, stored, not used
    Vector3 normal{0, 0, 0};           // unit face normal; zero for faces of no area
    Material* material = nullptr;
    int surfaceTag = 0;                // LWO2 surface index, -1 = none; 0 for 3DS
};

struct Vertex {
    Vector3 position{0, 0, 0};
    float invFaceCount = 0;            // 1 / number of faces using the vertex; 0 when none
    Vector3 normal{0, 0, 0};           // mean of the unit normals of those faces (not renormalised)
    Vector3 tangent{0, 0, 0};          // along increasing u, unit or zero
    Vector3 binormal{0, 0, 0};         // along increasing v, unit or zero
    Vector3 lightTangent{0, 0, 0};     // rewritten every frame by the bump render mode
};

struct TexCoordEntry {
    float u = 0, v = 0;
    uint32_t vertex = 0;               // LWO2 only
    uint32_t polygon = 0;              // LWO2 VMAD only
};

struct TexCoordList {
    int isVmad = 0;                    // LWO2: 1 for a per-polygon map (VMAD)
    ModelArray<TexCoordEntry> entries;
};

struct SurfaceTag {                    // LWO2: one string of TAGS
    std::string name;
    Material* material = nullptr;      // the surface of that name, or null
};

struct Clip {                          // LWO2: a still image clip
    uint32_t index = 0;
    std::string name;
};

struct MeshObject {
    std::string name;                          // 3DS object name; empty for LWO2 layers
    ModelArray<Face> faces;                    // opaque faces, file order
    ModelArray<Vertex> vertices;
    std::vector<TexCoordList> texCoordLists;   // file order: the newest is last
    ModelArray<Face> transparentFaces;         // faces whose material is transparent, file order
    uint8_t colorIndex = 0;                    // 3DS mesh colour byte, stored, not used
    int hasNonFacePolygons = 0;                // LWO2: a POLS chunk of another type was skipped
    int hasOtherVertexMaps = 0;                // LWO2: a VMAP/VMAD other than 2D TXUV was skipped
    ModelArray<FaceCorner> cornerPool;         // the corners of all faces; faces point into it
    ModelArray<uint16_t> trianglePool;         // the triangles of the faces that keep their own

    int faceCount() const { return static_cast<int>(faces.size()); }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int texCoordListCount() const { return static_cast<int>(texCoordLists.size()); }
    int transparentFaceCount() const { return static_cast<int>(transparentFaces.size()); }
};

struct Model {
    std::string name;                                   // the file it was read from, for messages
    int format = 0;                                     // 1 = 3DS, 2 = LWO2
    std::vector<std::unique_ptr<Material>> materials;   // file order: the newest is last
    std::vector<SurfaceTag> tags;                       // LWO2, file order
    std::vector<Clip> clips;                            // LWO2, file order
    std::vector<MeshObject> objects;                    // file order
    int transparentObjectCount = 0;                     // objects with at least one transparent face
    // The drawing routines' arrays for this model, opaque here (the render module owns their
    // layout); they go with the model, so a model read later at the same address starts afresh.
    std::shared_ptr<void> drawCache;

    Model() = default;
    Model(const Model&) = delete;                       // faces point into the objects' corner pools
    Model& operator=(const Model&) = delete;

    int materialCount() const { return static_cast<int>(materials.size()); }
    int objectCount() const { return static_cast<int>(objects.size()); }
};

// The cache: the file names as given to model_load and their models; models themselves are
// owned by the module and live until model_freeAll (at exit, or between tests).
struct SceneCacheEntry {
    std::string name;
    Model* model = nullptr;
    FileStamp stamp;        // the file as it was read, while watching: a changed file is read again
    std::string file;       // the file read: name, or the name in another letter case found for it
};
extern SceneCacheEntry sceneCache[kModelCacheSlots];   // written by model_load and model_uncache_last
extern int sceneCount;                                 // slots in use

Model* model_load(const char* filename);               // the cached model of that name (any letter case, file unchanged), or read it; null when unreadable
void model_uncache_last();                             // forget the newest cache entry; its model stays valid
// Load and upload the textures the materials name: folder followed by the name a material
// gives (found in another letter case too; backslashes are separators). A name that is not
// found there, or that points outside the demo folder (an absolute path, a drive letter, a
// climb out with ".."), is looked for by its base name beside the model (modelPath's folder;
// folder when null), with a warning. A texture found nowhere is fatal when drawn (a layer of
// the section draws model textures: layers_drawModelTextures); otherwise a warning, and the
// material keeps texture 1 (known, not loaded) for a section that draws it.
void model_upload_tex(Model* model, const char* folder, const char* modelPath = nullptr, bool drawn = true);
// Where the picture of a material's texture is, as model_upload_tex looks for it.
struct ModelTextureFile {
    std::string looked;    // the path looked for first: folder and name, or the base name beside the model
    std::string path;      // the picture to load; empty when none was found
    std::string warning;   // to say when path is loaded: the name in another letter case, or the file beside the model
    std::string problem;   // when none was found: "Texture 'X' of material 'M' in model 'P': why"
};
ModelTextureFile model_textureFile(const Material& material, const std::string& folder, const std::string& modelPath);
// The warning for a texture found nowhere that no layer of the section draws.
std::string model_untexturedMessage(const ModelTextureFile& file);
// The error when the path looked for is longer than a path may be (fatal at load whether the
// texture is drawn or not), or "".
std::string model_texturePathTooLong(const ModelTextureFile& file, const Material& material);
// A picture's loading error as the texture of a material.
std::string model_textureError(const std::string& error, const Material& material, const std::string& modelPath);
void model_freeAll();                                  // empty the cache and release every model
void model_freeUncached();                             // release the models out of the cache: pushed out by a changed file, or read by a reload that failed (no section may hold them)
size_t model_heldCount();                              // models read and not released: cached, or pushed out of the cache
std::vector<int> model_shape(const Model& model);      // the vertex count of each object, in order
// Whether a morph from a model of shape start can take each vertex's end position from a
// model of shape end: as many objects at least, each with as many vertices at least.
bool model_shapeFits(const std::vector<int>& start, const std::vector<int>& end);
// Why the last model_load or model_read refused its file, without the file's name, for the
// caller's "Error loading <file>: <why>": "cannot be read (...)", "neither a 3DS nor an LWO2
// file", "damaged: <what>".
const std::string& model_error();

// What lighting makes of a material: the colour of the highlight (the specular colour scaled
// by the shininess strength) and OpenGL's shininess exponent (the shininess fraction of 128,
// the exponent's largest value). A material with no shininess or no strength has no
// highlight: a black highlight colour.
struct MaterialLight {
    float highlight[3] = {0, 0, 0};
    float exponent = 0;
};
constexpr float kMaxShininessExponent = 128;   // OpenGL's largest GL_SHININESS
MaterialLight material_light(const Material& material);

// The memory a model may take, its own arrays and the drawing arrays the render modes build
// from it at their largest, is bounded by the size of its file: a small file of huge
// polygons would otherwise take gigabytes. A model over the bound is refused as out of memory.
constexpr size_t kModelBytesPerFileByte = 64;
constexpr size_t kModelBytesBeyondFile = size_t(64) << 20;
size_t model_footprint(const Model& model);           // bytes the model and its drawing arrays take at most
[[noreturn]] void model_outOfMemory(const Model& model, const char* doing);   // OutOfMemory: "Out of memory <doing> <file> (N MB)"

// Loading steps, public for the tests, the fuzz target and the benchmark.
struct FileImage;
bool model_readFile(const std::string& path, FileImage& out);   // the whole file through the file layer; false when missing or not regular, fatal over 256 MB
// A model file read and parsed past the cache; null, with the reason in model_error(), when
// it cannot be read or is refused; OutOfMemory (naming the file) when it would take more
// memory than the bound gives a file of its size, or than there is. image, when given,
// keeps the file read (its name as found and its stamp).
std::unique_ptr<Model> model_read(const std::string& path, FileImage* image = nullptr);
// Parse a file image: 3DS or LWO2 by content, then the triangles of concave polygons,
// normals, tangents and the transparent split. Null (and *why set, as model_error says it)
// when the bytes are neither format or are damaged, or when the model would take more
// memory than the bound or than there is (then *outOfMemory is set too).
std::unique_ptr<Model> model_parse(const unsigned char* data, size_t size, std::string* why = nullptr,
                                   bool* outOfMemory = nullptr);

// The two readers on a file image, without the geometry pass. Each returns null when the
// bytes are not its format; a damaged file of its format throws ModelFormatError.
struct ModelFormatError {
    std::string message;
};
std::unique_ptr<Model> HRead3dsScene(const unsigned char* data, size_t size);
std::unique_ptr<Model> readLWO(const unsigned char* data, size_t size);

void reorderFaces(Model* model);                       // move transparent faces to transparentFaces
void triangulatePolygons(Model* model);                // the triangles of the polygons that need their own
void calculateNormals(Model* model);                   // face and vertex normals, tangents and binormals
void tangent_basis(const float* pa, const float* pb, const float* pc, const float* uva, const float* uvb,
                   const float* uvc, float* t, float* b);   // T and B of a textured triangle; nothing when degenerate
