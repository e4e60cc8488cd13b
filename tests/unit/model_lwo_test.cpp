// The LWO2 reader on small files built in the test: layers, polygons and their corner counts,
// surfaces and their colours, images through clips, polygon tags, texture-coordinate maps
// (VMAD over VMAP, v flipped), and damaged files that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "resources/model.h"
#include "support/model_writer.h"

namespace {

// Returns null when the file is refused; the damaged-file cases read the reason from why, so a
// refusal must fill it.
std::unique_ptr<Model> parse(const Bytes& b, std::string* why = nullptr)
{
    return model_parse(reinterpret_cast<const unsigned char*>(b.data()), b.size(), why);
}

// Four corners of a unit square in z = 0, so polygons on it may use only the indices 0 to 3.
const std::vector<std::array<float, 3>> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// A LAYR chunk holding layer number 0, flags 0, a zero pivot and the name "layer"; each copy
// placed in a file starts a new object.
const Bytes kLayer = lwo_chunk("LAYR", be16(0) + be16(0) + bef(0) + bef(0) + bef(0) + lwo_str("layer"));

// Polygon indices count from the start of their own layer's points: the second object's corner 0
// is 2, not 6. The last check expects the LAYR name not to become the object's name.
TEST(ModelLwoTest, TwoLayersGiveTwoObjects)
{
    auto m = parse(lwo_file(kLayer + lwo_points(kSquare) + lwo_pols({{0, 1, 2}, {0, 2, 3}}) + kLayer +
                            lwo_points({{5, 6, 7}, {8, 9, 10}, {1, 1, 1}}) + lwo_pols({{2, 1, 0}})));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->format, 2);
    ASSERT_EQ(m->objects.size(), 2u);
    EXPECT_EQ(m->objects[0].vertices.size(), 4u);
    EXPECT_EQ(m->objects[0].faces.size(), 2u);
    EXPECT_EQ(m->objects[1].vertices.size(), 3u);
    ASSERT_EQ(m->objects[1].faces.size(), 1u);
    EXPECT_EQ(m->objects[1].faces[0].corners[0].vertex, 2u);
    EXPECT_EQ(m->objects[1].vertices[1].position[2], 10);   // no axis change
    EXPECT_TRUE(m->objects[0].name.empty());
}

// The points and polygon ahead of the only LAYR still form an object of their own, so one LAYR
// gives two objects.
TEST(ModelLwoTest, ChunksBeforeTheFirstLayerGoToAnImplicitLayer)
{
    auto m = parse(lwo_file(lwo_points(kSquare) + lwo_pols({{0, 1, 2, 3}}) + kLayer + lwo_points(kSquare)));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->objects.size(), 2u);
    EXPECT_EQ(m->objects[0].faces.size(), 1u);
    EXPECT_EQ(m->objects[1].vertices.size(), 4u);
}

// Only the low ten bits of a polygon's count are corners; the top six are flags, so 0xFC03 & 0x3FF
// gives 3. Faces that no PTAG names keep surfaceTag -1 and no material.
TEST(ModelLwoTest, CornerCountsAreTheLowTenBits)
{
    Bytes pols = "FACE" + be16(4) + lwo_vx(0) + lwo_vx(1) + lwo_vx(2) + lwo_vx(3) +   // a quad
                 be16(0xFC00 | 3) + lwo_vx(3) + lwo_vx(2) + lwo_vx(1) +               // flag bits set
                 be16(1) + lwo_vx(2);                                                 // a point
    auto m = parse(lwo_file(lwo_points(kSquare) + lwo_chunk("POLS", pols)));
    ASSERT_NE(m, nullptr);
    const auto& faces = m->objects[0].faces;
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].cornerCount, 4);
    EXPECT_EQ(faces[1].cornerCount, 3);
    EXPECT_EQ(faces[1].corners[0].vertex, 3u);
    EXPECT_EQ(faces[2].cornerCount, 1);
    EXPECT_EQ(faces[0].surfaceTag, -1);
    EXPECT_EQ(faces[0].material, nullptr);
}

