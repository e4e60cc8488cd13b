// Spline files and their evaluation.
#include <gtest/gtest.h>

#include <cmath>

#include "base/report.h"
#include "script/spline.h"
#include "base/zfile.h"
#include "support/demo_folder.h"

// Writes the text as s.spl in a fresh demo folder and loads it before the folder goes out of
// scope, so the file only has to exist during motion_load. Setting the duration afterwards spreads
// the key times evenly over it, as the tests rely on: three keys with duration 2 sit at 0, 1 and
// 2, and two keys with duration 1 sit at 0 and 1.
static std::unique_ptr<Spline> spline_from(const std::string& text, float duration)
{
    DemoFolder dir;
    dir.write("s.spl", text);
    auto s = motion_load(dir.file("s.spl"));
    motion_setDuration(*s, duration);
    return s;
}

// Evaluates the spline at time t into a zeroed sample and returns a single channel, channel 0
// unless another is asked for.
static float at(const Spline& s, float t, int channel = 0)
{
    SplineSample out{};
    MotionCalcStep(&s, out.data(), t);
    return out[channel];
}

TEST(Spline, Evaluation)
{
    // Each case loads its own spline from the file text, sets the duration and samples channel 0
    // at one time.
    struct Case {
        const char* name;
        const char* file;
        float duration, time, expected;
    } cases[] = {
        {"two keys start", "0\n10\n", 5, 0, 0},
        {"two keys middle", "0\n10\n", 5, 2.5f, 5},
        {"two keys end", "0\n10\n", 5, 5, 10},
        {"two keys hold", "0\n10\n", 5, 7, 10},
        {"inner key", "0\n10\n0\n", 2, 1, 10},
        {"quarter way", "0\n10\n0\n", 2, 0.5f, 6.25f},
        {"three quarters", "0\n10\n0\n", 2, 1.5f, 6.25f},
        {"before first key", "0\n10\n", 5, -1, -2},   // the first segment extends backwards
        {"single key", "7\n", 3, 1, 7},
        {"duration zero holds last", "1\n2\n3\n", 0, 0.5f, 3},
        {"comments skipped", "; keys\n\n0\n\r10\n", 5, 2.5f, 5},
    };
    // Worked case "quarter way": keys 0, 10, 0 sit at times 0, 1, 2. At t = 0.5 the Hermite
    // weights are 0.5, 0.5, 0.125 and -0.125. The outgoing tangent at key 0 is 10 and the incoming
    // tangent at the peak is 0. That gives 0.5*0 + 0.5*10 + 0.125*10 - 0.125*0 = 6.25.
    for (const Case& c : cases) {
        auto s = spline_from(c.file, c.duration);
        // The tolerance allows for float rounding in the cubic; the case name tells which row
        // failed.
        EXPECT_NEAR(at(*s, c.time), c.expected, 1e-5) << c.name;
    }
}

TEST(Spline, ChannelsAndKeys)
{
    // Braces and commas around values are accepted like plain spaces. The channel count comes from
    // the values on a line, and with duration 1 the second key lands at time 1. Channel 2 at the
    // midpoint lies halfway between 3 and 6.
    auto s = spline_from("{1, 2, 3}\n4 5 6\n", 1);
    EXPECT_EQ(s->keys.size(), 2u);
    EXPECT_EQ(s->channels, 3);
    EXPECT_FLOAT_EQ(s->keys[1].time, 1);
    EXPECT_NEAR(at(*s, 0.5f, 2), 4.5f, 1e-5);
    auto lone = spline_from("- 1\n2 3\n", 1);   // a lone "-" is a channel holding 0
    // The line "- 1" gives two channels, with channel 0 reading 0.
    EXPECT_EQ(lone->channels, 2);
    EXPECT_FLOAT_EQ(at(*lone, 0, 0), 0);
}

TEST(Spline, NoKeysGivesZeros)
{
    // A file holding only a comment parses to a spline with no keys rather than an error.
    auto s = spline_from("; nothing\n", 4);
    EXPECT_EQ(s->keys.size(), 0u);
    SplineSample out;
    // The sample is filled with 9 first, so each 0 read afterwards was written by MotionCalcStep
    // itself.
    out.fill(9);
    MotionCalcStep(s.get(), out.data(), 1);
    for (float v : out) EXPECT_EQ(v, 0);
}

TEST(Spline, KeysMadeInCodeCountByThemselves)
{
    // the key count is the keys' count: no second field that a spline made in code can leave at 0
    Spline s;
    // Two default keys, with only key 1's first value set to 10, so key 0 stays at 0.
    s.keys.resize(2);
    s.keys[1].value[0] = 10;
    s.channels = 1;
    // The key times come from keys.size() alone: with duration 2, key 1 lands at 2 and t = 1 is
    // the midpoint, where the value is 5.
    motion_setDuration(s, 2);
    EXPECT_FLOAT_EQ(s.keys[1].time, 2);
    EXPECT_NEAR(at(s, 1), 5, 1e-5);
}

