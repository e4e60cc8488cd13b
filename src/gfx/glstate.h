// The owner of the fixed-function switches: a record of the wanted state, and one function
// that changes only the switches that differ from what the owner last set. Texture bindings
// have their own cache beside the texture slots (tex_bind, resources/texture.h), which the
// owner forgets together with its own.
//
// The owner knows a switch from the moment it sets it. Code that changes one of these switches
// with its own GL calls (the sections and effects that still do) leaves the owner wrong about
// it, so the owner forgets everything (glstate_invalidate) at the points where such code may
// have run: when a context is made, at the frame's default state, and at the start of every
// section operation (section_call). Within one section operation, code that changes a switch
// directly and then draws through the owner calls glstate_invalidate in between.
#pragma once
#include <GL/gl.h>

#include <array>

// The switches, one bit a field of GlState: glstate_apply sets the fields its mask names.
enum GlField : unsigned {
    kGlTexture0 = 1u << 0,       // texture[0]
    kGlTexture1 = 1u << 1,       // texture[1]
    kGlLighting = 1u << 2,       // lighting
    kGlShadeModel = 1u << 3,     // shadeModel
    kGlPolygonMode = 1u << 4,    // polygonMode
    kGlLineWidth = 1u << 5,      // lineWidth
    kGlPointSize = 1u << 6,      // pointSize
    kGlTexGen = 1u << 7,         // texGenS, texGenT
    kGlCull = 1u << 8,           // cull, cullFace
    kGlRescaleNormal = 1u << 9,  // rescaleNormal
    kGlBlend = 1u << 10,         // blend
    kGlBlendFunc = 1u << 11,     // blendSrc, blendDst
    kGlDepthTest = 1u << 12,     // depthTest
    kGlDepthFunc = 1u << 13,     // depthFunc
    kGlAlphaTest = 1u << 14,     // alphaTest
};
constexpr unsigned kGlFieldCount = 15;

// The wanted state. A default record is the state between render layers, and on the fields
// of kGlFrameDefault the state every frame starts from.
struct GlState {
    std::array<GLenum, 2> texture{GL_TEXTURE_2D, 0};   // the target enabled on unit 0 and 1 (GL_TEXTURE_1D,
                                                        // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_ARB) or 0: none
    bool lighting = false;                // GL_LIGHTING together with GL_LIGHT0
    GLenum shadeModel = GL_FLAT;
    GLenum polygonMode = GL_FILL;         // front and back
    float lineWidth = 1;
    float pointSize = 1;
    bool texGenS = false, texGenT = false;   // sphere-map coordinates generated for s and t
    bool cull = false;
    GLenum cullFace = GL_BACK;            // the faces culled while cull is on
    bool rescaleNormal = false;
    bool blend = false;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    bool depthTest = true;
    GLenum depthFunc = GL_LEQUAL;
    bool alphaTest = false;
};

// The fields gldrv_initState sets at every frame's start and end.
constexpr unsigned kGlFrameDefault = kGlTexture0 | kGlLighting | kGlShadeModel | kGlPolygonMode | kGlCull |
                                     kGlBlend | kGlDepthTest | kGlDepthFunc | kGlAlphaTest;

// Sets the fields of want that mask names, with GL calls only for those that differ from what
// the owner knows (or that it does not know). Leaves the active texture unit as it found it.
void glstate_apply(const GlState& want, unsigned mask);
// Forgets every switch and every texture binding: the next glstate_apply sets each field it is
// given, and the next bind binds.
void glstate_invalidate();

// The GL calls the owner makes, counted; tests read them to see that nothing is set twice.
extern unsigned glstate_calls;