// 65536 and 69999 do not fit 16 bits; 65536 cut to 16 bits would read as corner 0, so these checks
// fail if the reader drops the high bits.
TEST(ModelLwoTest, LayersOfMoreThan65535PointsKeepWholeIndices)
{
    std::vector<std::array<float, 3>> points(70000, {0, 0, 0});
    points[69999] = {1, 2, 3};
    points[65536] = {0, 1, 0};
    auto m = parse(lwo_file(lwo_points(points) + lwo_pols({{0, 65536, 69999}})));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objects[0].vertices.size(), 70000u);
    EXPECT_EQ(m->objects[0].faces[0].corners[1].vertex, 65536u);
    EXPECT_EQ(m->objects[0].faces[0].corners[2].vertex, 69999u);
}

// CURV polygons make no face but set hasNonFacePolygons. A WGHT map and a TXUV of dimension 3 make
// no texture-coordinate list and set hasOtherVertexMaps instead.
TEST(ModelLwoTest, OtherPolygonAndMapKindsAreSkippedAndFlagged)
{
    auto m = parse(lwo_file(lwo_points(kSquare) + lwo_chunk("POLS", "CURV" + be16(4) + lwo_vx(0) + lwo_vx(1) + lwo_vx(2) + lwo_vx(3)) +
                            lwo_vmap({{0, 0, 1, 1}}, false, "WGHT") + lwo_chunk("VMAP", "TXUV" + be16(3) + lwo_str("uvw"))));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->objects[0].faces.empty());
    EXPECT_EQ(m->objects[0].hasNonFacePolygons, 1);
    EXPECT_EQ(m->objects[0].hasOtherVertexMaps, 1);
    EXPECT_TRUE(m->objects[0].texCoordLists.empty());
}

// A subdivision patch is drawn as its control cage: its corners make a polygon, tagged with
// its surface like a face.
TEST(ModelLwoTest, PatchesAreReadAsTheirControlCages)
{
    // Two PTCH polygons, the second on corners 2, 3 and 0. The PTAG pairs a polygon with a tag, so
    // only polygon 1 is tagged "Skin" and gets the material.
    const Bytes patches = "PTCH" + be16(4) + lwo_vx(0) + lwo_vx(1) + lwo_vx(2) + lwo_vx(3) + be16(3) + lwo_vx(2) +
                          lwo_vx(3) + lwo_vx(0);
    auto m = parse(lwo_file(lwo_tags({"Skin"}) + lwo_points(kSquare) + lwo_chunk("POLS", patches) +
                            lwo_ptag("SURF", {{1, 0}}) + lwo_surf("Skin", lwo_colr(1, 0, 0))));
    ASSERT_NE(m, nullptr);
    const MeshObject& o = m->objects[0];
    EXPECT_EQ(o.hasNonFacePolygons, 0);
    ASSERT_EQ(o.faces.size(), 2u);
    EXPECT_EQ(o.faces[0].cornerCount, 4);
    EXPECT_EQ(o.faces[1].corners[2].vertex, 0u);
    EXPECT_EQ(o.faces[0].material, nullptr);
    ASSERT_NE(o.faces[1].material, nullptr);
    EXPECT_EQ(o.faces[1].material->name, "Skin");
}

// ---------------------------------------------------------------- surfaces

// What a surface gives its material: the colour in ambient, diffuse levels of it, and for
// lighting a white highlight as bright as SPEC, as sharp as GLOS says on LightWave's curve
// (exponent 2^(10 GLOS + 2), 64 without GLOS, at most OpenGL's 128), and TRAN.
struct SurfaceCase {
    // Test name, printed by PrintTo in place of the whole case.
    const char* name;
    // SURF sub-chunks, written after the surface's name.
    Bytes subChunks;
    // Expected material ambient and diffuse, and the highlight from material_light.
    std::array<float, 3> ambient, diffuse, highlight;
    // Expected highlight exponent from material_light, compared to within 1e-3, and expected
    // material transparency.
    float exponent, transparency;
};
void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }

