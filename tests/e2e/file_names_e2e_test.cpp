// File names as other systems wrote them, in the player and in its check mode: names in
// another letter case than the files' (scripts, models, textures, layer files, splines, zip
// members), texture paths of Windows and paths out of the demo folder in models, and a model
// texture that is missing where no layer draws it. The window is 640 x 480 without the
// panoramic band; a camera shows the plane z = 0 at 24 pixels a unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/model_writer.h"
#include "support/object_scene.h"
#include "support/picture.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

void write_colour(const DemoFolder& dir, const std::string& name, const Rgb& c)
{
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    write_tga_picture(dir.file(name), 8, 8, 3, [c](int, int) {
        return PictureColor{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255};
    });
}

void write_model(const DemoFolder& dir, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    write_bytes(dir.file(name), bytes);
}

// Squares of half side 1 at x = -4, 0, 4, each with its own material and texture file (as the
// model gives it).
Bytes textured_squares(const std::vector<std::string>& textures)
{
    Bytes materials, groups;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned, 3>> faces;
    std::vector<std::array<float, 2>> uv;
    for (size_t i = 0; i < textures.size(); i++) {
        const std::string name = "mat" + std::to_string(i);
        materials += tds_material(name, tds_chunk(0xA200, tds_chunk(0xA300, cstr(textures[i]))));
        const TestMesh square = object_square(-4.0f + 4.0f * i, 0, 1);
        const unsigned first = static_cast<unsigned>(points.size());
        points.insert(points.end(), square.points.begin(), square.points.end());
        for (const auto& t : square.triangles) faces.push_back({first + t[0], first + t[1], first + t[2]});
        uv.insert(uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        groups += tds_group(name, {unsigned(2 * i), unsigned(2 * i + 1)});
    }
    const Bytes mesh = tds_vertices(points) + tds_texcoords(uv) + tds_faces(faces, groups);
    return tds_file(tds_editor(materials + tds_object("squares", mesh)));
}

const char* const kTextureLayer = "{\nmode texture\ncolor 1 1 1 1\n}\n";
const char* const kShadedLayer = "{\nmode shaded\ncolor 1 0 0 1\n}\n";

std::string object_shader(const std::string& folder, const std::string& model, const std::string& layers,
                          const std::string& spline = "")
{
    return section_block("objectShader", 0, 1, 2,
                         "param 0\nstring " + folder + "\nstring " + model + "\nstring " + layers + "\n" +
                             (spline.empty() ? "" : "spline " + spline + "\n"));
}

PlayerRun play(const DemoFolder& dir, const std::string& sections)
{
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end 0.75\n");
    dir.write("a.tvk", object_camera(dir, 0, 1) + sections);
    return dir.run();
}

PlayerRun check(const DemoFolder& dir) { return dir.run({"DISPLAY"}, 30, {"--check"}); }

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

std::string case_warning(const std::string& written, const std::string& found)
{
    return "'" + written + "' not found; using '" + found + "' (letter case differs)";
}

}   // namespace

TEST(FileNamesE2E, NamesInAnotherLetterCaseAreFoundEachWithOneWarning)
{
    DemoFolder dir;
    write_colour(dir, "data/logo.tga", kRed);
    write_colour(dir, "models/skin.tga", kGreen);
    write_model(dir, "models/square.3ds", textured_squares({"SKIN.TGA"}));
    dir.write("models/place.spl", "1 1 1 0 0 0 4 0 0\n");   // the square at x = -4 moved to x = 0
    dir.write("pack.zip", zip_archive({{"tex.lay", kTextureLayer}}));
    // the background is drawn by two sections, and the spline read by both object sections
    const std::string sections = section_block("background", 0, 0.5f, 0, "string Data/Logo.TGA\n") +
                                 section_block("background", 0.5f, 1, 0, "string Data/Logo.TGA\n") +
                                 object_shader("Models/", "Square.3DS", "Pack/Tex.LAY", "Models/Place.SPL") +
                                 object_shader("Models/", "Square.3DS", "Pack/Tex.LAY", "Models/Place.SPL");
    const PlayerRun run = play(dir, sections);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    for (int frame : {0, 2}) {
        EXPECT_TRUE(near(frame_pixel(dir, frame, 40, 240), kRed, 8)) << frame;   // the background
        EXPECT_TRUE(near(frame_pixel(dir, frame, object_windowX(0), 240), kGreen, 8)) << frame;   // the textured square
    }
    const std::vector<std::string> warnings = {
        case_warning("Data/Logo.TGA", "data/logo.tga"),      case_warning("Models/Square.3DS", "models/square.3ds"),
        case_warning("Models/SKIN.TGA", "models/skin.tga"),  case_warning("Pack/Tex.LAY", "pack/tex.lay"),
        case_warning("Models/Place.SPL", "models/place.spl"),
    };
    for (const std::string& w : warnings) EXPECT_EQ(count(run.stderrText, "message '" + w + "'\n"), 1) << w << "\n" << run.stderrText;

    // the check mode finds them as the player does, and says so at the first section naming each
    const PlayerRun checked = check(dir);
    EXPECT_EQ(checked.status, 0) << checked.terminalText;
    for (const std::string& w : warnings) EXPECT_EQ(count(checked.terminalText, ": warning: " + w + "\n"), 1) << w << "\n" << checked.terminalText;
    EXPECT_NE(checked.terminalText.find("0 errors, 5 warnings"), std::string::npos) << checked.terminalText;
}

