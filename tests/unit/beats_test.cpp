// Times written in beats and bars: what the parser accepts, their seconds at a tempo, the
// bar:beat the Return key prints, and scripts whose tempo is set in a file read after them.
#include <gtest/gtest.h>

#include <cmath>

#include "base/beats.h"
#include "base/demo.h"
#include "script/parser.h"
#include "base/report.h"
#include "script/section.h"
#include "script/variables.h"
#include "base/zfile.h"

namespace {

FileImage script(const std::string& name, const std::string& text)
{
    return FileImage{name, std::vector<unsigned char>(text.begin(), text.end())};
}

}   // namespace

TEST(Beats, TimesAsWrittenAndTheirSeconds)
{
    struct Case {
        const char* text;
        float bpm;
        int perBar;
        float seconds;
    } cases[] = {
        {"12.5", 120, 4, 12.5f},
        {"12.5s", 120, 4, 12.5f},
        {"8b", 120, 4, 4.0f},          // 8 beats after second 0
        {"8.5b", 60, 4, 8.5f},
        {"1:1", 120, 4, 0.0f},         // bars and beats count from 1
        {"4:2", 120, 4, 6.5f},         // 3 bars and a beat: 13 beats
        {"4:2", 120, 3, 5.0f},         // in 3/4: 10 beats
        {"2:1.5", 90, 4, 3.0f},        // 4.5 beats at 90 bpm
        {"8b ; the drop", 120, 4, 4.0f},   // the rest after a blank is ignored, as for a number
        {"1000b", 128, 4, 468.75f},
    };
    for (const Case& c : cases) {
        ScriptTime t;
        std::string why;
        ASSERT_TRUE(beats_parse(c.text, true, t, why)) << c.text << ": " << why;
        float seconds = -1;
        ASSERT_TRUE(beats_seconds(t, c.bpm, c.perBar, seconds, why)) << c.text << ": " << why;
        EXPECT_FLOAT_EQ(seconds, c.seconds) << c.text;
    }
}

TEST(Beats, FaultyTimesSayWhy)
{
    struct Case {
        const char* text;
        bool bars;
        const char* why;   // a part of the reason
    } cases[] = {
        {"soon", true, "is not a time"},
        {"8bt", true, "unknown unit 'bt', did you mean b?"},
        {"8beats", true, "unknown unit 'beats'"},
        {"8c", true, "unknown unit 'c'"},
        {"4:", true, "is not bar:beat"},
        {"4:2:1", true, "is not bar:beat"},
        {"0:1", true, "count from 1"},
        {"4:2", false, "unknown unit ':'"},   // a spline's duration is a length, not a place
    };
    for (const Case& c : cases) {
        ScriptTime t;
        std::string why;
        EXPECT_FALSE(beats_parse(c.text, c.bars, t, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
    ScriptTime t;
    std::string why;
    float seconds = 0;
    ASSERT_TRUE(beats_parse("2:5", true, t, why));
    EXPECT_FALSE(beats_seconds(t, 120, 4, seconds, why));
    EXPECT_EQ(why, "2:5: a bar has 4 beats");
    ASSERT_TRUE(beats_parse("8b", true, t, why));
    EXPECT_FALSE(beats_seconds(t, 0, 4, seconds, why));
    EXPECT_EQ(why, "8b needs a tempo: bpm is 0");
}

TEST(Beats, BarAndBeatOfASecond)
{
    EXPECT_EQ(beats_barBeat(0, 120, 4), "1:1.00");
    EXPECT_EQ(beats_barBeat(6.5f, 120, 4), "4:2.00");
    EXPECT_EQ(beats_barBeat(5.0f, 120, 3), "4:2.00");
    EXPECT_EQ(beats_barBeat(1.994f, 120, 4), "1:4.99");
    EXPECT_EQ(beats_barBeat(1.999f, 120, 4), "2:1.00");   // never "1:5.00"
    EXPECT_EQ(beats_barBeat(1.3f, 120, 4), "1:3.60");     // a float just under 1.3 s
    EXPECT_EQ(beats_barBeat(3, 0, 4), "-");
}

// The tempo may be set in a script read after the sections that count in beats: their times
// follow the tempo the demo ends up with, and so do their splines' durations.
TEST(Beats, TimesFollowTheTempoReadLast)
{
    dkernel_defaultVariables();
    section_clearAll();
    parser_parseScript(script("scenes.tvk", "[efxFader]\nstart 8b\nend 4:1\nspline a.spl\nspline b.spl 2b\n"
                                            "[efxFader]\nstart 1\nend 2\nspline c.spl\n"));
    parser_parseScript(script("demo.tvk", "bpm 60\nbeats_per_bar 3\n"));
    parser_resolveTimes(nullptr);
    const Section* plain = demoSystem.timeline.sectionList;   // newest first
    const Section* beats = plain->next;
    EXPECT_FLOAT_EQ(beats->start, 8.0f);
    EXPECT_FLOAT_EQ(beats->end, 9.0f);               // bar 4 of 3 beats: beat 9
    EXPECT_FLOAT_EQ(beats->duration, 1.0f);
    EXPECT_FLOAT_EQ(beats->splineDuration[0], 1.0f); // the section's
    EXPECT_FLOAT_EQ(beats->splineDuration[1], 2.0f);
    EXPECT_FLOAT_EQ(plain->start, 1.0f);
    EXPECT_FLOAT_EQ(plain->splineDuration[0], 1.0f);

    // at the default tempo the same end comes before the start: placed at the end's line
    dkernel_defaultVariables();
    section_clearAll();
    parser_parseScript(script("scenes.tvk", "[efxFader]\nstart 8b\nend 2:1\n"));
    try {
        parser_resolveTimes(nullptr);
        FAIL() << "an end before its start";
    } catch (const DemoError& e) {
        EXPECT_STREQ(e.what(), "Invalid duration (file 'scenes.tvk', line 3)");
        EXPECT_EQ(e.where, "scenes.tvk:3: Invalid duration: end 2:1 (2 s) is not after start 8b (4 s) at 120 bpm");
    }
    std::vector<ScriptProblem> problems;
    parser_resolveTimes(&problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 3);
    section_clearAll();
    dkernel_defaultVariables();
}
