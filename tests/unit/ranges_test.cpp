// Parts of an export: how the frames are shared out, where each part's pre-roll begins, and
// the command line of a part and of the join.
#include <gtest/gtest.h>

#include "app/jobs.h"
#include "app/ranges.h"
#include "script/section.h"

namespace {

const RecordClock kClock{0, 0, 25};   // frame k shows second k / 25

TimedSection stateless(float start, float end) { return {start, end, false, false}; }
TimedSection stateful(float start, float end) { return {start, end, true, false}; }
TimedSection drawing(float start, float end) { return {start, end, true, true}; }

}  // namespace

// Each total is split into every part count up to five, never more parts than frames. The parts
// must chain from frame 0 to the total, and each must hold at least the rounded-down share. For 7
// frames in 3 parts, every part has at least 2 frames and one of them takes the seventh.
TEST(Ranges, PartsShareTheFramesWithoutGapOrOverlap)
{
    for (int total : {1, 7, 100, 1601})
        for (int parts = 1; parts <= std::min(total, 5); parts++) {
            int next = 0;
            for (int k = 1; k <= parts; k++) {
                const FrameRange r = range_part(total, k, parts);
                // Each part begins exactly where the previous one ended, and the first begins at
                // 0.
                EXPECT_EQ(r.first, next) << total << " " << k << "/" << parts;
                EXPECT_GE(r.end - r.first, total / parts);
                next = r.end;
            }
            // The last part must end on the total, so no frame is left over.
            EXPECT_EQ(next, total);
        }
}

// With 25 frames a second, part frame 100 is second 4. A stateful section from 2 s running then
// pulls the start back to frame 50. In a chain, the section from 2.5 s runs at second 4, and the
// one from 1 s runs at 2.5 s, which gives frame 25. A start at 2.01 s is frame 50.25, so frame 51.
// Random draws before and inside the part reach back to the first drawing section, 0.4 s or frame
// 10. With none of these, pre-roll is the frame just before the part, 99, and a part that begins
// at 0 needs none.
TEST(Ranges, PrerollStartsWhereTheStateItNeedsBegins)
{
    const struct {
        const char* what;
        std::vector<TimedSection> sections;
        FrameRange part;
        int from;
    } cases[] = {
        {"nothing keeps state: one frame before", {stateless(0, 10)}, {100, 200}, 99},
        {"the first part has none", {stateful(0, 10)}, {0, 50}, 0},
        {"a stateful section running at the part's start", {stateless(0, 10), stateful(2, 6)}, {100, 200}, 50},
        {"one that ended before it counts not", {stateful(1, 3.9f)}, {100, 200}, 99},
        {"one that starts inside the part counts not", {stateful(4.5f, 6)}, {100, 200}, 99},
        {"a chain: the earlier one runs at the later one's start", {stateful(1, 3), stateful(2.5f, 6)}, {100, 200}, 25},
        {"a start between frames: the first frame after it", {stateful(2.01f, 6)}, {100, 200}, 51},
        {"random numbers drawn before and in the part", {drawing(0.4f, 1), drawing(5, 6)}, {100, 200}, 10},
        {"random numbers drawn before only", {drawing(0.4f, 1)}, {100, 200}, 99},
    };
    // Each case's description is printed beside any failure.
    for (const auto& c : cases) EXPECT_EQ(range_prerollFrame(c.sections, c.part, kClock), c.from) << c.what;
}

TEST(Ranges, TypesThatKeepState)
{
    // Looks up a section type's row in the type table by its script name.
    auto row = [](const char* name) -> const SectionType& { return sectionFunction[getSectionByName(name)]; };
    for (const char* name : {"efxMotionBlur", "efxMotionBlurAccum", "particleObject", "pathway", "ray", "efxDeform", "efxRepeat"})
        EXPECT_TRUE(row(name).keepsState) << name;
    for (const char* name : {"particleMatrix", "particleTex", "image", "efxAccum", "sound"})
        EXPECT_FALSE(row(name).keepsState) << name;
    EXPECT_TRUE(row("ray").drawsRandom);
    EXPECT_TRUE(row("efxRepeat").drawsRandom) << "it may repeat a ray";
    EXPECT_FALSE(row("particleTex").drawsRandom) << "draws only while loading";
}

TEST(Ranges, PartCommandLineReplacesTheVideoAndDropsJobs)
{
    // The job count appears both as a separate value and in the joined form, and both must vanish.
    // The export target is replaced by the piece path, "--part 2/4" follows it, and every other
    // argument keeps its order.
    const char* argv[] = {"travek", "--jobs", "4", "--export", "/v/out.mp4", "--crf=18", "--jobs=4", "demo"};
    // 8 is the argument count of argv; 2 of 4 is the part being built.
    const std::vector<std::string> args = jobs_partArguments(8, const_cast<char**>(argv), 2, 4, "/v/out.mp4.part2.mkv");
    const std::vector<std::string> expected = {"travek", "--export", "/v/out.mp4.part2.mkv", "--part", "2/4", "--crf=18", "demo"};
    EXPECT_EQ(args, expected);
    // A piece's path is the output path with ".part<k>.mkv" appended.
    EXPECT_EQ(jobs_piecePath("/v/out.mp4", 3), "/v/out.mp4.part3.mkv");
}

TEST(Ranges, JoinCopiesThePicturesAndCodesTheSound)
{
    std::string line;
    // The join's arguments are glued with spaces, so each group of options can be searched for as
    // one substring.
    for (const std::string& a : jobs_joinArguments("/v/list.txt", "/v/out.mp4")) line += a + " ";
    // The pieces are read in order from the list file as a concatenated input.
    EXPECT_NE(line.find("-f concat -safe 0 -i /v/list.txt"), std::string::npos) << line;
    // Pictures are copied without re-encoding, while sound is encoded afresh to AAC.
    EXPECT_NE(line.find("-c:v copy -c:a aac"), std::string::npos) << line;
    EXPECT_NE(line.find("-f mp4 /v/out.mp4"), std::string::npos) << line;
}
