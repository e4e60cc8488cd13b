// Distortion and layout effects run in-process on a real window (640 x 480, no band): the
// load-time refusals with their messages, bad input that must play without a GL error, the
// state each effect leaves, and the timing of efxRepeat frame by frame, watched through
// the current colour (efxColor) and the fog switch (efxFog) of the repeated type.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "resources/texture.h"
#include "sections/section_types.h"
#include "support/demo_folder.h"
#include "support/kernel_run.h"

namespace {

struct SectionDraft {
    std::string type;
    std::vector<float> params;
    std::vector<std::string> strings = {};
    std::vector<std::string> splines = {};   // file contents, one key line each
};

class DistortGl : public testing::Test {
protected:
    void SetUp() override
    {
        driver_start(640, 480, 0);
        demoSystem.config.bpm = 120;
        preload_efxDeform();
        mySection = nullptr;
    }
    void TearDown() override { mySection = nullptr; }

    // A section from second 0 to 1 on layer 2, as the parser and the loading pass leave it.
    Section& make(const SectionDraft& draft)
    {
        Section& s = sections.emplace_back();
        s.type = getSectionByName(draft.type.c_str());
        s.start = 0, s.end = 1, s.duration = 1, s.layer = 2;
        s.paramCount = static_cast<int>(draft.params.size());
        for (size_t i = 0; i < draft.params.size(); i++) s.param[i] = draft.params[i];
        s.stringCount = static_cast<int>(draft.strings.size());
        for (size_t i = 0; i < draft.strings.size(); i++) s.string[i] = draft.strings[i];
        s.splineCount = static_cast<int>(draft.splines.size());
        for (size_t i = 0; i < draft.splines.size(); i++) {
            const std::string name = "s" + std::to_string(splineFiles++) + ".spl", file = dir.file(name);
            dir.write(name, draft.splines[i] + "\n");
            s.splineFile[i] = file;
            s.splineDuration[i] = 1;
            s.spline[i] = motion_load(file);
            motion_setDuration(*s.spline[i], 1);
        }
        return s;
    }
    // The message of the fatal error the load stops with, or "" when it loads.
    std::string load_error(const SectionDraft& draft) { return kernel_loadError(make(draft)); }
    void op(Section& s, SectionOp SectionType::*which) { kernel_op(s, which); }
    // One frame at demo second `now`, as the kernel draws it: render, then the clock.
    void frame(Section& s, float now)
    {
        demoSystem.clock.runTime = now;
        gldrv_initRender(1);
        tex_reset_bind();
        op(s, &SectionType::render);
        s.elapsed = now - s.start;
        gldrv_initRender(0);
    }

    DemoFolder dir;
    std::deque<Section> sections;
    int splineFiles = 0;
};

}   // namespace

