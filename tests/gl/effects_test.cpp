// Blur and glow effects with a real window (640 x 480, panoramic: the frame is the band
// (0, 60, 640, 360)). Each test draws a frame it can reason about (an edge, a square, a
// uniform colour), runs a filter or a section's operations on it as the kernel would, and
// reads the pixels back: edge profiles against the taps the offset sequence implies, sums
// and clamps of the glows, the zoomed copies, the feedback of the motion blurs, and the
// state each effect leaves.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "effects/filters.h"
#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/section_types.h"
#include "support/kernel_run.h"

namespace {

// The 480-row window minus the 360-row band leaves 60 rows of bar below it, hence kFrameY. kFrameW
// and kFrameH also turn pixel rectangles into camera_set2d's unit square.
constexpr int kFrameW = 640, kFrameH = 360, kFrameY = 60;   // the band inside the window
constexpr int kEdge = 320;                                  // first white column of the edge frame
constexpr int kRow = 180;                                   // the row profiles are read on

// ---------------------------------------------------------------- frames

struct Rect {
    int x0, y0, x1, y1;   // frame pixels, y from the bottom of the band; x1, y1 exclusive
    float r, g, b;
};
// Helpers for the usual rectangles: the whole band in one colour, a grey band, and a white square
// whose exclusive ends make it exactly size pixels on a side.
Rect whole(float r, float g, float b) { return {0, 0, kFrameW, kFrameH, r, g, b}; }
Rect grey(float c) { return whole(c, c, c); }
Rect white_square(int x0, int y0, int size) { return {x0, y0, x0 + size, y0 + size, 1, 1, 1}; }

// Starts a frame as the kernel does and draws flat rectangles over black, untextured.
void draw_frame(std::initializer_list<Rect> rects)
{
    // Pixel coordinates become unit coordinates; e.g. x 320 becomes 0.5. Depth test is off while
    // drawing, so later rectangles in the list simply cover earlier ones. Afterwards texturing and
    // depth test are switched back on and the bind cache is reset, so the effect under test starts
    // from the driver's usual state.
    gldrv_initRender(1);
    camera_set2d();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    for (const Rect& r : rects) {
        const float x0 = float(r.x0) / kFrameW, x1 = float(r.x1) / kFrameW;
        const float y0 = float(r.y0) / kFrameH, y1 = float(r.y1) / kFrameH;
        glColor3f(r.r, r.g, r.b);
        glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    camera_restore();
    tex_reset_bind();
}

// The edge frame: black columns 0 to 319, white columns 320 to 639, full height.
void draw_edge_frame() { draw_frame({{kEdge, 0, kFrameW, kFrameH, 1, 1, 1}}); }

// The band read back in one piece.
struct Pixels {
    std::vector<unsigned char> rgb;
    // Row-major with the bottom row of the band first, as glReadPixels returns it. c picks red,
    // green or blue and defaults to red.
    int at(int x, int y, int c = 0) const { return rgb[(static_cast<size_t>(y) * kFrameW + x) * 3 + c]; }
    // Byte-exact equality over the whole band.
    bool operator==(const Pixels& o) const { return rgb == o.rgb; }
};

Pixels grab()
{
    Pixels p;
    p.rgb.resize(static_cast<size_t>(kFrameW) * kFrameH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads only the band, starting at window row kFrameY, so Pixels coordinates are frame
    // coordinates.
    glReadPixels(0, kFrameY, kFrameW, kFrameH, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    return p;
}

// Largest channel difference between two grabs over a region.
int max_difference(const Pixels& a, const Pixels& b, int x0 = 0, int y0 = 0, int x1 = kFrameW, int y1 = kFrameH)
{
    // Zero means identical over the region. x1 and y1 are exclusive, as in Rect.
    int worst = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(a.at(x, y, c) - b.at(x, y, c)));
    return worst;
}

// Red values of one row, used only in failure messages.
std::string row_text(const Pixels& p, int x0, int x1, int y = kRow)
{
    std::string s;
    for (int x = x0; x < x1; x++) s += std::to_string(p.at(x, y)) + " ";
    return s;
}

// Clamps to [0, 1] before scaling, so sums above full scale read as 255; e.g. 0.25 gives 63.75,
// rounded to 64.
int to_byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// ---------------------------------------------------------------- blur taps

// Weights of a blur by pixel offset; passes combine by convolution.
using Kernel = std::map<int, double>;

Kernel convolve(const Kernel& a, const Kernel& b)
{
    // Each pair of taps adds its product at the summed offset; e.g. ext_pass(1) with itself gives
    // 1/16, 4/16, 6/16, 4/16, 1/16 at offsets -2..2.
    Kernel out;
    for (const auto& [i, wa] : a)
        for (const auto& [j, wb] : b) out[i + j] += wa * wb;
    return out;
}

// Two-unit blur: a quarter of each side tap, half of the frame.
Kernel ext_pass(int o) { return {{-o, 0.25}, {0, 0.5}, {o, 0.25}}; }
// Single-unit blur: the tap at -o with alpha 0.5, then the tap at +o with alpha 0.33 on top.
Kernel single_pass(int o) { return {{-o, 0.67 * 0.5}, {0, 0.67 * 0.5}, {o, 0.33}}; }

// Starts from the identity and convolves one pass per offset; radius 3 gives offsets 1, 2, 3 and a
// kernel reaching 6 pixels each way. single_pass's weights (0.335, 0.335, 0.33) sum to 1 like
// ext_pass's, so a uniform frame keeps its value.
Kernel blur_kernel(float radius, Kernel (*pass)(int))
{
    Kernel k{{0, 1.0}};
    for (float o : filter_blurOffsets(radius)) k = convolve(k, pass(static_cast<int>(o)));
    return k;
}

// The map is ordered, so its last key is the largest offset. With symmetric passes that is the
// reach on each side.
int support(const Kernel& k) { return k.rbegin()->first; }

// A blurred indicator of [from, to) along one axis, at position x.
double blurred_interval(const Kernel& k, int x, int from, int to)
{
    // Sums the weights of taps that land inside [from, to). At x = 319 with ext_pass(1), only the
    // +1 tap lands on the white side, giving 0.25, i.e. 64 after to_byte.
    double sum = 0;
    for (const auto& [offset, w] : k)
        if (x + offset >= from && x + offset < to) sum += w;
    return sum;
}

// ---------------------------------------------------------------- state

struct GlState {
    bool blend = false, depthTest = false, texture0 = false, texture1 = false;
    GLint blendSrc = 0, blendDst = 0, blendEquation = 0, activeUnit = 0;
    float colour[4] = {};
};

GlState read_state()
{
    GlState s;
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetIntegerv(GL_BLEND_EQUATION, &s.blendEquation);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &s.activeUnit);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    // glIsEnabled(GL_TEXTURE_2D) answers only for the active unit, so each unit is selected in
    // turn. The unit read at the start is made active again so taking the snapshot does not change
    // the state it describes.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    s.texture1 = glIsEnabled(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    s.texture0 = glIsEnabled(GL_TEXTURE_2D);
    glActiveTextureARB(s.activeUnit);
    return s;
}

void expect_colour(const GlState& s, float r, float g, float b, float a)
{
    EXPECT_NEAR(s.colour[0], r, 1e-3);
    EXPECT_NEAR(s.colour[1], g, 1e-3);
    EXPECT_NEAR(s.colour[2], b, 1e-3);
    EXPECT_NEAR(s.colour[3], a, 1e-3);
}

void expect_unit0_only(const GlState& s)
{
    EXPECT_EQ(s.activeUnit, GL_TEXTURE0_ARB);
    EXPECT_TRUE(s.texture0);
    EXPECT_FALSE(s.texture1);
}

// Checks that the texture bind cache holds the values these tests treat as nothing bound:
// tex_current all ones and env_mode -1.
void expect_bind_cache_forgotten()
{
    EXPECT_EQ(tex_current, ~0u);
    EXPECT_EQ(env_mode, -1);
}

float depth_at(int x, int y)
{
    float d = -1;
    // Takes window coordinates, hence the kFrameY offset. -1 lies outside the depth range, so a
    // read that writes nothing cannot match any expectation.
    glReadPixels(x, kFrameY + y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

// A depth value no section wrote, to see whether an effect clears the depth buffer.
void fill_depth(float value)
{
    // The clear depth goes back to 1.0 so a later clear by an effect writes 1.0, which the tests
    // check as "depth cleared"; 0.25 marks a buffer left alone.
    glClearDepth(value);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
}

// ---------------------------------------------------------------- sections

int type_of(const char* name)
{
    // A negative result means the section table does not know the name; the expectation reports
    // which name.
    const int type = getSectionByName(name);
    EXPECT_GE(type, 0) << name;
    return type;
}

class Effects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Textures from the previous test are freed before the driver starts, so texture indices
        // and tex_count begin fresh. Effect code runs with mySection pointing at this fixture's
        // section. A duration of 10 makes elapsed 5 the half-way point.
        tex_freeAll();
        driver_start();
        mySection = &section;
        section.duration = 10;
        section.end = 10;
    }
    void TearDown() override
    {
        mySection = nullptr;
        tex_freeAll();
        // Pending GL errors are drained so one test's errors cannot surface in a later test's
        // checks.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void setup(const char* type, std::initializer_list<float> params) { setup(type, std::vector<float>(params)); }
    // Only params.size() values are written. Older entries past that stay in the array, but
    // paramCount excludes them.
    void setup(const char* type, const std::vector<float>& params)
    {
        section.type = type_of(type);
        section.paramCount = static_cast<int>(params.size());
        int i = 0;
        for (float p : params) section.param[i++] = p;
    }
    void blend(GLenum src, GLenum dst)
    {
        // Switches the section's blend line on, and it stays on for later runs in the same test;
        // AccumWithoutCopiesChangesNothing therefore resets section.blend itself.
        section.blend = 1;
        section.blendSrc = src;
        section.blendDst = dst;
    }
    // Looks up the section's load, init, render and end functions by its type index.
    const SectionType& ops() const { return sectionFunction[section.type]; }
    void load() { section_call(section, ops().load); }
    void init() { section_call(section, ops().init); }
    void render()
    {
        tex_reset_bind();   // as the kernel does before every section
        section_call(section, ops().render);
    }
    void end() { section_call(section, ops().end); }
    void run(const char* type, std::initializer_list<float> params) { run(type, std::vector<float>(params)); }
    void run(const char* type, const std::vector<float>& params)
    {
        // Calls load, init and render in the kernel's order, so one run is the first frame of a
        // freshly loaded section.
        setup(type, params);
        load();
        init();
        render();
    }

    // The caller's set-up of the filters: unit view, no depth test, blending over.
    template <class F> void with_filter_setup(F filter)
    {
        camera_set2d();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The filter runs between camera_set2d and camera_restore, so it draws in the unit square
        // with depth test off and over-blending on.
        filter();
        camera_restore();
    }

    // One Section per test, reused across loop iterations: fields a case sets carry over to the
    // next case unless reset.
    Section section;
};

// Each pixel of a row against the blurred edge, and exactly unchanged beyond the taps.
void expect_edge_profile(const Pixels& p, const Kernel& k, int tolerance, const std::string& label)
{
    // The column just past the reach on the black side must be exactly 0, and the first column
    // whose taps all land on white must be exactly 255. Each pixel between them is the kernel
    // weight on the white side; e.g. ext_pass(1) gives 64 at column 319 and 191 at column 320.
    const int s = support(k);
    EXPECT_EQ(p.at(kEdge - s - 1, kRow), 0) << label << ": " << row_text(p, kEdge - s - 3, kEdge + s + 3);
    EXPECT_EQ(p.at(kEdge + s, kRow), 255) << label << ": " << row_text(p, kEdge - s - 3, kEdge + s + 3);
    for (int x = kEdge - s; x < kEdge + s; x++) {
        const int expected = to_byte(blurred_interval(k, x, kEdge, kFrameW));
        EXPECT_NEAR(p.at(x, kRow), expected, tolerance)
            << label << " at x = " << x << ": " << row_text(p, kEdge - s - 3, kEdge + s + 3);
    }
}

}   // namespace

// ---------------------------------------------------------------- offsets

TEST(EffectsOffsets, DoubledAndCappedAtTheRadius)
{
    // Offsets double from 1 and stop at the radius, which ends the list even when it is not a
    // power of two: 5 gives 1, 2, 4, 5 and 2.5 gives 1, 2, 2.5. A radius of 1 or less, a negative
    // one or NaN still gives the single offset 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float radius;
        std::vector<float> offsets;
    } cases[] = {
        {0, {1}},           {1, {1}},           {0.5f, {1}},           {-3, {1}},
        {nan, {1}},         {2, {1, 2}},        {2.5f, {1, 2, 2.5f}},  {3, {1, 2, 3}},
        {5, {1, 2, 4, 5}},  {8, {1, 2, 4, 8}},  {16, {1, 2, 4, 8, 16}},
    };
    for (const Case& c : cases) EXPECT_EQ(filter_blurOffsets(c.radius), c.offsets) << "radius " << c.radius;
    // After 4 the next offset would be 8, capped at the radius 5. At the radius itself the answer
    // is 0, which ends the sequence.
    EXPECT_EQ(filter_nextBlurOffset(4, 5), 5);
    EXPECT_EQ(filter_nextBlurOffset(5, 5), 0);
}

// ---------------------------------------------------------------- the blur filters

TEST_F(Effects, BlursSpreadAnEdgeOverTheirTaps)
{
    // Pairs each filter with the kernel model of its passes.
    struct Blur {
        const char* name;
        void (*filter)(int, float);
        Kernel (*pass)(int);
    } blurs[] = {{"two-unit", render_boxblur_ext, ext_pass}, {"single-unit", render_boxblur, single_pass}};
    for (const Blur& b : blurs)
        for (float radius : {1.f, 3.f, 5.f}) {
            // The frame is redrawn each time because the filter writes its result over it.
            draw_edge_frame();
            with_filter_setup([&] { b.filter(demoSystem.targets.frameTexture, radius); });
            const Kernel k = blur_kernel(radius, b.pass);
            // the taps reach 1, 1+2+3 and 1+2+4+5 pixels to either side
            EXPECT_EQ(support(k), radius == 1 ? 1 : radius == 3 ? 6 : 12);
            expect_edge_profile(grab(), k, 3, std::string(b.name) + " radius " + std::to_string(radius));
        }
}

TEST_F(Effects, BlursLeaveAUniformFrame)
{
    for (auto filter : {render_boxblur_ext, render_boxblur}) {
        // A uniform colour tests the normalisation: both kernels' weights sum to 1, so only
        // rounding changes pixels.
        draw_frame({whole(0.4f, 0.6f, 0.8f)});
        const Pixels before = grab();
        with_filter_setup([&] { filter(demoSystem.targets.frameTexture, 8); });
        // over the whole frame: taps past the right and top edges read the edge
        EXPECT_LE(max_difference(before, grab()), 2);
    }
}

TEST_F(Effects, UniformFrameStaysUniformUnderGlowsAndRadialBlurs)
{
    struct Case {
        const char* type;
        std::vector<float> params;
        bool unchanged;   // else: uniform, brighter
    } cases[] = {
        {"efxGlow", {0.2f, 0.2f, 0.2f, 1, 8}, false},
        {"efxRadialBlur", {4, 0, 1, 1, 0.3f, 0.3f, 0.2f, 0.5f, 0.2f, 0.5f}, true},   // off-centre
        {"efxRadialBlur", {4, 1, 1, 1, 0.3f, 0.3f, 0.9f, 0.1f, 0.9f, 0.1f}, true},   // multipass, near a corner
        {"efxRadialGlow", {0.2f, 0.2f, 0.2f, 1, 4, 0, 1, 1, 0.3f, 0.3f, 0.2f, 0.5f, 0.2f, 0.5f}, false},
    };
    // A glow must brighten the 0.4 grey (about 102) by more than 20 and stay uniform. Radial blur
    // copies of a uniform frame put the same colour over it, so the frame changes by at most 2.
    for (const Case& c : cases) {
        draw_frame({grey(0.4f)});
        const Pixels before = grab();
        run(c.type, c.params);
        const Pixels after = grab();
        if (c.unchanged) {
            EXPECT_LE(max_difference(before, after), 2) << c.type;
        } else {
            EXPECT_GT(after.at(320, 180), before.at(320, 180) + 20) << c.type;
            int worst = 0;
            for (int y = 0; y < kFrameH; y++)
                for (int x = 0; x < kFrameW; x++) worst = std::max(worst, std::abs(after.at(x, y) - after.at(320, 180)));
            EXPECT_LE(worst, 2) << c.type;
        }
    }
}

TEST_F(Effects, RadiusZeroStillRunsOnePass)
{
    std::vector<Pixels> rows;
    // Radius 0 and -4 must give the same bytes as radius 1, since all three give the single offset
    // 1.
    for (float radius : {1.f, 0.f, -4.f}) {
        draw_edge_frame();
        with_filter_setup([&] { render_boxblur_ext(demoSystem.targets.frameTexture, radius); });
        rows.push_back(grab());
    }
    EXPECT_NEAR(rows[0].at(kEdge - 1, kRow), 64, 3);   // one pass at offset 1
    EXPECT_TRUE(rows[1] == rows[0]);
    EXPECT_TRUE(rows[2] == rows[0]);
}

TEST_F(Effects, TwoUnitBlurLeavesUnitZeroAndForgetsTheCache)
{
    draw_edge_frame();
    // A different texture is bound first, so a cache still naming it afterwards would show up in
    // the check below.
    tex_bind(demoSystem.targets.auxTexture);
    with_filter_setup([&] { render_boxblur_ext(demoSystem.targets.frameTexture, 2); });
    const GlState s = read_state();
    expect_unit0_only(s);
    expect_bind_cache_forgotten();
    // The filter's last colour stays current: white at alpha 0.33.
    expect_colour(s, 1, 1, 1, 0.33f);
    EXPECT_EQ(s.blendSrc, GL_SRC_ALPHA);   // the caller's blend function is kept
    EXPECT_EQ(s.blendDst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(Effects, SingleUnitBlurLeavesItsColour)
{
    draw_edge_frame();
    with_filter_setup([&] { render_boxblur(demoSystem.targets.frameTexture, 2); });
    const GlState s = read_state();
    // Black at alpha 0.33 stays current. Unlike after the two-unit filter, the cache still records
    // the frame texture's GL id.
    expect_colour(s, 0, 0, 0, 0.33f);
    EXPECT_EQ(s.activeUnit, GL_TEXTURE0_ARB);
    EXPECT_EQ(tex_current, tex_array[demoSystem.targets.frameTexture]->glId);   // bound through the cache
}

// ---------------------------------------------------------------- the high-pass filter

TEST_F(Effects, HighPassKeepsAndAmplifiesWhatExceedsTheThreshold)
{
    // Cases expect a gain of 1 for 0, 1 or a negative pass count, 3 for 2 or 3 passes, and 5 for
    // 4. For the first frame, red keeps 0.75 - 0.5 = 0.25, tripled to 0.75 (191) with 2 passes;
    // green at 0.3 is below 0.5 and gives 0.
    struct Case {
        float frame[3], threshold;
        int passes;
        double factor;
    } cases[] = {
        {{0.75f, 0.3f, 0.6f}, 0.5f, 0, 1}, {{0.75f, 0.3f, 0.6f}, 0.5f, 1, 1}, {{0.75f, 0.3f, 0.6f}, 0.5f, 2, 3},
        {{0.75f, 0.3f, 0.6f}, 0.5f, 3, 3}, {{0.75f, 0.3f, 0.6f}, 0.5f, 4, 5}, {{0.75f, 0.3f, 0.6f}, 0.5f, -3, 1},
        {{0.25f, 0.5f, 0.2f}, 0.0f, 2, 3},   // the whole frame tripled, green clamped
        {{0.3f, 0.2f, 0.45f}, 0.5f, 3, 3},   // nothing above the threshold: black
    };
    for (const Case& c : cases) {
        draw_frame({whole(c.frame[0], c.frame[1], c.frame[2])});
        const Pixels before = grab();
        with_filter_setup([&] {
            render_highpassfilter_ext(demoSystem.targets.frameTexture, c.threshold, c.threshold, c.threshold, c.passes);
        });
        const Pixels after = grab();
        for (int ch = 0; ch < 3; ch++) {
            // Expected values start from the read-back bytes, so the frame's own rounding is
            // included. The tolerance grows with the gain because rounding is multiplied too.
            const double kept = std::max(0.0, before.at(100, 100, ch) / 255.0 - c.threshold);
            EXPECT_NEAR(after.at(100, 100, ch), to_byte(kept * c.factor), 2 * c.factor)
                << "passes " << c.passes << " channel " << ch;
            // a uniform result, edges included (the threshold quad is slightly oversized)
            EXPECT_EQ(after.at(0, 0, ch), after.at(100, 100, ch));
            EXPECT_EQ(after.at(kFrameW - 1, kFrameH - 1, ch), after.at(100, 100, ch));
        }
    }
}

TEST_F(Effects, HighPassLeavesAdditiveStateOnUnitZero)
{
    draw_frame({grey(0.7f)});
    tex_bind(demoSystem.targets.auxTexture);
    with_filter_setup([&] { render_highpassfilter_ext(demoSystem.targets.frameTexture, 0.5f, 0.5f, 0.5f, 4); });
    // The filter leaves additive ONE, ONE blending and a white colour on unit 0, replacing the
    // caller's over function.
    const GlState s = read_state();
    EXPECT_EQ(s.blendEquation, GL_FUNC_ADD);
    EXPECT_EQ(s.blendSrc, GL_ONE);
    EXPECT_EQ(s.blendDst, GL_ONE);
    expect_colour(s, 1, 1, 1, 1);
    expect_unit0_only(s);
    expect_bind_cache_forgotten();
}

TEST_F(Effects, HighPassSectionKeepsTheDepthBuffer)
{
    draw_frame({grey(0.75f)});
    fill_depth(0.25f);
    run("efxHighPassFilter", {0.5f, 0.5f, 0.5f, 3});
    EXPECT_NEAR(grab().at(50, 50), 191, 4);   // 3 x 0.25
    // The depth filled before the run must still read 0.25; this section does not clear it, unlike
    // the glows and efxBoxBlur.
    EXPECT_NEAR(depth_at(50, 50), 0.25f, 1e-3);
    const GlState s = read_state();
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.depthTest);
    EXPECT_EQ(s.blendEquation, GL_FUNC_ADD);
    expect_unit0_only(s);
}

TEST_F(Effects, HighPassWithAHugePassCountSaturatesInTime)
{
    // what is left above the threshold ends at full brightness, what is not stays black
    draw_frame({whole(0.75f, 0.3f, 0.52f)});
    // Blue at 0.52 has only 0.02 above the threshold, yet with this pass count it still reaches
    // 255; green at 0.3 has nothing to amplify.
    run("efxHighPassFilter", {0.5f, 0.5f, 0.5f, 3e9f});
    const Pixels p = grab();
    EXPECT_EQ(p.at(50, 50, 0), 255);
    EXPECT_EQ(p.at(50, 50, 1), 0);
    EXPECT_EQ(p.at(50, 50, 2), 255);
}

// ---------------------------------------------------------------- efxBoxBlur

TEST_F(Effects, BoxBlurSectionTakesItsRadiusFromParamOrSpline)
{
    auto constant_spline = [](float value) {
        // A one-channel spline with two identical keys, spread over the section's duration of 10.
        auto spline = std::make_unique<Spline>();
        SplineKey key;
        key.value[0] = value;
        spline->keys = {key, key};
        spline->channels = 1;
        motion_setDuration(*spline, 10);
        return spline;
    };

    draw_edge_frame();
    with_filter_setup([&] { render_boxblur_ext(demoSystem.targets.frameTexture, 3); });
    // Every case must match, byte for byte, the two-unit filter run directly at radius 3. In the
    // last case the param 3 wins over a spline of 1.
    const Pixels reference = grab();

    struct Case {
        const char* name;
        std::initializer_list<float> params;
        float splineRadius;   // < 0: no spline
    } cases[] = {{"param", {3}, -1}, {"spline", {}, 3}, {"param over spline", {3}, 1}};
    for (const Case& c : cases) {
        draw_edge_frame();
        fill_depth(0.25f);
        // Spline state is cleared each iteration because the fixture's section carries it over.
        section.splineCount = 0;
        section.spline[0].reset();
        if (c.splineRadius >= 0) {
            section.splineCount = 1;
            section.spline[0] = constant_spline(c.splineRadius);
        }
        section.elapsed = 2;
        run("efxBoxBlur", c.params);
        EXPECT_TRUE(grab() == reference) << c.name << ": " << row_text(grab(), kEdge - 8, kEdge + 8);
        EXPECT_NEAR(depth_at(50, 50), 1.0f, 1e-3) << c.name;   // depth cleared
        const GlState s = read_state();
        EXPECT_FALSE(s.blend);
        EXPECT_TRUE(s.depthTest);
        // The caller's over blend function is back after the blur.
        EXPECT_EQ(s.blendSrc, GL_SRC_ALPHA);
        EXPECT_EQ(s.blendDst, GL_ONE_MINUS_SRC_ALPHA);
        expect_unit0_only(s);
    }
}

// ---------------------------------------------------------------- efxGlow

TEST_F(Effects, GlowAddsTheBlurredBrightPartsToTheFrame)
{
    // The square covers columns 300 to 339 and rows 160 to 199, so row 180 and column 320 cross
    // its middle. Radius 4 gives offsets 1, 2, 4.
    const int x0 = 300, y0 = 160, size = 40, radius = 4;
    draw_frame({white_square(x0, y0, size)});
    fill_depth(0.25f);
    run("efxGlow", {0.5f, 0.5f, 0.5f, 1, float(radius)});
    const Pixels p = grab();

    // frame + blur(high-pass(frame)): the high-passed square holds 0.5, blurred both ways
    const Kernel k = blur_kernel(radius, single_pass);
    // The model applies the same kernel along x and along y, so the halo is the product of two
    // one-dimensional profiles, scaled by the 0.5 left above the thresholds.
    auto expected = [&](int x, int y) {
        const bool inside = x >= x0 && x < x0 + size && y >= y0 && y < y0 + size;
        const double halo =
            0.5 * blurred_interval(k, x, x0, x0 + size) * blurred_interval(k, y, y0, y0 + size);
        return to_byte((inside ? 1.0 : 0.0) + halo);
    };
    const int reach = support(k);   // 1 + 2 + 4
    for (int x = x0 - reach - 2; x < x0 + size + reach + 2; x++)
        EXPECT_NEAR(p.at(x, kRow), expected(x, kRow), 4) << "x = " << x << ": " << row_text(p, 330, 352);
    for (int y = y0 - reach - 2; y < y0 + size + reach + 2; y++)
        EXPECT_NEAR(p.at(320, y), expected(320, y), 4) << "y = " << y;
    EXPECT_GT(p.at(x0 + size + 2, kRow), 30);                 // a halo outside the square
    // From column 347 the lowest tap reaches only column 340, one past the square's last column,
    // so no halo remains.
    EXPECT_EQ(p.at(x0 + size + reach, kRow), 0);              // ending where the taps end
    EXPECT_EQ(p.at(x0 + size + reach, y0 + size + reach), 0);
    EXPECT_EQ(p.at(100, 100), 0);

    // The depth filled with 0.25 reads 1.0 afterwards, so the glow clears the depth buffer.
    EXPECT_NEAR(depth_at(50, 50), 1.0f, 1e-3);
    const GlState s = read_state();
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.depthTest);
    // Blending ends off, but the additive function and a white colour remain set.
    EXPECT_EQ(s.blendSrc, GL_ONE);
    EXPECT_EQ(s.blendDst, GL_ONE);
    expect_colour(s, 1, 1, 1, 1);
    EXPECT_EQ(s.activeUnit, GL_TEXTURE0_ARB);
}

TEST_F(Effects, GlowLeavesADarkFrameAlone)
{
    // Both the 0.3 grey and the 0.45 red patch lie below the 0.5 thresholds, so nothing is added.
    draw_frame({grey(0.3f), {200, 100, 260, 160, 0.45f, 0.1f, 0.2f}});
    const Pixels before = grab();
    run("efxGlow", {0.5f, 0.5f, 0.5f, 3, 6});
    EXPECT_LE(max_difference(before, grab()), 1);
}

// ---------------------------------------------------------------- efxRadialBlur

TEST_F(Effects, RadialBlurWithOneCopyDrawsTheFrame)
{
    draw_frame({grey(0.2f), white_square(100, 50, 30)});
    const Pixels before = grab();
    run("efxRadialBlur", {1, 0, 1, 1, 0.5f, 0.5f, 0.3f, 0.7f, 0.3f, 0.7f});
    // With a single copy the result equals the frame byte for byte.
    EXPECT_TRUE(grab() == before);
    const GlState s = read_state();
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.depthTest);
}

