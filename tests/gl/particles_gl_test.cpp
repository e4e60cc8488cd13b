// The particle pool drawn in a real context: the billboard corners, one bind per texture
// run, and the state particle_render leaves behind.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "render/particles.h"
#include "resources/texture.h"
#include "support/gl_context.h"

namespace {

int bind_calls = 0;
void counting_bind(GLenum target, GLuint name)
{
    bind_calls++;
    glBindTexture(target, name);
}

class ParticlesGl : public testing::Test {
protected:
    void SetUp() override
    {
        gl_context_open();
        tex_reset();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        tex_glBindTexture = saved_bind;
        tex_reset();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    int texture()
    {
        const int t = tex_new(2, 2, GL_RGB, 3);
        tex_properties(t, kTexNoMipmaps);
        tex_upload(t);
        return t;
    }
    // A system of count slots on two textures; active lists which slots live, on which entry.
    std::unique_ptr<ParticleSystem> system(const std::vector<int>& entry)
    {
        auto ps = particlesystem_init(static_cast<int>(entry.size()), 1);
        ps->textures = {texture(), texture()};
        ps->textureCount = 2;
        for (size_t i = 0; i < entry.size(); i++) {
            ps->particles[i].active = entry[i] >= 0;
            ps->particles[i].texture = entry[i] < 0 ? 0 : entry[i];
            particle_color(ps.get(), static_cast<int>(i), 1, 0, 0, 1);
        }
        return ps;
    }
    void (*saved_bind)(GLenum, GLuint) = tex_glBindTexture;
};

}   // namespace

TEST_F(ParticlesGl, CornersFaceTheViewer)
{
    auto ps = system({0});
    ps->size = 2;
    // the projection maps -4..4 onto the window, so the corners come back in object units
    glMatrixMode(GL_PROJECTION);
    glOrtho(-4, 4, -4, 4, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // feedback returns the quad as polygons (the driver may split it): each vertex as window
    // x, y, z, colour r, g, b, a, texture s, t, r, q
    std::vector<GLfloat> feedback(256);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
    glRenderMode(GL_FEEDBACK);
    particle_render(ps.get());
    const GLint n = glRenderMode(GL_RENDER);
    ASSERT_GT(n, 0);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    std::vector<std::array<float, 4>> corners;   // x, y in object units, s, t
    for (GLint i = 0; i < n;) {
        ASSERT_EQ(feedback[i], GL_POLYGON_TOKEN);
        const int count = static_cast<int>(feedback[i + 1]);
        i += 2;
        for (int c = 0; c < count; c++, i += 11)
            corners.push_back({(feedback[i] - vp[0]) / vp[2] * 8 - 4, (feedback[i + 1] - vp[1]) / vp[3] * 8 - 4,
                               feedback[i + 7], feedback[i + 8]});
    }
    const float want[4][4] = {{-2, 2, 0, 0}, {2, 2, 1, 0}, {2, -2, 1, 1}, {-2, -2, 0, 1}};
    for (const auto& w : want) {
        bool found = false;
        for (const auto& c : corners)
            found |= std::abs(c[0] - w[0]) < 1e-3 && std::abs(c[1] - w[1]) < 1e-3 && c[2] == w[2] && c[3] == w[3];
        EXPECT_TRUE(found) << "corner " << w[0] << "," << w[1] << " with texture " << w[2] << "," << w[3];
    }
    for (const auto& c : corners)
        EXPECT_TRUE(std::abs(std::abs(c[0]) - 2) < 1e-3 && std::abs(std::abs(c[1]) - 2) < 1e-3) << c[0] << "," << c[1];
}

TEST_F(ParticlesGl, RebindsOnlyWhereTheTextureChanges)
{
    struct Case {
        const char* name;
        std::vector<int> entry;   // texture entry per slot, -1 inactive
        int binds;
    };
    const Case cases[] = {
        {"alternating", {0, 1, 0, 1}, 4},
        {"inactive between same", {0, -1, 0, -1, 0}, 1},
        {"two runs", {0, 0, 1, 1, -1, 1}, 2},
        {"none active", {-1, -1}, 0},
    };
    for (const Case& c : cases) {
        auto ps = system(c.entry);
        tex_reset_bind();
        tex_glBindTexture = counting_bind;
        bind_calls = 0;
        particle_render(ps.get());
        tex_glBindTexture = saved_bind;
        EXPECT_EQ(bind_calls, c.binds) << c.name;
    }
}

TEST_F(ParticlesGl, LeavesDepthWritesOnAndColourWhite)
{
    auto ps = system({0, 1});
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    particle_render(ps.get());
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (float c : colour) EXPECT_EQ(c, 1);
    GLboolean arrays = GL_TRUE;
    glGetBooleanv(GL_VERTEX_ARRAY, &arrays);
    EXPECT_EQ(arrays, GL_FALSE);
}
