// The render modes in-process: the state every mode handler leaves for the next layer, and
// the normalization cube map built once, at the first bump layer, from the generated faces.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <vector>

#include "gfx/glstate.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "support/kernel_run.h"

namespace {

class ModesGl : public testing::Test {
protected:
    void SetUp() override
    {
        driver_start();
        render_resetCubeMap();
    }
    void TearDown() override { render_resetCubeMap(); }
    Model model;   // no objects: the handlers' state changes without any drawing
};

GLint integer(GLenum what)
{
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

float number(GLenum what)
{
    GLfloat v = 0;
    glGetFloatv(what, &v);
    return v;
}

}   // namespace

TEST_F(ModesGl, EveryModeLeavesTheStateBetweenLayers)
{
    for (int mode = 0; mode <= 12; ++mode) {
        RenderLayer layer;
        layer.mode = mode;
        layer.width = 4;
        layer.cull = 1;
        layer.cullFace = GL_BACK;
        glEnable(GL_TEXTURE_2D);
        glstate_invalidate();   // changed outside the owner
        render_layerMode(&model, layer);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "mode " << mode;
        // bump leaves 2D texturing off and unit 0 active; every other mode leaves it on
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), mode == kModeBump ? GL_FALSE : GL_TRUE) << "mode " << mode;
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D)) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0)) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S)) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T)) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "mode " << mode << ": the layer's culling is undone";
        EXPECT_EQ(number(GL_LINE_WIDTH), 1.0f) << "mode " << mode;
        EXPECT_EQ(number(GL_POINT_SIZE), 1.0f) << "mode " << mode;
        GLint polygon[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, polygon);
        EXPECT_EQ(polygon[0], GL_FILL) << "mode " << mode;
        EXPECT_EQ(integer(GL_SHADE_MODEL), GL_FLAT) << "mode " << mode;
        EXPECT_FALSE(glIsEnabled(GL_RESCALE_NORMAL)) << "mode " << mode;
    }
    // bump: unit 1 keeps its DOT3 combiner with the cube map switched off
    tex_activeUnit(1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
    GLint combine = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &combine);
    EXPECT_EQ(combine, GL_DOT3_RGB_ARB);
    tex_activeUnit(0);
    tex_reset_bind();
}

TEST_F(ModesGl, TheFirstBumpLayerBuildsTheCubeMapFromTheGeneratedFaces)
{
    ASSERT_EQ(cube_map, -1);
    RenderLayer bump;
    bump.mode = kModeBump;
    render_layerMode(&model, bump);
    ASSERT_NE(cube_map, -1);
    const int built = cube_map;
    render_layerMode(&model, bump);
    EXPECT_EQ(cube_map, built) << "later bump layers reuse it";

    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, static_cast<GLuint>(cube_map));
    std::vector<unsigned char> want(kCubeMapSize * kCubeMapSize * 3), got(want.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face) {
        generateNormalizationCubeMap(face, want.data());
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
        EXPECT_EQ(got, want) << "face " << face;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    tex_reset_bind();
}

// Normals are rescaled while a model draws (a model scaled by its splines keeps its light:
// the model looks test shows it); the switch belongs to the owner of the switches, which puts
// it back off after the layer whatever code outside the owner had made of it, and normalising
// is never turned on.
TEST_F(ModesGl, TheNormalRescaleSwitchIsOffAfterEveryLayer)
{
    // a one-triangle model, so that the drawing routines run
    MeshObject& o = model.objects.emplace_back();
    o.vertices.resize(3);
    o.vertices[1].position[0] = o.vertices[2].position[1] = 1;
    o.cornerPool.resize(3);
    for (uint32_t k = 0; k < 3; ++k) o.cornerPool[k].vertex = k;
    Face& f = o.faces.emplace_back();
    f.cornerCount = 3;
    f.corners = o.cornerPool.data();
    for (bool before : {false, true}) {
        if (before) glEnable(GL_RESCALE_NORMAL);
        else glDisable(GL_RESCALE_NORMAL);
        glstate_invalidate();   // changed outside the owner
        for (int mode : {kModeFlat, kModeShaded, kModeEnvironment}) {
            RenderLayer layer;
            layer.mode = mode;
            render_layerMode(&model, layer);
            EXPECT_EQ(glIsEnabled(GL_RESCALE_NORMAL), GL_FALSE) << "mode " << mode << (before ? ", on before" : "");
            EXPECT_FALSE(glIsEnabled(GL_NORMALIZE)) << "mode " << mode;
        }
    }
    glDisable(GL_RESCALE_NORMAL);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