TEST_F(Effects, RadialBlurWithoutStrengthStacksCoincidingCopies)
{
    draw_frame({{300, 160, 340, 200, 0.2f, 0.2f, 0.2f}});
    // The square is 0.2 (byte 51). Under ONE, ONE the frame and three coinciding copies sum to
    // 204.
    blend(GL_ONE, GL_ONE);
    run("efxRadialBlur", {3, 0, 1, 1, 0, 0, 0.2f, 0.3f, 0.8f, 0.9f});
    const Pixels p = grab();
    EXPECT_NEAR(p.at(320, 180), 4 * 51, 3);   // the frame and three copies on top
    EXPECT_NEAR(p.at(300, 160), 4 * 51, 3);
    EXPECT_EQ(p.at(299, 180), 0);              // no copy spreads past the square
    EXPECT_EQ(p.at(340, 180), 0);
    EXPECT_EQ(p.at(320, 200), 0);
    const GlState s = read_state();
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.depthTest);
}

TEST_F(Effects, RadialBlurAboutTheMiddleIsSymmetric)
{
    draw_frame({white_square(300, 160, 40)});
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    run("efxRadialBlur", {4, 0, 0.5f, 0.5f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f});
    const Pixels p = grab();
    int worst = 0;
    for (int y = 0; y < kFrameH; y++)
        for (int x = 0; x < kFrameW; x++) {
            // Compares each pixel with its mirror across the vertical and the horizontal middle
            // line.
            worst = std::max(worst, std::abs(p.at(x, y) - p.at(kFrameW - 1 - x, y)));
            worst = std::max(worst, std::abs(p.at(x, y) - p.at(x, kFrameH - 1 - y)));
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(p.at(345, 180), 0);   // the zoomed copies reach beyond the square
    EXPECT_GT(p.at(320, 205), 0);
}

TEST_F(Effects, RadialBlurCentreMovesTheZoom)
{
    // larger x puts the centre to the right, so the copies grow to the left; larger y puts
    // it lower, so they grow upwards
    struct Case {
        float cx, cy;
        int dx, dy;   // expected sign of the shift of the picture's centroid
    } cases[] = {{0.5f, 0.5f, 0, 0}, {0.8f, 0.5f, -1, 0}, {0.2f, 0.5f, 1, 0}, {0.5f, 0.8f, 0, 1}, {0.5f, 0.2f, 0, -1}};
    for (const Case& c : cases) {
        draw_frame({white_square(300, 160, 40)});
        run("efxRadialBlur", {4, 0, 1, 1, 0.2f, 0.2f, c.cx, c.cy, c.cx, c.cy});
        const Pixels p = grab();
        // Brightness-weighted centroid using pixel centres. The square alone has its centroid
        // exactly at (320, 180), since columns 300..339 average 320.
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < kFrameH; y++)
            for (int x = 0; x < kFrameW; x++) sum += p.at(x, y), sx += p.at(x, y) * (x + 0.5), sy += p.at(x, y) * (y + 0.5);
        const double mx = sx / sum - 320, my = sy / sum - 180;
        // Shifts under half a pixel count as no shift.
        auto sign = [](double v) { return std::abs(v) < 0.5 ? 0 : v < 0 ? -1 : 1; };
        EXPECT_EQ(sign(mx), c.dx) << c.cx << "," << c.cy << ": centroid shift " << mx << ", " << my;
        EXPECT_EQ(sign(my), c.dy) << c.cx << "," << c.cy << ": centroid shift " << mx << ", " << my;
    }
}

