// The camera and light sections in-process: the matrices a camera spline loads, the roll of
// a 13th channel, the load values kept for channels a short spline lacks, the OpenGL light
// a light section drives and switches off, and the refusals at load.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gldriver_record.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "support/kernel_run.h"

namespace {

class Scene : public testing::Test {
protected:
    // SetUp opens the driver before each test, so every section is built and rendered against a
    // live context.
    void SetUp() override { driver_start(); }

    // A section of the type with the params and one-key splines given (each a key line).
    Section& make(const char* type, std::vector<float> params, std::vector<std::string> splines)
    {
        // Sections live behind unique_ptr, so each one keeps its heap address while the vector
        // grows, and a reference returned by an earlier make stays valid.
        Section& s = *sections.emplace_back(std::make_unique<Section>());
        s.type = getSectionByName(type);
        s.start = 0, s.end = 10, s.duration = 10;
        s.paramCount = static_cast<int>(params.size());
        for (size_t i = 0; i < params.size(); i++) s.param[i] = params[i];
        s.splineCount = static_cast<int>(splines.size());
        for (size_t i = 0; i < splines.size(); i++) {
            // Spline files are numbered across every make call on the fixture (s0.spl, s1.spl,
            // ...), so several sections in one test never overwrite each other's keys.
            const std::string name = "s" + std::to_string(files++) + ".spl";
            dir.write(name, splines[i] + "\n");
            s.spline[i] = motion_load(dir.file(name));
            // Each one-key spline is stretched over the section's 10-unit duration.
            motion_setDuration(*s.spline[i], 10);
        }
        return s;
    }
    std::string load_error(Section& s) { return kernel_loadError(s); }
    void op(Section& s, SectionOp SectionType::*which) { kernel_op(s, which); }

    DemoFolder dir;
    std::vector<std::unique_ptr<Section>> sections;
    int files = 0;
};

std::vector<float> matrix(GLenum which)
{
    // glGetFloatv fills the 16 values column by column, the order OpenGL keeps matrices in.
    std::vector<float> m(16);
    glGetFloatv(which, m.data());
    return m;
}

// The projection and view of gluPerspective and gluLookAt (after a roll about the view axis).
void expect_view(float fov, float znear, float zfar, const float eye[3], const float at[3], float roll)
{
    // The section's matrices are read first because the glu calls below overwrite both projection
    // and modelview with the reference ones.
    const std::vector<float> projection = matrix(GL_PROJECTION_MATRIX), view = matrix(GL_MODELVIEW_MATRIX);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, glDriver.geometry.aspect, znear, zfar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The roll comes before gluLookAt, so it turns about the view axis after the look-at; a roll
    // of 30 is applied as -30 degrees about z.
    glRotatef(-roll, 0, 0, 1);
    gluLookAt(eye[0], eye[1], eye[2], at[0], at[1], at[2], 0, 1, 0);
    const std::vector<float> wantProjection = matrix(GL_PROJECTION_MATRIX), wantView = matrix(GL_MODELVIEW_MATRIX);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(projection[i], wantProjection[i], 1e-4) << "projection element " << i;
        EXPECT_NEAR(view[i], wantView[i], 1e-4) << "view element " << i;
    }
}

}   // namespace

TEST_F(Scene, CameraLoadsTheSplinesViewAndProjection)
{
    const float eye[3] = {1, 2, 3}, at[3] = {4, -5, 6}, origin[3] = {0, 0, 0}, ahead[3] = {0, 0, -100};
    struct Case {
        const char* key;
        float fov, znear, zfar;
        const float *eye, *at;
        // A 12-channel key reads as eye (1 2 3), three zero channels, target (4 -5 6), then fov,
        // near and far; the key "1 2 3" sets only the eye and keeps the load values fov 90, near
        // 0.1, far 500 and target (0, 0, -100).
        float roll;
    } cases[] = {
        {"1 2 3 0 0 0 4 -5 6 60 1 200", 60, 1, 200, eye, at, 0},
        {"1 2 3 0 0 0 4 -5 6 60 1 200 30", 60, 1, 200, eye, at, 30},       // a 13th channel rolls
        {"1 2 3 0 0 0 4 -5 6 60 1 200 30 7", 60, 1, 200, eye, at, 0},      // 14 channels: no roll
        {"1 2 3", 90, 0.1f, 500, eye, ahead, 0},                            // short: load values
        {"0 0 0 0 0 0 0 0 -100", 90, 0.1f, 500, origin, ahead, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Section& s = make("camera", {0}, {c.key});
        ASSERT_EQ(load_error(s), "");
        // The current camera is cleared first, so the ASSERT_NE proves this render set it.
        demoSystem.frame.currentCamera = nullptr;
        op(s, &SectionType::render);
        ASSERT_NE(demoSystem.frame.currentCamera, nullptr);
        EXPECT_FLOAT_EQ(demoSystem.frame.currentCamera->target[0], c.at[0]);
        expect_view(c.fov, c.znear, c.zfar, c.eye, c.at, c.roll);
    }
}

TEST_F(Scene, FlyingCameraIgnoresItsSpline)
{
    camera_reset();
    // Param 1 selects the flying camera: the spline's fov 60 and eye (1, 2, 3) are ignored, and
    // the default view from the origin towards (0, 0, -100) is expected.
    Section& s = make("camera", {1}, {"1 2 3 0 0 0 4 -5 6 60 1 200"});
    ASSERT_EQ(load_error(s), "");
    op(s, &SectionType::render);
    const float origin[3] = {0, 0, 0}, ahead[3] = {0, 0, -100};
    expect_view(90, 0.1f, 500, origin, ahead, 0);

    // in debug mode the keys fly it: C prints its 13 channels, H moves it forward
    demoSystem.config.debug = 1;
    // A fixed frame time of 0.1 gives the H key a nonzero step to move by.
    demoSystem.clock.frameTime = 0.1f;
    demoSystem.input.keys[SDLK_c] = 1;
    testing::internal::CaptureStdout();
    op(s, &SectionType::render);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 -100.000000 "
              "90.000000 0.100000 500.000000 0.000000\n");
    demoSystem.input.keys[SDLK_h] = 1;
    op(s, &SectionType::render);
    demoSystem.input.keys[SDLK_h] = 0;
    // Debug is switched off again so that later tests start without the edit keys.
    demoSystem.config.debug = 0;
    camera_reset();
    EXPECT_LT(demoSystem.frame.currentCamera->position[2], 0) << "flown forward, down -z";
    EXPECT_LT(demoSystem.frame.currentCamera->target[2], -100);
}

