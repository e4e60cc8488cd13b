// The script parser seen from outside: the trace on stderr.txt, every error with its file
// and line, global variables and the exit status.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/zip_writer.h"

// The error message of a run: the last line from "Error: " on (a parse error follows the
// trace of its line on the same line).
static std::string last_line(const std::string& text)
{
    auto lines = split_lines(text);
    if (lines.empty()) return "";
    size_t at = lines.back().find("Error: ");
    return at == std::string::npos ? lines.back() : lines.back().substr(at);
}

// The script has a section but no loading section, so the run reads everything and then stops at
// the final error. Comparing the whole log means any added, dropped or reordered trace line fails
// the test.
TEST(ParserE2E, TraceLineByLine)
{
    DemoFolder dir;
    dir.write("demo.tvk",
              "; a comment\n"
              "demo_name My little demo\n"
              "\n"
              "[image]\n"
              "start 1.5\n"
              "end 4\n"
              "layer 3\n"
              "blend SRC_ALPHA one\n"
              "alpha greater 0.5\n"
              "param {1, 2, 3}\n"
              "string pic.tga\n"
              "spline move.spl 2\n");
    PlayerRun run = dir.run();
    EXPECT_EQ(run.status, 1);
    // The blend line shows that factor names are read without regard to case: "SRC_ALPHA one" is
    // traced as the OpenGL values 770 (GL_SRC_ALPHA) and 1 (GL_ONE). An alpha line with one value
    // gives the same bound at both ends. The braces and commas around the params are accepted, and
    // three values are counted.
    const char* expected =
        "Starting up...\n"
        "Got arguments\n"
        "dkernel: variables inited.\n"
        "OpenGL environment created.\n"
        "    dkernel:loadScriptFile: Opening script file ./demo.tvk... done.\n"
        "    Parsing file ./demo.tvk Line 1... comments found or empty line: ignoring this line.\n"
        "    Parsing file ./demo.tvk Line 2... done.\n"
        "    Parsing file ./demo.tvk Line 3... comments found or empty line: ignoring this line.\n"
        "    Parsing file ./demo.tvk Line 4... section name: image created\n"
        "    Parsing file ./demo.tvk Line 5... section start: 1.500000\n"
        "    Parsing file ./demo.tvk Line 6... section end: 4.000000\n"
        "    Parsing file ./demo.tvk Line 7... section layer: 3\n"
        "    Parsing file ./demo.tvk Line 8... section blending: source 770 and destination 1\n"
        "    Parsing file ./demo.tvk Line 9... section alpha: from 0.500000 to 0.500000\n"
        "    Parsing file ./demo.tvk Line 10... 3 parameters found\n"
        "    Parsing file ./demo.tvk Line 11... found string \"pic.tga\"\n"
        "    Parsing file ./demo.tvk Line 12... new spline found\n"
        "Scripts loaded\n"
        "Render targets: 1024x512 for the 640x480 window (the window fits the default)\n"
        "Scripts Loaded.\n"
        "Config Dialog executed.\n"
        "Error: Loading section not found\n";
    EXPECT_EQ(run.stderrText, expected);
}

