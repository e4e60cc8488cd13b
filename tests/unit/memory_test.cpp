// Memory that files ask for: a model may take at most a bound set by the size of its file
// (its own arrays and the drawing arrays at their largest), and memory that is not there
// stops the demo with a message naming the section and the file, never an abort.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "resources/model.h"
#include "support/demo_folder.h"
#include "support/model_writer.h"

namespace {

// An LWO2 file of polygons of 1023 corners (the most a polygon may have) on one ring of points.
Bytes ngon_file(int polygons)
{
    std::vector<std::array<float, 3>> ring;
    std::vector<uint32_t> corners;
    for (uint32_t i = 0; i < 1023; i++) {
        ring.push_back({static_cast<float>(i), 0, 0});
        corners.push_back(i);
    }
    return lwo_file(lwo_points(ring) + lwo_pols(std::vector<std::vector<uint32_t>>(polygons, corners)));
}

std::unique_ptr<Model> parse(const Bytes& b, std::string& why, bool& outOfMemory)
{
    return model_parse(reinterpret_cast<const unsigned char*>(b.data()), b.size(), &why, &outOfMemory);
}

}   // namespace

TEST(ModelMemory, AModelTakesAtMostItsBound)
{
    // meshes as modellers make them take well under half the bound: at most 32 bytes a file byte
    struct Case {
        const char* name;
        Bytes file;
        bool refused;
        size_t bytesPerFileByte;   // what the model takes at most; 0: not checked
    } cases[] = {
        // 1.4 MB of polygons that draw as 2.1 million triangle corners: 205 MB for a bound of 153 MB
        {"700 polygons of 1023 corners", ngon_file(700), true, 0},
        {"300 polygons of 1023 corners (within the 64 MB beyond the file)", ngon_file(300), false, 0},
        {"a sphere of 20000 triangles", lwo_mesh_file({test_sphere_mesh(100, 101, 1)}), false, 32},
        {"a grid of 45000 triangles", tds_mesh_file({test_grid_mesh(150, 150)}), false, 32},
    };
    for (const Case& c : cases) {
        std::string why;
        bool outOfMemory = false;
        auto model = parse(c.file, why, outOfMemory);
        EXPECT_EQ(model == nullptr, c.refused) << c.name << ": " << why;
        EXPECT_EQ(outOfMemory, c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(why.rfind(" MB needed; a model may take 64 times"), 3u) << why;
        }
        if (model && c.bytesPerFileByte) {
            EXPECT_LT(model_footprint(*model), c.bytesPerFileByte * c.file.size()) << c.name;
        }
    }
    std::string why;
    bool outOfMemory = false;
    parse(ngon_file(700), why, outOfMemory);
    // model_read names the file before it: "Out of memory loading m.lwo (...)"
    EXPECT_EQ(why, "205 MB needed; a model may take 64 times the size of its file and 64 MB more: 153 MB");
}

TEST(ModelMemory, ReadingAModelOverItsBoundIsAnOutOfMemoryError)
{
    DemoFolder dir;
    write_bytes(dir.file("m.lwo"), ngon_file(700));
    try {
        model_read(dir.file("m.lwo"));
        ADD_FAILURE() << "read";
    } catch (const OutOfMemory& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Out of memory loading " + dir.file("m.lwo") + " (205 MB needed", 0), 0u)
            << e.what();
    }
    // a file that is not there is no memory matter: null, and the reason
    EXPECT_EQ(model_read(dir.file("none.lwo")), nullptr);
    EXPECT_NE(model_error().find("cannot be read"), std::string::npos);
}

namespace {
void load_needingTooMuch() { throw std::bad_alloc(); }
void load_modelTooLarge() { throw OutOfMemory("Out of memory loading m.lwo (205 MB needed)"); }
}   // namespace

TEST(ModelMemory, TheSectionThatRanOutIsNamed)
{
    Section s;
    s.type = getSectionByName("objectShader");
    s.layer = 2, s.start = 1, s.end = 3;
    s.scriptFile = "a.tvk", s.scriptLine = 7;
    struct Case {
        SectionOp op;
        const char* message;
        const char* where;
    } cases[] = {
        {load_needingTooMuch, "objectShader (2, 1.000000 -> 3.000000): Out of memory", "a.tvk:7: objectShader: Out of memory"},
        {load_modelTooLarge, "objectShader (2, 1.000000 -> 3.000000): Out of memory loading m.lwo (205 MB needed)",
         "a.tvk:7: objectShader: Out of memory loading m.lwo (205 MB needed)"},
    };
    for (const Case& c : cases) {
        try {
            section_call(s, c.op);
            ADD_FAILURE() << c.message;
        } catch (const OutOfMemory&) {
            ADD_FAILURE() << "not named: " << c.message;
        } catch (const DemoError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.where, c.where);
        }
    }
    EXPECT_EQ(mySection, nullptr);
}
