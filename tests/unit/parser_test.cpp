// Line reading, key/value splitting, number lists, name tables and the registry.
#include <gtest/gtest.h>

#include "base/demo.h"
#include "script/parser.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/layers.h"
#include "base/zfile.h"
#include "support/demo_folder.h"

// Wraps the text in a FileImage named "f.txt" and calls my_fgets with the given size until it
// returns false, so each element is one piece as the reader hands it out, line break included.
static std::vector<std::string> read_lines(const std::string& content, int size = kLineSize)
{
    const FileImage file{"f.txt", {content.begin(), content.end()}};
    TextCursor in{file};
    std::vector<std::string> lines;
    std::string line;
    while (my_fgets(line, size, in)) lines.push_back(line);
    return lines;
}

TEST(LineReader, LineEnds)
{
    using L = std::vector<std::string>;
    EXPECT_EQ(read_lines("a\nb\n"), (L{"a\n", "b\n"}));
    // A CR followed by LF ends one line: the line keeps the CR and the LF is dropped, so "b"
    // starts the next line.
    EXPECT_EQ(read_lines("a\r\nb"), (L{"a\r", "b"}));   // CR LF is one line break
    EXPECT_EQ(read_lines("a\r\n\r\nb"), (L{"a\r", "\r", "b"}));
    // LF then CR is not merged: the LF ends "a" and the lone CR makes an empty line of its own.
    EXPECT_EQ(read_lines("a\n\rb"), (L{"a\n", "\r", "b"}));   // LF CR is two
    EXPECT_EQ(read_lines("a\rb\r"), (L{"a\r", "b\r"}));
    EXPECT_EQ(read_lines(""), L{});
    // Built with an explicit length of 4 so the NUL byte stays in the input; the reader must carry
    // it through rather than stop there.
    EXPECT_EQ(read_lines(std::string("x\0y\n", 4)), (L{std::string("x\0y\n", 4)}));
}

TEST(LineReader, LongLinesAreCutAt255)
{
    // 300 characters and a break come back as 255 then 45 plus the break: the cut piece has no
    // break and the remainder is read as the next line.
    std::string longLine(300, 'x');
    auto lines = read_lines(longLine + "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], std::string(45, 'x') + "\n");
}

// With a size of 1 there is room for no character: the call still succeeds and the old contents of
// line are replaced by an empty string.
TEST(LineReader, TinyBufferYieldsEmptyString)
{
    const FileImage file{"f.txt", {'a', 'b', 'c'}};
    TextCursor in{file};
    std::string line = "junk";
    EXPECT_TRUE(my_fgets(line, 1, in));
    EXPECT_EQ(line, "");
}

TEST(KeyValue, Splitting)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"start 2\n", "start", "2"},
        {"   start\t 2.5  \r", "start", "2.5  "},      // leading blanks skipped, trailing kept
        {"demo_name My fine demo\n", "demo_name", "My fine demo"},
        {"lonely\n", "lonely", ""},
        {"key\tvalue", "key", "value"},
        {"", "", ""},
    };
    // The cases show the value losing its leading blanks and the line end (LF or CR) but keeping
    // trailing spaces; an empty line gives an empty key and value.
    for (const Case& c : cases) {
        std::string key, value;
        getKeyValue(c.line, key, value);
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(FloatVector, Numbers)
{
    struct Case {
        const char* text;
        std::vector<float> expected;
    } cases[] = {
        {"1 2 3", {1, 2, 3}},
        {"{1,2, 3}", {1, 2, 3}},
        {"\t-1.5,.25", {-1.5f, 0.25f}},
        {"1e5 7", {1}},              // stops at the letter
        {"abc", {}},
        {"1 ; 2", {1}},
        {"- 4", {0, 4}},             // a lone "-" counts and keeps its slot
        {". 4", {0, 4}},
        {"1-2", {1}},                // one run, converted as far as it goes
    };
    // out starts zeroed and only the first n slots are compared, so n must match the expected
    // count exactly.
    for (const Case& c : cases) {
        float out[8] = {};
        int n = getFloatVector(c.text, out, 8);
        ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.text;
        for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.text;
    }
}

// The line a reader reports, for text saved with LF ends, CR LF ends or CR ends: an editor
// shows the same number whichever its author's system wrote.
TEST(LineReader, EveryReaderReportsTheEditorsLineWhateverTheLineEnds)
{
    // read is a plain function pointer; the capture-free lambdas in the table convert to it.
    struct Case {
        const char* name;
        std::string text;   // LF ends
        std::string where;  // what the reader must report
        void (*read)(const FileImage&);
    };
    const std::vector<Case> cases = {
        {"script", "; settings\n\ndemo_end 4\n[image]\nstart 1\nwidth 3\n", "f:6: unknown section variable",
         [](const FileImage& f) { parser_parseScript(f); }},
        {"spline", "; keys\n1 2 3\n\n4 5\n", "f:4: Spline: this key has 2 numbers",
         [](const FileImage& f) { motion_parse(f); }},
        {"layer file", "; passes\n{\n\nmode flat\nshininess 3\n", "f:5: Unknown layer variable",
         [](const FileImage& f) { layers_parse(f); }},
    };
    // Replaces every LF with end; i steps past the inserted text so the LF inside "\r\n" is not
    // found again, which would loop forever.
    auto with_ends = [](std::string text, const std::string& end) {
        for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos; i += end.size()) text.replace(i, 1, end);
        return text;
    };
    for (const Case& c : cases) {
        for (const char* end : {"\n", "\r\n", "\r"}) {
            const std::string text = with_ends(c.text, end);
            FileImage file{"f", std::vector<unsigned char>(text.begin(), text.end())};
            std::string where;
            // where stays empty when no DemoError is thrown, so the prefix check below fails for
            // that case.
            try {
                c.read(file);
            } catch (const DemoError& e) {
                where = e.where;
            }
            // Only the first c.where.size() characters are compared, so the message may go on
            // after the file and line. The label reads end[1], which is the LF for CR LF and the
            // terminating NUL for a lone CR.
            EXPECT_EQ(where.substr(0, c.where.size()), c.where) << c.name << " with " << (end[0] == '\r' ? end[1] ? "CR LF" : "CR" : "LF") << ": " << where;
        }
    }
}

