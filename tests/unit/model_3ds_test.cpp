// The model cache and the 3DS reader on small files built in the test: cache lookups by name,
// the axis change, materials with their colours and percentages, material groups, the
// transparent split, texture coordinates, and damaged files that must be refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/report.h"
#include "resources/model.h"
#include "support/demo_folder.h"
#include "support/model_writer.h"

namespace {

// Hands the byte string to model_parse as unsigned bytes. When why is given it receives the
// refusal reason, and a null result means the bytes were refused.
std::unique_ptr<Model> parse(const Bytes& b, std::string* why = nullptr)
{
    return model_parse(reinterpret_cast<const unsigned char*>(b.data()), b.size(), why);
}

// kTriangle and kSquare are vertex lists. kFourFaces holds four triangles on the square's corners,
// each a different choice of three of the four, so any face can be told apart by its corners.
const std::vector<std::array<float, 3>> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<std::array<float, 3>> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<std::array<unsigned, 3>> kFourFaces = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};

// The materials come before the single object "obj" inside the editor chunk, so groups in the mesh
// find them already read (AMaterialAfterItsGroupIsNotFound shows the other order failing).
Bytes one_object(const Bytes& mesh, const Bytes& materials = {})
{
    return tds_file(tds_editor(materials + tds_object("obj", mesh)));
}

// model_load fills a shared table (sceneCache, sceneCount), so every test starts and ends with it
// emptied. TearDown also turns live mode off, so a test that stopped early cannot leave it on for
// the next.
class ModelCacheTest : public ::testing::Test {
protected:
    void SetUp() override { model_freeAll(); }
    void TearDown() override
    {
        model_freeAll();
        zfile_setLive(false);
    }
    // Writes the bytes under name in the demo folder and returns that path. By default the file is
    // a valid one-triangle 3DS file.
    std::string file(const std::string& name, const Bytes& bytes = one_object(tds_vertices(kTriangle) + tds_faces({{0, 1, 2}})))
    {
        write_bytes(folder.file(name), bytes);
        return folder.file(name);
    }
    DemoFolder folder;
};

TEST_F(ModelCacheTest, NameInOtherLetterCaseReturnsTheCachedModelWithoutReading)
{
    const std::string lower = file("ship.3ds");
    Model* first = model_load(lower.c_str());
    ASSERT_NE(first, nullptr);
    std::remove(lower.c_str());   // a second read would fail now
    // The same file name in other letter case; since the file was removed, only a cache match that
    // ignores case can return the first model.
    const std::string upper = folder.path() + "/Ship.3DS";
    EXPECT_EQ(model_load(upper.c_str()), first);
    // The second name added no slot.
    EXPECT_EQ(sceneCount, 1);
}

TEST_F(ModelCacheTest, WhileLiveAChangedFileIsReadAgainIntoItsSlot)
{
    const std::string path = file("ship.3ds");
    // In live mode model_load looks at the file again and reads it anew when it has changed.
    zfile_setLive(true);
    Model* first = model_load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(model_load(path.c_str()), first);   // unchanged: not read again
    // saved anew, as an editor does: written beside it and renamed over it
    const Bytes two = tds_file(tds_editor(tds_object("a", tds_vertices(kTriangle) + tds_faces({{0, 1, 2}})) +
                                          tds_object("b", tds_vertices(kTriangle) + tds_faces({{0, 1, 2}}))));
    // The new content, with two objects, is written under another name first and then renamed over
    // the loaded path.
    file("ship.saving", two);
    std::rename(folder.file("ship.saving").c_str(), path.c_str());
    Model* second = model_load(path.c_str());
    zfile_setLive(false);
    ASSERT_NE(second, nullptr);
    // The changed file gives a new Model rather than refilling the old one, while sceneCount shows
    // it took over the same slot.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->objectCount(), 2);
    EXPECT_EQ(sceneCount, 1);
    EXPECT_EQ(first->objectCount(), 1);   // still valid for a demo that plays on with it
    // After model_freeUncached the slot still holds the new model and it still reads two objects.
    model_freeUncached();
    EXPECT_EQ(sceneCache[0].model, second);
    EXPECT_EQ(second->objectCount(), 2);
}