class ModelLwoSurfaceTest : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(ModelLwoSurfaceTest, GivesItsMaterial)
{
    auto m = parse(lwo_file(lwo_surf("Skin", GetParam().subChunks)));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->materials.size(), 1u);
    const Material& mat = *m->materials[0];
    EXPECT_EQ(mat.name, "Skin");
    const MaterialLight light = material_light(mat);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(mat.ambient[i], GetParam().ambient[i]) << i;
        EXPECT_FLOAT_EQ(mat.diffuse[i], GetParam().diffuse[i]) << i;
        EXPECT_FLOAT_EQ(light.highlight[i], GetParam().highlight[i]) << i;
    }
    EXPECT_NEAR(light.exponent, GetParam().exponent, 1e-3);
    EXPECT_FLOAT_EQ(mat.transparency, GetParam().transparency);
}

// Exponents traced: GLOS 0.2 gives 2^(2 + 2) = 16, GLOS 0.3 gives 2^5 = 32, GLOS 0 gives 2^2 = 4,
// and GLOS 0.8 gives 2^10 = 1024, held to 128. Without SPEC the highlight and exponent stay 0.
// Without DIFF the diffuse is 0.7 grey whatever the colour. DIFF scales the colour known when it
// is read, so DIFF before COLR leaves diffuse at zero. The 40000-byte GRAD is skipped by its
// length and the COLR after it is still read.
INSTANTIATE_TEST_SUITE_P(, ModelLwoSurfaceTest, ::testing::Values(
    SurfaceCase{"colour_and_diffuse", lwo_colr(1, 0, 0) + lwo_value("DIFF", 0.5f), {1, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}, 0, 0},
    SurfaceCase{"gloss_without_specularity", lwo_colr(0.5f, 1, 0) + lwo_value("GLOS", 0.4f), {0.5f, 1, 0}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}, 0, 0},
    SurfaceCase{"specularity_and_low_gloss", lwo_colr(0.5f, 1, 0) + lwo_value("SPEC", 0.5f) + lwo_value("GLOS", 0.2f), {0.5f, 1, 0}, {0.7f, 0.7f, 0.7f}, {0.5f, 0.5f, 0.5f}, 16, 0},
    SurfaceCase{"specularity_without_gloss", lwo_value("GLOS", 0.3f) + lwo_value("SPEC", 1), {0, 0, 0}, {0.7f, 0.7f, 0.7f}, {1, 1, 1}, 32, 0},
    SurfaceCase{"default_gloss", lwo_value("SPEC", 1), {0, 0, 0}, {0.7f, 0.7f, 0.7f}, {1, 1, 1}, 64, 0},
    SurfaceCase{"gloss_past_the_largest_exponent", lwo_value("SPEC", 0.25f) + lwo_value("GLOS", 0.8f), {0, 0, 0}, {0.7f, 0.7f, 0.7f}, {0.25f, 0.25f, 0.25f}, 128, 0},
    SurfaceCase{"no_gloss", lwo_value("SPEC", 1) + lwo_value("GLOS", 0), {0, 0, 0}, {0.7f, 0.7f, 0.7f}, {1, 1, 1}, 4, 0},
    SurfaceCase{"transparency", lwo_colr(1, 0.5f, 0) + lwo_value("TRAN", 0.5f), {1, 0.5f, 0}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}, 0, 0.5f},
    SurfaceCase{"diffuse_before_colour", lwo_value("DIFF", 0.5f) + lwo_colr(1, 1, 1), {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0},
    SurfaceCase{"nothing", {}, {0, 0, 0}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}, 0, 0},
    SurfaceCase{"unknown_and_long_sub_chunks", lwo_sub("GRAD", Bytes(40000, 'g')) + lwo_colr(0, 0, 1), {0, 0, 1}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}, 0, 0}));

// The second string of a SURF names a source surface; it is passed over, and the green COLR after
// it must still arrive.
TEST(ModelLwoTest, ASourceSurfaceNameIsSkipped)
{
    auto m = parse(lwo_file(lwo_chunk("SURF", lwo_str("Copy") + lwo_str("Original") + lwo_colr(0, 1, 0))));
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->materials[0]->ambient[1], 1);
}

