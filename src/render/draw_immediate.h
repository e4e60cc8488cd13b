// The drawing routines of the render modes in immediate mode: every face is sent as one
// GL_POLYGON straight from the model's arrays, nothing is kept on the graphics card. This is
// the reference path; the pieces of state both paths share (materials, the texture choice of
// a face, the bump mode's light and texture units) are here too, so a faster path sets the
// same state in the same order.
#pragma once

#include "resources/model.h"

void immediate_onlyvertex3ds(Model* model);                       // every vertex of every object as a point
void immediate_vertex3ds(Model* model);                           // opaque faces, positions only
void immediate_normal3ds(Model* model);                           // opaque faces with the vertex normal before each corner
void immediate_flat3ds(Model* model);                             // lit by face normals, then the transparent pass
void immediate_smooth3ds(Model* model);                           // lit by vertex normals, then the transparent pass
void immediate_facenormals3ds(Model* model, float length);        // one line per face from its centre along its normal
void immediate_texture3ds(Model* model);                          // textured opaque faces, bound per material
void immediate_bump3ds(Model* model, int texture, int cubeMap);   // DOT3 bump mapping on units 0 and 1

// Material colours for lighting, on both sides: ambient, diffuse and specular with the given
// alpha (1 for opaque faces, 1 - transparency in the transparent pass), then the shininess.
void draw_material(const Material& material, float alpha);
// The transparent pass's blend function, (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), set through
// the owner of the switches and left set after the pass.
void draw_transparentBlend();
// The transparent pass's change of material: the colour (0, 0, 0, transparency), then the
// material with alpha 1 - transparency, so that lit faces really let what is behind through.
void draw_transparentMaterial(const Material& material);

// Texture mode, one face: binds the face material's texture when it is not lastBound (and
// remembers it); false when the face is not drawn (a material without any texture). A face
// without a material, or whose material names a picture that did not become a texture,
// keeps what is bound.
bool draw_faceTexture(const Face& face, int& lastBound);
constexpr int kNoTextureBound = 99999;   // lastBound at the start of each call

// The triangles of a face that keeps its own (a concave polygon), corner by corner, each
// with its edge flag: whether the edge from it to the next corner of its triangle is an edge
// of the polygon, so that line and point polygon modes show the polygon's outline only. Both
// paths send them in this order.
template <typename Corner>
void draw_faceTriangles(const Face& face, Corner&& corner)
{
    const int n = face.cornerCount;
    for (int i = 0; i < 3 * (n - 2); i += 3) {
        const uint16_t* triangle = face.triangles + i;
        for (int k = 0; k < 3; ++k) {
            const int from = triangle[k], to = triangle[(k + 1) % 3];
            corner(face.corners[from], to == (from + 1) % n);
        }
    }
}

// The corner the immediate path sends last for a face (of at least one corner): what it
// leaves as the current attributes.
const FaceCorner& draw_lastCorner(const Face& face);

// Everything the bump routines do around their faces: both matrices pushed, the light and
// every vertex's lightTangent, the two units' textures and combiners (the bump mode switches
// 2D texturing on unit 0 and the cube map on unit 1 on and off); then unit 0 active again
// and the matrices popped (the modelview matrix selected).
void draw_bumpBegin(Model* model, int texture, int cubeMap);
void draw_bumpEnd();