TEST_F(ModelCacheTest, UncacheThenLoadReadsAFreshModel)
{
    const std::string path = file("ship.3ds");
    Model* first = model_load(path.c_str());
    ASSERT_NE(first, nullptr);
    // Dropping the last slot takes sceneCount to 0, so the next load reads the file again and
    // returns a different pointer.
    model_uncache_last();
    EXPECT_EQ(sceneCount, 0);
    Model* second = model_load(path.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->objects.size(), 1u);   // the dropped model stays valid
}

TEST_F(ModelCacheTest, SixtyThreeFilesLoadAndTheSixtyFourthIsFatal)
{
    // Each of the 63 files has its own name, so each fills its own slot.
    for (int i = 0; i < 63; ++i) ASSERT_NE(model_load(file("m" + std::to_string(i) + ".3ds").c_str()), nullptr);
    EXPECT_EQ(sceneCount, 63);
    const std::string last = file("m63.3ds");
    // The 64th distinct file throws DemoError with this message instead of returning null.
    try {
        model_load(last.c_str());
        FAIL() << "no fatal error";
    } catch (const DemoError& e) {
        EXPECT_STREQ(e.what(), "Too many 3ds scenes");
    }
}

// A missing file, a directory, a named pipe and a text file all give null, and sceneCount stays 0,
// so no refusal is cached.
TEST_F(ModelCacheTest, MissingOrForeignFilesGiveNullAndAreNotCached)
{
    // the reasons leave the file's name to the callers' "Error loading <file>: <reason>"
    EXPECT_EQ(model_load(folder.file("none.3ds").c_str()), nullptr);
    EXPECT_EQ(model_error(), "cannot be read (missing, or not a regular file)");
    folder.mkdir("folder.3ds");
    EXPECT_EQ(model_load(folder.file("folder.3ds").c_str()), nullptr);
    // mkfifo makes a named pipe, which the reason text above counts as not a regular file.
    ASSERT_EQ(mkfifo(folder.file("pipe.3ds").c_str(), 0600), 0);
    EXPECT_EQ(model_load(folder.file("pipe.3ds").c_str()), nullptr);   // would block if read
    const std::string text = file("notes.3ds", "just some text");
    EXPECT_EQ(model_load(text.c_str()), nullptr);
    EXPECT_EQ(model_error(), "neither a 3DS nor an LWO2 file");
    EXPECT_EQ(sceneCount, 0);
}

// The format comes from the content: a file named .3ds that holds LWO2 data reads with format 2,
// where 3DS files give 1.
TEST_F(ModelCacheTest, AnLwo2FileNamedLike3dsIsReadByContent)
{
    const std::string path = file("really_lwo.3ds", lwo_file(lwo_points(kTriangle) + lwo_pols({{0, 1, 2}})));
    Model* m = model_load(path.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->format, 2);
}

// ---------------------------------------------------------------- geometry of the file

TEST(Model3dsTest, ZUpVerticesBecomeYUp)
{
    // One vertex (1, 2, 3). The checks show the mapping (x, y, z) to (x, z, -y): 1 stays, 3
    // becomes the second coordinate and 2, negated, the third.
    auto m = parse(one_object(tds_vertices({{1, 2, 3}})));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->objects.size(), 1u);
    const Vertex& v = m->objects[0].vertices[0];
    EXPECT_EQ(v.position[0], 1);
    EXPECT_EQ(v.position[1], 3);
    EXPECT_EQ(v.position[2], -2);
    EXPECT_EQ(m->format, 1);
    EXPECT_EQ(m->objects[0].name, "obj");
}

TEST(Model3dsTest, ObjectsInFileOrderIncludingThoseWithoutMesh)
{
    // A chunk of the same kind as the objects, holding a name and a 32-byte sub-chunk that is no
    // mesh. It still becomes an object, with no faces.
    const Bytes camera = tds_chunk(0x4000, cstr("camera") + tds_chunk(0x4700, Bytes(32, '\0')));
    // A chunk after the editor chunk with an arbitrary payload; it must be passed over without
    // adding an object.
    const Bytes keyframer = tds_chunk(0xB000, tds_chunk(0xB00A, Bytes(10, '\1')));
    auto m = parse(tds_file(tds_editor(tds_object("a", tds_vertices(kTriangle) + tds_faces({{0, 1, 2}})) + camera +
                                       tds_object("b", tds_vertices(kSquare) + tds_faces(kFourFaces)))
                            + keyframer));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->objects.size(), 3u);
    EXPECT_EQ(m->objects[0].name, "a");
    EXPECT_EQ(m->objects[1].name, "camera");
    EXPECT_EQ(m->objects[1].faces.size(), 0u);
    EXPECT_EQ(m->objects[2].faces.size(), 4u);
    // kFourFaces[1] is (0, 2, 3), so its third corner is vertex 3.
    EXPECT_EQ(m->objects[2].faces[1].corners[2].vertex, 3u);
    EXPECT_EQ(m->objects[2].faces[1].cornerCount, 3);
    EXPECT_EQ(m->objects[2].faces[1].flags, 7);
}