TEST(Spline, ParsedFromBytesUnderTheImageName)
{
    const std::string text = "1 2\n3 4\n";
    // motion_parse reads bytes already in memory, and the image's name is what later error
    // messages quote.
    auto s = motion_parse(FileImage{"mem.spl", {text.begin(), text.end()}});
    EXPECT_EQ(s->keys.size(), 2u);
    // The second line has one value where the first had two, so parsing fails with the channel
    // message naming mem.spl.
    const std::string bad = "1 2\n1\n";
    try {
        motion_parse(FileImage{"mem.spl", {bad.begin(), bad.end()}});
        // Reached only if the bad text parsed without throwing.
        FAIL();
    } catch (const DemoError& e) {
        EXPECT_STREQ(e.what(), "Spline: incorrect channel in 'mem.spl'");
    }
}

TEST(Spline, LinearFlag)
{
    auto s = spline_from("0\n10\n0\n", 2);
    s->keys[1].linear = 1;
    EXPECT_NEAR(at(*s, 0.25f), 2.5f, 1e-5);   // straight line into key 1
    EXPECT_NEAR(at(*s, 1.5f), 6.25f, 1e-5);   // the next segment stays curved
}

TEST(Spline, TensionContinuityBias)
{
    // Keys 0, 10, 0 at times 0, 1, 2, evaluated at 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
    // Outgoing tangent at key 0: 0.5 (dd0a + dd0b) 10; incoming at key 1: 0.5 (ds1a 10 - ds1b 10).
    struct Case {
        const char* name;
        int key;
        float tension, continuity, bias;
        float expected;
    } cases[] = {
        {"catmull-rom", 1, 0, 0, 0, 6.25f},
        {"tension 1 at the first key", 0, 1, 0, 0, 5},          // dd0 = 0
        {"continuity 0.5 at the peak", 1, 0, 0.5f, 0, 6.875f},   // ds1 = 0.5 (5 - 15) = -5
        {"bias 0.5 at the peak", 1, 0, 0, 0.5f, 5.625f},         // ds1 = 0.5 (15 - 5) = 5
    };
    // Each case reloads the file so that the tension, continuity and bias of an earlier case never
    // carry over.
    for (const Case& c : cases) {
        auto s = spline_from("0\n10\n0\n", 2);
        s->keys[c.key].tension = c.tension;
        s->keys[c.key].continuity = c.continuity;
        s->keys[c.key].bias = c.bias;
        EXPECT_NEAR(at(*s, 0.5f), c.expected, 1e-4) << c.name;
    }
}

TEST(Spline, Errors)
{
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"1 2\n1 2 3\n", "Spline: incorrect channel in '%s'"},
        {"1 2\nabc\n", "Spline: incorrect channel in '%s'"},
        {"abc\n1\n", "Spline: incorrect format in '%s'"},
    };
    // Each error case gets its own folder, and the expected text is the case's pattern formatted
    // with that file's full path.
    for (const Case& c : cases) {
        DemoFolder dir;
        dir.write("s.spl", c.file);
        std::string path = dir.file("s.spl");
        try {
            motion_load(path);
            FAIL() << c.file;
        } catch (const DemoError& e) {
            EXPECT_EQ(e.what(), dkernel_format(c.message, path.c_str())) << c.file;
        }
    }
    DemoFolder dir;
    std::string seventeen;
    // Seventeen values on one line are too many for the vector reader. Its message quotes the
    // line's text instead of the file name.
    for (int i = 0; i < 17; i++) seventeen += "1 ";
    dir.write("s.spl", seventeen + "\n");
    try {
        motion_load(dir.file("s.spl"));
        FAIL();
    } catch (const DemoError& e) {
        EXPECT_EQ(std::string(e.what()), "Script: too many floats in vector '" + seventeen + "'");
    }
    // A path with no file behind it also ends in a DemoError.
    EXPECT_THROW(motion_load(dir.file("missing.spl")), DemoError);
}

TEST(Spline, ByteOrderMarkIsSkipped)
{
    // editors on some systems open a UTF-8 file with a byte order mark
    for (const char* text : {"\xEF\xBB\xBF; comment\n1 2\n3 4\n", "\xEF\xBB\xBF" "1 2\n3 4\n", "\xEF\xBB\xBF\n1 2\n3 4\n"}) {
        // Each of the three texts puts the mark before a comment, before data or before a blank
        // line; all must still yield two keys of two channels.
        auto s = spline_from(text, 1);
        EXPECT_EQ(s->keys.size(), 2u) << text;
        EXPECT_EQ(s->channels, 2) << text;
        // Channel 1 at time 0 is key 0's second value, 2.
        EXPECT_FLOAT_EQ(at(*s, 0, 1), 2) << text;
    }
}

TEST(Spline, ChannelsTheFileLacksReadZero)
{
    // Two channels only, so every channel from 2 up to kSplineChannels must come back as 0.
    auto s = spline_from("1 2\n3 4\n", 1);
    SplineSample out;
    // Filled with 7 so that a channel left unwritten would show.
    out.fill(7);
    MotionCalcStep(s.get(), out.data(), 0.5f);
    // Channel 0 at the midpoint of keys 1 and 3 is 2.
    EXPECT_NEAR(out[0], 2, 1e-5);
    for (int c = 2; c < kSplineChannels; c++) EXPECT_EQ(out[c], 0) << c;
}