TEST(FloatVector, TooManyIsFatal)
{
    float out[2];
    // Exactly as many numbers as slots is accepted; one more makes the call throw instead of
    // returning.
    EXPECT_EQ(getFloatVector("1 2", out, 2), 2);
    try {
        getFloatVector("1 2 3", out, 2);
        // Reached only when the call above returns, which the test counts as a failure.
        FAIL();
    } catch (const DemoError& e) {
        EXPECT_STREQ(e.what(), "Script: too many floats in vector '1 2 3'");
    }
}

TEST(NameTables, Lookups)
{
    // Names match in any letter case, and an unknown name gives -1.
    EXPECT_EQ(getBlendCodeByName("one_minus_src_alpha"), 0x0303);
    EXPECT_EQ(getBlendCodeByName("ZERO"), 0);
    EXPECT_EQ(getBlendCodeByName("SRC_COLOR"), 0x0300);
    EXPECT_EQ(getBlendCodeByName("HALF"), -1);
    EXPECT_EQ(getAlphaCodeByName("greater"), 0x0204);
    EXPECT_EQ(getAlphaCodeByName("ALWAYS"), 0x0207);
    EXPECT_EQ(getRenderModeByName("Bump"), 11);
    EXPECT_EQ(getRenderModeByName("vertexes"), 1);
    EXPECT_EQ(getRenderModeByName("points"), -1);
}

TEST(Registry, NamesInTableOrder)
{
    // Indices are positions in the section table; lookup ignores case but needs the whole name, so
    // "imag" and "" give -1.
    EXPECT_EQ(getSectionByName("loading"), 0);
    EXPECT_EQ(getSectionByName("EFXGLOW"), 9);
    EXPECT_EQ(getSectionByName("image"), 21);
    EXPECT_EQ(getSectionByName("sound"), 36);
    EXPECT_EQ(getSectionByName("renderBuffer"), 38);
    EXPECT_EQ(getSectionByName("imag"), -1);
    EXPECT_EQ(getSectionByName(""), -1);
    EXPECT_STREQ(sectionFunction[13].name, "efxMotionBlurAccum");
    EXPECT_STREQ(sectionFunction[26].name, "macroBox");
}