// ---------------------------------------------------------------- materials

struct MaterialCase {
    const char* name;
    Bytes chunks;                         // after the name chunk
    std::function<float(const Material&)> field;
    float expected;
};
// Lets gtest name each case by its name rather than printing the raw bytes.
void PrintTo(const MaterialCase& c, std::ostream* os) { *os << c.name; }

class Model3dsMaterialTest : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(Model3dsMaterialTest, FieldReadsAsExpected)
{
    // The triangle has no faces here; only the material list is checked.
    auto m = parse(one_object(tds_vertices(kTriangle), tds_material("mat", GetParam().chunks)));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->materials.size(), 1u);
    EXPECT_FLOAT_EQ(GetParam().field(*m->materials[0]), GetParam().expected);
}

// An integer percentage of 50, followed in last_percentage_wins by a float 0.25, which is the
// value the field ends with.
const Bytes kPercent50 = tds_chunk(0x0030, le16(50));
// Integer 50 divides to 0.5 while float 50.0 is kept as 50; byte 51 of 255 is 0.2; uScale 4 plus
// rotation 45 gives 49; tiling 0x11 reads as 17; under another map the 9 is not taken as the
// scale, so the sum stays 1.
INSTANTIATE_TEST_SUITE_P(, Model3dsMaterialTest, ::testing::Values(
    MaterialCase{"integer_percentage_is_divided", tds_percent_i(0xA050, 50), [](const Material& m) { return m.transparency; }, 0.5f},
    MaterialCase{"float_percentage_as_stored", tds_percent_f(0xA050, 50.0f), [](const Material& m) { return m.transparency; }, 50.0f},
    MaterialCase{"percentage_without_value_is_0", tds_chunk(0xA040, {}), [](const Material& m) { return m.shininess; }, 0.0f},
    MaterialCase{"last_percentage_wins", tds_chunk(0xA041, kPercent50 + tds_chunk(0x0031, lef(0.25f))), [](const Material& m) { return m.shininessStrength; }, 0.25f},
    MaterialCase{"default_shininess", {}, [](const Material& m) { return m.shininess; }, 1.0f},
    MaterialCase{"default_diffuse", {}, [](const Material& m) { return m.diffuse[1]; }, 0.7f},
    MaterialCase{"float_colour", tds_colour_f(0xA020, 0.1f, 0.2f, 0.3f), [](const Material& m) { return m.diffuse[2]; }, 0.3f},
    MaterialCase{"byte_colour", tds_colour_b(0xA010, 255, 51, 0), [](const Material& m) { return m.ambient[1]; }, 0.2f},
    MaterialCase{"gamma_byte_colour_0x12", tds_chunk(0xA030, tds_chunk(0x0012, Bytes{char(0), char(0), char(255)})), [](const Material& m) { return m.specular[2]; }, 1.0f},
    MaterialCase{"last_colour_wins", tds_chunk(0xA020, tds_chunk(0x0011, Bytes(3, char(255))) + tds_chunk(0x0013, lef(0.5f) + lef(0.5f) + lef(0.5f))), [](const Material& m) { return m.diffuse[0]; }, 0.5f},
    MaterialCase{"colour_without_value_is_black", tds_chunk(0xA020, tds_chunk(0x0099, "xx")), [](const Material& m) { return m.diffuse[0]; }, 0.0f},
    MaterialCase{"two_sided", tds_chunk(0xA081, {}), [](const Material& m) { return float(m.twoSided); }, 1.0f},
    MaterialCase{"texture_map_parameters", tds_chunk(0xA200, tds_chunk(0xA300, cstr("t.tga")) + tds_chunk(0xA354, lef(4)) + tds_chunk(0xA35C, lef(45))), [](const Material& m) { return m.uScale + m.mapRotation; }, 49.0f},
    MaterialCase{"map_tiling", tds_chunk(0xA200, tds_chunk(0xA351, le16(0x11))), [](const Material& m) { return float(m.mapTiling); }, 17.0f},
    MaterialCase{"other_maps_skipped", tds_chunk(0xA204, tds_chunk(0xA300, cstr("spec.tga")) + tds_chunk(0xA354, lef(9))), [](const Material& m) { return m.uScale + float(m.texture); }, 1.0f}));

