// The buffered drawing path. Each model gets one DrawCache, owned by the model
// (Model::drawCache) and tagged with the OpenGL context it was built in: a cache from a
// context that is gone is dropped without deleting its names, and built again.
//
// A cache holds three groups of arrays, each built at the first draw that needs it:
// - indexed: every vertex of the model once (positions, vertex normals), the faces as index
//   triangles, opaque faces first, then transparent ones; vertexes, color, wireframe, outline,
//   environment, cell and shaded draw from it.
// - flat: every corner of every triangle with its face normal (flat).
// - textured: every corner of the opaque triangles of objects with texture coordinates, with
//   its u, v (texture, and bump with the light vectors of each frame).
// A morph bumps the cache's position version; a group sends its positions again when its
// copy is older.
#define GL_GLEXT_PROTOTYPES 1   // the buffer object entry points of OpenGL 1.5
#include "render/draw_buffered.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/gldriver_record.h"
#include "render/draw_immediate.h"
#include "resources/model.h"
#include "resources/texture.h"

bool buffered_clientArrays = false;

namespace {

// One attribute or index array: a buffer object, or client memory without them.
struct GlArray {
    GLuint name = 0;
    std::vector<unsigned char> host;
};

// Consecutive triangles drawn by one call, with the state change that comes before them.
struct Run {
    int first = 0;                          // first corner (three a triangle)
    int count = 0;                          // corners
    const Material* material = nullptr;     // lit passes: the material set before the run (null: none);
                                            // texture: the material of the run's faces
    const Face* lastFace = nullptr;         // the run's last face, and its last corner and vertex:
    const FaceCorner* lastCorner = nullptr; // what the current normal and texture coordinates
    const Vertex* lastVertex = nullptr;     // are left at (null when the run sends no corner)
};

struct Pass {
    std::vector<Run> runs;
    int corners = 0;
};

struct Group {
    bool built = false;
    unsigned positionVersion = 0;       // the cache's version the positions were sent at
    bool edgeFlags = false;             // some face has more than three corners
    std::vector<uint32_t> source;       // indexed: model vertex of each copy; otherwise of each corner
    GlArray position, normal, uv, flag, light, index;
    Pass opaque, transparent;
};

struct NormalLines {
    bool built = false;
    unsigned positionVersion = 0;
    float length = 0;
    int points = 0;
    GlArray position;
};

struct DrawCache {
    unsigned serial = 0;                // gldrv_contextSerial when built
    bool buffers = false;               // buffer objects, else client memory
    unsigned positionVersion = 0;       // bumped by every change of the positions
    Group indexed, flat, textured;
    NormalLines lines;
    std::vector<uint32_t> objectBase;   // model vertex index of each object's first vertex
    int vertexTotal = 0;

    DrawCache() = default;
    DrawCache(const DrawCache&) = delete;
    DrawCache& operator=(const DrawCache&) = delete;
    ~DrawCache()
    {
        // names of a context that is gone are not ours to delete any more
        if (!buffers || serial != gldrv_contextSerial) return;
        for (Group* g : {&indexed, &flat, &textured})
            for (GlArray* a : {&g->position, &g->normal, &g->uv, &g->flag, &g->light, &g->index})
                if (a->name) glDeleteBuffers(1, &a->name);
        if (lines.position.name) glDeleteBuffers(1, &lines.position.name);
    }
};

// Buffer objects are core from OpenGL 1.5, and an extension before.
bool buffered_haveBufferObjects()
{
    static unsigned checkedSerial = ~0u;
    static bool have = false;
    if (checkedSerial != gldrv_contextSerial) {
        checkedSerial = gldrv_contextSerial;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        int major = 0, minor = 0;
        if (version) major = std::atoi(version);
        if (version && std::strchr(version, '.')) minor = std::atoi(std::strchr(version, '.') + 1);
        have = major > 1 || (major == 1 && minor >= 5) ||
               (extensions && std::strstr(extensions, "GL_ARB_vertex_buffer_object"));
    }
    return have;
}

DrawCache& buffered_cache(Model* model)
{
    auto* cache = static_cast<DrawCache*>(model->drawCache.get());
    const bool buffers = !buffered_clientArrays && buffered_haveBufferObjects();
    if (!cache || cache->serial != gldrv_contextSerial || cache->buffers != buffers) {
        auto fresh = std::make_shared<DrawCache>();
        fresh->serial = gldrv_contextSerial;
        fresh->buffers = buffers;
        uint32_t base = 0;
        for (const MeshObject& o : model->objects) {
            fresh->objectBase.push_back(base);
            base += static_cast<uint32_t>(o.vertices.size());
        }
        fresh->vertexTotal = static_cast<int>(base);
        cache = fresh.get();
        model->drawCache = std::move(fresh);
    }
    return *cache;
}

void array_fill(const DrawCache& c, GlArray& a, GLenum target, const void* data, size_t bytes, GLenum usage)
{
    if (c.buffers) {
        if (!a.name) glGenBuffers(1, &a.name);
        glBindBuffer(target, a.name);
        glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr, usage);
        glBindBuffer(target, 0);
    } else {
        const auto* bytesIn = static_cast<const unsigned char*>(data);
        a.host.assign(bytesIn, bytesIn + bytes);
    }
}