TEST(Registry, SplineChannelsEachTypeReads)
{
    struct Case {
        const char* type;
        int index;
        int channels;
    } cases[] = {
        {"image", 0, 9},          {"imagePart", 0, 9},     {"image2D", 0, 5},        {"imageMatrix", 1, 9},
        {"camera", 0, 12},        {"light", 0, 9},         {"light", 1, 3},          {"efxBoxBlur", 0, 1},
        {"efxSwirl", 0, 4},       {"efxViewport", 1, 4},   {"efxDeform", 7, 5},      {"objectShader", 3, 9},
        {"objectMatrix", 1, 9},   {"objectMorph", 0, 9},   {"paintex", 0, 9},        {"particleMatrix", 0, 3},
        {"particleMatrix", 2, 4}, {"particleObject", 1, 2}, {"particleObject", 5, 9}, {"pathway", 0, 3},
        {"ray", 0, 10},           {"ray", 1, 3},
        // no splines, or the repeated type's
        {"efxFader", 0, 0},       {"efxRepeat", 0, 0},     {"sound", 0, 0},          {"loading", 0, 0},
    };
    for (const Case& c : cases) {
        int type = getSectionByName(c.type);
        ASSERT_GE(type, 0) << c.type;
        EXPECT_EQ(section_splineChannels(type, c.index), c.channels) << c.type << " spline " << c.index;
    }
    // Type indices below 0 or at kSectionTypeCount and above give 0 channels instead of reading
    // outside the table.
    EXPECT_EQ(section_splineChannels(-1, 0), 0);
    EXPECT_EQ(section_splineChannels(kSectionTypeCount, 0), 0);
}

TEST(Registry, AlphaReferenceMovesOverTheSection)
{
    // The reference runs from alphaFrom to alphaTo by elapsed / duration: 5 of 10 gives 0.5, and
    // 10 of 10 going from 0.8 to 0.2 ends at 0.2.
    Section s;
    s.alphaFrom = 0, s.alphaTo = 1, s.duration = 10;
    s.elapsed = 5;
    EXPECT_FLOAT_EQ(section_alphaRef(s), 0.5f);
    s.elapsed = 0;
    EXPECT_FLOAT_EQ(section_alphaRef(s), 0.0f);
    s.alphaFrom = 0.8f, s.alphaTo = 0.2f, s.elapsed = 10;
    EXPECT_FLOAT_EQ(section_alphaRef(s), 0.2f);
}

TEST(Globals, ScriptParsedFromBytesNamesTheImage)
{
    const std::string text = "; comment\nno_such_variable 1\n";
    // The parser's trace goes to stderr; the capture is also ended on the path that did not throw,
    // so it never stays open past FAIL.
    testing::internal::CaptureStderr();
    try {
        parser_parseScript(FileImage{"mem.tvk", {text.begin(), text.end()}});
        testing::internal::GetCapturedStderr();
        FAIL();
    } catch (const DemoError& e) {
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(e.what(), "Unknown variable (file 'mem.tvk', line 2)");
        EXPECT_NE(trace.find("    Parsing file mem.tvk Line 2... "), std::string::npos) << trace;
    }
}

TEST(Globals, ValuesRunToTheLineEndAndBadNumbersChangeNothing)
{
    DemoFolder dir;
    // The value of demo_name keeps its trailing spaces; "fps word" and "demo_end x" are not
    // numbers and must leave the values set before, and RECORD_FPS shows that variable names match
    // in upper case too.
    dir.write("g.tvk", "demo_name  My fine demo  \nfps 1\nfps word\nRECORD_FPS 30\ndemo_end x\n");
    // The reset comes first so the 20 put into demoEnd afterwards is what the bad "demo_end x"
    // line must leave alone.
    dkernel_resetDemo();
    demoSystem.config.demoEnd = 20;
    testing::internal::CaptureStderr();   // the parser's trace
    loadScriptFile(dir.file("g.tvk"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(demoSystem.config.demoName, "My fine demo  ");
    EXPECT_EQ(demoSystem.config.showFps, 1);
    EXPECT_FLOAT_EQ(demoSystem.config.recordFps, 30);
    EXPECT_FLOAT_EQ(demoSystem.config.demoEnd, 20);
}

// ---------------------------------------------------------------- the trace's caps

namespace {

// Lines of text that start with prefix.
size_t count_lines(const std::string& text, const std::string& prefix)
{
    size_t n = 0;
    // rfind with position 0 is a starts-with test; the bool adds 1 for each matching line.
    for (const std::string& line : split_lines(text)) n += line.rfind(prefix, 0) == 0;
    return n;
}

std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; i++) text += line;
    return text;
}

}   // namespace

