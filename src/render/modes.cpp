// Object render modes: one handler per mode sets the state its drawing routine needs and puts
// it back, so that every layer starts from the state between layers (2D texturing on, no
// lighting, filled polygons, line width and point size 1, no texture coordinate generation).
#define GL_GLEXT_PROTOTYPES 1
#include "render/modes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <new>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "render/draw.h"
#include "render/layers.h"
#include "resources/model.h"
#include "resources/texture.h"

int cube_map = -1;

namespace {

constexpr float kNormalLength = 10;   // the normals mode's line length

// Flat and shaded: light 0 coloured by the layer, where a light section (or OpenGL's
// default, from the viewer) put it.
void mode_lit(Model* model, const RenderLayer& layer, bool smooth)
{
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float ambient[4] = {0, 0, 0, 1};
    const float colour[4] = {layer.color[0], layer.color[1], layer.color[2], 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    if (smooth) {
        glShadeModel(GL_SMOOTH);
        render_smooth3ds(model);
        glShadeModel(GL_FLAT);
    } else {
        glShadeModel(GL_FLAT);
        render_flat3ds(model);
    }
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
}

void mode_sphereMap(GLenum coordinate)
{
    glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

// The texture a layer names, or 0 when it names none.
int mode_texture(const RenderLayer& layer) { return layer.textured ? layer.texture : 0; }

void mode_run(Model* model, const RenderLayer& layer)
{
    const float width = layer.width;
    const int texture = mode_texture(layer);
    switch (layer.mode) {
    case kModeVertexes:
        glDisable(GL_TEXTURE_2D);
        glPointSize(width);
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        render_onlyvertex3ds(model);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glPointSize(1);
        glEnable(GL_TEXTURE_2D);
        break;
    case kModeWireframe:
        glDisable(GL_TEXTURE_2D);
        glLineWidth(width);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        render_vertex3ds(model);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glLineWidth(1);
        glEnable(GL_TEXTURE_2D);
        break;
    case kModeColor:
        glDisable(GL_TEXTURE_2D);
        render_vertex3ds(model);
        glEnable(GL_TEXTURE_2D);
        break;
    case kModeFlat: mode_lit(model, layer, false); break;
    case kModeShaded: mode_lit(model, layer, true); break;
    case kModeNormals:
        glDisable(GL_TEXTURE_2D);
        glLineWidth(width);
        render_facenormals3ds(model, kNormalLength);
        glLineWidth(1);
        glEnable(GL_TEXTURE_2D);
        break;
    case kModeTexture:
        // 2D texturing is on between layers; the layer colour modulates modulated textures
        render_texture3ds(model);
        break;
    case kModeEnvironment:
        if (texture <= 0) break;   // nothing to reflect: the layer draws nothing
        tex_bind(texture);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        mode_sphereMap(GL_S);
        mode_sphereMap(GL_T);
        render_normal3ds(model);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        break;
    case kModeCell:
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_1D);
        tex_reset_bind();
        // the layer's ramp is a one-dimensional texture (made when the layer file was read);
        // without one the default texture object samples nothing and the faces keep the colour
        if (texture > 0) tex_bind(texture);
        else tex_bindName(GL_TEXTURE_1D, 0);
        glEnable(GL_TEXTURE_GEN_S);
        mode_sphereMap(GL_S);
        render_normal3ds(model);
        glDisable(GL_TEXTURE_GEN_S);
        tex_reset_bind();
        glDisable(GL_TEXTURE_1D);
        glEnable(GL_TEXTURE_2D);
        break;
    case kModeOutline:
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(width);
        render_vertex3ds(model);
        glLineWidth(1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        break;
    case kModeBump:
        if (cube_map == -1) setupNormalizationCubeMap();
        if (cube_map == -1) dkernel_error("Unable to create cube map");
        render_bump3ds(model, texture, cube_map);
        break;
    default: break;   // no mode: nothing is drawn
    }
}

}   // namespace

void render_layerSettings(const RenderLayer& layer)
{
    if (layer.blend) glBlendFunc(layer.blendSrc, layer.blendDst);
    else glBlendFunc(GL_ONE, GL_ZERO);
    glColor4fv(layer.color.data());
}

void render_layerMode(Model* model, const RenderLayer& layer)
{
    if (layer.cull) {
        glEnable(GL_CULL_FACE);
        glCullFace(layer.cullFace);
    }
    // A model scaled by its splines keeps its light: the normals are brought back to the
    // lengths they have in the model (not normalised, which would lengthen the averaged
    // vertex normals that are shorter than 1 on purpose). Exact for a scale that is the same
    // along every axis.
    const GLboolean rescaled = glIsEnabled(GL_RESCALE_NORMAL);
    if (!rescaled) glEnable(GL_RESCALE_NORMAL);
    try {
        mode_run(model, layer);
    } catch (const std::bad_alloc&) {
        if (!rescaled) glDisable(GL_RESCALE_NORMAL);
        model_outOfMemory(*model, "drawing");   // the arrays the model's faces ask for at its first draw
    }
    if (!rescaled) glDisable(GL_RESCALE_NORMAL);
    if (layer.cull) glDisable(GL_CULL_FACE);
}

void render_objectLayers(Model* model, const std::vector<RenderLayer>& layers, float clearDepth)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LEQUAL);
    for (const RenderLayer& layer : layers) {
        dkernel_stopPoint();   // many layers of a large model make a long frame
        if (clearDepth == 1) glClear(GL_DEPTH_BUFFER_BIT);
        render_layerSettings(layer);
        render_layerMode(model, layer);
    }
    glDisable(GL_BLEND);
}

