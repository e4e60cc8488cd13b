// Object render modes: a table of the switches each mode draws with and its drawing, set and
// put back through the owner of the switches (gfx/glstate), so that every layer starts from
// the state between layers (2D texturing on, no lighting, filled polygons, line width and
// point size 1, no texture coordinate generation; after a bump layer, 2D texturing off).
#define GL_GLEXT_PROTOTYPES 1
#include "render/modes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <iterator>
#include <new>

#include "gfx/gldriver.h"
#include "gfx/glstate.h"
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
void lit_colour(const RenderLayer& layer)
{
    const float ambient[4] = {0, 0, 0, 1};
    const float colour[4] = {layer.color[0], layer.color[1], layer.color[2], 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
}

// The texture a layer names, or 0 when it names none.
int mode_texture(const RenderLayer& layer) { return layer.textured ? layer.texture : 0; }

// ---- the state of each mode while it draws (on the fields of its row)

void untextured(GlState& s, const RenderLayer&) { s.texture[0] = 0; }

void points(GlState& s, const RenderLayer& layer)
{
    s.texture[0] = 0;
    s.pointSize = layer.width;
    s.polygonMode = GL_POINT;
}

void lines(GlState& s, const RenderLayer& layer)
{
    s.texture[0] = 0;
    s.lineWidth = layer.width;
    s.polygonMode = GL_LINE;
}

void normalLines(GlState& s, const RenderLayer& layer)
{
    s.texture[0] = 0;
    s.lineWidth = layer.width;
}

void lit(GlState& s, const RenderLayer&)
{
    s.texture[0] = 0;
    s.lighting = true;
}

void litSmooth(GlState& s, const RenderLayer& layer)
{
    lit(s, layer);
    s.shadeModel = GL_SMOOTH;
}

void sphereMapped(GlState& s, const RenderLayer&) { s.texGenS = s.texGenT = true; }

void ramp(GlState& s, const RenderLayer&)
{
    s.texture[0] = GL_TEXTURE_1D;
    s.texGenS = true;
}

void outlined(GlState& s, const RenderLayer& layer)
{
    lines(s, layer);
    s.cull = true;
    s.cullFace = GL_FRONT;
}

void bumped(GlState& s, const RenderLayer&)
{
    s.texture[0] = GL_TEXTURE_2D;
    s.texture[1] = GL_TEXTURE_CUBE_MAP_ARB;
}

// ---- the drawing of each mode

void draw_points(Model* model, const RenderLayer&) { render_onlyvertex3ds(model); }
void draw_faces(Model* model, const RenderLayer&) { render_vertex3ds(model); }
void draw_texture(Model* model, const RenderLayer&) { render_texture3ds(model); }
void draw_normals(Model* model, const RenderLayer&) { render_facenormals3ds(model, kNormalLength); }

void draw_flat(Model* model, const RenderLayer& layer)
{
    lit_colour(layer);
    render_flat3ds(model);
}

void draw_shaded(Model* model, const RenderLayer& layer)
{
    lit_colour(layer);
    render_smooth3ds(model);
}

void draw_environment(Model* model, const RenderLayer& layer)
{
    const int texture = mode_texture(layer);
    if (texture <= 0) return;   // nothing to reflect: the layer draws nothing
    tex_bind(texture);
    render_normal3ds(model);
}

void draw_cell(Model* model, const RenderLayer& layer)
{
    const int texture = mode_texture(layer);
    tex_reset_bind();
    // the layer's ramp is a one-dimensional texture (made when the layer file was read);
    // without one the default texture object samples nothing and the faces keep the colour
    if (texture > 0) tex_bind(texture);
    else tex_bindName(GL_TEXTURE_1D, 0);
    render_normal3ds(model);
    tex_reset_bind();
}

void draw_bump(Model* model, const RenderLayer& layer)
{
    if (cube_map == -1) setupNormalizationCubeMap();
    if (cube_map == -1) dkernel_error("Unable to create cube map");
    render_bump3ds(model, mode_texture(layer), cube_map);
}

// A render mode: the switches it sets while it draws (fields, with the values state gives
// them) and its drawing. After drawing, those fields go back to the state between layers
// (a default GlState), except that the bump mode leaves 2D texturing off.
struct RenderMode {
    unsigned fields;
    void (*state)(GlState& s, const RenderLayer& layer);
    void (*draw)(Model* model, const RenderLayer& layer);
};

// By mode code (RenderModeCode); row 0, and any code past the table, draws nothing.
const RenderMode renderModes[] = {
    {0, nullptr, nullptr},
    /* vertexes    */ {kGlTexture0 | kGlPointSize | kGlPolygonMode, points, draw_points},
    /* wireframe   */ {kGlTexture0 | kGlLineWidth | kGlPolygonMode, lines, draw_faces},
    /* color       */ {kGlTexture0, untextured, draw_faces},
    /* flat        */ {kGlTexture0 | kGlLighting | kGlShadeModel, lit, draw_flat},
    /* shaded      */ {kGlTexture0 | kGlLighting | kGlShadeModel, litSmooth, draw_shaded},
    /* normals     */ {kGlTexture0 | kGlLineWidth, normalLines, draw_normals},
    /* texture     */ {0, nullptr, draw_texture},   // 2D texturing is on between layers
    /* environment */ {kGlTexGen, sphereMapped, draw_environment},
    /* cell        */ {kGlTexture0 | kGlTexGen, ramp, draw_cell},
    /* outline     */ {kGlTexture0 | kGlCull | kGlLineWidth | kGlPolygonMode, outlined, draw_faces},
    /* bump        */ {kGlTexture0 | kGlTexture1, bumped, draw_bump},
};
static_assert(std::size(renderModes) == kModeBump + 1);

const RenderMode& mode_row(int code)
{
    const bool known = code > 0 && code < static_cast<int>(std::size(renderModes));
    return renderModes[known ? code : 0];
}

// The state between layers on the fields a layer of this mode set.
GlState mode_after(int code)
{
    GlState after;
    if (code == kModeBump) after.texture[0] = 0;   // the bump mode leaves 2D texturing off
    return after;
}

}   // namespace