TEST(Trace, ALongScriptTracesItsFirstThousandLinesThenCountsTheRest)
{
    // 2500 comments plus 3 lines make 2503: the first 1000 are traced and the other 1503 are
    // summed in one count line.
    const std::string text = repeated("; a comment\n", 2500) + "[efxInverse]\nstart 0\nend 1\n";
    section_clearAll();
    testing::internal::CaptureStderr();
    parser_parseScript(FileImage{"long.tvk", {text.begin(), text.end()}});
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(trace, "    Parsing file long.tvk Line "), 1000u);
    EXPECT_NE(trace.find("    Parsing file long.tvk Line 1000... comments found or empty line: ignoring this line.\n"
                         "    Parsing file long.tvk: 1503 more lines read, not traced\n"),
              std::string::npos);
    // The trace cap stops only the output; the section after the cap is still parsed, as its end
    // of 1 shows.
    ASSERT_NE(demoSystem.timeline.sectionList, nullptr);   // every line was still read
    EXPECT_FLOAT_EQ(demoSystem.timeline.sectionList->end, 1);
    section_clearAll();
}

TEST(Trace, AFaultyLinePastTheCapIsShownAfterTheCountBeforeIt)
{
    const std::string text = repeated("\n", 1500) + "[efxInverse]\nstart 0\nwidth 3\n";
    section_clearAll();
    testing::internal::CaptureStderr();
    try {
        parser_parseScript(FileImage{"bad.tvk", {text.begin(), text.end()}});
        testing::internal::GetCapturedStderr();
        FAIL() << "no fatal error";
    } catch (const DemoError& e) {
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(e.what(), "unknown section variable was found (file 'bad.tvk', line 1503)");
        EXPECT_NE(trace.find("    Parsing file bad.tvk: 502 more lines read, not traced\n"
                             "    Parsing file bad.tvk Line 1503... Examined line: \"width 3\n\" but \n"),
                  std::string::npos)
            << trace.substr(trace.size() - std::min<size_t>(trace.size(), 400));
    }
    section_clearAll();
}

TEST(Trace, OneReadingOfTheScriptsTracesAtMostAHundredThousandLines)
{
    DemoFolder dir;
    // 120 files of 1000 lines each; the shared cap of 100000 covers 100 whole files, and each of
    // the other 20 prints only its count line, giving 100020.
    for (int i = 0; i < 120; i++) dir.write("s" + std::to_string(i) + ".tvk", repeated(";\n", 1000));
    testing::internal::CaptureStderr();
    recurseDirectories(dir.path());
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(trace, "    Parsing file "), 100000u + 20u);   // 100 files traced; 20 counted
    // The opening message of every file is printed whatever the cap, so all 120 appear.
    EXPECT_EQ(count_lines(trace, "    dkernel:loadScriptFile: Opening script file "), 120u);
    // outside a reading of the demo's scripts, only the cap of a file holds
    testing::internal::CaptureStderr();
    // Loaded on its own after the directory reading, the file is held only to its own cap of 1000
    // lines.
    loadScriptFile(dir.file("s0.tvk"));
    EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "    Parsing file "), 1000u);
}

TEST(Trace, CollectedProblemsOfAFileAreListedUpToAHundred)
{
    const std::string text = repeated("nonsense 1\n", 300);
    std::vector<ScriptProblem> problems;
    testing::internal::CaptureStderr();
    parser_parseScript(FileImage{"bad.tvk", {text.begin(), text.end()}}, problems);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(problems.size(), 101u);
    EXPECT_EQ(problems[99].line, 100);
    EXPECT_EQ(problems[100].line, 101);
    EXPECT_EQ(problems[100].message, "and 200 more faulty lines from here on");
}