// What lighting makes of a material's shininess: the percentage of OpenGL's largest
// exponent, 128, and the specular colour scaled by the strength; no highlight at all with
// no shininess or no strength (an exponent of 0 would light the whole lit side).
struct LightCase {
    // Each case gives the shininess and strength chunks and the highlight red and exponent they
    // must give.
    const char* name;
    Bytes chunks;
    float highlight, exponent;   // the highlight's red, and the exponent
};
void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

class Model3dsLightTest : public ::testing::TestWithParam<LightCase> {};

TEST_P(Model3dsLightTest, ShininessGivesAHighlight)
{
    // Every case shares the specular colour (0.8, 0.6, 0.4). The red highlight is therefore 0.8
    // times the strength, and blue is half of red.
    auto m = parse(one_object(tds_vertices(kTriangle),
                              tds_material("mat", tds_colour_f(0xA030, 0.8f, 0.6f, 0.4f) + GetParam().chunks)));
    ASSERT_NE(m, nullptr);
    const MaterialLight light = material_light(*m->materials[0]);
    EXPECT_NEAR(light.highlight[0], GetParam().highlight, 1e-6);
    EXPECT_NEAR(light.highlight[2], GetParam().highlight / 2, 1e-6) << "the specular colour scaled";
    // The exponent is the shininess fraction of 128.
    EXPECT_NEAR(light.exponent, GetParam().exponent, 1e-4);
}

// 10% gives 0.1 × 128 = 12.8 with red 0.8. Strength 50% gives 0.8 × 0.5 = 0.4 and exponent 64.
// Floats 60 and 2.0 are cut to 1, giving 128 and 0.8. Zero, missing or negative strength, or zero
// shininess, give 0 for both.
INSTANTIATE_TEST_SUITE_P(, Model3dsLightTest, ::testing::Values(
    LightCase{"ten_percent_full_strength", tds_percent_i(0xA040, 10) + tds_percent_i(0xA041, 100), 0.8f, 12.8f},
    LightCase{"half_strength", tds_percent_i(0xA040, 50) + tds_percent_i(0xA041, 50), 0.4f, 64},
    LightCase{"full_shininess", tds_percent_i(0xA040, 100) + tds_percent_i(0xA041, 25), 0.2f, 128},
    LightCase{"float_percentages_past_1_are_cut", tds_percent_f(0xA040, 60.0f) + tds_percent_f(0xA041, 2.0f), 0.8f, 128},
    LightCase{"no_strength", tds_percent_i(0xA040, 10) + tds_percent_i(0xA041, 0), 0, 0},
    LightCase{"no_strength_chunk", tds_percent_i(0xA040, 10), 0, 0},
    LightCase{"no_shininess", tds_percent_i(0xA040, 0) + tds_percent_i(0xA041, 100), 0, 0},
    LightCase{"negative_strength", tds_percent_i(0xA040, 10) + tds_percent_f(0xA041, -1.0f), 0, 0}));

// Only the material with a texture file gets texture 1. The second, with no map chunk, keeps 0 and
// an empty name.
TEST(Model3dsTest, TextureFileMarksTheMaterialForUpload)
{
    auto m = parse(one_object(tds_vertices(kTriangle),
                              tds_material("a", tds_chunk(0xA200, tds_chunk(0xA300, cstr("WOOD.JPG")))) + tds_material("b")));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->materials.size(), 2u);
    EXPECT_EQ(m->materials[0]->textureFile, "WOOD.JPG");
    EXPECT_EQ(m->materials[0]->texture, 1);
    EXPECT_EQ(m->materials[1]->texture, 0);
    EXPECT_TRUE(m->materials[1]->textureFile.empty());
}