// ---------------------------------------------------------------- the normalization cube map

void generateNormalizationCubeMap(int face, unsigned char* texels)
{
    constexpr float half = kCubeMapSize / 2;
    unsigned char* out = texels;
    for (int j = 0; j < kCubeMapSize; ++j)
        for (int i = 0; i < kCubeMapSize; ++i) {
            const float a = i + 0.5f - half, b = j + 0.5f - half;
            float d[3];
            switch (face) {
            case 0: d[0] = half, d[1] = -b, d[2] = -a; break;    // +X
            case 1: d[0] = -half, d[1] = -b, d[2] = a; break;    // -X
            case 2: d[0] = a, d[1] = half, d[2] = b; break;      // +Y
            case 3: d[0] = a, d[1] = -half, d[2] = -b; break;    // -Y
            case 4: d[0] = a, d[1] = -b, d[2] = half; break;     // +Z
            default: d[0] = -a, d[1] = -b, d[2] = -half; break;  // -Z
            }
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (float c : d) *out++ = static_cast<unsigned char>((c / length * 0.5f + 0.5f) * 255);
        }
}

void setupNormalizationCubeMap()
{
    // an error left by earlier drawing is reported as such, not taken for the cube map's
    gldrv_checkError("before the normalization cube map");
    GLuint name = 0;
    glGenTextures(1, &name);
    if (glGetError() != GL_NO_ERROR || name == 0) return;
    tex_bindName(GL_TEXTURE_CUBE_MAP_ARB, name);
    unsigned char texels[kCubeMapSize * kCubeMapSize * 3];
    for (int face = 0; face < 6; ++face) {
        generateNormalizationCubeMap(face, texels);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, GL_RGBA8, kCubeMapSize, kCubeMapSize, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, texels);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    if (glGetError() != GL_NO_ERROR) {
        // cube_map stays -1: the bump mode stops with its error
        glDeleteTextures(1, &name);
        tex_reset_bind();
        return;
    }
    cube_map = static_cast<int>(name);
}

void render_resetCubeMap()
{
    // called while the context still exists, before it goes
    if (cube_map != -1) {
        const GLuint name = static_cast<GLuint>(cube_map);
        glDeleteTextures(1, &name);
        tex_reset_bind();
    }
    cube_map = -1;
}
