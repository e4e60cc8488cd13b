// Geometry prepared once per model at load time: unit face normals, smoothed vertex normals
// (the mean of the faces using the vertex, no smoothing groups), tangents and binormals of
// textured triangles for the bump render mode, and the split of transparent faces. Every
// pass is linear in faces and vertices.
#include <cmath>

#include "resources/model.h"

namespace {

void face_normals(MeshObject& obj)
{
    for (Face& f : obj.faces) {
        if (f.cornerCount < 3) continue;   // points and lines keep a zero normal
        const float* v0 = obj.vertices[f.corners[0].vertex].position;
        const float* v1 = obj.vertices[f.corners[1].vertex].position;
        const float* v2 = obj.vertices[f.corners[2].vertex].position;
        const float a[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
        const float b[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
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