TEST_F(Scene, LightDrivesItsOpenGLLightUntilTheSectionEnds)
{
    // Param 7.9 truncates to light 7. The first spline's nine channels are ambient, diffuse and
    // specular RGB, each read back with alpha 1; the second gives the direction, read back with w
    // 0.
    Section& s = make("light", {7.9f}, {"0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9", "1 2 3"});
    ASSERT_EQ(load_error(s), "");
    // Light 7 is disabled first, so the enabled check shows that the render turned it on.
    glDisable(GL_LIGHT7);
    glMatrixMode(GL_MODELVIEW);
    // With an identity modelview, the light position comes back as (1, 2, 3, 0); otherwise OpenGL
    // would store it transformed into eye coordinates.
    glLoadIdentity();
    op(s, &SectionType::render);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT7));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT6));
    struct Want {
        GLenum what;
        float value[4];
    } wants[] = {
        {GL_AMBIENT, {0.1f, 0.2f, 0.3f, 1}},
        {GL_DIFFUSE, {0.4f, 0.5f, 0.6f, 1}},
        {GL_SPECULAR, {0.7f, 0.8f, 0.9f, 1}},
        {GL_POSITION, {1, 2, 3, 0}},   // directional
    };
    for (const Want& w : wants) {
        float got[4];
        glGetLightfv(GL_LIGHT7, w.what, got);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], w.value[i], 1e-6) << w.what << " " << i;
    }
    op(s, &SectionType::end);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT7));
}

// Refusals cover the spline count, the param count, and light indices outside 0..7. An index of
// -0.5 truncates to 0 and loads, while -1 and 1e30 are refused.
TEST_F(Scene, LoadRefusals)
{
    const std::string key12 = "0 0 0 0 0 0 0 0 -100 90 0.1 500", colours = "1 1 1 1 1 1 1 1 1", dir3 = "0 0 1";
    struct Case {
        const char* type;
        std::vector<float> params;
        std::vector<std::string> splines;
        const char* message;   // "" loads
    } cases[] = {
        {"camera", {0}, {}, "1 spline needed"},
        {"camera", {0}, {key12, key12}, "1 spline needed"},
        {"camera", {}, {key12}, "1 float needed"},
        {"camera", {0, 1}, {key12}, "1 float needed"},
        {"light", {}, {colours, dir3}, "1 param needed"},
        {"light", {0}, {colours}, "2 splines needed"},
        {"light", {8}, {colours, dir3}, "Invalid light index"},
        {"light", {-1}, {colours, dir3}, "Invalid light index"},
        {"light", {1e30f}, {colours, dir3}, "Invalid light index"},
        {"light", {-0.5f}, {colours, dir3}, ""},   // truncated towards zero: light 0
        {"light", {0}, {colours, dir3}, ""},
    };
    for (const Case& c : cases) {
        Section& s = make(c.type, c.params, c.splines);
        const std::string got = load_error(s);
        // An expected message must follow ": " in the load error, since the error starts with a
        // location; an empty message means the load must report nothing.
        if (*c.message)
            EXPECT_NE(got.find(std::string(": ") + c.message), std::string::npos) << c.type << ": " << got;
        else
            EXPECT_EQ(got, "") << c.type;
    }
}