template <typename T>
void array_fill(const DrawCache& c, GlArray& a, GLenum target, const std::vector<T>& data, GLenum usage)
{
    array_fill(c, a, target, data.data(), data.size() * sizeof(T), usage);
}

// Where the array's data starts for a pointer call: offset 0 of its bound buffer, or memory.
const void* array_use(const DrawCache& c, const GlArray& a, GLenum target)
{
    if (!c.buffers) return a.host.data();
    glBindBuffer(target, a.name);
    return nullptr;
}

// The client arrays of one draw: enabled as they are set, all disabled again (and the
// buffers unbound) when it ends, so the state outside is as the immediate path leaves it.
class ClientArrays {
public:
    explicit ClientArrays(const DrawCache& c) : c_(c)
    {
        // client memory where buffer objects exist: no bound buffer may turn pointers into offsets
        if (!c.buffers && buffered_haveBufferObjects()) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
    }
    ClientArrays(const ClientArrays&) = delete;
    ClientArrays& operator=(const ClientArrays&) = delete;
    ~ClientArrays()
    {
        if (units_) {
            for (int unit = 0; unit < kTexUnits; unit++) {
                if (!(units_ & (1 << unit))) continue;
                glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            glClientActiveTextureARB(static_cast<GLenum>(clientUnit_));
        }
        if (position_) glDisableClientState(GL_VERTEX_ARRAY);
        if (normal_) glDisableClientState(GL_NORMAL_ARRAY);
        if (flag_) glDisableClientState(GL_EDGE_FLAG_ARRAY);
        if (c_.buffers) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
    }
    void positions(const GlArray& a)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, array_use(c_, a, GL_ARRAY_BUFFER));
        position_ = true;
    }
    void normals(const GlArray& a)
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, array_use(c_, a, GL_ARRAY_BUFFER));
        normal_ = true;
    }
    void flags(const Group& g)
    {
        if (!g.edgeFlags) return;   // every flag would be set, as it is without the array
        glEnableClientState(GL_EDGE_FLAG_ARRAY);
        glEdgeFlagPointer(0, array_use(c_, g.flag, GL_ARRAY_BUFFER));
        flag_ = true;
    }
    void texcoords(int unit, int size, const GlArray& a)
    {
        if (!units_) glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientUnit_);
        glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(size, GL_FLOAT, 0, array_use(c_, a, GL_ARRAY_BUFFER));
        units_ |= 1 << unit;
    }
    // Corners [first, first + count) of the group, from its index array or in array order.
    void draw(const Group& g, bool indexed, GLenum mode, int first, int count)
    {
        if (count <= 0) return;
        if (!indexed) {
            glDrawArrays(mode, first, count);
            return;
        }
        const auto* base = static_cast<const unsigned char*>(array_use(c_, g.index, GL_ELEMENT_ARRAY_BUFFER));
        glDrawElements(mode, count, GL_UNSIGNED_INT, base + static_cast<size_t>(first) * sizeof(uint32_t));
    }