TEST(FileNamesE2E, SeveralNamesInAnotherLetterCaseStopWithTheList)
{
    DemoFolder dir;
    write_colour(dir, "pics/A.tga", kRed);
    write_colour(dir, "pics/a.tga", kBlue);
    const PlayerRun run = play(dir, section_block("background", 0, 1, 0, "string pics/A.TGA\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.stderrText.find("Error: 'pics/A.TGA' not found; several names differ from it only in letter case: "
                                  "'pics/A.tga', 'pics/a.tga'\n"),
              std::string::npos)
        << run.stderrText;
}

TEST(FileNamesE2E, TexturePathsFromOtherSystemsAndOutsideTheDemoAreLookedForBesideTheModel)
{
    DemoFolder dir, outside;
    write_colour(outside, "secret.tga", kRed);
    const std::string climbOut = "..\\..\\" + fs::path(outside.path()).filename().string() + "\\secret.tga";
    write_colour(dir, "models/wood.tga", kGreen);
    write_colour(dir, "tex/stone.tga", kBlue);
    write_colour(dir, "models/secret.tga", kYellow);
    write_model(dir, "models/squares.3ds",
                textured_squares({"C:\\Users\\Alex\\Desktop\\wood.tga", "..\\tex\\stone.tga", climbOut}));
    dir.write("tex.lay", kTextureLayer);
    const PlayerRun run = play(dir, object_shader("models/", "squares.3ds", "tex.lay"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(near(frame_pixel(dir, 1, object_windowX(-4), 240), kGreen, 8));
    EXPECT_TRUE(near(frame_pixel(dir, 1, object_windowX(0), 240), kBlue, 8));
    // the picture outside the demo folder is never opened: the one beside the model is
    EXPECT_TRUE(near(frame_pixel(dir, 1, object_windowX(4), 240), kYellow, 8)) << to_string(frame_pixel(dir, 1, object_windowX(4), 240));
    EXPECT_NE(run.stderrText.find("message 'Texture 'C:\\Users\\Alex\\Desktop\\wood.tga' of material 'mat0' in model "
                                  "'models/squares.3ds': outside the demo folder; using 'models/wood.tga' beside the model'\n"),
              std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("message 'Texture '" + climbOut + "' of material 'mat2' in model 'models/squares.3ds': "
                                  "outside the demo folder; using 'models/secret.tga' beside the model'\n"),
              std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("Uploading texture: models/../tex/stone.tga\n"), std::string::npos);
}

// A missing model texture stops the demo only when a layer of the section draws the model's
// textures; the check mode says the same.
TEST(FileNamesE2E, AMissingModelTextureStopsOnlyASectionThatDrawsIt)
{
    const std::string texture = "Texture 'models/gone.tga' of material 'mat0' in model 'models/square.3ds': not found";
    struct Case {
        const char* layers;
        int status;
        std::string said;        // in stderr.txt
        std::string checkLine;   // in the check's report
    } cases[] = {
        {kShadedLayer, 0,
         "Warning: second 0.00, message '" + texture +
             "; its faces are drawn untextured (no layer of the section draws model textures)'\n",
         "a.tvk:7: warning: " + texture + "; its faces are drawn untextured (no layer of the section draws model textures)\n"},
        {kTextureLayer, 1, "Error: " + texture + "\n", "a.tvk:7: " + texture + "\n"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_model(dir, "models/square.3ds", textured_squares({"gone.tga"}));
        dir.write("layers.lay", c.layers);
        const PlayerRun run = play(dir, object_shader("models/", "square.3ds", "layers.lay"));
        EXPECT_EQ(run.status, c.status) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.said), std::string::npos) << run.stderrText;
        if (c.status == 0) {   // the square at x = -4, shaded in the layer's red
            const Rgb lit = frame_pixel(dir, 1, object_windowX(-4), 240);
            EXPECT_GT(lit[0], 128) << to_string(lit);
            EXPECT_LT(lit[1], 64) << to_string(lit);
        }
        const PlayerRun checked = check(dir);
        EXPECT_EQ(checked.status, c.status) << checked.terminalText;
        EXPECT_NE(checked.terminalText.find(c.checkLine), std::string::npos) << checked.terminalText;
    }
}
