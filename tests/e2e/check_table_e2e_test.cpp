// travek --check against a real start, on one table of broken demos: each demo's check prints
// the line it must, and a demo the check passes starts (recording a short run) while one it
// fails does not. The count errors of every section type are generated from the registry's rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/report.h"
#include "script/section.h"
#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace {

// The check runs with no display at all; the start records a quarter of a second.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "SDL_AUDIODRIVER=dummy"};
// No sound line here: each BrokenDemo's globals adds one after these lines.
const std::string kGlobals = "record 1\nrecord_fps 8\ndemo_end 0.25\n";

// One demo of the table. The same folder is checked and then started, and both must agree with
// fails.
struct BrokenDemo {
    std::string name;
    // Applied after write_base, so it may overwrite or remove any base file.
    std::function<void(const DemoFolder&)> write;   // over a demo that starts
    // Matched as a line prefix. If it is empty, no line is looked for.
    std::string line;                                // the line the check prints
    bool fails = true;                               // an error (else a warning: the demo starts)
    // Count rows of sound-only section types replace this with "sound 1".
    std::string globals = "sound 0\n";
};

// A 9-channel spline of two keys, a picture, a layer file drawing the model's textures.
void write_base(const DemoFolder& dir, const std::string& globals)
{
    write_demo_base(dir, kGlobals + globals);
    write_tga_picture(dir.file("data/ok.tga"), 4, 4, 3, [](int, int) { return PictureColor{200, 100, 50, 255}; });
    // Thirteen values a key, so the 9-channel readers find enough channels.
    dir.write("data/ok.spl", "1 1 1 0 0 0 0 0 0 0 0 0 0\n2 2 2 0 0 0 0 0 0 0 0 0 0\n");
    // In texture mode, objectShader loads the textures the model's materials name, which is what
    // reaches skin.tga.
    dir.write("data/textured.lay", "{\nmode texture\n}\n");
}

// A triangle whose material names the texture skin.tga, which is not there.
Bytes tds_textured()
{
    // Material M's texture chunk names skin.tga, a file no row writes.
    const Bytes material = tds_material("M", tds_chunk(0xA200, tds_chunk(0xA300, cstr("skin.tga"))));
    // One face of three vertices, in material M's group, with a texture coordinate for each
    // vertex.
    const Bytes mesh = tds_vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tds_faces({{0, 1, 2}}, tds_group("M", {0})) +
                       tds_texcoords({{0, 0}, {1, 0}, {0, 1}});
    return tds_file(tds_editor(material + tds_object("o", mesh)));
}

// An LWO model that, like tds_textured, names skin.tga: its surface Skin uses clip 1, which is
// that file.
Bytes lwo_textured()
{
    const std::vector<LwoUv> uv = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}};
    return lwo_file(lwo_tags({"Skin"}) + lwo_clip(1, "skin.tga") + lwo_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                    lwo_pols({{0, 1, 2}}) + lwo_ptag("SURF", {{0, 0}}) + lwo_vmap(uv, false) +
                    lwo_surf("Skin", lwo_colr(1, 1, 1) + lwo_imag_block(1)));
}

std::string shader_section(const std::string& model)
{
    return "[objectShader]\nstart 0\nend 1\nparam 0\nstring data/\nstring " + model +
           "\nstring data/textured.lay\nspline data/ok.spl\n";
}

// Eight params, the count efxFader needs.
const std::string kFader = "param 0 0 0 1 0 0 0 1\n";