private:
    const DrawCache& c_;
    bool position_ = false, normal_ = false, flag_ = false;
    int units_ = 0;
    GLint clientUnit_ = GL_TEXTURE0_ARB;
};

// ---------------------------------------------------------------- building

// How the faces of a pass split into runs.
enum class Split {
    none,        // one run
    material,    // lit passes: where a face's material is set and differs from the last one set
    runs,        // texture: wherever the faces' material pointer changes
};

// A face's triangles as a fan (c[i], c[i+1], c[0]) for i = 1 .. n-2, with the polygon's first
// corner last in each triangle: flat shading takes a triangle's colour from its last corner,
// as it takes a polygon's from its first. A corner's edge flag is set when the edge from it to
// the next corner of the triangle is an edge of the polygon, so line and point modes show
// only the polygon's outline and corners, each once.
template <typename Corner>
void face_fan(const Face& f, Corner&& corner)
{
    if (f.triangles) {   // a concave polygon: its own triangles, as the immediate path sends them
        draw_faceTriangles(f, corner);
        return;
    }
    const int n = f.cornerCount;
    for (int i = 1; i + 1 < n; i++) {
        corner(f.corners[i], true);
        corner(f.corners[i + 1], i + 1 == n - 1);
        corner(f.corners[0], i == 1);
    }
}

bool face_inside(const Face& f, const MeshObject& o)
{
    for (int i = 0; i < f.cornerCount; i++)
        if (f.corners[i].vertex >= o.vertices.size()) return false;
    return true;
}

// Walks one pass's faces in drawing order, splits them into runs and hands each triangle
// corner to emit(object index, face, corner, edge flag). lastMaterial carries the lit passes'
// last material from one pass to the next.
template <typename Emit>
void build_pass(const Model& m, bool transparent, bool texturedOnly, Split split, const Material*& lastMaterial,
                Pass& pass, bool& edgeFlags, Emit&& emit)
{
    for (size_t oi = 0; oi < m.objects.size(); oi++) {
        const MeshObject& o = m.objects[oi];
        if (texturedOnly && o.texCoordListCount() == 0) continue;
        for (const Face& f : transparent ? o.transparentFaces : o.faces) {
            bool start = pass.runs.empty();
            const Material* set = nullptr;
            if (split == Split::material && f.material && f.material != lastMaterial) {
                start = true;
                set = lastMaterial = f.material;
            } else if (split == Split::runs && !start && f.material != pass.runs.back().material) {
                start = true;
            }
            if (start) {
                Run r;
                r.first = pass.corners;
                r.material = split == Split::runs ? f.material : set;
                pass.runs.push_back(r);
            }
            Run& r = pass.runs.back();
            r.lastFace = &f;
            if (!face_inside(f, o)) continue;   // the readers never leave such a face; draw nothing of it
            if (f.cornerCount > 0) {
                r.lastCorner = &draw_lastCorner(f);
                r.lastVertex = &o.vertices[r.lastCorner->vertex];
            }
            if (f.cornerCount > 3) edgeFlags = true;
            face_fan(f, [&](const FaceCorner& c, bool flag) { emit(oi, f, c, flag); });
            const int corners = f.cornerCount >= 3 ? 3 * (f.cornerCount - 2) : 0;
            r.count += corners;
            pass.corners += corners;
        }
    }
}

// Both lit passes, the transparent triangles after the opaque ones, the last material
// carried from one pass to the next.
template <typename Emit>
void build_lit(const Model& m, Group& g, Emit&& emit)
{
    const Material* lastMaterial = nullptr;
    build_pass(m, false, false, Split::material, lastMaterial, g.opaque, g.edgeFlags, emit);
    g.transparent.corners = g.opaque.corners;
    build_pass(m, true, false, Split::material, lastMaterial, g.transparent, g.edgeFlags, emit);
    g.transparent.corners -= g.opaque.corners;
}