TEST(Model3dsTest, MaterialGroupsAndSmoothingGroups)
{
    // "Red" and "red" differ only in letter case, and the groups use yet other cases ("RED",
    // "blue"), so names match regardless of case.
    const Bytes materials = tds_material("Red") + tds_material("Blue") + tds_material("red");
    // The "green" group names no material, so face 1 keeps a null material.
    const Bytes groups = tds_group("RED", {0, 2}) + tds_group("blue", {3}) + tds_group("green", {1}) +
                         tds_chunk(0x4150, le32(1) + le32(1) + le32(2) + le32(2));
    auto m = parse(one_object(tds_vertices(kSquare) + tds_faces(kFourFaces, groups), materials));
    ASSERT_NE(m, nullptr);
    const auto& faces = m->objects[0].faces;
    ASSERT_EQ(faces.size(), 4u);
    // Of "Red" (index 0) and "red" (index 2), the later one is used.
    EXPECT_EQ(faces[0].material, m->materials[2].get());   // of two materials of one name the later wins
    EXPECT_EQ(faces[2].material, m->materials[2].get());
    EXPECT_EQ(faces[3].material, m->materials[1].get());
    EXPECT_EQ(faces[1].material, nullptr);                 // no material of that name
    EXPECT_EQ(faces[0].surfaceTag, 0);
}

TEST(Model3dsTest, AMaterialAfterItsGroupIsNotFound)
{
    // The material is written after the object that groups by its name, so the face finds no
    // material.
    const Bytes object = tds_object("obj", tds_vertices(kTriangle) + tds_faces({{0, 1, 2}}, tds_group("late", {0})));
    auto m = parse(tds_file(tds_editor(object + tds_material("late"))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objects[0].faces[0].material, nullptr);
}

TEST(Model3dsTest, TransparentFacesMoveApartKeepingTheirOrder)
{
    // Glass has an integer transparency of 50, which reads as 0.5.
    const Bytes materials = tds_material("glass", tds_percent_i(0xA050, 50)) + tds_material("wall");
    // Faces 1 and 3 use glass and faces 0 and 2 use wall.
    const Bytes groups = tds_group("glass", {1, 3}) + tds_group("wall", {0, 2});
    const Bytes opaqueObject = tds_object("plain", tds_vertices(kTriangle) + tds_faces({{0, 1, 2}}));
    auto m = parse(tds_file(tds_editor(materials + opaqueObject +
                                       tds_object("mixed", tds_vertices(kSquare) + tds_faces(kFourFaces, groups)))));
    ASSERT_NE(m, nullptr);
    // Only the mixed object counts as transparent; the plain object keeps its one face and has no
    // transparent list.
    EXPECT_EQ(m->transparentObjectCount, 1);
    EXPECT_EQ(m->objects[0].faces.size(), 1u);
    EXPECT_TRUE(m->objects[0].transparentFaces.empty());
    const MeshObject& o = m->objects[1];
    ASSERT_EQ(o.faces.size(), 2u);
    ASSERT_EQ(o.transparentFaces.size(), 2u);
    // faces keep their corners: face 0 was (0, 1, 2), 2 was (0, 1, 3), 1 was (0, 2, 3), 3 was (1, 2, 3)
    EXPECT_EQ(o.faces[0].corners[2].vertex, 2u);
    EXPECT_EQ(o.faces[1].corners[2].vertex, 3u);
    // transparentFaces[0] is old face 1, (0, 2, 3), so its middle corner is vertex 2.
    EXPECT_EQ(o.transparentFaces[0].corners[1].vertex, 2u);
    // transparentFaces[1] is old face 3, (1, 2, 3).
    EXPECT_EQ(o.transparentFaces[1].corners[0].vertex, 1u);
    EXPECT_EQ(o.transparentFaces[1].material->name, "glass");
}

// Two lists are kept but only the second, the newest, fills the corners. Its 9s would show if the
// first were used.
TEST(Model3dsTest, NewestTextureCoordinateListFillsTheCornersUnflipped)
{
    const Bytes mesh = tds_vertices(kSquare) + tds_faces({{0, 1, 2}, {3, 2, 0}}) +
                       tds_texcoords({{9, 9}, {9, 9}, {9, 9}, {9, 9}}) +
                       tds_texcoords({{0.0f, 0.25f}, {1, 0.25f}, {1, 1}});   // shorter than the vertex list
    auto m = parse(one_object(mesh));
    ASSERT_NE(m, nullptr);
    const MeshObject& o = m->objects[0];
    EXPECT_EQ(o.texCoordLists.size(), 2u);
    // Face 0's corner 1 is vertex 1, which gets (1, 0.25) as stored; v is not turned into 1 - v.
    EXPECT_FLOAT_EQ(o.faces[0].corners[1].u, 1);
    EXPECT_FLOAT_EQ(o.faces[0].corners[1].v, 0.25f);
    // Face 1's corner 1 is vertex 2, which gets u = 1.
    EXPECT_FLOAT_EQ(o.faces[1].corners[1].u, 1);
    EXPECT_FLOAT_EQ(o.faces[1].corners[0].u, 0);   // vertex 3 is past the list: (0, 0)
    EXPECT_FLOAT_EQ(o.faces[1].corners[0].v, 0);
}

TEST(Model3dsTest, CornersOfObjectsWithoutListsAreZero)
{
    auto m = parse(one_object(tds_vertices(kTriangle) + tds_faces({{0, 1, 2}})));
    ASSERT_NE(m, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m->objects[0].faces[0].corners[k].u, 0);
        EXPECT_EQ(m->objects[0].faces[0].corners[k].v, 0);
    }
}

