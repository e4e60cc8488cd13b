// travek --timeline: the demo drawn as an SVG picture. The picture is read back as XML (by
// Python's parser, so a malformed document fails) and its bars are checked: the rows they sit
// on, where they begin and end on the time axis, their labels, and the warnings.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"

namespace {

struct Bar {
    std::string type, where, classes;
    double start = 0, end = 0, x = 0, width = 0, y = 0;
    int layer = 0;
};

// The bars of an SVG file, as Python's XML parser reads them; empty when it is not XML.
std::vector<Bar> read_bars(const std::string& svg, std::string& error)
{
    // from "/": an earlier test may have left this process in a folder since removed
    const std::string command =
        "cd / && python3 -c \"import sys, xml.etree.ElementTree as E\n"
        "ns = '{http://www.w3.org/2000/svg}'\n"
        "for g in E.parse(sys.argv[1]).iter(ns + 'g'):\n"
        "    if 'section' not in g.get('class', '').split(): continue\n"
        "    r = g.find(ns + 'rect')\n"
        "    t = g.find(ns + 'text')\n"
        "    print('|'.join([g.get('class'), g.get('data-type'), g.get('data-where'), g.get('data-start'),\n"
        "        g.get('data-end'), g.get('data-layer'), r.get('x'), r.get('width'), r.get('y'), t.text]))\n"
        "\" '" + svg + "' 2>&1";
    std::vector<Bar> bars;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return bars;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::vector<std::string> f;
        std::stringstream in(std::string(line).substr(0, std::string(line).find('\n')));
        for (std::string item; std::getline(in, item, '|');) f.push_back(item);
        if (f.size() != 10) {
            error += line;
            continue;
        }
        bars.push_back({f[1], f[2], f[0], std::stod(f[3]), std::stod(f[4]), std::stod(f[6]), std::stod(f[7]),
                        std::stod(f[8]), std::stoi(f[5])});
    }
    pclose(pipe);
    return bars;
}

const Bar* find(const std::vector<Bar>& bars, const std::string& where)
{
    for (const Bar& b : bars)
        if (b.where == where) return &b;
    return nullptr;
}

}   // namespace

TEST(TimelineSvgE2E, EverySectionIsABarOnItsLayerAtItsSeconds)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 20\nbpm 120\n");
    dir.write("a.tvk",
              "[image]\nstart 2\nend 6\nlayer 3\nstring p.tga\n"        // line 1
              "[efxGlow]\nstart 4\nend 10\nlayer 5\n"                    // line 6: an efx chain on one layer
              "[efxBoxBlur]\nstart 10\nend 12\nlayer 5\n"                // line 10
              "[efxFader]\nstart 8b\nend 4:1\nlayer 5\n"                 // line 14: 4 s to 6 s, beside the glow
              "[image]\nstart 3\nlayer 3\n"                              // line 18: no end
              "[efxInverse]\nstart 25\nend 30\nlayer 1\n");              // line 21: after the demo's end
    PlayerRun run = dir.run({}, 30, {"--timeline", "t.svg"});
    ASSERT_EQ(run.status, 0) << run.terminalText;
    EXPECT_NE(run.terminalText.find("travek: the timeline of 7 sections is in "), std::string::npos) << run.terminalText;
    EXPECT_FALSE(dir.exists("video/00000000.tga"));   // nothing is played

    std::string error;
    const std::vector<Bar> bars = read_bars(dir.file("t.svg"), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(bars.size(), 7u);
    const Bar* image = find(bars, "a.tvk:1");
    const Bar* glow = find(bars, "a.tvk:6");
    const Bar* blur = find(bars, "a.tvk:10");
    const Bar* fader = find(bars, "a.tvk:14");
    const Bar* endless = find(bars, "a.tvk:18");
    const Bar* late = find(bars, "a.tvk:21");
    const Bar* loading = nullptr;
    for (const Bar& b : bars)
        if (b.type == "loading") loading = &b;
    ASSERT_TRUE(image && glow && blur && fader && endless && late && loading);

    // the time axis: one scale for every bar, from second 0
    const double scale = image->width / 4;
    EXPECT_NEAR(glow->width, 6 * scale, 0.02);
    EXPECT_NEAR(glow->x - image->x, 2 * scale, 0.02);
    EXPECT_NEAR(blur->x - glow->x, 6 * scale, 0.02);
    EXPECT_EQ(fader->start, 4);   // beats in seconds
    EXPECT_EQ(fader->end, 6);
    EXPECT_NEAR(fader->x - image->x, 2 * scale, 0.02);

    // rows: the glow and the blur share a lane of layer 5, the fader overlaps the glow and
    // gets a lane of its own; higher layers above lower ones; the loading screen apart, on top
    EXPECT_EQ(glow->y, blur->y);
    EXPECT_NE(fader->y, glow->y);
    EXPECT_LT(glow->y, image->y);
    EXPECT_LT(image->y, late->y);
    EXPECT_LT(loading->y, glow->y);
    EXPECT_NE(loading->classes.find("loading"), std::string::npos);
    EXPECT_NE(glow->classes.find("efx"), std::string::npos);
    EXPECT_EQ(image->classes.find("efx"), std::string::npos);
    EXPECT_EQ(image->type, "image");

    // sections that never play are drawn as warnings, saying why
    EXPECT_NE(endless->classes.find("warning"), std::string::npos);
    EXPECT_NE(late->classes.find("warning"), std::string::npos);
    EXPECT_EQ(image->classes.find("warning"), std::string::npos);
    EXPECT_NE(dir.read("t.svg").find("image a.tvk:18 (never plays: no end)"), std::string::npos);
    EXPECT_NE(dir.read("t.svg").find("efxInverse a.tvk:21 (never plays: after the demo's end)"), std::string::npos);
}