std::vector<float> model_positions(const Model& m, int total)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total) * 3);
    for (const MeshObject& o : m.objects)
        for (const Vertex& v : o.vertices) out.insert(out.end(), v.position, v.position + 3);
    return out;
}

// Three floats of each listed vertex.
std::vector<float> gather(const std::vector<float>& perVertex, const std::vector<uint32_t>& source)
{
    std::vector<float> out(source.size() * 3);
    for (size_t i = 0; i < source.size(); i++) std::memcpy(&out[i * 3], &perVertex[source[i] * 3], 3 * sizeof(float));
    return out;
}

// Positions of the group sent again when they are older than the model's.
void group_positions(const Model& m, DrawCache& c, Group& g, bool indexed)
{
    if (g.positionVersion == c.positionVersion) return;
    std::vector<float> all = model_positions(m, c.vertexTotal);
    if (indexed) {
        const std::vector<float> copies = gather(all, g.source);
        all.insert(all.end(), copies.begin(), copies.end());
    } else {
        all = gather(all, g.source);
    }
    array_fill(c, g.position, GL_ARRAY_BUFFER, all, c.positionVersion ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g.positionVersion = c.positionVersion;
}

// Every vertex once; a vertex that some fan corner needs with a cleared edge flag gets one
// copy after all vertices, and that corner uses the copy.
Group& cache_indexed(Model* m)
{
    DrawCache& c = buffered_cache(m);
    Group& g = c.indexed;
    if (!g.built) {
        std::vector<int32_t> copyIndex(static_cast<size_t>(c.vertexTotal), -1);
        std::vector<uint32_t> index;
        auto emit = [&](size_t oi, const Face&, const FaceCorner& corner, bool flag) {
            uint32_t v = c.objectBase[oi] + corner.vertex;
            if (!flag) {
                int32_t& copy = copyIndex[v];
                if (copy < 0) {
                    copy = c.vertexTotal + static_cast<int32_t>(g.source.size());
                    g.source.push_back(v);
                }
                v = static_cast<uint32_t>(copy);
            }
            index.push_back(v);
        };
        build_lit(*m, g, emit);
        array_fill(c, g.index, GL_ELEMENT_ARRAY_BUFFER, index, GL_STATIC_DRAW);

        std::vector<float> normals;
        normals.reserve((static_cast<size_t>(c.vertexTotal) + g.source.size()) * 3);
        for (const MeshObject& o : m->objects)
            for (const Vertex& v : o.vertices) normals.insert(normals.end(), v.normal, v.normal + 3);
        const std::vector<float> copies = gather(normals, g.source);
        normals.insert(normals.end(), copies.begin(), copies.end());
        array_fill(c, g.normal, GL_ARRAY_BUFFER, normals, GL_STATIC_DRAW);
        if (g.edgeFlags) {
            std::vector<GLboolean> flags(static_cast<size_t>(c.vertexTotal), GL_TRUE);
            flags.resize(flags.size() + g.source.size(), GL_FALSE);
            array_fill(c, g.flag, GL_ARRAY_BUFFER, flags, GL_STATIC_DRAW);
        }
        g.positionVersion = c.positionVersion + 1;   // never sent yet
        g.built = true;
    }
    group_positions(*m, c, g, true);
    return g;
}

// Every triangle corner once, in drawing order: of both lit passes, or of the objects with
// texture coordinates (runs where the faces' material changes). attribute appends the
// corner's own values, which are returned.
template <typename Attribute>
std::vector<float> build_corners(const Model& m, DrawCache& c, Group& g, bool lit, Attribute&& attribute)
{
    std::vector<float> values;
    std::vector<GLboolean> flags;
    auto emit = [&](size_t oi, const Face& f, const FaceCorner& corner, bool flag) {
        g.source.push_back(c.objectBase[oi] + corner.vertex);
        attribute(values, f, corner);
        flags.push_back(flag ? GL_TRUE : GL_FALSE);
    };
    if (lit) {
        build_lit(m, g, emit);
    } else {
        const Material* unused = nullptr;
        build_pass(m, false, true, Split::runs, unused, g.opaque, g.edgeFlags, emit);
    }
    if (g.edgeFlags) array_fill(c, g.flag, GL_ARRAY_BUFFER, flags, GL_STATIC_DRAW);
    g.positionVersion = c.positionVersion + 1;   // never sent yet
    g.built = true;
    return values;
}

// Every corner of the lit passes with its face normal.
Group& cache_flat(Model* m)
{
    DrawCache& c = buffered_cache(m);
    Group& g = c.flat;
    if (!g.built) {
        auto faceNormal = [](std::vector<float>& out, const Face& f, const FaceCorner&) {
            out.insert(out.end(), f.normal, f.normal + 3);
        };
        const std::vector<float> normals = build_corners(*m, c, g, true, faceNormal);
        array_fill(c, g.normal, GL_ARRAY_BUFFER, normals, GL_STATIC_DRAW);
    }
    group_positions(*m, c, g, false);
    return g;
}

// Every corner of the opaque faces of objects with texture coordinates, with its u, v.
Group& cache_textured(Model* m)
{
    DrawCache& c = buffered_cache(m);
    Group& g = c.textured;
    if (!g.built) {
        auto cornerUv = [](std::vector<float>& out, const Face&, const FaceCorner& corner) {
            out.push_back(corner.u);
            out.push_back(corner.v);
        };
        const std::vector<float> uv = build_corners(*m, c, g, false, cornerUv);
        array_fill(c, g.uv, GL_ARRAY_BUFFER, uv, GL_STATIC_DRAW);
    }
    group_positions(*m, c, g, false);
    return g;
}

// A face's normal line as the immediate path computes it: the centre (the mean of the corner
// positions) and the centre plus length times the face normal.
void normal_line(const MeshObject& o, const Face& f, float length, float* out)
{
    float centre[3] = {0, 0, 0};
    for (int k = 0; k < f.cornerCount; k++) {
        const float* p = o.vertices[f.corners[k].vertex].position;
        for (int i = 0; i < 3; i++) centre[i] += p[i];
    }
    for (float& x : centre) x /= f.cornerCount;
    for (int i = 0; i < 3; i++) out[i] = centre[i], out[3 + i] = centre[i] + length * f.normal[i];
}

// What the immediate path leaves as current attributes: the last corner it sent.
struct LastSent {
    const Face* face = nullptr;
    const FaceCorner* corner = nullptr;
    const Vertex* vertex = nullptr;
    void after(const Run& r)
    {
        if (r.lastFace) face = r.lastFace;
        if (r.lastCorner) corner = r.lastCorner, vertex = r.lastVertex;
    }
};

// The lit passes: opaque faces, then (when the model has transparent objects) the
// transparent ones, with the material set at the start of each run.
void draw_lit(Model* model, bool smooth)
{
    Group& g = smooth ? cache_indexed(model) : cache_flat(model);
    LastSent last;
    {
        ClientArrays arrays(buffered_cache(model));
        arrays.positions(g.position);
        arrays.normals(g.normal);
        arrays.flags(g);
        for (const Run& r : g.opaque.runs) {
            if (r.material) draw_material(*r.material, 1.0f);
            arrays.draw(g, smooth, GL_TRIANGLES, r.first, r.count);
            last.after(r);
        }
        if (model->transparentObjectCount != 0) {
            draw_transparentBlend();
            for (const Run& r : g.transparent.runs) {
                if (r.material) draw_transparentMaterial(*r.material);
                arrays.draw(g, smooth, GL_TRIANGLES, r.first, r.count);
                last.after(r);
            }
        }
    }
    if (smooth && last.vertex) glNormal3fv(last.vertex->normal);
    if (!smooth && last.face) glNormal3fv(last.face->normal);
}

}   // namespace