void render_layerSettings(const RenderLayer& layer)
{
    GlState s;
    if (layer.blend) s.blendSrc = layer.blendSrc, s.blendDst = layer.blendDst;
    glstate_apply(s, kGlBlendFunc);
    glColor4fv(layer.color.data());
}

void render_layerMode(Model* model, const RenderLayer& layer)
{
    const RenderMode& mode = mode_row(layer.mode);
    // the layer's culling, and the normals brought back to the lengths they have in the
    // model, so that a model scaled by its splines keeps its light (not normalised, which
    // would lengthen the averaged vertex normals that are shorter than 1 on purpose; exact
    // for a scale that is the same along every axis)
    GlState drawing;
    drawing.cull = layer.cull != 0;
    drawing.cullFace = layer.cullFace;
    drawing.rescaleNormal = true;
    if (mode.state) mode.state(drawing, layer);
    const unsigned fields = mode.fields | kGlRescaleNormal | (layer.cull ? unsigned(kGlCull) : 0u);
    glstate_apply(drawing, fields);
    try {
        if (mode.draw) mode.draw(model, layer);
    } catch (const std::bad_alloc&) {
        glstate_apply(mode_after(layer.mode), fields);
        model_outOfMemory(*model, "drawing");   // the arrays the model's faces ask for at its first draw
    } catch (...) {
        glstate_apply(mode_after(layer.mode), fields);
        throw;
    }
    glstate_apply(mode_after(layer.mode), fields);
}

void render_layersBegin()
{
    GlState s;
    s.blend = true;   // with ONE, ZERO
    glstate_apply(s, kGlBlend | kGlBlendFunc | kGlDepthFunc);
}

void render_layersEnd() { glstate_apply(GlState{}, kGlBlend); }

void render_objectLayers(Model* model, const std::vector<RenderLayer>& layers, float clearDepth)
{
    render_layersBegin();
    for (const RenderLayer& layer : layers) {
        dkernel_stopPoint();   // many layers of a large model make a long frame
        if (clearDepth == 1) glClear(GL_DEPTH_BUFFER_BIT);
        render_layerSettings(layer);
        render_layerMode(model, layer);
    }
    render_layersEnd();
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
