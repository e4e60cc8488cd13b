// The ray section in-process: the random numbers it takes (reseed tests, drifting kinks,
// reseeds) and the lines it draws from them, caught with OpenGL's feedback mode under the
// identity view; and the same rays again after a restart.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/section.h"
#include "script/spline.h"
#include "render/random.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"

namespace {

class Ray : public testing::Test {
protected:
    void SetUp() override { driver_start(640, 480, 0); }

    // A ray section with mode and segments, spline 0 of one key, colour white.
    Section& make(float mode, float segments, const std::string& key)
    {
        Section& s = *sections.emplace_back(std::make_unique<Section>());
        s.type = getSectionByName("ray");
        s.start = 0, s.end = 10, s.duration = 10;
        s.paramCount = 2;
        s.param[0] = mode, s.param[1] = segments;
        s.splineCount = 2;
        const std::string lines[2] = {key, "1 1 1"};
        for (int i = 0; i < 2; i++) {
            const std::string name = "s" + std::to_string(files++) + ".spl";
            dir.write(name, lines[i] + "\n");
            s.spline[i] = motion_load(dir.file(name));
            motion_setDuration(*s.spline[i], 10);
        }
        return s;
    }
    DemoFolder dir;
    std::vector<std::unique_ptr<Section>> sections;
    int files = 0;
};

// How many numbers myRand gave since rand_seed (0, 0), up to limit.
int numbers_taken(int limit = 10000)
{
    const uint32_t next = myRand();
    rand_seed(0, 0);
    for (int n = 0; n < limit; n++)
        if (myRand() == next) return n;
    return -1;
}

// The line segments render draws under the identity view, in window coordinates.
std::vector<float> feedback_lines(Section& s)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<float> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    kernel_op(s, &SectionType::render);
    const int n = glRenderMode(GL_RENDER);
    std::vector<float> points;
    for (int i = 0; i < n;) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            points.insert(points.end(), &buffer[i], &buffer[i + 4]);
            i += 4;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return points;
}

// The next random offset component as a ray takes it: a magnitude of (number modulo range)
// thousandths of jitter, then the sign from the next number's lowest bit.
float next_offset(uint32_t range, float jitter)
{
    const float magnitude = static_cast<float>(myRand() % range) * 0.001f * jitter;
    return (myRand() & 1u) ? -magnitude : magnitude;
}

}   // namespace

TEST_F(Ray, RandomNumbersTakenPerRay)
{
    // segments 3: a load takes 6 x 3 numbers; a ray takes 1, plus 18 to drift, plus 18 when reseeded
    struct Case {
        const char* what;
        const char* key;   // start, end, jitter, width, reseed chance, rays
        int taken;         // by load and one render
    } cases[] = {
        {"two rays", "0 0 0 1 0 0  0.5 3 0 2", 18 + 2 * 19},
        {"width 0 takes them too", "0 0 0 1 0 0  0.5 0 0 2", 18 + 2 * 19},
        {"reseeded before every ray", "0 0 0 1 0 0  0.5 3 1 2", 18 + 2 * 37},
        {"no rays take nothing", "0 0 0 1 0 0  0.5 3 1 0", 18},
    };
    for (const Case& c : cases) {
        Section& s = make(1, 3, c.key);
        rand_seed(0, 0);
        ASSERT_EQ(kernel_loadError(s), "") << c.what;
        kernel_op(s, &SectionType::render);
        EXPECT_EQ(numbers_taken(), c.taken) << c.what;
    }
}

TEST_F(Ray, KinksFromTheRandomNumbers)
{
    // two segments from (-0.5, 0) to (0.5, 0.5), jitter 1, one pass of width 1, one ray
    const float start[2] = {-0.5f, 0}, end[2] = {0.5f, 0.5f}, jitter = 1;
    for (int mode : {0, 1}) {
        Section& s = make(static_cast<float>(mode), 2, "-0.5 0 0  0.5 0.5 0  1 1 0 1");
        rand_seed(0, 0);
        ASSERT_EQ(kernel_loadError(s), "");
        const std::vector<float> lines = feedback_lines(s);

        // the same numbers taken the way the section takes them: the load's zero offsets,
        // the reseed test, then per segment x, y, z drifts (z is lost in the 2D view)
        rand_seed(0, 0);
        for (int i = 0; i < 12; i++) myRand();
        myRand();
        float drift[2][3];
        for (auto& segment : drift)
            for (float& d : segment) d = next_offset(100, jitter);
        const float step[2] = {(end[0] - start[0]) / 2, (end[1] - start[1]) / 2};
        const float kink[2] = {start[0] + drift[0][0] + step[0], start[1] + drift[0][1] + step[1]};
        float last[2];
        for (int k = 0; k < 2; k++) last[k] = mode == 0 ? kink[k] + drift[1][k] + step[k] : end[k];
        const float want[4][2] = {{start[0], start[1]}, {kink[0], kink[1]}, {kink[0], kink[1]}, {last[0], last[1]}};

        ASSERT_EQ(lines.size(), 8u) << "mode " << mode << ": two lines";
        for (int p = 0; p < 4; p++) {
            EXPECT_NEAR(lines[2 * p], (want[p][0] + 1) * 320, 0.01) << "mode " << mode << " point " << p << " x";
            EXPECT_NEAR(lines[2 * p + 1], (want[p][1] + 1) * 240, 0.01) << "mode " << mode << " point " << p << " y";
        }
    }
}

TEST_F(Ray, EachStartBeginsWithTheStraightLine)
{
    // after drifting kinks, an init and the same seed give the same lines as the first frame
    Section& s = make(0, 6, "-0.5 0 0  0.5 0.5 0  1 1 0.3 3");
    ASSERT_EQ(kernel_loadError(s), "");
    kernel_op(s, &SectionType::init);
    rand_seed(0, 0);
    const std::vector<float> first = feedback_lines(s);
    for (int frame = 0; frame < 5; frame++) feedback_lines(s);
    EXPECT_NE(feedback_lines(s), first) << "the kinks drift";
    kernel_op(s, &SectionType::init);
    rand_seed(0, 0);
    EXPECT_EQ(feedback_lines(s), first);
}

TEST(RayRestart, F1BringsBackTheSameFrames)
{
    // drifting kinks reseeded now and then, in both modes: the restart shows the first run again
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 10\nsound 0\ndebug 1\ndemo_end 5\n");
    dir.write("colour.spl", "1 0.6 0.3\n");
    dir.write("jagged.spl", "-0.8 -0.2 0  0.8 0.4 0  0.2 3 0.3 3\n");
    dir.write("a.tvk", section_block("ray", 0, 5, 1, "param 0 9\nspline jagged.spl\nspline colour.spl\n") +
                           section_block("ray", 0, 5, 2, "param 1 5\nspline jagged.spl\nspline colour.spl\n"));
    kernel_start(dir);
    expect_restart_repeats(dir, 8);
}