// The IMAP block's number is matched against the CLIP indices, here 2 and 3. A match copies that
// clip's file name and sets texture to 1; an index with no clip, such as 7, leaves texture 0 and
// no file.
TEST(ModelLwoTest, ImageOfAClipBecomesTheTextureFile)
{
    auto m = parse(lwo_file(lwo_clip(2, "images/two.tga") + lwo_clip(3, "images/three.tga") +
                            lwo_surf("pic", lwo_imag_block(3)) + lwo_surf("lost", lwo_imag_block(7)) +
                            lwo_surf("plain", lwo_colr(1, 1, 1))));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->clips.size(), 2u);
    ASSERT_EQ(m->materials.size(), 3u);
    EXPECT_EQ(m->materials[0]->textureFile, "images/three.tga");
    EXPECT_EQ(m->materials[0]->texture, 1);
    EXPECT_EQ(m->materials[1]->texture, 0);   // no clip of that index
    EXPECT_TRUE(m->materials[1]->textureFile.empty());
    EXPECT_EQ(m->materials[2]->texture, 0);
}

// Surfaces match tags regardless of case: tag 1 "Blue" gives "BLUE" (materials[1]) and tag 0 "Red"
// gives "red". The PTAG entry for polygon 9, which does not exist, does not make the file refused.
TEST(ModelLwoTest, PolygonTagsOfTypeSurfaceGiveMaterials)
{
    const Bytes chunks = lwo_tags({"Red", "Blue", "Nothing"}) + lwo_points(kSquare) +
                         lwo_pols({{0, 1, 2}, {0, 2, 3}, {1, 2, 3}, {0, 1, 3}}) +
                         lwo_ptag("SURF", {{0, 1}, {1, 0}, {2, 2}, {9, 0}}) + lwo_ptag("PART", {{3, 0}}) +
                         lwo_ptag("SMGP", {{3, 1}}) + lwo_surf("red", {}) + lwo_surf("BLUE", {});
    auto m = parse(lwo_file(chunks));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->tags.size(), 3u);
    const auto& faces = m->objects[0].faces;
    EXPECT_EQ(faces[0].surfaceTag, 1);
    EXPECT_EQ(faces[0].material, m->materials[1].get());
    EXPECT_EQ(faces[1].material, m->materials[0].get());
    EXPECT_EQ(faces[2].surfaceTag, 2);
    EXPECT_EQ(faces[2].material, nullptr);   // a tag without a surface
    EXPECT_EQ(faces[3].surfaceTag, -1);      // PART and SMGP change nothing
    EXPECT_EQ(faces[3].material, nullptr);
}

// ---------------------------------------------------------------- texture coordinates

const std::vector<std::vector<uint32_t>> kSixPolygonsOnVertex7 = {{7, 0, 1}, {7, 1, 2}, {7, 2, 3}, {7, 3, 4}, {7, 4, 5}, {7, 5, 6}};
// Eight points with uneven coordinates, enough for vertex 7 and the six triangles around it.
std::vector<std::array<float, 3>> eight_points()
{
    std::vector<std::array<float, 3>> p;
    for (int i = 0; i < 8; ++i) p.push_back({float(i), float(i * i % 5), float(i % 3)});
    return p;
}

// The VMAP gives each point u = i * 0.1 and v = 0.25. The VMAD entry for point 7 on polygon 5
// changes only that polygon's corner 0 to (0.9, 0.5); vertex 7 in polygon 4 keeps u = 0.7 from the
// VMAP.
TEST(ModelLwoTest, VmadOverridesVmapOnItsPolygonOnly)
{
    std::vector<LwoUv> vmap;
    for (uint32_t i = 0; i < 8; ++i) vmap.push_back({i, 0, i * 0.1f, 0.25f});
    auto m = parse(lwo_file(lwo_points(eight_points()) + lwo_pols(kSixPolygonsOnVertex7) + lwo_vmap(vmap, false) +
                            lwo_vmap({{7, 5, 0.9f, 0.5f}}, true)));
    ASSERT_NE(m, nullptr);
    const auto& faces = m->objects[0].faces;
    EXPECT_FLOAT_EQ(faces[5].corners[0].u, 0.9f);
    EXPECT_FLOAT_EQ(faces[5].corners[0].v, 0.5f);
    EXPECT_FLOAT_EQ(faces[4].corners[0].u, 0.7f);
    EXPECT_FLOAT_EQ(faces[4].corners[0].v, 0.75f);   // v = 0.25 stored as 0.75
    EXPECT_FLOAT_EQ(faces[5].corners[1].u, 0.5f);    // other corners of polygon 5 keep the VMAP
}