// Rows with fails set to false must pass the check with status 0 and must also start. That is the
// case for both the sound demo and the warnings.
std::vector<BrokenDemo> hand_made()
{
    return {
        {"a sound demo", [](const DemoFolder& d) {
             d.write("demo.tvk", "[image]\nstart 0\nend 1\nstring data/ok.tga\nspline data/ok.spl\n");
         }, "", false},
        {"no debug font", [](const DemoFolder& d) { std::remove(d.file("data/fonts/font.tga").c_str()); },
         ".:0: Error loading 'data/fonts/font.tga': No such file or directory"},
        {"a loading picture missing", [](const DemoFolder& d) { std::remove(d.file("load_ov.tga").c_str()); },
         "loading.tvk:5: Error loading 'load_ov.tga': No such file or directory"},
        {"an LWO2 texture missing", [](const DemoFolder& d) {
             write_bytes(d.file("data/skin.lwo"), lwo_textured());
             d.write("demo.tvk", shader_section("skin.lwo"));
         }, "demo.tvk:1: Texture 'data/skin.tga' of material 'Skin' in model 'data/skin.lwo': not found"},
        {"a 3DS texture missing", [](const DemoFolder& d) {
             write_bytes(d.file("data/skin.3ds"), tds_textured());
             d.write("demo.tvk", shader_section("skin.3ds"));
         }, "demo.tvk:1: Texture 'data/skin.tga' of material 'M' in model 'data/skin.3ds': not found"},
        {"a bad spline key line", [](const DemoFolder& d) {
             d.write("data/bad.spl", "1 1 1 0 0 0 0 0 0\n1 x 1\n");
             d.write("demo.tvk", "[image]\nstart 0\nend 1\nstring data/ok.tga\nspline data/bad.spl\n");
         }, "data/bad.spl:2: "},
        {"a spline file missing", [](const DemoFolder& d) {
             d.write("demo.tvk", "[image]\nstart 0\nend 1\nstring data/ok.tga\nspline data/gone.spl\n");
         }, "demo.tvk:5: Error loading 'data/gone.spl'"},
        {"too few spline channels", [](const DemoFolder& d) {
             d.write("data/short.spl", "1 1 1\n");
             d.write("demo.tvk", "[image]\nstart 0\nend 1\nstring data/ok.tga\nspline data/short.spl\n");
         }, "demo.tvk:5: warning: image section reads 9 channels from spline 0, but 'data/short.spl' has 3", false},
        {"a section without end", [](const DemoFolder& d) { d.write("demo.tvk", "[efxFader]\nstart 0\n" + kFader); },
         "demo.tvk:1: warning: section without end: it never plays", false},
        {"end before start", [](const DemoFolder& d) { d.write("demo.tvk", "[efxFader]\nend 1\nstart 0.5\n" + kFader); },
         "demo.tvk:2: warning: end before start: the length counts from second 0, not from the start 0.5 read after "
         "it (write start before end)", false},
        {"a picture the player refuses", [](const DemoFolder& d) {
             d.write("data/bad.tga", "not a picture at all, only some words");
             d.write("demo.tvk", "[image]\nstart 0\nend 1\nstring data/bad.tga\nspline data/ok.spl\n");
         }, "demo.tvk:1: Error loading 'data/bad.tga': not a picture this player reads (TGA type 116)"},
        {"a model the reader refuses", [](const DemoFolder& d) {
             write_bytes(d.file("data/broken.3ds"), tds_mesh_file({test_grid_mesh(2, 2)}).substr(0, 40));
             d.write("demo.tvk", shader_section("broken.3ds"));
         }, "demo.tvk:1: objectShader: ObjectShader: Error loading data/broken.3ds: damaged: chunk 0x4D4D at offset 0 "
            "runs past the end of the file"},
    };
}

// ---- the count errors, from the rows

int given(const Section& s, Counted what)
{
    // The count the rule looks at. Counted values other than Strings and Splines read the param
    // count.
    return what == Counted::Strings ? s.stringCount : what == Counted::Splines ? s.splineCount : s.paramCount;
}

// Counts that keep every rule of the row before rule k and break rule k (false when none do).
bool counts_breaking(const SectionType& row, int k, Section& s)
{
    // Tries at most 21 * 21 * 21 = 9261 triples. Params vary slowest, so the first hit has the
    // fewest params the search can give. It leaves that triple in s.
    for (int params = 0; params <= 20; params++)
        for (int strings = 0; strings <= 20; strings++)
            for (int splines = 0; splines <= 20; splines++) {
                s.paramCount = params, s.stringCount = strings, s.splineCount = splines;
                bool earlierKept = true;
                // The earlier rules must hold, so rule k is the first one the section breaks, and
                // its message is the one a load stops on.
                for (int j = 0; j < k; j++) earlierKept = earlierKept && section_countFits(row.counts[j], s);
                if (earlierKept && !section_countFits(row.counts[k], s)) return true;
            }
    return false;
}