TEST(ParserE2E, ErrorsNameFileAndLine)
{
    struct Case {
        const char* name;
        const char* file;
        std::string script;
        const char* error;
    } cases[] = {
        {"unknown section", "a.tvk", "[imagex]\n", "Unknown section (file './a.tvk', line 1)"},
        {"blank before bracket", "a.tvk", "[image ]\n", "Unknown section (file './a.tvk', line 1)"},
        {"unknown variable", "a.tvk", "colour 1\n", "Unknown variable (file './a.tvk', line 1)"},
        {"unknown key", "a.tvk", "[image]\nwidth 3\n", "unknown section variable was found (file './a.tvk', line 2)"},
        {"modify is refused", "a.tvk", "[image]\nmodify 3\n", "unknown section variable was found (file './a.tvk', line 2)"},
        {"indented comment", "a.tvk", "[image]\n  ; note\n", "unknown section variable was found (file './a.tvk', line 2)"},
        {"invalid start", "a.tvk", "[image]\nstart x\n", "Invalid start (file './a.tvk', line 2)"},
        {"negative start", "a.tvk", "[image]\nstart -1\n", "Invalid start (file './a.tvk', line 2)"},
        {"invalid end", "a.tvk", "[image]\nend\n", "Invalid end (file './a.tvk', line 2)"},
        {"zero duration", "a.tvk", "[image]\nstart 2\nend 2\n", "Invalid duration (file './a.tvk', line 3)"},
        {"invalid layer", "a.tvk", "[image]\nlayer top\n", "Invalid layer (file './a.tvk', line 2)"},
        {"one blend factor", "a.tvk", "[image]\nblend ONE\n", "Invalid blend (file './a.tvk', line 2)"},
        {"bad blend factor", "a.tvk", "[image]\nblend ONE HALF\n", "Invalid blend factor (file './a.tvk', line 2)"},
        {"alpha without number", "a.tvk", "[image]\nalpha GREATER\n", "Invalid alpha (file './a.tvk', line 2)"},
        {"alpha with four items", "a.tvk", "[image]\nalpha LESS 0.1 0.2 0.3\n", "Invalid alpha (file './a.tvk', line 2)"},
        {"bad alpha function", "a.tvk", "[image]\nalpha BIGGER 0.5\n", "Invalid alpha function (file './a.tvk', line 2)"},
        {"spline without file", "a.tvk", "[image]\nspline\n", "Invalid spline (file './a.tvk', line 2)"},
        {"in a sub folder", "sub/b.tvk", "\n\n[nothing]\n", "Unknown section (file './sub/b.tvk', line 3)"},
        {"CR LF counts once", "a.tvk", "[image]\r\nstart 1\r\nend 2\r\nlayer 1\r\nwidth 3\r\n",
         "unknown section variable was found (file './a.tvk', line 5)"},
        {"binary garbage", "a.tvk", std::string("\x01\xff\x00\x7f[]", 6), "Unknown variable (file './a.tvk', line 1)"},
    };
    // A fresh folder for each case keeps scripts written by earlier cases from being read again.
    for (const Case& c : cases) {
        DemoFolder dir;
        dir.write(c.file, c.script);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1) << c.name;
        // last_line strips the trace prefix from the parse line, so only "Error: " and the message
        // are compared.
        EXPECT_EQ(last_line(run.stderrText), std::string("Error: ") + c.error) << c.name;
    }
}

// An unknown key ends the trace line with the raw line, newline included, followed by " but ".
// Then comes an editor-style "a.tvk:2:" line naming the key, and then the usual error.
TEST(ParserE2E, UnknownKeyTracesTheWholeLine)
{
    DemoFolder dir;
    dir.write("a.tvk", "[image]\nwidth 3\n");
    PlayerRun run = dir.run();
    // the trace line ends; the line for an editor, then the error
    EXPECT_NE(run.stderrText.find("    Parsing file ./a.tvk Line 2... Examined line: \"width 3\n\" but \n"
                                  "a.tvk:2: unknown section variable 'width' was found\nError: "
                                  "unknown section variable was found (file './a.tvk', line 2)\n"),
              std::string::npos)
        << run.stderrText;
}

