// Frame capture through the real driver: the recorded file holds exactly the window's
// pixels, a missing video/ folder is made, a frame that cannot be written stops the player,
// and a screenshot takes the first free screenNN.tga name, never writing through a link.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "support/tga_reader.h"

namespace fs = std::filesystem;

namespace {

// The window is opened by the player's own driver, 640 x 480 like the other tests' shared
// context, unless one is open already (another test opened it): that one is used as it is.
void open_window()
{
    if (SDL_Surface* screen = SDL_GetVideoSurface()) {
        glDriver.settings.width = screen->w;
        glDriver.settings.height = screen->h;
        return;
    }
    gldrv_create();
    glDriver.settings.width = 640;
    glDriver.settings.height = 480;
    gldrv_init();
}

// An empty working folder for the duration of a test; the previous one is restored.
class WorkFolder {
public:
    WorkFolder()
    {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("capture_test_" + std::to_string(seed()));
        fs::create_directories(path_);
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~WorkFolder()
    {
        fs::current_path(previous_);
        fs::remove_all(path_);
    }
    std::set<std::string> entries() const   // names below the folder, relative to it
    {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(path_)) names.insert(fs::relative(e.path(), path_).string());
        return names;
    }

private:
    fs::path path_, previous_;
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        open_window();
        saved_ = glDriver;
        savedCompress_ = demoSystem.config.compressTga;
        savedFrame_ = demoSystem.clock.frameCount;
        while (glGetError() != GL_NO_ERROR) {
        }
        draw_scene();
    }
    void TearDown() override
    {
        glDriver = saved_;
        demoSystem.config.compressTga = savedCompress_;
        demoSystem.clock.frameCount = savedFrame_;
    }

    // Flat areas, smooth gradients and single-pixel detail, so that the encoder writes
    // runs and raw packets; drawn into the back buffer, which is what capture reads.
    static void draw_scene()
    {
        glViewport(0, 0, glDriver.settings.width, glDriver.settings.height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glShadeModel(GL_SMOOTH);
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_QUADS);
        glColor3f(1, 0, 0), glVertex2f(0.1f, 0.1f);
        glColor3f(0, 1, 0), glVertex2f(0.6f, 0.1f);
        glColor3f(0, 0, 1), glVertex2f(0.6f, 0.7f);
        glColor3f(1, 1, 1), glVertex2f(0.1f, 0.7f);
        glColor3f(0.9f, 0.6f, 0.1f), glVertex2f(0.7f, 0.2f);
        glVertex2f(0.95f, 0.2f), glVertex2f(0.95f, 0.9f), glVertex2f(0.7f, 0.9f);
        glEnd();
        glBegin(GL_POINTS);
        for (int i = 0; i < 200; ++i) {
            glColor3f((i % 7) / 7.f, (i % 5) / 5.f, (i % 3) / 3.f);
            glVertex2f((i * 37 % 100) / 100.f, (i * 53 % 100) / 100.f);
        }
        glEnd();
        glColor3f(1, 1, 1);
        glShadeModel(GL_FLAT);
        glFinish();
    }

    // The window as GL gives it: rows bottom-up, red, green, blue, no padding.
    static std::vector<unsigned char> read_window(int width, int height)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        return pixels;
    }

    GlDriver saved_;
    int savedCompress_ = 0, savedFrame_ = 0;
};

TEST_F(CaptureTest, RecordedFrameHoldsTheWindowPixels)
{
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress ? "compressed" : "uncompressed");
        WorkFolder folder;
        fs::create_directory("video");
        demoSystem.config.compressTga = compress;
        demoSystem.clock.frameCount = 7;
        gldrv_capture();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(folder.entries(), (std::set<std::string>{"video", "video/00000007.tga"}));

        std::string error;
        auto image = tga_read_file("video/00000007.tga", &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->type, compress ? 10 : 2);
        EXPECT_EQ(image->width, glDriver.settings.width);
        EXPECT_EQ(image->height, glDriver.settings.height);
        EXPECT_EQ(image->rgb, read_window(glDriver.settings.width, glDriver.settings.height));
        if (!compress) {
            EXPECT_EQ(fs::file_size("video/00000007.tga"), 18u + image->rgb.size());
        }
    }
}