// Vertex 1 is in both VMAPs: the later list wins, and within it the first entry, so u is 0.3 and
// not 0.4. Vertex 2 has no entry and stays at 0, 0. Both lists are kept on the object.
TEST(ModelLwoTest, NewestMapWinsAndPointsWithoutEntriesKeepZero)
{
    auto m = parse(lwo_file(lwo_points(eight_points()) + lwo_pols({{0, 1, 2}}) +
                            lwo_vmap({{0, 0, 0.1f, 0.1f}, {1, 0, 0.2f, 0.2f}}, false) +
                            lwo_vmap({{1, 0, 0.3f, 0.3f}, {1, 0, 0.4f, 0.4f}}, false)));
    ASSERT_NE(m, nullptr);
    const Face& f = m->objects[0].faces[0];
    EXPECT_FLOAT_EQ(f.corners[0].u, 0.1f);
    EXPECT_FLOAT_EQ(f.corners[1].u, 0.3f);   // newest list first, first entry within it
    EXPECT_EQ(f.corners[2].u, 0);
    EXPECT_EQ(f.corners[2].v, 0);
    EXPECT_EQ(m->objects[0].texCoordLists.size(), 2u);
}

// The pass as first described: per corner, search the VMAD lists then the VMAP lists, newest
// first, entries in order. The reader indexes them instead; both must agree on overlapping maps.
void naive_texcoords(const MeshObject& obj, size_t f, uint32_t x, float& u, float& v)
{
    // Starts at zero so that a corner no entry names comes out as (0, 0), as the reader gives.
    u = v = 0;
    // Pass 1 searches the VMAD lists and pass 0 the VMAP lists, so any matching VMAD entry beats
    // every VMAP entry.
    for (int pass = 1; pass >= 0; --pass)
        for (auto list = obj.texCoordLists.rbegin(); list != obj.texCoordLists.rend(); ++list) {
            // Only lists of the current pass's kind are searched.
            if (list->isVmad != pass) continue;
            for (const TexCoordEntry& e : list->entries)
                if (e.vertex == x && (!pass || e.polygon == f)) {
                    u = e.u;
                    // The v flip the reader applies: a stored 0.25 comes out as 0.75.
                    v = 1 - e.v;
                    return;
                }
        }
}

// Forty points, sixty random quads that may repeat corners, and six lists of 50 entries, the
// odd-numbered ones VMADs. Entries may name points up to 44 and polygons up to 64, past both ends;
// the file must still be read and those entries match nothing. Every corner is compared exactly
// against naive_texcoords.
TEST(ModelLwoTest, IndexedTextureCoordinatesMatchTheSearchOnOverlappingMaps)
{
    std::mt19937 rng(5);
    const int points = 40, polygons = 60;
    std::vector<std::array<float, 3>> p;
    for (int i = 0; i < points; ++i) p.push_back({float(rng() % 100), float(rng() % 100), float(rng() % 100)});
    std::vector<std::vector<uint32_t>> pols;
    for (int i = 0; i < polygons; ++i) pols.push_back({uint32_t(rng() % points), uint32_t(rng() % points), uint32_t(rng() % points), uint32_t(rng() % points)});
    Bytes maps;
    for (int list = 0; list < 6; ++list) {
        std::vector<LwoUv> entries;
        for (int i = 0; i < 50; ++i)
            entries.push_back({uint32_t(rng() % (points + 5)), uint32_t(rng() % (polygons + 5)), float(rng() % 1000) / 1000, float(rng() % 1000) / 1000});
        maps += lwo_vmap(entries, list % 2 == 1);
    }
    auto m = parse(lwo_file(lwo_points(p) + lwo_pols(pols) + maps));
    ASSERT_NE(m, nullptr);
    const MeshObject& o = m->objects[0];
    int fromVmad = 0;
    for (size_t f = 0; f < o.faces.size(); ++f)
        for (int k = 0; k < o.faces[f].cornerCount; ++k) {
            float u, v;
            naive_texcoords(o, f, o.faces[f].corners[k].vertex, u, v);
            EXPECT_EQ(o.faces[f].corners[k].u, u) << f << " " << k;
            EXPECT_EQ(o.faces[f].corners[k].v, v) << f << " " << k;
            for (const auto& list : o.texCoordLists)
                for (const auto& e : list.entries) fromVmad += list.isVmad && e.polygon == f && e.vertex == o.faces[f].corners[k].vertex;
        }
    // Counts the corners that a VMAD entry names, so the test also fails if the random maps never
    // reach the VMAD branch.
    EXPECT_GT(fromVmad, 5);   // the maps do overlap
}

