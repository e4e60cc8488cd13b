// The drawing routines in immediate mode: objects in order, faces of an object in array
// order, one glBegin/glEnd per face (GL_POINTS and GL_LINES are one block per call): a
// polygon, or the triangles of a concave one.
#define GL_GLEXT_PROTOTYPES 1
#include "render/draw_immediate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "gfx/glstate.h"
#include "resources/model.h"
#include "resources/texture.h"

namespace {

enum class Normals { none, face, vertex };

// One face: a polygon (OpenGL fans it out from its first corner), or the triangles of a
// concave polygon with the edge flags of its outline. corner(c) sends one corner.
template <typename Corner>
void draw_face(const Face& face, Corner&& corner)
{
    if (!face.triangles) {
        glBegin(GL_POLYGON);
        for (unsigned k = 0; k < face.cornerCount; ++k) corner(face.corners[k]);
        glEnd();
        return;
    }
    glBegin(GL_TRIANGLES);
    draw_faceTriangles(face, [&](const FaceCorner& c, bool edge) {
        glEdgeFlag(edge ? GL_TRUE : GL_FALSE);
        corner(c);
    });
    glEnd();
    glEdgeFlag(GL_TRUE);
}

// One face with the face normal once, or each corner's vertex normal, and the corner
// positions.
void draw_polygon(const MeshObject& obj, const Face& face, Normals normals)
{
    if (normals == Normals::face) glNormal3fv(face.normal);
    draw_face(face, [&](const FaceCorner& c) {
        const Vertex& v = obj.vertices[c.vertex];
        if (normals == Normals::vertex) glNormal3fv(v.normal);
        glVertex3fv(v.position);
    });
}

void draw_faces(Model* model, Normals normals)
{
    for (const MeshObject& obj : model->objects)
        for (const Face& face : obj.faces) draw_polygon(obj, face, normals);
}

// Flat and shaded: the opaque faces, then, when the model has any, the transparent ones
// blended over them. The last material is remembered across objects and both passes.
void draw_lit(Model* model, Normals normals)
{
    const Material* last = nullptr;
    for (const MeshObject& obj : model->objects)
        for (const Face& face : obj.faces) {
            if (face.material && face.material != last) {
                draw_material(*face.material, 1.0f);
                last = face.material;
            }
            draw_polygon(obj, face, normals);
        }
    if (model->transparentObjectCount == 0) return;
    draw_transparentBlend();
    for (const MeshObject& obj : model->objects)
        for (const Face& face : obj.transparentFaces) {
            if (face.material && face.material != last) {
                draw_transparentMaterial(*face.material);
                last = face.material;
            }
            draw_polygon(obj, face, normals);
        }
}

}   // namespace

void draw_material(const Material& m, float alpha)
{
    const MaterialLight light = material_light(m);
    const float ambient[4] = {m.ambient[0], m.ambient[1], m.ambient[2], alpha};
    const float diffuse[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], alpha};
    const float specular[4] = {light.highlight[0], light.highlight[1], light.highlight[2], alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, light.exponent);
}

const FaceCorner& draw_lastCorner(const Face& face)
{
    const int n = face.cornerCount;
    return face.corners[face.triangles && n >= 3 ? face.triangles[3 * (n - 2) - 1] : n - 1];
}

void draw_transparentBlend()
{
    GlState s;
    s.blendSrc = GL_SRC_ALPHA, s.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    glstate_apply(s, kGlBlendFunc);
}

void draw_transparentMaterial(const Material& m)
{
    glColor4f(0, 0, 0, m.transparency);
    // under lighting the face's alpha is the diffuse alpha: 0.3 transparency lets 30 % through
    draw_material(m, 1.0f - m.transparency);
}

bool draw_faceTexture(const Face& face, int& lastBound)
{
    const Material* m = face.material;
    if (!m) return true;
    if (m->texture == 0) return !m->textureFile.empty();
    if (m->texture != lastBound) {
        tex_bind(m->texture);
        lastBound = m->texture;
    }
    return true;
}

// The bump light in model space.
static void draw_bumpLight(float light[3])
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The light sits at the eye, the origin of eye space: x = A^-1 (0 - t) in model space (A
    // the upper-left 3 x 3 part, t the translation). After a camera section this is the
    // camera's position, whichever way the camera looks; a singular matrix puts it at the origin.
    const float a00 = m[0], a01 = m[4], a02 = m[8];   // row-major names of the column-major matrix
    const float a10 = m[1], a11 = m[5], a12 = m[9];
    const float a20 = m[2], a21 = m[6], a22 = m[10];
    const float c00 = a11 * a22 - a12 * a21, c01 = a02 * a21 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const float c10 = a12 * a20 - a10 * a22, c11 = a00 * a22 - a02 * a20, c12 = a02 * a10 - a00 * a12;
    const float c20 = a10 * a21 - a11 * a20, c21 = a01 * a20 - a00 * a21, c22 = a00 * a11 - a01 * a10;
    const float det = a00 * c00 + a01 * c10 + a02 * c20;
    if (det == 0 || !std::isfinite(det)) {
        light[0] = light[1] = light[2] = 0;
        return;
    }
    const float t0 = -m[12], t1 = -m[13], t2 = -m[14];
    light[0] = (c00 * t0 + c01 * t1 + c02 * t2) / det;
    light[1] = (c10 * t0 + c11 * t1 + c12 * t2) / det;
    light[2] = (c20 * t0 + c21 * t1 + c22 * t2) / det;
}