TEST_F(CaptureTest, FrameNumberHasEightDigits)
{
    WorkFolder folder;
    fs::create_directory("video");
    for (int frame : {0, 123, 12345678}) {
        demoSystem.clock.frameCount = frame;
        gldrv_capture();
    }
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"video", "video/00000000.tga", "video/00000123.tga",
                                                       "video/12345678.tga"}));
}

// Rows of an odd width are not a multiple of four bytes: capture must read them packed,
// whatever pack alignment the program had set, and leave that setting as it was.
TEST_F(CaptureTest, OddWidthRowsArePacked)
{
    WorkFolder folder;
    fs::create_directory("video");
    glDriver.settings.width = 317;
    glDriver.settings.height = 201;
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    demoSystem.clock.frameCount = 1;
    gldrv_capture();
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    auto image = tga_read_file("video/00000001.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 317);
    EXPECT_EQ(image->height, 201);
    EXPECT_EQ(image->rgb, read_window(317, 201));
}

// A recording loses no frame silently: a missing video/ is made, and a frame that cannot be
// written is a fatal error that names the file and the reason.
TEST_F(CaptureTest, MissingVideoFolderIsMadeAndLostFramesAreFatal)
{
    {
        WorkFolder folder;
        demoSystem.clock.frameCount = 3;
        EXPECT_NO_THROW(gldrv_capture());
        EXPECT_EQ(folder.entries(), (std::set<std::string>{"video", "video/00000003.tga"}));
    }
    {
        WorkFolder folder;
        std::ofstream("video") << "a file";
        demoSystem.clock.frameCount = 0;
        try {
            gldrv_capture();
            ADD_FAILURE() << "no error";
        } catch (const DemoError& e) {
            EXPECT_STREQ(e.what(), "cannot record into the folder 'video': it is not a folder");
        }
    }
    {
        WorkFolder folder;
        fs::create_directories("video/00000005.tga");
        demoSystem.clock.frameCount = 5;
        try {
            gldrv_capture();
            ADD_FAILURE() << "no error";
        } catch (const DemoError& e) {
            EXPECT_STREQ(e.what(), "cannot write the frame 'video/00000005.tga': Is a directory");
        }
    }
}

// A name that is taken, also by a link to somewhere else, is never written through.
TEST_F(CaptureTest, ScreenshotSkipsLinks)
{
    WorkFolder folder;
    std::ofstream("target.txt") << "keep";
    fs::create_symlink("target.txt", "screen00.tga");
    fs::create_symlink("missing.txt", "screen01.tga");
    gldrv_screenshot();
    EXPECT_TRUE(fs::exists("screen02.tga"));
    EXPECT_FALSE(fs::exists("missing.txt"));
    EXPECT_EQ(fs::file_size("target.txt"), 4u);
}

TEST_F(CaptureTest, ScreenshotTakesTheFirstFreeNumber)
{
    auto name = [](int i) { return "screen" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".tga"; };
    std::vector<int> all(100);
    for (int i = 0; i < 100; ++i) all[i] = i;
    struct Case {
        const char* what;
        std::vector<int> present;
        int expected;   // -1: nothing written
    };
    const Case cases[] = {
        {"none present", {}, 0},
        {"00 and 01 present", {0, 1}, 2},
        {"a gap is filled first", {1, 2}, 0},
        {"up to 98 present", std::vector<int>(all.begin(), all.end() - 1), 99},
        {"all hundred present", all, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder;
        std::set<std::string> before;
        for (int i : c.present) {
            std::ofstream(name(i)) << "taken";
            before.insert(name(i));
        }
        gldrv_screenshot();
        std::set<std::string> after = before;
        if (c.expected >= 0) after.insert(name(c.expected));
        EXPECT_EQ(folder.entries(), after);
        for (int i : c.present) EXPECT_EQ(fs::file_size(name(i)), 5u) << name(i) << " was overwritten";
        if (c.expected >= 0) {
            auto image = tga_read_file(name(c.expected));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->rgb, read_window(glDriver.settings.width, glDriver.settings.height));
        }
    }
}

TEST_F(CaptureTest, ScreenshotFollowsCompressTga)
{
    for (int compress : {0, 1}) {
        WorkFolder folder;
        demoSystem.config.compressTga = compress;
        gldrv_screenshot();
        auto image = tga_read_file("screen00.tga");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, compress ? 10 : 2);
        EXPECT_EQ(image->rgb, read_window(glDriver.settings.width, glDriver.settings.height));
    }
}

}  // namespace