// ---------------------------------------------------------------- damaged files

struct DamagedCase {
    const char* name;
    Bytes file;
    const char* reason;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class ModelLwoDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(ModelLwoDamagedTest, IsRefused)
{
    // A damaged file must give null and a reason that contains the expected text.
    std::string why;
    EXPECT_EQ(parse(GetParam().file, &why), nullptr);
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

// Overwrites bytes 4 to 7, the FORM's big-endian size, and leaves the chunks as they are.
Bytes form_size(Bytes file, uint32_t size) { return file.replace(4, 4, be32(size)); }
const Bytes kGood = lwo_file(lwo_points(kSquare) + lwo_pols({{0, 1, 2}}));

// Offset 68 is the 12-byte FORM header plus the 56-byte PNTS chunk (an 8-byte header and four
// 12-byte points). In clip_name_past_its_sub_chunk, the STIL sub-chunk's 2 bytes "ab" hold no
// zero; the zeros further on lie outside it.
INSTANTIATE_TEST_SUITE_P(, ModelLwoDamagedTest, ::testing::Values(
    DamagedCase{"not_lwo2", "FORMxxxxLWOB", "neither"},
    DamagedCase{"chunk_past_file", lwo_file(lwo_points(kSquare) + "POLS" + be32(1000) + "FACE"), "chunk 'POLS' at offset 68 runs past the end of the file"},
    DamagedCase{"chunk_past_file_and_form", form_size(lwo_file(lwo_points(kSquare) + "POLS" + be32(1000) + "FACE"), 2000), "chunk 'POLS' at offset 68 runs past the end of the file"},
    DamagedCase{"header_cut_inside_the_form", form_size(lwo_file(lwo_points(kSquare) + "POL"), 100), "the chunk header at offset 68 runs past the end of the file"},
    DamagedCase{"corner_on_missing_point", lwo_file(lwo_points(kSquare) + lwo_pols({{0, 1, 4}})), "point 4"},
    DamagedCase{"polygon_past_chunk", lwo_file(lwo_points(kSquare) + lwo_chunk("POLS", "FACE" + be16(3) + lwo_vx(0) + lwo_vx(1))), "past the end of its chunk"},
    DamagedCase{"tag_without_zero", lwo_file(lwo_chunk("TAGS", "abcd")), "without its terminating zero"},
    DamagedCase{"surface_sub_chunk_past_surface", lwo_file(lwo_chunk("SURF", lwo_str("s") + lwo_str("") + "COLR" + be16(40000) + bef(1))), "past the end of its parent"},
    DamagedCase{"colour_shorter_than_its_values", lwo_file(lwo_surf("s", lwo_sub("COLR", bef(1)))), "past the end of its chunk"},
    DamagedCase{"map_entry_cut", lwo_file(lwo_points(kSquare) + lwo_chunk("VMAP", "TXUV" + be16(2) + lwo_str("m") + lwo_vx(0) + bef(1))), "past the end of its chunk"},
    DamagedCase{"clip_name_past_its_sub_chunk", lwo_file(lwo_chunk("CLIP", be32(1) + "STIL" + be16(2) + "abcdef" + Bytes(2, '\0'))), "without its terminating zero"}));

// Writers that count the FORM a few bytes long or short exist: every chunk that lies whole
// inside the file is read, and bytes after the FORM that make no whole chunk are ignored.
TEST(ModelLwoTest, AFormSizeAFewBytesOffStillReadsEveryChunk)
{
    // The surface comes last, so the material check fails if the final chunk is dropped.
    const Bytes body = lwo_points(kSquare) + lwo_pols({{0, 1, 2}}) + lwo_tags({"S"}) + lwo_ptag("SURF", {{0, 0}}) +
                       lwo_surf("S", lwo_colr(1, 0, 0));
    const Bytes good = lwo_file(body);
    // The FORM size that lwo_file wrote: everything after the 8-byte FORM header.
    const uint32_t size = static_cast<uint32_t>(good.size() - 8);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"longer by 4", form_size(good, size + 4)},
        {"as long as the file", form_size(good, size + 8)},
        {"shorter by 6", form_size(good, size - 6)},
        {"shorter by a whole chunk", form_size(good, size - static_cast<uint32_t>(lwo_surf("S", lwo_colr(1, 0, 0)).size()))},
        {"followed by 5 stray bytes", good + "abcde"},
        {"ending in a pad byte it counts", form_size(good + Bytes(1, '\0'), size + 1)},
        {"followed by a chunk cut short", good + "JUNK" + be32(100) + "x"},
    };
    // In each case every chunk still lies whole in the file. This holds when the FORM ends inside
    // the surface chunk or before it, and when it overruns the file by 4 or 8 bytes. Trailing
    // bytes that make no whole chunk, including a JUNK header that claims 100 bytes, are passed
    // over.
    for (const Case& c : cases) {
        std::string why;
        auto m = parse(c.file, &why);
        ASSERT_NE(m, nullptr) << c.name << ": " << why;
        ASSERT_EQ(m->objects.size(), 1u) << c.name;
        ASSERT_EQ(m->objects[0].faces.size(), 1u) << c.name;
        ASSERT_NE(m->objects[0].faces[0].material, nullptr) << c.name << ": the last chunk, the surface, was read";
        EXPECT_FLOAT_EQ(m->objects[0].faces[0].material->ambient[0], 1) << c.name;
    }
}

