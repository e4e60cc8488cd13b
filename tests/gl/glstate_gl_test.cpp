// The owner of the GL switches: each field reaches OpenGL, is set only when it differs from
// what the owner last set, and is set again once the owner was told to forget.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gfx/gldriver.h"
#include "gfx/glstate.h"
#include "resources/texture.h"
#include "support/kernel_run.h"

namespace {

// The query fills two values for some states (GL_POLYGON_MODE gives front and back), so two slots
// are provided and only the first is returned.
GLint integer(GLenum what)
{
    GLint v[2] = {};
    glGetIntegerv(what, v);
    return v[0];
}

float number(GLenum what)
{
    GLfloat v[2] = {};
    glGetFloatv(what, v);
    return v[0];
}

bool enabledOnUnit(int unit, GLenum target)
{
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    const bool on = glIsEnabled(target);
    glActiveTextureARB(GL_TEXTURE0_ARB + tex_cache.unit);
    return on;
}

// One field: the change made to a default record, and whether OpenGL shows the changed value.
struct Field {
    std::string name;
    // Mask bit that makes glstate_apply look at this field alone.
    unsigned bit;
    std::function<void(GlState&)> change;
    std::function<bool()> changed;
};

// One entry per field. The static_assert at 303 fails the build when a field is added to GlState
// without an entry here.
const Field fields[] = {
    {"texture 0", kGlTexture0, [](GlState& s) { s.texture[0] = GL_TEXTURE_1D; },
     [] { return enabledOnUnit(0, GL_TEXTURE_1D) && !enabledOnUnit(0, GL_TEXTURE_2D); }},
    {"texture 1", kGlTexture1, [](GlState& s) { s.texture[1] = GL_TEXTURE_CUBE_MAP_ARB; },
     [] { return enabledOnUnit(1, GL_TEXTURE_CUBE_MAP_ARB); }},
    {"lighting", kGlLighting, [](GlState& s) { s.lighting = true; },
     [] { return glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_LIGHT0); }},
    {"shade model", kGlShadeModel, [](GlState& s) { s.shadeModel = GL_SMOOTH; },
     [] { return integer(GL_SHADE_MODEL) == GL_SMOOTH; }},
    {"polygon mode", kGlPolygonMode, [](GlState& s) { s.polygonMode = GL_LINE; },
     [] { return integer(GL_POLYGON_MODE) == GL_LINE; }},
    {"line width", kGlLineWidth, [](GlState& s) { s.lineWidth = 3; }, [] { return number(GL_LINE_WIDTH) == 3; }},
    {"point size", kGlPointSize, [](GlState& s) { s.pointSize = 5; }, [] { return number(GL_POINT_SIZE) == 5; }},
    {"texture generation", kGlTexGen, [](GlState& s) { s.texGenS = s.texGenT = true; },
     [] {
         // Setting texGenS and texGenT alone must also bring the sphere-map mode, so the mode is
         // checked with the switches.
         GLint mode = 0;
         glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
         return glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T) && mode == GL_SPHERE_MAP;
     }},
    {"culling", kGlCull, [](GlState& s) { s.cull = true, s.cullFace = GL_FRONT; },
     [] { return glIsEnabled(GL_CULL_FACE) && integer(GL_CULL_FACE_MODE) == GL_FRONT; }},
    {"normal rescaling", kGlRescaleNormal, [](GlState& s) { s.rescaleNormal = true; },
     [] { return glIsEnabled(GL_RESCALE_NORMAL) == GL_TRUE; }},
    {"blending", kGlBlend, [](GlState& s) { s.blend = true; }, [] { return glIsEnabled(GL_BLEND) == GL_TRUE; }},
    {"blend function", kGlBlendFunc, [](GlState& s) { s.blendSrc = GL_SRC_ALPHA, s.blendDst = GL_ONE; },
     [] { return integer(GL_BLEND_SRC) == GL_SRC_ALPHA && integer(GL_BLEND_DST) == GL_ONE; }},
    {"depth test", kGlDepthTest, [](GlState& s) { s.depthTest = false; },
     [] { return glIsEnabled(GL_DEPTH_TEST) == GL_FALSE; }},
    {"depth function", kGlDepthFunc, [](GlState& s) { s.depthFunc = GL_LESS; },
     [] { return integer(GL_DEPTH_FUNC) == GL_LESS; }},
    {"alpha test", kGlAlphaTest, [](GlState& s) { s.alphaTest = true; },
     [] { return glIsEnabled(GL_ALPHA_TEST) == GL_TRUE; }},
};

}   // namespace

TEST(GlStateGl, EveryFieldIsSetOnlyWhenItDiffersUntilForgotten)
{
    driver_start();
    static_assert(std::size(fields) == kGlFieldCount);
    for (const Field& f : fields) {
        GlState changed;
        f.change(changed);
        // Forgetting first makes the default really reach OpenGL, whatever earlier entries left.
        // This way changed() is known to start false rather than pass by chance.
        glstate_invalidate();
        glstate_apply(GlState{}, f.bit);
        EXPECT_FALSE(f.changed()) << f.name << ": the default record is set";

        // Moving to the changed value must cost at least one call counted by glstate_calls.
        unsigned calls = glstate_calls;
        glstate_apply(changed, f.bit);
        EXPECT_TRUE(f.changed()) << f.name;
        EXPECT_GT(glstate_calls, calls) << f.name;

        // Every other frame field goes back to its default, which must not disturb this field's
        // record. Repeating the same value, with other fields applied in between, must then add
        // zero calls.
        glstate_apply(GlState{}, kGlFrameDefault & ~f.bit);
        calls = glstate_calls;
        glstate_apply(changed, f.bit);
        glstate_apply(GlState{}, kGlFrameDefault & ~f.bit);   // other fields do not touch this one
        glstate_apply(changed, f.bit);
        EXPECT_TRUE(f.changed()) << f.name;
        EXPECT_EQ(glstate_calls, calls) << f.name << ": set again although nothing differs";

        // put back by code outside the owner: the owner believes it still set until it forgets
        glstate_apply(GlState{}, f.bit);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glstate_apply(changed, f.bit);
        glPopAttrib();
        glstate_apply(changed, f.bit);
        EXPECT_FALSE(f.changed()) << f.name << ": the owner cannot see what others change";
        // After forgetting, the same record differs from what the owner knows, so it is sent
        // again.
        glstate_invalidate();
        glstate_apply(changed, f.bit);
        EXPECT_TRUE(f.changed()) << f.name << ": set again after the owner forgot";
        glstate_apply(GlState{}, f.bit);
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB) << f.name << ": the active unit is kept";
    }
    // An invalid enum or value from any field's setter would show here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A frame starts from the default state whatever the code before it left behind.
TEST(GlStateGl, TheFrameStartForgetsWhatCodeOutsideTheOwnerChanged)
{
    driver_start();
    GlState s;
    s.lighting = true;
    // The owner now records lighting on.
    glstate_apply(s, kGlLighting);
    glDisable(GL_LIGHTING);   // outside the owner: it still believes lighting on
    glEnable(GL_BLEND);
    gldrv_initState();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glstate_apply(s, kGlLighting);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "the frame start left the owner knowing lighting off";
    glstate_apply(GlState{}, kGlLighting);
}