// Every vertex's lightTangent: the unit vector towards light in the vertex's tangent space.
static void draw_lightTangents(Model* model, const float light[3])
{
    for (MeshObject& obj : model->objects)
        for (Vertex& v : obj.vertices) {
            float l[3] = {light[0] - v.position[0], light[1] - v.position[1], light[2] - v.position[2]};
            const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
            if (length != 0)
                for (float& x : l) x /= length;
            v.lightTangent[0] = l[0] * v.tangent[0] + l[1] * v.tangent[1] + l[2] * v.tangent[2];
            v.lightTangent[1] = l[0] * v.binormal[0] + l[1] * v.binormal[1] + l[2] * v.binormal[2];
            v.lightTangent[2] = l[0] * v.normal[0] + l[1] * v.normal[1] + l[2] * v.normal[2];
        }
}

static void draw_bumpUnits(int texture, int cubeMap)
{
    tex_activeUnit(0);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    // a layer without a picture: the default texture object, which samples nothing
    if (texture > 0) tex_bind(texture);
    else tex_bindName(GL_TEXTURE_2D, 0);
    tex_envMode(GL_MODULATE);

    tex_activeUnit(1);
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    tex_bindName(GL_TEXTURE_CUBE_MAP_ARB, static_cast<GLuint>(cubeMap));
    tex_envMode(GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
}

// Unit 0 active and client-active again; unit 1 keeps its combine settings.
static void draw_bumpUnitsOff()
{
    tex_activeUnit(0);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// ---------------------------------------------------------------- the routines

void immediate_onlyvertex3ds(Model* model)
{
    glBegin(GL_POINTS);
    for (const MeshObject& obj : model->objects)
        for (const Vertex& v : obj.vertices) glVertex3fv(v.position);
    glEnd();
}

void immediate_vertex3ds(Model* model) { draw_faces(model, Normals::none); }

void immediate_normal3ds(Model* model) { draw_faces(model, Normals::vertex); }

void immediate_flat3ds(Model* model) { draw_lit(model, Normals::face); }

void immediate_smooth3ds(Model* model) { draw_lit(model, Normals::vertex); }

void immediate_facenormals3ds(Model* model, float length)
{
    glBegin(GL_LINES);
    for (const MeshObject& obj : model->objects)
        for (const Face& face : obj.faces) {
            if (face.cornerCount <= 2) continue;
            float centre[3] = {0, 0, 0};
            for (unsigned k = 0; k < face.cornerCount; ++k) {
                const float* p = obj.vertices[face.corners[k].vertex].position;
                for (int i = 0; i < 3; ++i) centre[i] += p[i];
            }
            for (float& x : centre) x /= face.cornerCount;
            glVertex3fv(centre);
            glVertex3f(centre[0] + length * face.normal[0], centre[1] + length * face.normal[1],
                       centre[2] + length * face.normal[2]);
        }
    glEnd();
}

void immediate_texture3ds(Model* model)
{
    int lastBound = kNoTextureBound;
    for (const MeshObject& obj : model->objects) {
        if (obj.texCoordListCount() == 0) continue;
        for (const Face& face : obj.faces) {
            if (!draw_faceTexture(face, lastBound)) continue;
            draw_face(face, [&](const FaceCorner& c) {
                glTexCoord2f(c.u, c.v);
                glVertex3fv(obj.vertices[c.vertex].position);
            });
        }
    }
}

void draw_bumpBegin(Model* model, int texture, int cubeMap)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    float light[3];
    draw_bumpLight(light);
    draw_lightTangents(model, light);
    draw_bumpUnits(texture, cubeMap);
}

void draw_bumpEnd()
{
    draw_bumpUnitsOff();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void immediate_bump3ds(Model* model, int texture, int cubeMap)
{
    draw_bumpBegin(model, texture, cubeMap);
    for (const MeshObject& obj : model->objects) {
        if (obj.texCoordListCount() == 0) continue;
        for (const Face& face : obj.faces) {
            draw_face(face, [&](const FaceCorner& c) {
                const Vertex& v = obj.vertices[c.vertex];
                glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c.u, c.v);
                glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, v.lightTangent);
                glVertex3fv(v.position);
            });
        }
    }
    draw_bumpEnd();
}