// ---------------------------------------------------------------- the routines

void buffered_onlyvertex3ds(Model* model)
{
    DrawCache& c = buffered_cache(model);
    Group& g = cache_indexed(model);
    ClientArrays arrays(c);
    arrays.positions(g.position);
    arrays.draw(g, false, GL_POINTS, 0, c.vertexTotal);
}

void buffered_vertex3ds(Model* model)
{
    Group& g = cache_indexed(model);
    ClientArrays arrays(buffered_cache(model));
    arrays.positions(g.position);
    arrays.flags(g);
    arrays.draw(g, true, GL_TRIANGLES, 0, g.opaque.corners);
}

void buffered_normal3ds(Model* model)
{
    Group& g = cache_indexed(model);
    LastSent last;
    {
        ClientArrays arrays(buffered_cache(model));
        arrays.positions(g.position);
        arrays.normals(g.normal);
        arrays.flags(g);
        arrays.draw(g, true, GL_TRIANGLES, 0, g.opaque.corners);
    }
    for (const Run& r : g.opaque.runs) last.after(r);
    if (last.vertex) glNormal3fv(last.vertex->normal);
}

void buffered_flat3ds(Model* model) { draw_lit(model, false); }

void buffered_smooth3ds(Model* model) { draw_lit(model, true); }

