// The camera and light sections in the player: a camera spline moving and rolling the view
// of a picture drawn after it, and a light number the light section refuses. The window is
// 640 x 480 without the panoramic band; frames are taken 4 times a second.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"

namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

class Scene : public testing::Test {
protected:
    PlayerRun play(float seconds, const std::string& sections)
    {
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end " +
                                 std::to_string(seconds - 0.25f) + "\n");
        dir.write("a.tvk", sections);
        return dir.run();
    }
    DemoFolder dir;
};

}   // namespace

TEST_F(Scene, CameraSplineMovesAndRollsTheView)
{
    // a white picture 8 units wide and 2 tall, centred on the origin
    write_tga_picture(dir.file("bar.tga"), 8, 2, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    dir.write("neutral.spl", "1 1 1 0 0 0 0 0 0\n");
    // 10 units in front of the picture with a 90 degree view: 24 window pixels a unit
    dir.write("front.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
    dir.write("right.spl", "5 0 10  0 0 0  5 0 0  90 0.1 500\n");    // 5 units right
    dir.write("rolled.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500 90\n");  // rolled a quarter turn
    const PlayerRun run =
        play(3, section_block("camera", 0, 1, 1, "param 0\nspline front.spl\n") +
                    section_block("camera", 1, 2, 1, "param 0\nspline right.spl\n") +
                    section_block("camera", 2, 3, 1, "param 0\nspline rolled.spl\n") +
                    section_block("image", 0, 3, 2, "string bar.tga\nspline neutral.spl\n"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    struct Probe {
        int frame, x, y;
        Rgb want;
        const char* what;
    } probes[] = {
        {1, 320, 240, kWhite, "centre"},
        {1, 400, 240, kWhite, "80 pixels right, inside the 192 wide bar"},
        {1, 320, 280, kBlack, "40 pixels up, above the 48 tall bar"},
        {5, 320, 240, kBlack, "camera moved right: the bar's right end is at 296"},
        {5, 200, 240, kWhite, "the bar's centre 120 pixels left"},
        {9, 320, 320, kWhite, "rolled: the bar stands upright"},
        {9, 400, 240, kBlack, "rolled: nothing to the right"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(frame_pixel(dir, p.frame, p.x, p.y), p.want, 8))
            << p.what << ": frame " << p.frame << " " << to_string(frame_pixel(dir, p.frame, p.x, p.y));
}

TEST_F(Scene, LightNumberEightStopsThePlayer)
{
    dir.write("colours.spl", "1 1 1 1 1 1 1 1 1\n");
    dir.write("direction.spl", "0 0 1\n");
    const PlayerRun run =
        play(1, section_block("light", 0, 1, 1, "param 8\nspline colours.spl\nspline direction.spl\n"));
    EXPECT_NE(run.status, 0);
    const std::vector<std::string> lines = split_lines(dir.read("stderr.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error: light (1, 0.000000 -> 1.000000): Invalid light index");
}