TEST(ParserE2E, ParamsAndCapacities)
{
    // "param" followed by 32 ones fills the 32-value capacity exactly.
    std::string thirtyTwo = "param";
    for (int i = 0; i < 32; i++) thirtyTwo += " 1";
    struct Case {
        const char* name;
        std::string block;
        std::string error;
    } cases[] = {
        {"33rd param on its own line", thirtyTwo + "\nparam 5\n", "Error: Too many params (file './a.tvk', line 3)"},
        {"33rd param on a full line", "param 1\n" + thirtyTwo + "\n",
         "Error: Script: too many floats in vector '" + thirtyTwo.substr(6) + "'"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        dir.write("a.tvk", "[image]\n" + c.block);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(last_line(run.stderrText), c.error) << c.name;
    }
    std::string strings, splines;
    for (int i = 0; i < 33; i++) strings += "string s\n", splines += "spline s.spl\n";
    for (auto [block, error] : {std::pair{strings, "Too many strings"}, std::pair{splines, "Too many splines"}}) {
        DemoFolder dir;
        dir.write("a.tvk", "[image]\n" + block);
        EXPECT_EQ(last_line(dir.run().stderrText), std::string("Error: ") + error + " (file './a.tvk', line 34)");
    }
}

TEST(ParserE2E, FirstLetterKeysAndGlobals)
{
    // The keys here are abbreviated or differently cased: "float", "str" and "curve" stand in for
    // param, string and spline, and "DEMO_END" and "[IMAGE]" are upper case. The run still ends at
    // the missing loading section, so only the trace is checked.
    DemoFolder dir;
    dir.write("a.tvk",
              "fps word\n"
              "DEMO_END 7\n"
              "[IMAGE]\n"
              "   start 2\n"
              "float 1 2\n"
              "str  two blanks  \n"
              "curve c.spl\n"
              "end 5\n");
    PlayerRun run = dir.run();
    auto lines = split_lines(run.stderrText);
    // Lines are compared whole, so each trace prefix and value format must match exactly, not just
    // appear somewhere.
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("    Parsing file ./a.tvk Line 1... done.")) << run.stderrText;
    EXPECT_TRUE(has("    Parsing file ./a.tvk Line 3... section name: IMAGE created"));
    EXPECT_TRUE(has("    Parsing file ./a.tvk Line 4... section start: 2.000000"));
    EXPECT_TRUE(has("    Parsing file ./a.tvk Line 5... 2 parameters found"));
    // The blanks between "str" and the value are dropped, but the trailing blanks stay part of the
    // string.
    EXPECT_TRUE(has("    Parsing file ./a.tvk Line 6... found string \"two blanks  \""));
    EXPECT_TRUE(has("    Parsing file ./a.tvk Line 7... new spline found"));
    EXPECT_EQ(last_line(run.stderrText), "Error: Loading section not found");
}

TEST(ParserE2E, AScriptInsideAZipArchivePlays)
{
    // the archive "scenes.zip" is opened into as the folder "scenes"
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 10\nsound 0\ndemo_end 0.3\n");
    // The archive holds a single red full-screen fader for the first second. The log then shows it
    // read through the path "./scenes/red.tvk".
    dir.write("scenes.zip", zip_archive({{"red.tvk", section_block("efxFader", 0, 1, 1, "param 1 0 0 1 1 0 0 1\n")}}));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("Opening script file ./scenes/red.tvk... done."), std::string::npos) << run.stderrText;
    // This is an exact match, not near(): an opaque fader of 1 0 0 must record pure red.
    EXPECT_EQ(frame_pixel(dir, 0, 320, 240), (Rgb{255, 0, 0}));
}

TEST(ParserE2E, BackupCopiesAreScriptsToo)
{
    DemoFolder dir;
    // The name ends in .bak, yet its section is parsed, as the error naming that file proves.
    dir.write("demo.tvk.bak", "[nothing]\n");
    EXPECT_EQ(last_line(dir.run().stderrText), "Error: Unknown section (file './demo.tvk.bak', line 1)");
}

TEST(ParserE2E, VeryLongAndUnterminatedLines)
{
    DemoFolder dir;
    // a 300-character comment: the part after 255 characters is read as a line of its own,
    // reported under the number of the line it came from
    dir.write("a.tvk", ";" + std::string(299, 'x') + "\n[image]\nstart 1");
    PlayerRun run = dir.run();
    // The two finds check only the start and end of the quoted leftover, not how many x's it
    // holds.
    EXPECT_NE(run.stderrText.find("Line 1... \na.tvk:1: Unknown variable 'xxxx"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("x'\nError: Unknown variable (file './a.tvk', line 1)"), std::string::npos)
        << run.stderrText;
}

TEST(ParserE2E, ByteOrderMarkIsSkipped)
{
    // a script saved by an editor that writes a UTF-8 byte order mark before a comment
    DemoFolder dir;
    // The marks stand in front of a comment in the base script and in front of a variable in
    // a.tvk.
    write_demo_base(dir, "\xEF\xBB\xBF; settings\nrecord 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\n");
    dir.write("a.tvk", "\xEF\xBB\xBF" "demo_name marked\n");
    PlayerRun run = dir.run();
    // Status 0 shows that the mark in front of "demo_name" did not make that line an unknown
    // variable.
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("Line 1... comments found or empty line"), std::string::npos) << run.stderrText;
}