// A file cut at a chunk boundary is what is left of it, read like a FORM counted long; a
// file cut anywhere else ends inside a chunk and is refused, never half read.
TEST(ModelLwoTest, EveryTruncationInsideAChunkIsRefused)
{
    // One chunk of each kind the reader handles, so the cuts fall inside every kind.
    const std::vector<Bytes> chunks = {lwo_tags({"S"}), kLayer, lwo_points(kSquare), lwo_pols({{0, 1, 2, 3}}),
                                       lwo_ptag("SURF", {{0, 0}}), lwo_vmap({{0, 0, 1, 1}}, false), lwo_clip(1, "a.tga"),
                                       lwo_surf("S", lwo_colr(1, 0, 0) + lwo_imag_block(1))};
    Bytes body;
    // 12 is the end of the FORM header and "LWO2"; each further boundary is the end of one chunk.
    std::vector<size_t> boundaries = {12};
    for (const Bytes& c : chunks) {
        body += c;
        boundaries.push_back(12 + body.size());
    }
    // Every prefix of this file still claims the full FORM size, so a cut at a boundary reads like
    // a FORM counted long.
    const Bytes full = lwo_file(body);
    ASSERT_NE(parse(full), nullptr);
    // Each prefix length, from 0 up, must parse exactly when it ends on a boundary. A bare 12-byte
    // header is read, and anything shorter is refused.
    for (size_t n = 0; n < full.size(); ++n) {
        const bool boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
        EXPECT_EQ(parse(full.substr(0, n)) != nullptr, boundary) << "cut at " << n;
    }
}

// Any index a CLIP chunk gives names its picture, 0 included.
TEST(ModelLwoTest, ClipIndexZeroNamesAPictureToo)
{
    // Clip index 0 counts like any other: the IMAP of 0 gets zero.tga with texture 1, and index 1
    // names no clip, so it gets texture 0.
    auto m = parse(lwo_file(lwo_clip(0, "zero.tga") + lwo_surf("pic", lwo_imag_block(0)) + lwo_surf("lost", lwo_imag_block(1))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->materials[0]->texture, 1);
    EXPECT_EQ(m->materials[0]->textureFile, "zero.tga");
    EXPECT_EQ(m->materials[1]->texture, 0);
    EXPECT_TRUE(m->materials[1]->textureFile.empty());
}

}  // namespace