void buffered_facenormals3ds(Model* model, float length)
{
    DrawCache& c = buffered_cache(model);
    NormalLines& n = c.lines;
    if (!n.built || n.length != length || n.positionVersion != c.positionVersion) {
        std::vector<float> points;
        for (const MeshObject& o : model->objects)
            for (const Face& f : o.faces) {
                if (f.cornerCount <= 2 || !face_inside(f, o)) continue;
                float line[6];
                normal_line(o, f, length, line);
                points.insert(points.end(), line, line + 6);
            }
        n.points = static_cast<int>(points.size() / 3);
        array_fill(c, n.position, GL_ARRAY_BUFFER, points, n.built ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        n.length = length, n.positionVersion = c.positionVersion, n.built = true;
    }
    ClientArrays arrays(c);
    arrays.positions(n.position);
    glDrawArrays(GL_LINES, 0, n.points);
}

void buffered_texture3ds(Model* model)
{
    Group& g = cache_textured(model);
    LastSent last;
    {
        ClientArrays arrays(buffered_cache(model));
        arrays.positions(g.position);
        arrays.texcoords(0, 2, g.uv);
        arrays.flags(g);
        int lastBound = kNoTextureBound;
        for (const Run& r : g.opaque.runs) {
            // the faces of a run share their material, so one of them decides for all
            if (!draw_faceTexture(*r.lastFace, lastBound)) continue;
            arrays.draw(g, false, GL_TRIANGLES, r.first, r.count);
            last.after(r);
        }
    }
    if (last.corner) glTexCoord2f(last.corner->u, last.corner->v);
}

void buffered_bump3ds(Model* model, int texture, int cubeMap)
{
    DrawCache& c = buffered_cache(model);
    draw_bumpBegin(model, texture, cubeMap);
    Group& g = cache_textured(model);
    LastSent last;
    {
        // this frame's light vectors, one for each corner
        std::vector<float> light(g.source.size() * 3);
        std::vector<const float*> vertexLight;
        vertexLight.reserve(static_cast<size_t>(c.vertexTotal));
        for (const MeshObject& o : model->objects)
            for (const Vertex& v : o.vertices) vertexLight.push_back(v.lightTangent);
        for (size_t i = 0; i < g.source.size(); i++)
            std::memcpy(&light[i * 3], vertexLight[g.source[i]], 3 * sizeof(float));
        array_fill(c, g.light, GL_ARRAY_BUFFER, light, GL_STREAM_DRAW);

        ClientArrays arrays(c);
        arrays.positions(g.position);
        arrays.texcoords(1, 3, g.light);
        arrays.texcoords(0, 2, g.uv);
        arrays.flags(g);
        arrays.draw(g, false, GL_TRIANGLES, 0, g.opaque.corners);
    }
    for (const Run& r : g.opaque.runs) last.after(r);
    if (last.corner) {
        const float uv[2] = {last.corner->u, last.corner->v};
        glMultiTexCoord2fvARB(GL_TEXTURE0_ARB, uv);
        glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, last.vertex->lightTangent);
    }
    draw_bumpEnd();
}

void buffered_positionsChanged(Model* model)
{
    if (auto* cache = static_cast<DrawCache*>(model->drawCache.get())) cache->positionVersion++;
}