TEST(TimelineSvgE2E, MusicBeatsAndTheRangeAreDrawn)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 4\nbpm 120\nbeats_per_bar 3\ndemo_name A <small> & \"odd\" demo\n");
    // a second of a 440 Hz tone at half volume, then silence
    ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 " + dir.file("m.ogg") + " synth 1 sine 440 vol 0.5 pad 0 1").c_str()), 0);
    dir.write("m.tvk", "[sound]\nstart 0\nend 4\nstring m.ogg\n");
    PlayerRun run = dir.run({}, 30, {"--timeline", "t.svg", "--start", "1"});
    ASSERT_EQ(run.status, 0) << run.terminalText;
    std::string error;
    EXPECT_EQ(read_bars(dir.file("t.svg"), error).size(), 2u);
    EXPECT_EQ(error, "");
    const std::string svg = dir.read("t.svg");
    EXPECT_NE(svg.find("A &lt;small&gt; &amp; &quot;odd&quot; demo"), std::string::npos);
    EXPECT_NE(svg.find("class=\"loudness\""), std::string::npos);
    // 4 seconds at 120 bpm: beats 0 to 8, a bar every 3 beats
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = 0; (at = svg.find(what, at)) != std::string::npos; at++) n++;
        return n;
    };
    EXPECT_EQ(count("class=\"bar\""), 3);
    EXPECT_EQ(count("class=\"beat\""), 6);
    EXPECT_EQ(count("class=\"unplayed\""), 1);   // the first second, before --start
    EXPECT_EQ(count("class=\"demo_end\""), 1);
}

TEST(TimelineSvgE2E, ScriptProblemsAreListedAndAFileThatCannotBeWrittenIsAnError)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\n");
    dir.write("a.tvk", "[efxFader]\nstart 1\nend 2\nlayer x\n");
    PlayerRun run = dir.run({}, 30, {"--timeline", "t.svg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.terminalText.find("a.tvk:4: Invalid layer"), std::string::npos) << run.terminalText;
    EXPECT_TRUE(dir.exists("t.svg"));   // drawn all the same

    PlayerRun nowhere = dir.run({}, 30, {"--timeline", "no/such/folder/t.svg"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.terminalText.find("travek: cannot write the timeline"), std::string::npos) << nowhere.terminalText;
}
