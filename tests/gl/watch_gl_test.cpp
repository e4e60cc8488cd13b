// The live reload in-process with a real window: edits picked up at the same second with the
// same playback state, failed edits leaving the last good demo playing with the error over
// the picture, only changed pictures read again, textures given back, a flown camera kept,
// names in another letter case looked for afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "app/text.h"
#include "app/watch.h"
#include "render/camera.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "support/demo_script.h"
#include "support/kernel_run.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace fs = std::filesystem;

namespace {

std::string fader(float r, float g, float b, int layer = 1)
{
    char params[96];
    std::snprintf(params, sizeof params, "param %g %g %g 1 %g %g %g 1\n", r, g, b, r, g, b);
    return section_block("efxFader", 0, 100, layer, params);
}

// A picture of one colour written beside the old one and renamed over it, as editors save:
// the file is a new one even within the file system's clock tick.
void save_picture(const DemoFolder& dir, const std::string& name, PictureColor colour)
{
    write_tga_picture(dir.file(name + ".saving"), 8, 8, 3, [colour](int, int) { return colour; });
    fs::rename(dir.file(name + ".saving"), dir.file(name));
}

int live_textures()
{
    int n = 0;
    for (const auto& t : tex_array) n += t != nullptr;
    return n;
}

int texture_named(const std::string& name)
{
    for (int i = 0; i < kMaxTextures; i++)
        if (tex_array[i] && tex_array[i]->name == name) return i;
    return -1;
}

// The middle of the frame after one more frame.
std::string centre_after_a_frame()
{
    run_frames(1);
    const unsigned char* p = read_window_pixel(320, 240);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class Watching : public testing::Test {
protected:
    void start(const std::string& globals, const std::string& sections)
    {
        write_demo_base(dir, "record 1\nrecord_fps 10\nsound 0\ndemo_end 100\n" + globals);
        dir.write("a.tvk", sections);
        // the watch follows the folder it starts in, as the player starts in the demo's
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        watch_startNoting();
        kernel_start(dir);
        watch_begin();
    }
    void TearDown() override { watch_end(); }
    DemoFolder dir;
};

TEST_F(Watching, AnEditPlaysOnAtTheSameSecondWithTheSameKeys)
{
    start("debug 1\n", fader(1, 0, 0));
    run_frames(5);
    EXPECT_EQ(centre_after_a_frame(), "255,0,0");
    key_press(SDLK_a);       // held
    key_press(SDLK_SPACE);   // paused
    const float second = demoSystem.clock.runTime;
    const Section* before = demoSystem.timeline.sectionList;

    dir.write("a.tvk", fader(0, 0, 1));
    // a window setting waits for the next start; the end of the demo is taken at once
    dir.write("loading.tvk", "record 1\nrecord_fps 10\nsound 0\ndebug 1\ngl_width 800\ndemo_end 50\n" + loading_block());
    ASSERT_TRUE(watch_reload()) << text_banner;

    EXPECT_NE(demoSystem.timeline.sectionList, before);
    EXPECT_EQ(demoSystem.clock.runTime, second);
    EXPECT_EQ(demoSystem.clock.state, kStatePaused);
    EXPECT_EQ(demoSystem.input.keys[SDLK_a], 1);
    EXPECT_EQ(glDriver.settings.width, 640);
    EXPECT_EQ(demoSystem.config.demoEnd, 50);
    EXPECT_EQ(centre_after_a_frame(), "0,0,255");
    EXPECT_EQ(demoSystem.clock.runTime, second);
    EXPECT_EQ(text_banner, "");
}

TEST_F(Watching, OnlyChangedPicturesAreReadAgain)
{
    save_picture(dir, "red.tga", {255, 0, 0});
    save_picture(dir, "later.tga", {0, 255, 0});
    start("", section_block("background", 0, 100, 1, "string red.tga\n") +
                  section_block("background", 50, 100, 1, "string later.tga\n"));
    EXPECT_EQ(centre_after_a_frame(), "255,0,0");
    const int red = texture_named("red.tga"), later = texture_named("later.tga");
    ASSERT_GE(red, 0);
    ASSERT_GE(later, 0);
    const GLuint laterName = tex_array[later]->glId;

    save_picture(dir, "red.tga", {0, 0, 255});
    ASSERT_TRUE(watch_reload()) << text_banner;
    EXPECT_EQ(centre_after_a_frame(), "0,0,255");
    // the unchanged picture keeps its slot and its upload; the changed one's old slot is free
    EXPECT_EQ(texture_named("later.tga"), later);
    EXPECT_EQ(tex_array[later]->glId, laterName);
    EXPECT_EQ(tex_array[red], nullptr);
}

TEST_F(Watching, AFailedEditKeepsTheLastGoodDemoAndShowsTheError)
{
    save_picture(dir, "pic.tga", {255, 0, 0});
    const std::string good = section_block("background", 0, 100, 1, "string pic.tga\n");
    start("", good);
    EXPECT_EQ(centre_after_a_frame(), "255,0,0");
    struct Case {
        const char* name;
        std::function<void()> edit;
        const char* shown;   // in the line over the picture
    } cases[] = {
        {"a count", [&] { dir.write("a.tvk", section_block("background", 0, 100, 1, "")); }, "a.tvk:1: background: 1 string needed"},
        {"a type misspelt", [&] { dir.write("a.tvk", "[backgruond]\nstart 0\n"); }, "did you mean background?"},
        {"a script half written", [&] { dir.write("a.tvk", good.substr(0, good.size() - 9)); }, "a.tvk:"},
        {"the picture deleted", [&] { fs::remove(dir.file("pic.tga")); }, "pic.tga"},
        {"the picture replaced by a folder", [&] { fs::remove(dir.file("pic.tga")), dir.mkdir("pic.tga"); }, "pic.tga"},
        {"the picture half written", [&] { fs::resize_file(dir.file("pic.tga"), 30); }, "pic.tga"},
    };
    for (const Case& c : cases) {
        c.edit();
        EXPECT_FALSE(watch_reload()) << c.name;
        EXPECT_NE(text_banner.find(c.shown), std::string::npos) << c.name << ": " << text_banner;
        EXPECT_EQ(centre_after_a_frame(), "255,0,0") << c.name;
        // the first letter of the line, at the foot of the window below the picture
        EXPECT_GT(read_window_pixel(5, 5)[0], 200) << c.name;

        fs::remove_all(dir.file("pic.tga"));
        save_picture(dir, "pic.tga", {255, 0, 0});
        dir.write("a.tvk", good);
        EXPECT_TRUE(watch_reload()) << c.name << ": " << text_banner;
        EXPECT_EQ(text_banner, "") << c.name;
        EXPECT_EQ(centre_after_a_frame(), "255,0,0") << c.name;
        EXPECT_EQ(read_window_pixel(5, 5)[0], 0) << c.name;
    }
}

TEST_F(Watching, ChangedFilesAreFoundByLookingAtThem)
{
    start("", fader(1, 0, 0));
    const Section* before = demoSystem.timeline.sectionList;
    auto look_for = [](Uint32 ms, const std::function<bool()>& done) {
        for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < ms;) {
            watch_poll();
            run_frames(1);
            if (done()) return true;
            SDL_Delay(10);
        }
        return false;
    };
    // a file beside the scripts that no section names reads nothing
    dir.write("notes.txt", "");
    EXPECT_FALSE(look_for(1000, [&] { return demoSystem.timeline.sectionList != before; }));
    // a new script is read
    dir.write("b.tvk", fader(0, 1, 0, 2));
    EXPECT_TRUE(look_for(5000, [] { return centre_after_a_frame() == "0,255,0"; }));
}

TEST_F(Watching, ReloadsGiveBackTheTexturesOnlyTheOldDemoUsed)
{
    save_picture(dir, "pic.tga", {255, 0, 0});
    // a motion blur makes a texture of its own at every load
    start("", section_block("background", 0, 100, 1, "string pic.tga\n") +
                  section_block("efxMotionBlur", 0, 100, 2, "param 0.5 0.5\n"));
    run_frames(1);
    const int live = live_textures();
    // each reload makes two new textures: more reloads than the table has slots for both
    for (int i = 0; i < kMaxTextures / 2 + 10; i++) {
        save_picture(dir, "pic.tga", {0, 0, static_cast<uint8_t>(i)});
        ASSERT_TRUE(watch_reload()) << i << ": " << text_banner;
    }
    run_frames(1);
    EXPECT_EQ(live_textures(), live);
}

TEST_F(Watching, AFailedReloadReleasesTheModelsItRead)
{
    // written beside and renamed over, as editors save: a new file each time
    auto save_model = [&] {
        write_bytes(dir.file("m.saving"), tds_mesh_file({test_grid_mesh(4, 4)}));
        fs::rename(dir.file("m.saving"), dir.file("m.3ds"));
    };
    save_model();
    dir.write("m.lay", "{\nmode flat\ncolor 1 1 1 1\n}\n");
    model_freeAll();   // no model of the tests before
    start("", section_block("objectShader", 0, 100, 1, "param 0\nstring ./\nstring m.3ds\nstring m.lay\n"));
    run_frames(1);
    const size_t held = model_heldCount();
    EXPECT_EQ(held, 1u);

    // every save of the model is read again, and the broken layer file fails the reload
    dir.write("m.lay", "{\nmode nonsense\n}\n");
    for (int save = 1; save <= 3; save++) {
        save_model();
        EXPECT_FALSE(watch_reload()) << save;
        EXPECT_EQ(model_heldCount(), held) << "after save " << save;
        run_frames(1);
    }
    dir.write("m.lay", "{\nmode flat\ncolor 1 1 1 1\n}\n");
    ASSERT_TRUE(watch_reload()) << text_banner;
    EXPECT_EQ(model_heldCount(), held);
}

TEST_F(Watching, AFlownCameraStaysWhereItWasFlown)
{
    dir.write("cam.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
    start("debug 1\n", section_block("camera", 0, 100, 1, "param 1\nspline cam.spl\n"));
    key_press(SDLK_u);   // one degree wider a frame
    run_frames(5);
    key_release(SDLK_u);
    ASSERT_NE(demoSystem.frame.currentCamera, nullptr);
    const float fov = demoSystem.frame.currentCamera->fov;
    EXPECT_NE(fov, 90);

    dir.write("a.tvk", section_block("camera", 0, 100, 1, "param 1\nspline cam.spl\n") + fader(0, 0, 0, 0));
    ASSERT_TRUE(watch_reload()) << text_banner;
    run_frames(1);
    ASSERT_NE(demoSystem.frame.currentCamera, nullptr);
    EXPECT_EQ(demoSystem.frame.currentCamera->fov, fov);
}

TEST(WatchingModels, AChangedTextureReadsItsModelAgain)
{
    DemoFolder dir;
    driver_start();
    model_freeAll();
    save_picture(dir, "skin.tga", {255, 0, 0});
    const Bytes material = tds_material("m", tds_chunk(0xA200, tds_chunk(0xA300, cstr("skin.tga"))));
    const Bytes mesh = tds_vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tds_faces({{0, 1, 2}}, tds_group("m", {0}));
    write_bytes(dir.file("box.3ds"), tds_file(tds_editor(material + tds_object("o", mesh))));
    const std::string folder = dir.path() + "/", path = folder + "box.3ds";
    zfile_setLive(true);   // as while watching: from the first reading on
    Model* first = model_load(path.c_str());
    ASSERT_NE(first, nullptr);
    model_upload_tex(first, folder.c_str());
    const int firstTexture = first->materials[0]->texture;

    EXPECT_EQ(model_load(path.c_str()), first);   // nothing changed
    save_picture(dir, "skin.tga", {0, 0, 255});
    Model* second = model_load(path.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    model_upload_tex(second, folder.c_str());
    zfile_setLive(false);
    // the demo still playing keeps the old picture; the new model has the new one
    EXPECT_EQ(first->materials[0]->texture, firstTexture);
    EXPECT_EQ(tex_pixelsRgb(firstTexture)[2], 0);
    EXPECT_NE(second->materials[0]->texture, firstTexture);
    EXPECT_EQ(tex_pixelsRgb(second->materials[0]->texture)[2], 255);
    model_freeAll();
}

}   // namespace

// A picture named in another letter case than its file's: a reload looks in the folders
// afresh, and a file of the name as written, appearing while the demo plays, is a change that
// takes its place.
TEST_F(Watching, NamesInAnotherLetterCaseAreLookedForAfreshAtEachReload)
{
    dir.mkdir("pics");
    save_picture(dir, "pics/pic.tga", {255, 0, 0});
    start("", section_block("background", 0, 100, 1, "string pics/Pic.TGA\n"));
    EXPECT_EQ(centre_after_a_frame(), "255,0,0");

    // renamed in another letter case again (with new colours): found in the new listing
    fs::remove(dir.file("pics/pic.tga"));
    save_picture(dir, "pics/PIC.tga", {0, 0, 255});
    ASSERT_TRUE(watch_reload()) << text_banner;
    EXPECT_EQ(centre_after_a_frame(), "0,0,255");

    // the name as written appears: seen by looking at the files, and it wins
    save_picture(dir, "pics/Pic.TGA", {0, 255, 0});
    bool seen = false;
    for (Uint32 begun = SDL_GetTicks(); !seen && SDL_GetTicks() - begun < 5000; SDL_Delay(10)) {
        watch_poll();
        seen = centre_after_a_frame() == "0,255,0";
    }
    EXPECT_TRUE(seen) << text_banner;
}

// A change of more than a megabyte takes a while to read, and nothing plays meanwhile: the
// frame before the reload says so on the band, and the band says what it said before after.
TEST_F(Watching, AReloadOfBigFilesIsAnnouncedOnTheFrameBefore)
{
    auto big_picture = [&](PictureColor colour) {
        write_tga_picture(dir.file("big.tga.saving"), 1024, 512, 3, [colour](int, int) { return colour; });
        fs::rename(dir.file("big.tga.saving"), dir.file("big.tga"));
    };
    big_picture({255, 0, 0});
    start("", section_block("background", 0, 100, 1, "string big.tga\n"));
    EXPECT_EQ(centre_after_a_frame(), "255,0,0");

    big_picture({0, 0, 255});
    bool announced = false;
    for (Uint32 begun = SDL_GetTicks(); !announced && SDL_GetTicks() - begun < 5000; SDL_Delay(10)) {
        watch_poll();
        announced = text_banner.rfind("Reloading... big.tga (1.5 MB changed)", 0) == 0;
    }
    ASSERT_TRUE(announced) << text_banner;
    // the frame drawn now is still the old demo's, with the band over its foot
    EXPECT_EQ(centre_after_a_frame(), "255,0,0");
    EXPECT_GT(read_window_pixel(5, 5)[0], 200);
    watch_poll();   // the next frame's look reads the files
    EXPECT_EQ(text_banner, "");
    EXPECT_EQ(centre_after_a_frame(), "0,0,255");

    // small changes reload at once, without a word on the band
    const Section* before = demoSystem.timeline.sectionList;
    dir.write("a.tvk", section_block("background", 0, 100, 1, "string big.tga\n") + "\n");
    bool reloaded = false;
    for (Uint32 begun = SDL_GetTicks(); !reloaded && SDL_GetTicks() - begun < 5000; SDL_Delay(10)) {
        watch_poll();
        EXPECT_EQ(text_banner, "");
        reloaded = demoSystem.timeline.sectionList != before;
    }
    EXPECT_TRUE(reloaded);
}

// Playback pauses while a reload reads the files: the time it took is not played through.
TEST_F(Watching, TheTimeAReloadTakesIsNotPlayedThrough)
{
    start("record 0\n", fader(1, 0, 0));
    run_frames(3);
    for (bool loads : {true, false}) {
        dir.write("a.tvk", loads ? fader(0, 1, 0) : section_block("efxFader", 0, 100, 1, "param 1\n"));
        demoSystem.clock.lastTime -= 5;   // as if reading the files had taken five seconds
        const float second = demoSystem.clock.runTime;
        EXPECT_EQ(watch_reload(), loads) << text_banner;
        run_frames(1);
        EXPECT_LT(demoSystem.clock.runTime - second, 1.0f) << (loads ? "a reload" : "a failed reload");
    }
}