// Returns n copies of line. For n = 0 it returns the empty string, so that kind of line is left
// out of the section.
std::string repeated(const std::string& line, int n)
{
    std::string text;
    for (int i = 0; i < n; i++) text += line;
    return text;
}

// Makes one BrokenDemo per count rule of each registry row. A row's rules end at kMaxCountRules or
// at the first rule with a null message.
std::vector<BrokenDemo> count_errors()
{
    std::vector<BrokenDemo> demos;
    for (const SectionType& row : sectionFunction) {
        for (int k = 0; k < kMaxCountRules && row.counts[k].message; k++) {
            Section s;
            if (!counts_breaking(row, k, s)) {
                // Recorded as a test failure, but the other rules and rows are still generated.
                ADD_FAILURE() << row.name << " rule " << k << " cannot be broken";
                continue;
            }
            const std::string name = row.name;
            // The expected text is the row's prefix followed by the rule's message, filled with
            // the count the section gives.
            const std::string text =
                row.prefix + dkernel_format(row.counts[k].message, given(s, row.counts[k].what));
            // A message that already begins with the type and a colon is used as it is. Otherwise
            // "name: " goes in front, for example "efxFader: 8 params needed".
            const bool named = text.rfind(name + ":", 0) == 0;
            // One value or name per line, so each count equals its number of lines. "x" names no
            // file; only the counts are broken.
            const std::string script = "[" + name + "]\nstart 0\nend 1\n" + repeated("param 0\n", s.paramCount) +
                                       repeated("string x\n", s.stringCount) +
                                       repeated("spline data/ok.spl\n", s.splineCount);
            // The script is captured by value because it is local to this loop.
            demos.push_back({name + " count rule " + std::to_string(k),
                             [script](const DemoFolder& d) { d.write("demo.tvk", script); },
                             "demo.tvk:1: " + (named ? text : name + ": " + text), true,
                             row.soundOnly ? "sound 1\n" : "sound 0\n"});
        }
    }
    return demos;
}

// The check's lines, and whether a start of the same demo failed.
void expect_check_and_start_agree(const BrokenDemo& demo)
{
    // Adds the demo's name to every failure reported inside this call.
    SCOPED_TRACE(demo.name);
    DemoFolder dir;
    write_base(dir, demo.globals);
    demo.write(dir);

    // A check with no display at all, given at most 60.
    const PlayerRun checked = dir.run(kNoDisplay, 60, {"--check"});
    EXPECT_EQ(checked.status, demo.fails ? 1 : 0) << checked.terminalText;
    // An empty expected line counts as found at once.
    bool found = demo.line.empty();
    for (const std::string& line : split_lines(checked.terminalText))
        found = found || line.rfind(demo.line, 0) == 0;
    EXPECT_TRUE(found) << "wanted: " << demo.line << "\n" << checked.terminalText;

    // Starts the same folder after the check and expects the same outcome.
    const PlayerRun started = dir.run(kNoDisplay, 60);
    // Only the last 600 characters of stderr are shown when the exit status differs.
    EXPECT_EQ(started.status, demo.fails ? 1 : 0) << started.stderrText.substr(
        started.stderrText.size() > 600 ? started.stderrText.size() - 600 : 0);
}

TEST(CheckTable, BrokenDemosAreReportedAtTheirLineAndDoNotStart)
{
    for (const BrokenDemo& demo : hand_made()) expect_check_and_start_agree(demo);
}

TEST(CheckTable, EveryCountErrorOfEveryTypeIsReportedAndDoesNotStart)
{
    const std::vector<BrokenDemo> demos = count_errors();
    // The registry must give at least 60 count rules. A registry that yields fewer fails here,
    // before the rows are run.
    EXPECT_GE(demos.size(), 60u);
    for (const BrokenDemo& demo : demos) expect_check_and_start_agree(demo);
}

}   // namespace
