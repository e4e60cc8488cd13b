// The drawing routines of the render modes in immediate mode: every face is sent as one
// GL_POLYGON straight from the model's arrays, nothing is kept on the graphics card. This is
// the reference path; the pieces of state both paths share (materials, the texture choice of
// a face, the bump mode's light and texture units) are here too, so a faster path sets the
// same state in the same order.
#pragma once

struct Model;
struct Material;
struct Face;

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
// The transparent pass's change of material: the colour (0, 0, 0, transparency), then the
// material with alpha 1 - transparency, so that lit faces really let what is behind through.
void draw_transparentMaterial(const Material& material);

// Texture mode, one face: binds the face material's texture when it is not lastBound (and
// remembers it); false when the face is not drawn (a material without any texture). A face
// without a material, or whose material names a picture that did not become a texture,
// keeps what is bound.
bool draw_faceTexture(const Face& face, int& lastBound);
constexpr int kNoTextureBound = 99999;   // lastBound at the start of each call

// Bump mode: the light position in model space. With a camera applied this frame, its
// position turned by the transposed rotation part of the modelview matrix (the translation
// is not used); with none, the eye itself (the origin of eye space carried back into model
// space).
void draw_bumpLight(float light[3]);
// Every vertex's lightTangent: the unit vector towards light in the vertex's tangent space.
void draw_lightTangents(Model* model, const float light[3]);
// Units 0 (the normal map, modulated) and 1 (the cube map, DOT3 combiner), then back: unit
// 1's cube map off, unit 0 active with 2D texturing off.
void draw_bumpUnits(int texture, int cubeMap);
void draw_bumpUnitsOff();