TEST_F(Effects, RadialBlurMultipassOnlyForExactlyOne)
{
    // 0, 0.5, 1 and 2 are exact floats, so the map lookups below find the stored keys.
    std::map<float, Pixels> result;
    for (float multipass : {0.f, 0.5f, 2.f, 1.f}) {
        draw_frame({white_square(300, 160, 40), {100, 60, 140, 100, 0.5f, 0.8f, 0.2f}});
        blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        run("efxRadialBlur", {5, multipass, 0.5f, 0.5f, 0.1f, 0.1f, 0.4f, 0.6f, 0.4f, 0.6f});
        result[multipass] = grab();
    }
    // Only exactly 1 turns multipass on; 0.5 and 2 give the same bytes as 0.
    EXPECT_TRUE(result[0.5f] == result[0.f]);
    EXPECT_TRUE(result[2.f] == result[0.f]);
    EXPECT_GT(max_difference(result[1.f], result[0.f]), 10);   // every copy zooms the previous ones
}

// ---------------------------------------------------------------- efxRadialGlow

TEST_F(Effects, RadialGlowAddsZoomedBrightPartsToTheFrame)
{
    draw_frame({white_square(300, 160, 40)});
    fill_depth(0.25f);
    // without a blend line the copies blend by their alpha; at alpha 1 the largest remains:
    // the square's bright part enlarged by 1 + 2 * 0.1 * 9 / 4 about the middle
    run("efxRadialGlow", {0.5f, 0.5f, 0.5f, 1, 4, 0, 1, 1, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f});
    const Pixels p = grab();
    EXPECT_EQ(p.at(320, 180), 255);              // frame + its bright part, clamped
    EXPECT_NEAR(p.at(345, 180), 128, 4);         // inside the enlarged copy only
    EXPECT_NEAR(p.at(320, 205), 128, 4);
    // Centred on column 320, the 58-pixel copy spans about columns 291 to 348, so 345 and 294 fall
    // inside and 352 outside.
    EXPECT_NEAR(p.at(294, 180), 128, 4);
    EXPECT_EQ(p.at(352, 180), 0);                // 40 x 1.45 = 58 pixels wide
    EXPECT_EQ(p.at(100, 100), 0);
    EXPECT_NEAR(depth_at(50, 50), 1.0f, 1e-3);
    const GlState s = read_state();
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.depthTest);
    expect_colour(s, 1, 1, 1, 1);
    EXPECT_EQ(s.blendSrc, GL_ONE);

    draw_frame({grey(0.3f)});
    const Pixels before = grab();
    // Grey 0.3 lies under the thresholds, so even with more passes and different copy settings
    // there is nothing to glow.
    run("efxRadialGlow", {0.5f, 0.5f, 0.5f, 3, 4, 1, 1, 1, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_LE(max_difference(before, grab()), 1);   // a dark frame stays as it was
}

// ---------------------------------------------------------------- efxMotionBlur

TEST_F(Effects, MotionBlurFeedsBackFromTheSecondFrameOfEachActivation)
{
    // Two squares far apart, so the previous frame and the current one can be read at separate
    // places.
    const Rect a = white_square(100, 100, 40), b = white_square(400, 100, 40);
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setup("efxMotionBlur", {0.2f, 0.6f});
    const int before = tex_count;
    load();
    // load creates exactly one texture, the size of the render targets, for the section's own use.
    ASSERT_EQ(tex_count, before + 1);
    const Texture& own = *tex_array[before];
    EXPECT_EQ(own.width, glDriver.settings.rttWidth);
    EXPECT_EQ(own.height, glDriver.settings.rttHeight);
    EXPECT_EQ(own.envMode, static_cast<GLenum>(GL_MODULATE));
    EXPECT_EQ(own.wrap, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(own.minFilter, static_cast<GLenum>(GL_LINEAR));
    EXPECT_NE(own.glId, ~0u);

    section.elapsed = 5;   // alpha 0.2 + 0.4 * 0.5
    init();
    draw_frame({a});
    // The first render after init has no previous frame: square a comes out at full brightness and
    // b's place stays black.
    render();
    Pixels p = grab();
    EXPECT_EQ(p.at(120, 120), 255);
    EXPECT_EQ(p.at(420, 120), 0);

    draw_frame({b});
    render();
    p = grab();
    EXPECT_NEAR(p.at(120, 120), 102, 2);          // the previous frame at alpha 0.4
    // The current frame is drawn at 0.4 over the fed-back one, so square b keeps 1 - 0.4 = 0.6,
    // i.e. 153.
    EXPECT_NEAR(p.at(420, 120), 153, 2);
    const GlState s = read_state();
    EXPECT_FALSE(s.blend);
    EXPECT_TRUE(s.depthTest);

    // end followed by init clears the feedback, so the first render of the new activation shows
    // only the current frame.
    end();
    init();   // a new activation starts without feedback
    draw_frame({b});
    render();
    p = grab();
    EXPECT_EQ(p.at(120, 120), 0);
    EXPECT_EQ(p.at(420, 120), 255);
}

// ---------------------------------------------------------------- efxAccum

TEST_F(Effects, AccumWithoutCopiesChangesNothing)
{
    for (float copies : {0.f, -2.f})
        for (bool additive : {false, true}) {
            draw_frame({grey(0.3f), white_square(100, 100, 40)});
            const Pixels before = grab();
            // section.blend is reset each time because blend() leaves it set for the next
            // iteration.
            section.blend = 0;
            if (additive) blend(GL_ONE, GL_ONE);
            run("efxAccum", {copies, 1, 1});
            EXPECT_TRUE(grab() == before) << copies << " copies, additive " << additive;
            const GlState s = read_state();
            EXPECT_FALSE(s.blend);
            EXPECT_TRUE(s.depthTest);
        }
}

TEST_F(Effects, AccumAddsItsCopies)
{
    struct Case {
        GLenum src, dst;
        float copies, alphaStart, alphaEnd, elapsed, frame;
        double factor;
    } cases[] = {
        {GL_ONE, GL_ONE, 1, 1, 1, 0, 0.3f, 2},          // each copy adds the frame whatever the alpha
        {GL_ONE, GL_ONE, 2, 0.5f, 0.5f, 0, 0.3f, 3},
        {GL_ONE, GL_ONE, 2, 1, 1, 0, 0.6f, 3},          // clamped
        {GL_SRC_ALPHA, GL_ONE, 2, 0.5f, 0.5f, 0, 0.3f, 2},
        {GL_SRC_ALPHA, GL_ONE, 2, 0, 1, 5, 0.3f, 2},    // alpha half way between 0 and 1
        {GL_SRC_ALPHA, GL_ONE, 2.9f, 0.25f, 0.25f, 0, 0.4f, 1.5},   // 2 copies: truncated
    };
    // With SRC_ALPHA, ONE each copy adds alpha times the frame: two copies at 0.5 double it, and
    // 2.9 copies act as 2 at 0.25, giving 1.5.
    for (const Case& c : cases) {
        draw_frame({grey(c.frame)});
        // The expectation starts from the read-back byte, so the frame's rounding is included, and
        // it is capped at 255 as the blend clamps.
        const int f = grab().at(50, 50);
        blend(c.src, c.dst);
        section.elapsed = c.elapsed;
        run("efxAccum", {c.copies, c.alphaStart, c.alphaEnd});
        EXPECT_NEAR(grab().at(50, 50), std::min(255.0, f * c.factor), 3) << c.copies << " copies of " << f;
    }
}

// ---------------------------------------------------------------- load checks

TEST_F(Effects, LoadRefusesWrongCountsInOrder)
{
    struct Case {
        const char* type;
        int params, splines, accum;
        const char* message;   // null: accepted
    } cases[] = {
        {"efxBoxBlur", 0, 0, 0, "1 param or spline needed"},
        {"efxBoxBlur", 2, 0, 0, "1 param or spline needed"},
        {"efxBoxBlur", 0, 2, 0, "1 param or spline needed"},
        {"efxBoxBlur", 1, 2, 0, nullptr},
        {"efxBoxBlur", 3, 1, 0, nullptr},
        {"efxHighPassFilter", 3, 0, 0, "4 params needed"},
        {"efxHighPassFilter", 5, 0, 0, "4 params needed"},
        {"efxHighPassFilter", 4, 0, 0, nullptr},
        {"efxGlow", 4, 0, 0, "5 params needed"},
        {"efxGlow", 5, 0, 0, nullptr},
        {"efxRadialBlur", 9, 0, 0, "10 params needed"},
        {"efxRadialBlur", 14, 0, 0, "10 params needed"},
        {"efxRadialBlur", 10, 0, 0, nullptr},
        {"efxRadialGlow", 10, 0, 0, "14 params needed"},
        {"efxRadialGlow", 14, 0, 0, nullptr},
        {"efxMotionBlur", 1, 0, 0, "2 params needed"},
        {"efxMotionBlur", 2, 0, 0, nullptr},
        {"efxMotionBlurAccum", 1, 0, 0, "accum buffer is not active"},   // whatever the params
        {"efxMotionBlurAccum", 0, 0, 0, "accum buffer is not active"},
        {"efxMotionBlurAccum", 3, 0, 0, "accum buffer is not active"},
        {"efxMotionBlurAccum", 0, 0, 1, "1 param needed"},
        {"efxMotionBlurAccum", 2, 0, 1, "1 param needed"},
        {"efxMotionBlurAccum", 1, 0, 1, nullptr},
        {"efxAccum", 2, 0, 0, "3 params needed"},
        {"efxAccum", 3, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh Section per case keeps earlier cases' settings out, and mySection points at it
        // during load.
        Section s;
        s.type = type_of(c.type);
        s.layer = 3;
        s.start = 1, s.end = 4, s.duration = 3;
        s.paramCount = c.params;
        s.splineCount = c.splines;
        mySection = &s;
        glDriver.settings.accum = c.accum;   // load only reads the setting
        const std::string label = std::string(c.type) + " with " + std::to_string(c.params) + " params";
        try {
            section_call(s, sectionFunction[s.type].load);
            EXPECT_EQ(c.message, nullptr) << label << " was accepted";
            // An accepted load must have allocated the section's vars.
            EXPECT_TRUE(s.vars != nullptr) << label;
        } catch (const DemoError& e) {
            ASSERT_NE(c.message, nullptr) << label << ": " << e.what();
            const std::string what = e.what(), tail = std::string(": ") + c.message;
            // The message must begin with the section type and end with ": " plus the expected
            // text. std::min keeps substr in range when the message is shorter than that tail.
            EXPECT_EQ(what.rfind(c.type, 0), 0u) << what;   // names the type first
            EXPECT_EQ(what.substr(what.size() - std::min(what.size(), tail.size())), tail) << label;
        }
    }
    // Puts accum back to 0 for the tests that follow, and mySection back on the fixture's section,
    // since s goes out of scope here.
    glDriver.settings.accum = 0;
    mySection = &section;
}

// ---------------------------------------------------------------- efxMotionBlurAccum

// A window with an accumulation buffer, as gl_accum 1 asks for. The pixel format is chosen
// when the video subsystem starts, so a window opened earlier in the process is closed first;
// the next test's window starts afresh too.
class EffectsAccumBuffer : public Effects {
protected:
    void SetUp() override
    {
        tex_freeAll();
        gldrv_close();
        dkernel_resetDemo();
        gldrv_create();
        glDriver.settings.accum = 1;
        gldrv_init();
        mySection = &section;
        section.duration = 10;
        section.end = 10;
        GLint bits = 0;
        glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
        // Without accumulation bits the checks below would mean nothing, so the assertion stops
        // the test already in SetUp.
        ASSERT_GT(bits, 0);
    }
    void TearDown() override
    {
        // The base TearDown runs first, while the window and its GL context are still open for
        // draining errors.
        Effects::TearDown();
        gldrv_close();
    }
};

TEST_F(EffectsAccumBuffer, WeightZeroLeavesTheFrame)
{
    setup("efxMotionBlurAccum", {0});
    load();
    init();
    for (int frame = 0; frame < 3; frame++) {
        draw_frame({grey(0.2f + 0.1f * frame), white_square(100 + 50 * frame, 100, 40),
                    {300, 50, 360, 90, 0.9f, 0.4f, 0.1f}});
        const Pixels before = grab();
        render();
        // With weight 0, three different frames each come out unchanged.
        EXPECT_TRUE(grab() == before) << "frame " << frame << ": " << max_difference(before, grab());
    }
}

TEST_F(EffectsAccumBuffer, WeightOneKeepsWhatInitCleared)
{
    setup("efxMotionBlurAccum", {1});
    load();
    init();
    for (int frame = 0; frame < 3; frame++) {
        draw_frame({grey(0.8f), white_square(100, 100, 40)});
        render();
        const Pixels p = grab();
        // Weight 1 keeps the accumulation buffer as init left it, so a 0.8 grey frame with a white
        // square still reads black at both pixels.
        EXPECT_EQ(p.at(120, 120), 0) << "frame " << frame;
        EXPECT_EQ(p.at(400, 300), 0) << "frame " << frame;
    }
}

// The accumulation buffer of this OpenGL does not mix linearly, so only the direction of
// a mix with black is checked; the values are printed.
TEST_F(EffectsAccumBuffer, HalfWeightMixesTowardsTheFrame)
{
    setup("efxMotionBlurAccum", {0.5f});
    load();
    init();
    std::vector<int> values;
    for (int frame = 0; frame < 6; frame++) {
        draw_frame({grey(0.8f)});
        render();
        values.push_back(grab().at(200, 200));
    }
    std::printf("efxMotionBlurAccum 0.5 on a frame of 204, frames 1-6:");
    for (int v : values) std::printf(" %d", v);
    std::printf("\n");
    // The 0.8 grey frame reads 204. The first result must lie strictly between black and the
    // frame, and later frames must never get darker.
    EXPECT_GT(values[0], 0);
    EXPECT_LT(values[0], 204);
    for (size_t i = 1; i < values.size(); i++) EXPECT_GE(values[i], values[i - 1]);
}