TEST_F(DistortGl, LoadRefusals)
{
    GLint maxOrder = 0;
    glGetIntegerv(GL_MAX_EVAL_ORDER, &maxOrder);
    const std::string order = std::to_string(maxOrder), at = " (2, 0.000000 -> 1.000000): ";
    auto grid = [&](int n) {
        return "grid size " + std::to_string(n) + " out of range 2 to " + order + " (the driver's largest evaluator order)";
    };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        SectionDraft draft;
        std::string error;   // after the section's type, layer and times
    } cases[] = {
        {{"efxDeform", {4, 32}}, "3 params needed"},
        {{"efxDeform", {1, 32, 32}}, grid(1)},
        {{"efxDeform", {0, 32, 32}}, grid(0)},
        {{"efxDeform", {float(maxOrder + 1), 32, 32}}, grid(maxOrder + 1)},
        {{"efxDeform", {-1, 32, 32}}, grid(255)},   // kept in 8 bits
        {{"efxDeform", {4, 0, 32}}, "mesh steps must be 1 to 255"},
        {{"efxDeform", {4, 32, 256}}, "mesh steps must be 1 to 255"},
        {{"efxSwirl", {0, 1}, {}, {"0.5 0.5 0.1 1"}}, "3 params needed"},
        {{"efxSwirl", {0, 1, 1}}, "1 spline needed"},
        {{"efxSwirl", {0, 1, 1}, {}, {"0", "0"}}, "1 spline needed"},
        {{"efxRenderMesh", {1, 1, 1, 1}}, "3 params needed"},
        {{"efxViewport", {}}, "1 or 2 splines needed"},
        {{"efxViewport", {}, {}, {"0", "0", "0"}}, "1 or 2 splines needed"},
        {{"efxRepeat", {2, 1}, {"efxColor"}}, "3 float(s) needed"},
        {{"efxRepeat", {2, 1, 0}}, "1 string(s) needed"},
        {{"efxRepeat", {2, 1, 0}, {"efxNothing"}}, "unknown section 'efxNothing'"},
        {{"efxRepeat", {2, 1, 0}, {"efxrepeat"}}, "section type 'efxrepeat' cannot be repeated"},
        {{"efxRepeat", {2, 1, 0}, {"Loading"}}, "section type 'Loading' cannot be repeated"},
        {{"efxRepeat", {0, 1, 0}, {"efxInverse"}}, "the period (param 0) must be a positive number of seconds"},
        {{"efxRepeat", {-1, 1, 0}, {"efxInverse"}}, "the period (param 0) must be a positive number of seconds"},
        {{"efxRepeat", {inf, 1, 0}, {"efxInverse"}}, "the period (param 0) must be a positive number of seconds"},
        {{"efxRepeat", {2, 0, 0}, {"efxInverse"}}, "the length (param 1) must be a positive number of seconds"},
        {{"efxRepeat", {2, -3, 0}, {"efxInverse"}}, "the length (param 1) must be a positive number of seconds"},
        {{"efxRepeat", {2, 1, -inf}, {"efxInverse"}}, "the time offset (param 2) must be a number of seconds"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.draft), c.draft.type + at + c.error);
    // the repeated type's own checks name the repeated type
    EXPECT_EQ(load_error({"efxRepeat", {2, 1, 0, 1, 1}, {"efxFader"}}), "efxFader" + at + "8 params needed");
    EXPECT_EQ(mySection, nullptr) << "the caller's section is put back";
}

TEST_F(DistortGl, BadInputPlaysWithoutGlErrors)
{
    const SectionDraft cases[] = {
        {"efxSwirl", {1, 1, 1}, {}, {"0.5"}},                    // too few channels: 0 for the rest
        {"efxDeform", {4, -1, 255}, {}, {"1 1"}},                 // 255 steps up and across
        {"efxDeform", {4, 3, 3}, {}, {"1e30 -1e30 5 5 5"}},       // indices beyond any int
        {"efxDeform", {2, 1, 1}, {}, {"1 1 -50 -50 0"}},
        {"efxViewport", {}, {}, {"0 0"}},                         // no width: one pixel
        {"efxViewport", {}, {}, {"-0.5 -0.5 -1 -1", "1 0 0 1"}},  // negative size
        {"efxViewport", {}, {}, {"0 0 9 9"}},                     // far beyond the render target
        {"efxRenderMesh", {-7, 1, 1}},
        {"efxRenderMesh", {7, 1, 1}},
        {"efxRepeat", {1e30f, 1, 0}, {"efxInverse"}},             // one repetition in the whole run
        {"efxRepeat", {1e-6f, 1e-7f, -3}, {"efxInverse"}},        // far shorter than a frame
    };
    for (const SectionDraft& draft : cases) {
        Section& s = make(draft);
        op(s, &SectionType::load);
        s.elapsed = 0;
        op(s, &SectionType::init);
        for (float t : {0.f, 0.25f, 0.5f, 0.75f, 0.9999f}) frame(s, t);
        op(s, &SectionType::end);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << draft.type << " " << draft.params.size();
    }
}

