// Render layer files: the parser on bytes the tests write, and the reader on files.
#include <gtest/gtest.h>

#include "base/report.h"
#include "base/zfile.h"
#include "render/layers.h"
#include "support/demo_folder.h"

static std::vector<RenderLayer> parse(const std::string& text)
{
    // Every parsed image is named "l.lay", so each expected message below names that file.
    return layers_parse(FileImage{"l.lay", {text.begin(), text.end()}});
}

// Turns a DemoError into its text and success into "(no error)", so error cases compare as plain
// strings.
static std::string parse_message(const std::string& text)
{
    try {
        parse(text);
    } catch (const DemoError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Layers, GoodFiles)
{
    // Keywords and keyword values are read in any case, lines before the first '{' and text after
    // '{' on its line are ignored, and the last layer needs no closing '}'.
    auto layers = parse(
        "; shaded body with a black outline\n"
        "mode wireframe\n"
        "{\n"
        "mode shaded\n"
        "color 1 0.8 0.6 1\n"
        "}\n"
        "\n"
        "{ the rest of this line is ignored\n"
        "MODE Outline\n"
        "Color 0 0 0 1\n"
        "LineWidth 3\n"
        "blend SRC_ALPHA ONE\n"
        "CULLFACE BACK\n"
        "alpha GREATER 0.5\n"
        "node  body part\n"
        "texture pics/skin.tga\n"
        "}\n"
        "{\r\n"
        "cullface front\r\n"
        "alpha LESS 0.25 0.75\r\n");
    ASSERT_EQ(layers.size(), 3u);

    const RenderLayer& a = layers[0];
    // Mode codes are the 1-based positions in the name list of the next test: flat 4, shaded 5,
    // outline 10.
    EXPECT_EQ(a.mode, 5);   // shaded; the wireframe line before the first '{' is ignored
    EXPECT_EQ(a.color, (std::array<float, 4>{1, 0.8f, 0.6f, 1}));
    // Defaults of a layer that sets only mode and colour: line width 1, blending, culling, alpha
    // test and texture off.
    EXPECT_EQ(a.width, 1.0f);
    EXPECT_EQ(a.blend, 0);
    EXPECT_EQ(a.cull, 0);
    EXPECT_EQ(a.alpha, 0);
    EXPECT_EQ(a.textured, 0);

    const RenderLayer& b = layers[1];
    EXPECT_EQ(b.mode, 10);   // outline
    EXPECT_EQ(b.color, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(b.width, 3.0f);
    EXPECT_EQ(b.blend, 1);
    EXPECT_EQ(b.blendSrc, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(b.blendDst, GLenum(GL_ONE));
    EXPECT_EQ(b.cull, 1);
    EXPECT_EQ(b.cullFace, GLenum(GL_BACK));
    EXPECT_EQ(b.alpha, 1);
    EXPECT_EQ(b.alphaFunc, GLenum(GL_GREATER));
    EXPECT_EQ(b.alphaFrom, 0.5f);
    // A single alpha value sets both ends of the range; two values set from and to apart.
    EXPECT_EQ(b.alphaTo, 0.5f);
    // The blanks before the node name are skipped, and the blank inside it is kept.
    EXPECT_EQ(b.node, "body part");
    EXPECT_EQ(b.textured, 1);
    EXPECT_EQ(b.textureName, "pics/skin.tga");

    const RenderLayer& c = layers[2];   // CRLF lines, no closing '}', no mode and no colour
    // Mode and colour left unset stay 0, unlike the width, which defaults to 1.
    EXPECT_EQ(c.mode, 0);
    EXPECT_EQ(c.color, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(c.cullFace, GLenum(GL_FRONT));
    EXPECT_EQ(c.alphaFunc, GLenum(GL_LESS));
    EXPECT_EQ(c.alphaFrom, 0.25f);
    EXPECT_EQ(c.alphaTo, 0.75f);
}

TEST(Layers, EveryRenderModeName)
{
    const char* names[] = {"vertexes", "wireframe", "color", "flat", "shaded", "normals",
                           "texture", "environment", "cell", "outline", "bump"};
    // Code 1 is names[0], so the list order is the code order.
    for (int code = 1; code <= 11; code++) {
        auto layers = parse(std::string("{\nmode ") + names[code - 1] + "\n}\n");
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0].mode, code) << names[code - 1];
    }
}

TEST(Layers, FilesWithoutLayers)
{
    // Empty text, comments, settings outside braces, a stray '}' or a lone byte order mark give no
    // layers and no error.
    for (const char* text : {"", "; only a comment\n", "mode shaded\ncolor 1 1 1 1\n}\n", "\xEF\xBB\xBF\n"})
        EXPECT_TRUE(parse(text).empty()) << text;
    // a byte order mark before the first '{'
    EXPECT_EQ(parse("\xEF\xBB\xBF{\nmode flat\n").size(), 1u);
}

TEST(Layers, AtMostTheLimitOfLayersInAFile)
{
    std::string text;
    for (int i = 0; i < kMaxLayers; i++) text += "{\nmode flat\n";
    EXPECT_EQ(parse(text).size(), static_cast<size_t>(kMaxLayers));
    // one more: refused at its line, before it is made
    EXPECT_EQ(parse_message(text + "; one too many\n{\n"),
              "Too many layers: at most 1024 in a file (file 'l.lay', line " + std::to_string(2 * kMaxLayers + 2) + ")");
}

TEST(Layers, Errors)
{
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"{\nmode glowing\n", "Unknown render mode (file 'l.lay', line 2)"},
        {"{\nmode\n", "Unknown render mode (file 'l.lay', line 2)"},
        {"; c\n\n{\nblend ONE\n", "Invalid blend (file 'l.lay', line 4)"},
        {"{\nblend ONE ZERO ONE\n", "Invalid blend (file 'l.lay', line 2)"},
        {"{\nblend ONE SOMETIMES\n", "Invalid blend factor (file 'l.lay', line 2)"},
        {"{\nalpha GREATER\n", "Invalid alpha (file 'l.lay', line 2)"},
        {"{\nalpha GREATER 1 2 3\n", "Invalid alpha (file 'l.lay', line 2)"},
        {"{\nalpha GREATER half\n", "Invalid alpha (file 'l.lay', line 2)"},
        {"{\nalpha MAYBE 0.5\n", "Invalid alpha function (file 'l.lay', line 2)"},
        {"{\ncolor 1 1 1\n", "Invalid color (file 'l.lay', line 2)"},
        {"{\ncolor 1 1 1 1 1\n", "Invalid color (file 'l.lay', line 2)"},
        {"{\ncolor 1 red 1 1\n", "Invalid color (file 'l.lay', line 2)"},
        {"{\ncolor 1 1 1 nan\n", "Invalid color (file 'l.lay', line 2)"},
        {"{\ncullface both\n", "Invalid cullface (file 'l.lay', line 2)"},
        {"{\ncullface\n", "Invalid cullface (file 'l.lay', line 2)"},
        {"{\nlinewidth\n", "Invalid line width (file 'l.lay', line 2)"},
        {"{\nlinewidth 2px\n", "Invalid line width (file 'l.lay', line 2)"},
        {"{\nlinewidth 1 2\n", "Invalid line width (file 'l.lay', line 2)"},
        {"{\nmode flat\n}\n{\nshininess 3\n", "Unknown layer variable (file 'l.lay', line 5)"},
        {"{\r\n\r\n;c\r\ncolour 1 1 1 1\r\n", "Unknown layer variable (file 'l.lay', line 4)"},
        {"{\r\rcolour 1 1 1 1\n", "Unknown layer variable (file 'l.lay', line 3)"},
        {"{\n" + std::string(300, 'x') + "\nmode x\n", "Unknown layer variable (file 'l.lay', line 2)"},
        // the rest of a line longer than 255 characters is read as a line of its own, under the same number
        {"{\nnode " + std::string(300, 'x') + "\nmode x\n", "Unknown layer variable (file 'l.lay', line 2)"},
        {"{\nnode " + std::string(200, 'x') + "\nmode x\n", "Unknown render mode (file 'l.lay', line 3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_message(c.text), c.message) << c.text;
}

TEST(Layers, LoadReadsTheFileAndNamesItInErrors)
{
    DemoFolder dir;
    dir.write("good.lay", "{\nmode flat\ncolor 0 1 0 1\n}\n");
    dir.write("bad.lay", "{\nmode flat\n}\n{\nmode nothing\n");
    // layers_load reads from disk and uses the full path as the file name in messages, where parse
    // uses "l.lay".
    auto layers = layers_load(dir.file("good.lay"));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].mode, 4);
    EXPECT_EQ(layers[0].color[1], 1.0f);

    const std::string bad = dir.file("bad.lay"), missing = dir.file("missing.lay");
    struct Case {
        std::string path, message;
    } cases[] = {
        {bad, "Unknown render mode (file '" + bad + "', line 5)"},
        {missing, "Error loading '" + missing + "'"},
    };
    for (const Case& c : cases) {
        try {
            layers_load(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const DemoError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
