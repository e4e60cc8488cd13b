// Geometry prepared once per model at load time: the triangles of polygons that the fan from
// their first corner would draw wrongly, unit face normals, smoothed vertex normals (the mean
// of the faces using the vertex, no smoothing groups), tangents and binormals of textured
// triangles for the bump render mode, and the split of transparent faces. Every pass is
// linear in faces and vertices, but for the triangles of a concave polygon, which take time
// of the square of its corners (1023 at most).
#include <cmath>
#include <vector>

#include "resources/model.h"

namespace {

// Twice the area of the fan triangle (0, i, i + 1) of a face, as a vector along its normal.
void fan_area(const MeshObject& obj, const Face& f, unsigned i, double a[3])
{
    const float* p0 = obj.vertices[f.corners[0].vertex].position;
    const float* p1 = obj.vertices[f.corners[i].vertex].position;
    const float* p2 = obj.vertices[f.corners[i + 1].vertex].position;
    const double e[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double g[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
    a[0] = e[1] * g[2] - e[2] * g[1];
    a[1] = e[2] * g[0] - e[0] * g[2];
    a[2] = e[0] * g[1] - e[1] * g[0];
}

// A polygon's normal, not normalised: the sum of its fan triangles' area vectors, which is
// twice its area along the side its corners turn counter-clockwise around whatever its shape
// (Newell's normal); for a polygon that is not flat, the normal of the plane it lies closest to.
void polygon_normal(const MeshObject& obj, const Face& f, double n[3])
{
    n[0] = n[1] = n[2] = 0;
    for (unsigned i = 1; i + 1 < f.cornerCount; ++i) {
        double a[3];
        fan_area(obj, f, i, a);
        for (int k = 0; k < 3; ++k) n[k] += a[k];
    }
}

// Whether the fan from corner 0 draws the polygon: none of its triangles turns against the
// polygon's normal. True for every convex polygon, and for a concave one whose concave
// corners corner 0 sees.
bool fan_fits(const MeshObject& obj, const Face& f, const double n[3])
{
    for (unsigned i = 1; i + 1 < f.cornerCount; ++i) {
        double a[3];
        fan_area(obj, f, i, a);
        if (a[0] * n[0] + a[1] * n[1] + a[2] * n[2] < 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------- concave polygons

struct Point2 {
    double x, y;
    bool operator==(const Point2&) const = default;
};

// Twice the signed area of (a, b, c): positive when they turn counter-clockwise.
double turn(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Inside or on the edges of the counter-clockwise triangle (a, b, c).
bool in_triangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// Ear clipping of a polygon whose corners, projected on its plane, turn counter-clockwise
// on the whole. Ears are cut from corner 1 on, each next try at the corner after the last
// ear, so wherever the fan from corner 0 fits, the ears are its triangles (0, i, i + 1).
// Only concave corners can lie inside an ear; a corner at the same place as one of the
// ear's (the two ends of a cut into a hole) does not block it. When a whole round finds no
// ear the polygon crosses itself: what is left becomes a fan.
class EarClipper {
public:
    explicit EarClipper(std::vector<Point2> points) : p_(std::move(points)), n_(static_cast<int>(p_.size()))
    {
        prev_.resize(n_);
        next_.resize(n_);
        concave_.resize(n_);
        for (int i = 0; i < n_; ++i) {
            prev_[i] = (i + n_ - 1) % n_;
            next_[i] = (i + 1) % n_;
        }
        for (int i = 0; i < n_; ++i) concave_[i] = corner_turn(i) < 0;
    }

    // The triangles as corner numbers, three each, counter-clockwise.
    void clip(std::vector<uint16_t>& out)
    {
        int cur = 1 % n_, left = n_, misses = 0;
        while (left > 3) {
            if (is_ear(cur)) {
                const int a = prev_[cur], c = next_[cur];
                emit(out, a, cur, c);
                next_[a] = c;
                prev_[c] = a;
                --left;
                concave_[a] = corner_turn(a) < 0;
                concave_[c] = corner_turn(c) < 0;
                cur = c;
                misses = 0;
            } else if (++misses == left) {
                for (int v = next_[cur]; next_[v] != cur; v = next_[v]) emit(out, cur, v, next_[v]);
                return;
            } else {
                cur = next_[cur];
            }
        }
        emit(out, prev_[cur], cur, next_[cur]);
    }

private:
    double corner_turn(int i) const { return turn(p_[prev_[i]], p_[i], p_[next_[i]]); }

    bool is_ear(int b) const
    {
        const int a = prev_[b], c = next_[b];
        if (!(corner_turn(b) > 0)) return false;
        const Point2 &pa = p_[a], &pb = p_[b], &pc = p_[c];
        for (int r = next_[c]; r != a; r = next_[r]) {
            if (!concave_[r]) continue;
            const Point2& q = p_[r];
            if (q == pa || q == pb || q == pc) continue;
            if (in_triangle(q, pa, pb, pc)) return false;
        }
        return true;
    }

    static void emit(std::vector<uint16_t>& out, int a, int b, int c)
    {
        out.push_back(static_cast<uint16_t>(a));
        out.push_back(static_cast<uint16_t>(b));
        out.push_back(static_cast<uint16_t>(c));
    }

    std::vector<Point2> p_;
    int n_;
    std::vector<int> prev_, next_;
    std::vector<char> concave_;
};

// The triangles of a polygon of more than three corners, appended to pool, when the fan
// from its first corner would draw it wrongly; false when the fan is right or nothing
// better is known (corners that all lie on one line).
bool polygon_triangles(const MeshObject& obj, const Face& f, std::vector<uint16_t>& pool)
{
    double n[3];
    polygon_normal(obj, f, n);
    // most polygons (quads above all) are convex: told from the fan alone, building nothing
    if (fan_fits(obj, f, n)) return false;
    // seen along the normal's largest axis, mirrored when the normal points away
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
    if (!(std::fabs(n[axis]) > 0)) return false;
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    if (n[axis] < 0) std::swap(u, v);
    std::vector<Point2> points(f.cornerCount);
    for (unsigned k = 0; k < f.cornerCount; ++k) {
        const float* p = obj.vertices[f.corners[k].vertex].position;
        points[k] = {p[u], p[v]};
    }
    EarClipper clipper(std::move(points));
    const size_t first = pool.size();
    clipper.clip(pool);
    // a polygon crossing itself may come out as the fan all the same: nothing to keep
    bool fan = true;
    for (size_t t = 0; fan && t + 2 < f.cornerCount; ++t)
        fan = pool[first + 3 * t] == 0 && pool[first + 3 * t + 1] == t + 1 && pool[first + 3 * t + 2] == t + 2;
    if (fan) pool.resize(first);
    return !fan;
}

// ---------------------------------------------------------------- normals and tangents

void face_normals(MeshObject& obj)
{
    for (Face& f : obj.faces) {
        if (f.cornerCount < 3) continue;   // points and lines keep a zero normal
        const float* v0 = obj.vertices[f.corners[0].vertex].position;
        const float* v1 = obj.vertices[f.corners[1].vertex].position;
        const float* v2 = obj.vertices[f.corners[2].vertex].position;
        const float a[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
        const float b[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // the first three corners of a concave polygon may turn the wrong way: its own normal
        if (f.triangles) {
            double whole[3];
            polygon_normal(obj, f, whole);
            for (int i = 0; i < 3; ++i) n[i] = static_cast<float>(whole[i]);
        }
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // a face of no area has no direction: zero normal, and it adds nothing to its vertices
        if (!(length > 0) || !std::isfinite(length)) {
            f.normal[0] = f.normal[1] = f.normal[2] = 0;
            continue;
        }
        for (int i = 0; i < 3; ++i) f.normal[i] = n[i] / length;
        for (unsigned k = 0; k < f.cornerCount; ++k) {
            Vertex& v = obj.vertices[f.corners[k].vertex];
            for (int i = 0; i < 3; ++i) v.normal[i] += f.normal[i];
            v.invFaceCount += 1;   // a counter during this pass
        }
    }
}

void vertex_normals(MeshObject& obj)
{
    for (Vertex& v : obj.vertices) {
        if (v.invFaceCount == 0) continue;
        for (int i = 0; i < 3; ++i) v.tangent[i] = v.binormal[i] = 0;
        v.invFaceCount = 1 / v.invFaceCount;
        for (float& c : v.normal) c *= v.invFaceCount;
    }
}

void normalize_if_not_zero(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0)
        for (int i = 0; i < 3; ++i) v[i] /= length;
}

void tangents(MeshObject& obj)
{
    for (Face& f : obj.faces) {
        if (f.cornerCount != 3) continue;
        const FaceCorner* c = f.corners;
        const float uva[2] = {c[0].u, c[0].v}, uvb[2] = {c[1].u, c[1].v}, uvc[2] = {c[2].u, c[2].v};
        // a degenerate mapping gives zero vectors, which a later triangle may still replace
        float t[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        tangent_basis(obj.vertices[c[0].vertex].position, obj.vertices[c[1].vertex].position,
                      obj.vertices[c[2].vertex].position, uva, uvb, uvc, t, b);
        for (int k = 0; k < 3; ++k) {   // the last triangle sharing a vertex decides
            Vertex& v = obj.vertices[c[k].vertex];
            for (int i = 0; i < 3; ++i) {
                v.tangent[i] = t[i];
                v.binormal[i] = b[i];
            }
        }
    }
    for (Vertex& v : obj.vertices) {
        normalize_if_not_zero(v.tangent);
        normalize_if_not_zero(v.binormal);
    }
}

}  // namespace

void tangent_basis(const float* pa, const float* pb, const float* pc, const float* uva, const float* uvb,
                   const float* uvc, float* t, float* b)
{
    const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    const float du1 = uvb[0] - uva[0], dv1 = uvb[1] - uva[1];
    const float du2 = uvc[0] - uva[0], dv2 = uvc[1] - uva[1];
    const float det = du1 * dv2 - du2 * dv1;
    if (!(std::fabs(det) > 0.00001f)) return;   // also for a mapping that is not a number
    for (int i = 0; i < 3; ++i) {
        t[i] = (dv2 * e1[i] - dv1 * e2[i]) / det;
        b[i] = (du1 * e2[i] - du2 * e1[i]) / det;
    }
}

void triangulatePolygons(Model* model)
{
    for (MeshObject& obj : model->objects) {
        std::vector<uint16_t> pool;
        std::vector<std::pair<Face*, size_t>> owners;   // faces with their first triangle in pool
        for (auto* faces : {&obj.faces, &obj.transparentFaces})
            for (Face& f : *faces) {
                if (f.cornerCount <= 3) continue;
                const size_t first = pool.size();
                if (polygon_triangles(obj, f, pool)) owners.push_back({&f, first});
            }
        // the pool is complete before any face points into it
        obj.trianglePool.assign(pool.begin(), pool.end());
        for (auto [face, first] : owners) face->triangles = obj.trianglePool.data() + first;
    }
}

void calculateNormals(Model* model)
{
    for (MeshObject& obj : model->objects) {
        face_normals(obj);
        vertex_normals(obj);
    }
    for (MeshObject& obj : model->objects)
        if (!obj.texCoordLists.empty()) tangents(obj);
}

void reorderFaces(Model* model)
{
    model->transparentObjectCount = 0;
    for (MeshObject& obj : model->objects) {
        auto transparent = [](const Face& f) { return f.material && f.material->transparency != 0; };
        size_t count = 0;
        for (const Face& f : obj.faces) count += transparent(f);
        if (count == 0) continue;
        ModelArray<Face> opaque;
        opaque.reserve(obj.faces.size() - count);
        obj.transparentFaces.reserve(obj.transparentFaces.size() + count);
        for (const Face& f : obj.faces) (transparent(f) ? obj.transparentFaces : opaque).push_back(f);
        obj.faces = std::move(opaque);
        ++model->transparentObjectCount;
    }
}