TEST(Model3dsTest, ColourIndexByte)
{
    // A one-byte chunk in the mesh; its byte 42 becomes the object's colorIndex.
    auto m = parse(one_object(tds_vertices(kTriangle) + tds_chunk(0x4165, Bytes(1, char(42)))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objects[0].colorIndex, 42);
}

// ---------------------------------------------------------------- damaged files

struct DamagedCase {
    // Each case gives the bytes to refuse and a piece of text the reason must contain.
    const char* name;
    Bytes file;
    const char* reason;   // part of the refusal message
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// A chunk header is a 2-byte id and a 4-byte length, so bytes 2 to 5 are overwritten with the
// false length.
Bytes with_length(Bytes chunk, uint32_t length)   // a chunk whose length field lies
{
    return chunk.replace(2, 4, le32(length));
}

// n faces that all name the same vertex, for exercising the vertex-index check with large counts.
std::vector<std::array<unsigned, 3>> all_on(unsigned vertex, int n)
{
    return std::vector<std::array<unsigned, 3>>(n, {vertex, vertex, vertex});
}

// Wraps one object in depth editor chunks inside the file chunk.
Bytes nested(int depth)
{
    Bytes b = tds_object("deep", tds_vertices(kTriangle));
    for (int i = 0; i < depth; ++i) b = tds_editor(b);
    return tds_file(b);
}

class Model3dsDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(Model3dsDamagedTest, IsRefused)
{
    std::string why;
    EXPECT_EQ(parse(GetParam().file, &why), nullptr);
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    // The empty file is refused as neither format rather than as damaged, so only the other files
    // must carry the "damaged: " prefix.
    if (!GetParam().file.empty()) {
        // rfind from position 0 returning 0 means why begins with the prefix.
        EXPECT_EQ(why.rfind("damaged: ", 0), 0u) << why;
    }
}

// A valid file; the length cases start from it and change only its length field.
const Bytes kGood = one_object(tds_vertices(kTriangle) + tds_faces({{0, 1, 2}}));
// Both headers are 6 bytes, so the editor's first sub-chunk (0xAFFF) and the stray "xx" start at
// offset 12. Length 3 is below the 6-byte header. Counts of 50 and 9 promise more than their
// chunks hold. The 65535 faces on vertex 65534 must fail the index check even at the largest
// count. A group read before any faces sees 0 faces.
INSTANTIATE_TEST_SUITE_P(, Model3dsDamagedTest, ::testing::Values(
    DamagedCase{"empty_file", "", "neither"},
    DamagedCase{"only_the_magic", "MM", "past the end"},
    DamagedCase{"main_chunk_longer_than_file", with_length(kGood, kGood.size() + 1), "chunk 0x4D4D at offset 0 runs past the end of the file"},
    DamagedCase{"chunk_shorter_than_header", tds_file(with_length(tds_editor(""), 3)), "shorter than its header"},
    DamagedCase{"sub_chunk_past_file", tds_file(tds_editor(with_length(tds_material("m"), 400))), "chunk 0xAFFF at offset 12 runs past the end of the file"},
    DamagedCase{"header_past_file", tds_file(tds_editor("") + "xx"), "the chunk header at offset 12 runs past the end of the file"},
    DamagedCase{"vertex_count_past_chunk", one_object(tds_chunk(0x4110, le16(50) + Bytes(24, '\0'))), "past the end of its chunk"},
    DamagedCase{"face_count_past_chunk", one_object(tds_vertices(kTriangle) + tds_chunk(0x4120, le16(9) + Bytes(8, '\0'))), "past the end of its chunk"},
    DamagedCase{"face_on_missing_vertex", one_object(tds_vertices(kTriangle) + tds_faces({{0, 1, 3}})), "vertex 3 of 3"},
    DamagedCase{"65535_faces_on_vertex_65534", one_object(tds_vertices(kTriangle) + tds_faces(all_on(65534, 65535))), "vertex 65534 of 3"},
    DamagedCase{"group_face_out_of_range", one_object(tds_vertices(kTriangle) + tds_faces({{0, 1, 2}}, tds_group("m", {1})), tds_material("m")), "names face 1 of 1"},
    DamagedCase{"group_before_faces", one_object(tds_vertices(kTriangle) + tds_group("m", {0})), "names face 0 of 0"},
    DamagedCase{"string_without_zero", tds_file(tds_chunk(0x4000, "abc")), "without its terminating zero"},
    DamagedCase{"name_of_256_characters", tds_file(tds_object(std::string(256, 'x'), "")), "longer than 255"},
    DamagedCase{"chunks_nested_too_deep", nested(100), "nested deeper"}));

// Writers that count a parent chunk's length short exist: a chunk that runs past its parent
// but ends inside the file is read whole, and reading goes on after it (not inside it, where
// the parent says it ends).
TEST(Model3dsTest, AChunkRunningPastItsParentInsideTheFileIsRead)
{
    // Object a groups its face on material m, which sits in the same editor chunk.
    const Bytes a = tds_object("a", tds_vertices(kTriangle) + tds_faces({{0, 1, 2}}, tds_group("m", {0})));
    const Bytes editor = tds_editor(tds_material("m", tds_colour_f(0xA020, 1, 0, 0)) + a);
    // The editor's length is cut by 4, so it claims to end inside object a, while a still ends
    // inside the file.
    const Bytes shortEditor = with_length(editor, static_cast<uint32_t>(editor.size() - 4));
    // Object b follows the editor chunk, so it is found only if reading goes on after a's real
    // end.
    auto m = parse(tds_file(shortEditor + tds_object("b", tds_vertices(kSquare) + tds_faces(kFourFaces))));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->objects.size(), 2u);
    EXPECT_EQ(m->objects[0].name, "a");
    ASSERT_EQ(m->objects[0].faces.size(), 1u);
    // Face 0 still finds m, whose red diffuse of 1 is then checked.
    ASSERT_NE(m->objects[0].faces[0].material, nullptr);
    EXPECT_FLOAT_EQ(m->objects[0].faces[0].material->diffuse[0], 1);
    EXPECT_EQ(m->objects[1].name, "b");
    EXPECT_EQ(m->objects[1].faces.size(), 4u);
}

TEST(Model3dsTest, NameOf255CharactersIsRead)
{
    // 255 characters is the longest name accepted; name_of_256_characters is refused.
    auto m = parse(tds_file(tds_object(std::string(255, 'x'), tds_vertices(kTriangle))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objects[0].name.size(), 255u);
}

// A file cut after any of its bytes (so at every chunk boundary, and inside every chunk) is
// refused, never half read.
TEST(Model3dsTest, EveryTruncationIsRefused)
{
    // A file with material, group and texture coordinates, so the cuts fall inside every kind of
    // chunk.
    const Bytes full = one_object(tds_vertices(kSquare) + tds_faces(kFourFaces, tds_group("m", {0})) +
                                      tds_texcoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                  tds_material("m", tds_colour_f(0xA020, 1, 0, 0)));
    // The whole file parses, so each refusal below comes from the cut alone.
    ASSERT_NE(parse(full), nullptr);
    // n runs from 0 (an empty file) up to one byte short of the whole.
    for (size_t n = 0; n < full.size(); ++n) EXPECT_EQ(parse(full.substr(0, n)), nullptr) << "cut at " << n;
}

}  // namespace