TEST_F(DistortGl, EffectsLeaveTheStateTheyFound)
{
    const SectionDraft cases[] = {
        {"efxDeform", {4, 8, 8}, {}, {"1 1 10 10 0"}},
        {"efxSwirl", {1, 1, 0.5f}, {}, {"0.5 0.5 0.3 2"}},
        {"efxRenderMesh", {4, 0.5f, 1}},
        {"efxViewport", {}, {}, {"0.1 0.1 0.5 0.5", "1 0 0 1"}},
    };
    for (const SectionDraft& draft : cases) {
        Section& s = make(draft);
        s.blend = 1, s.blendSrc = GL_SRC_ALPHA, s.blendDst = GL_ONE_MINUS_SRC_ALPHA;
        op(s, &SectionType::load);
        op(s, &SectionType::init);
        demoSystem.clock.runTime = 0.5f, s.elapsed = 0.5f;
        gldrv_initRender(1);
        op(s, &SectionType::render);
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << draft.type;
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << draft.type;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << draft.type;
        EXPECT_FALSE(glIsEnabled(GL_MAP2_VERTEX_3)) << draft.type;
        EXPECT_FALSE(glIsEnabled(GL_MAP2_TEXTURE_COORD_2)) << draft.type;
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << draft.type;
        gldrv_initRender(0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << draft.type;
    }
    // the viewport's narrowing lasts until the driver recomputes the geometry
    Section& v = make({"efxViewport", {}, {}, {"0.25 0.5 0.5 0.25"}});
    op(v, &SectionType::load);
    gldrv_initRender(1);
    op(v, &SectionType::render);
    EXPECT_EQ(glDriver.geometry.viewportX, 160);
    EXPECT_EQ(glDriver.geometry.viewportY, 240);
    EXPECT_EQ(glDriver.geometry.viewportWidth, 319);
    EXPECT_EQ(glDriver.geometry.viewportHeight, 119);
    EXPECT_FLOAT_EQ(glDriver.geometry.rttU, 319.f / glDriver.settings.rttWidth);
    EXPECT_FLOAT_EQ(glDriver.geometry.rttV, 119.f / glDriver.settings.rttHeight);
    gldrv_initRender(0);
    EXPECT_EQ(glDriver.geometry.viewportX, 0);
    EXPECT_EQ(glDriver.geometry.viewportWidth, 640);
    EXPECT_EQ(glDriver.geometry.viewportHeight, 480);
}

TEST_F(DistortGl, RepeatTimingFrameByFrame)
{
    // efxColor sets the current colour when it renders: a frame that leaves it black drew nothing
    struct Case {
        const char* name;
        std::vector<float> params;   // period, length, time offset
        float start;                 // of the wrapper
        std::vector<std::pair<float, bool>> frames;   // demo second, inner render runs
    } cases[] = {
        // one repetition follows the other without a frame between them
        {"length cut at the period", {1, 3, 0}, 0,
         {{0, true}, {0.5f, true}, {1.0f, true}, {1.1f, true}, {1.2f, true}, {2.05f, true}, {2.1f, true}}},
        {"length of the period", {1, 1, 0}, 0, {{0, true}, {0.96f, true}, {1.0f, true}, {1.04f, true}, {2.0f, true}}},
        {"a gap after each repetition", {2, 0.5f, 0}, 1,
         {{1, true}, {1.5f, true}, {1.6f, false}, {2.9f, false}, {3.0f, true}, {3.5f, true}, {3.51f, false}}},
        // the frame after the jump lies in a repetition, which starts there
        {"repetitions missed between two frames are skipped", {1, 0.5f, 0}, 0,
         {{0, true}, {5.2f, true}, {5.3f, true}, {5.6f, false}, {6.0f, true}}},
    };
    for (const Case& c : cases) {
        std::vector<float> params = c.params;
        params.insert(params.end(), {1, 1, 1});
        Section& s = make({"efxRepeat", params, {"efxColor"}});
        s.start = c.start, s.end = 100, s.duration = s.end - s.start;
        op(s, &SectionType::load);
        s.elapsed = 0;
        demoSystem.clock.runTime = c.start;
        op(s, &SectionType::init);
        for (auto [now, drawn] : c.frames) {
            glColor3f(0, 0, 0);
            frame(s, now);
            GLfloat color[4];
            glGetFloatv(GL_CURRENT_COLOR, color);
            EXPECT_EQ(color[0] == 1, drawn) << c.name << " at second " << now;
        }
    }
}

TEST_F(DistortGl, RepeatInitEachRepetitionEndOnce)
{
    // efxFog switches the fog on in its init and off in its end
    Section& s = make({"efxRepeat", {1, 0.5f, 0.25f, 0, 0, 1, 1, 1, 2}, {"efxFog"}});
    s.end = 4, s.duration = 4;
    op(s, &SectionType::load);
    s.elapsed = 0, demoSystem.clock.runTime = 0;
    op(s, &SectionType::init);
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "the wrapper's init starts no repetition";
    std::vector<int> inits;
    for (int k = 0; k < 16; k++) {
        const float now = k * 0.25f;
        glDisable(GL_FOG);
        frame(s, now);
        if (glIsEnabled(GL_FOG)) inits.push_back(k);
    }
    EXPECT_EQ(inits, (std::vector<int>{0, 4, 8, 12})) << "one init at the start of every period";
    glEnable(GL_FOG);
    op(s, &SectionType::end);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}
