// Model files written by real modelling tools, from the shared folder of test models beside
// the repository (../shared/models). Each one must load with the object, face and point counts
// below; the empty files must be refused. Skipped when the folder is absent; no model file is
// copied into the project.
//
// Where the figures come from: faces per file, and for LWO2 the corners per file, are what
// `assimp info FILE -r` (Debian's assimp-utils, no post-processing) prints as "Faces" and, for
// LWO2, as "Vertices" (it gives every corner its own vertex). Objects and points per object
// were counted by a separate small chunk walker written for the purpose, whose face and
// corner totals agree with assimp's; assimp splits meshes by material and unshares points, so
// it cannot give those two itself. assimp reads the PTCH polygons of Subdivision.lwo as 24
// faces, and so does this player: a subdivision patch is drawn as its control cage. Concave
// polygons keep their corners (the ring of concave_polygon.lwo is one face of 66 corners)
// with triangles of their own, checked below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "resources/model.h"
#include "support/real_models.h"

namespace {

namespace fs = std::filesystem;

struct RealFile {
    const char* path;                 // below the models folder
    int format;                       // 1 = 3DS, 2 = LWO2, 0 = refused
    std::vector<int> faces, points;   // per object, in file order
    int corners;                      // over all faces
};
void PrintTo(const RealFile& c, std::ostream* os) { *os << c.path; }

const std::vector<RealFile> kRealFiles = {
    {"3ds/assimp_CameraRollAnimWithChildObject.3ds", 1, {12, 0, 12}, {26, 0, 26}, 72},
    {"3ds/assimp_RotatingCube.3ds", 1, {12}, {26}, 36},
    {"3ds/assimp_TargetCameraAnim.3ds", 1, {12, 0}, {26, 0}, 36},
    {"3ds/assimp_UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3ds", 1, {32}, {25}, 96},
    {"3ds/assimp_UVTransform_ScaleUV1-2_OffsetUV0-0.9_Rotate-72_mirrorU.3ds", 1, {32}, {25}, 96},
    {"3ds/assimp_cube_with_diffuse_texture.3ds", 1, {12}, {32}, 36},
    {"3ds/assimp_cubes_with_alpha.3ds", 1, {12, 12, 12, 12, 12}, {26, 26, 26, 26, 26}, 180},
    {"3ds/assimp_fels.3ds", 1, {768}, {386}, 2304},
    {"3ds/assimp_test1.3ds", 1, std::vector<int>(9, 12), std::vector<int>(9, 32), 324},
    {"3ds/assimp_testFormatDetection.3ds", 1, {1368}, {762}, 4104},
    {"3ds/corrupt/assimp_invalid_empty.3ds", 0, {}, {}, 0},
    {"lwo2/assimp_CellShader.lwo", 2, {12}, {16}, 48},
    {"lwo2/assimp_LWS_simple_cube.lwo", 2, {6}, {8}, 24},
    {"lwo2/assimp_ModoExport_vertNormals.lwo", 2, {288}, {266}, 1104},
    {"lwo2/assimp_Subdivision.lwo", 2, {24}, {26}, 96},
    {"lwo2/assimp_UglyVertexColors.lwo", 2, {1735}, {1628}, 6672},
    {"lwo2/assimp_box_2uv_1unused.lwo", 2, {6}, {8}, 24},
    {"lwo2/assimp_box_2vc_1unused.lwo", 2, {195}, {218}, 822},
    {"lwo2/assimp_boxuv.lwo", 2, {6}, {24}, 24},
    {"lwo2/assimp_concave_polygon.lwo", 2, {1}, {64}, 66},
    {"lwo2/assimp_concave_self_intersecting.lwo", 2, {1}, {14}, 14},
    {"lwo2/assimp_earth_spherical_x.lwo", 2, {288}, {266}, 1104},
    {"lwo2/assimp_earth_uv_cylindrical_y.lwo", 2, {288}, {266}, 1104},
    {"lwo2/assimp_formatDetection.lwo", 2, {1}, {24}, 24},
    {"lwo2/assimp_hierarchy.lwo", 2, {6, 288, 6, 6}, {8, 266, 8, 8}, 1176},
    {"lwo2/assimp_nonplanar_polygon.lwo", 2, {1}, {18}, 18},
    {"lwo2/assimp_sphere_with_gradient.lwo", 2, {288}, {266}, 1104},
    {"lwo2/assimp_sphere_with_mat_gloss_10pc.lwo", 2, {288}, {266}, 1104},
    {"lwo2/assimp_transparency.lwo", 2, {294}, {274}, 1128},
    {"lwo2/assimp_uvtest.lwo", 2, {16}, {64}, 64},
    {"lwo2/corrupt/assimp_invalid_empty.lwo", 0, {}, {}, 0},
};

fs::path models_folder() { return real_models_folder(); }

class ModelRealFileTest : public ::testing::TestWithParam<RealFile> {
protected:
    void SetUp() override { model_freeAll(); }
    void TearDown() override { model_freeAll(); }
};

TEST_P(ModelRealFileTest, LoadsWithTheCountsOfTheFile)
{
    const fs::path path = models_folder() / GetParam().path;
    if (!fs::exists(path)) GTEST_SKIP() << path << " is not here";
    Model* m = model_load(path.c_str());
    if (GetParam().format == 0) {
        EXPECT_EQ(m, nullptr);
        return;
    }
    ASSERT_NE(m, nullptr) << model_error();
    EXPECT_EQ(m->format, GetParam().format);
    std::vector<int> faces, points;
    int corners = 0;
    for (const MeshObject& o : m->objects) {
        faces.push_back(o.faceCount() + o.transparentFaceCount());
        points.push_back(o.vertexCount());
        for (const auto* list : {&o.faces, &o.transparentFaces})
            for (const Face& f : *list) {
                corners += f.cornerCount;
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(f.normal[i]));
            }
    }
    EXPECT_EQ(faces, GetParam().faces);
    EXPECT_EQ(points, GetParam().points);
    EXPECT_EQ(corners, GetParam().corners);
}

INSTANTIATE_TEST_SUITE_P(, ModelRealFileTest, ::testing::ValuesIn(kRealFiles),
                         [](const testing::TestParamInfo<RealFile>& info) {
                             std::string name = fs::path(info.param.path).stem().string();
                             if (std::string(info.param.path).find("corrupt") != std::string::npos)
                                 name += fs::path(info.param.path).extension() == ".3ds" ? "_3ds" : "_lwo";
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every file of the folder is in the table, so a file added there is not silently untested.
TEST(ModelRealFileListTest, TableCoversTheFolder)
{
    if (!fs::exists(models_folder())) GTEST_SKIP() << models_folder() << " is not here";
    for (const auto& entry : fs::recursive_directory_iterator(models_folder())) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        const std::string rel = fs::relative(entry.path(), models_folder()).string();
        bool listed = false;
        for (const RealFile& f : kRealFiles) listed |= rel == f.path;
        EXPECT_TRUE(listed) << rel;
    }
}

// What the files say beyond counts: a transparent material, textures, Z-up axes.
TEST(ModelRealFileDetailTest, MaterialsOfTheSample3dsFiles)
{
    if (!fs::exists(models_folder())) GTEST_SKIP();
    model_freeAll();
    Model* alpha = model_load((models_folder() / "3ds/assimp_cubes_with_alpha.3ds").c_str());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->materialCount(), 5);
    EXPECT_EQ(alpha->transparentObjectCount, 1);
    int textured = 0;
    for (const auto& mat : alpha->materials) textured += mat->texture == 1;
    EXPECT_GE(textured, 1);
    Model* boxuv = model_load((models_folder() / "lwo2/assimp_boxuv.lwo").c_str());
    ASSERT_NE(boxuv, nullptr);
    ASSERT_EQ(boxuv->materialCount(), 1);
    EXPECT_EQ(boxuv->materials[0]->texture, 1);
    EXPECT_FALSE(boxuv->materials[0]->textureFile.empty());
    EXPECT_EQ(boxuv->objects[0].texCoordListCount(), 1);
    model_freeAll();
}

}  // namespace

// The polygons of more than three corners: the ring of concave_polygon.lwo (a circle with a
// hole, joined by a cut) gets triangles of its own that cover it once: their areas, each
// counted along the face normal, are all positive and add up to the ring's area. The
// self-intersecting and the non-planar polygon get triangles too, on their own corners;
// the convex 24-gon of formatDetection.lwo keeps the plain fan.
TEST(ModelRealFileDetailTest, ConcavePolygonsGetTrianglesThatCoverThemOnce)
{
    if (!fs::exists(models_folder())) GTEST_SKIP();
    model_freeAll();
    struct Case {
        const char* file;
        bool ownTriangles;
        bool simple;   // a polygon that does not cross itself: its triangles cover it once
    } cases[] = {
        {"lwo2/assimp_concave_polygon.lwo", true, true},
        {"lwo2/assimp_concave_self_intersecting.lwo", true, false},
        {"lwo2/assimp_nonplanar_polygon.lwo", true, false},
        {"lwo2/assimp_formatDetection.lwo", false, true},
    };
    for (const Case& c : cases) {
        Model* m = model_load((models_folder() / c.file).c_str());
        ASSERT_NE(m, nullptr) << c.file << ": " << model_error();
        const MeshObject& o = m->objects[0];
        ASSERT_EQ(o.faces.size(), 1u) << c.file;
        const Face& f = o.faces[0];
        EXPECT_EQ(f.triangles != nullptr, c.ownTriangles) << c.file;
        if (!f.triangles) continue;
        auto at = [&](int k) { return o.vertices[f.corners[k].vertex].position; };
        // twice the polygon's area along its normal (Newell), and the triangles' along it
        double polygon = 0, covered = 0, smallest = 1e30;
        for (int k = 0; k < f.cornerCount; ++k) {
            const float *p = at(k), *q = at((k + 1) % f.cornerCount);
            polygon += (double(p[1]) - q[1]) * (double(p[2]) + q[2]) * f.normal[0] +
                       (double(p[2]) - q[2]) * (double(p[0]) + q[0]) * f.normal[1] +
                       (double(p[0]) - q[0]) * (double(p[1]) + q[1]) * f.normal[2];
        }
        for (int t = 0; t < f.cornerCount - 2; ++t) {
            const uint16_t* tri = f.triangles + 3 * t;
            for (int k = 0; k < 3; ++k) ASSERT_LT(tri[k], f.cornerCount) << c.file;
            const float *a = at(tri[0]), *b = at(tri[1]), *d = at(tri[2]);
            const double e[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
            const double g[3] = {double(d[0]) - a[0], double(d[1]) - a[1], double(d[2]) - a[2]};
            const double area = (e[1] * g[2] - e[2] * g[1]) * f.normal[0] + (e[2] * g[0] - e[0] * g[2]) * f.normal[1] +
                                (e[0] * g[1] - e[1] * g[0]) * f.normal[2];
            covered += std::fabs(area);
            smallest = std::min(smallest, area);
        }
        if (c.simple) {
            EXPECT_GT(polygon, 0) << c.file;
            EXPECT_GE(smallest, -1e-6 * polygon) << c.file << ": a triangle turns the wrong way";
            EXPECT_NEAR(covered, polygon, 1e-4 * polygon) << c.file << ": triangles overlap";
        }
    }
    model_freeAll();
}

// ---------------------------------------------------------------- the sample demo's models

namespace {

// The sample data tool writes every model twice; both files must read into the same mesh.
class ModelSampleTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { model_freeAll(); }
    void TearDown() override { model_freeAll(); }
};

TEST_P(ModelSampleTest, BothFormatsReadIntoTheSameMesh)
{
    const fs::path dir = fs::path(TRAVEK_BIN).parent_path() / "sample" / "data" / "models";
    const fs::path tds = dir / (std::string(GetParam()) + ".3ds"), lwo = dir / (std::string(GetParam()) + ".lwo");
    if (!fs::exists(tds) || !fs::exists(lwo)) GTEST_SKIP() << "the sample demo is not generated";
    Model* a = model_load(tds.c_str());
    Model* b = model_load(lwo.c_str());
    ASSERT_NE(a, nullptr) << model_error();
    ASSERT_NE(b, nullptr) << model_error();
    EXPECT_EQ(a->format, 1);
    EXPECT_EQ(b->format, 2);
    ASSERT_EQ(a->objectCount(), 1);
    ASSERT_EQ(b->objectCount(), 1);
    const MeshObject &x = a->objects[0], &y = b->objects[0];
    ASSERT_EQ(x.vertexCount(), y.vertexCount());
    ASSERT_EQ(x.faceCount(), y.faceCount());
    EXPECT_GT(x.faceCount(), 0);
    for (int i = 0; i < x.vertexCount(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(x.vertices[i].position[k], y.vertices[i].position[k]);
            EXPECT_NEAR(x.vertices[i].normal[k], y.vertices[i].normal[k], 1e-5);
        }
    for (int f = 0; f < x.faceCount(); ++f) {
        ASSERT_NE(x.faces[f].material, nullptr);
        ASSERT_NE(y.faces[f].material, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(x.faces[f].corners[k].vertex, y.faces[f].corners[k].vertex);
            EXPECT_NEAR(x.faces[f].corners[k].u, y.faces[f].corners[k].u, 1e-6);
            EXPECT_NEAR(x.faces[f].corners[k].v, y.faces[f].corners[k].v, 1e-6);
        }
    }
    EXPECT_EQ(a->materials[0]->textureFile, b->materials[0]->textureFile);
    // faces face outwards: on average the normals point away from the centre
    double outwards = 0;
    for (const Vertex& v : x.vertices)
        outwards += v.position[0] * v.normal[0] + v.position[1] * v.normal[1] + v.position[2] * v.normal[2];
    if (std::string(GetParam()) != "landscape") {
        EXPECT_GT(outwards, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, ModelSampleTest, ::testing::Values("knot", "gem", "landscape", "morph_sphere", "morph_cube", "moon"));

TEST(ModelSamplePairTest, MorphPairHasOnePointOrderAndLandscapeFacesUp)
{
    const fs::path dir = fs::path(TRAVEK_BIN).parent_path() / "sample" / "data" / "models";
    if (!fs::exists(dir / "morph_cube.lwo")) GTEST_SKIP() << "the sample demo is not generated";
    model_freeAll();
    Model* s = model_load((dir / "morph_sphere.lwo").c_str());
    Model* c = model_load((dir / "morph_cube.3ds").c_str());
    Model* land = model_load((dir / "landscape.3ds").c_str());
    ASSERT_TRUE(s && c && land);
    EXPECT_EQ(s->objects[0].vertexCount(), c->objects[0].vertexCount());
    EXPECT_EQ(land->materials[0]->textureFile, "landscape.tga");
    EXPECT_EQ(land->objects[0].texCoordListCount(), 1);
    for (const Face& f : land->objects[0].faces) EXPECT_GT(f.normal[1], 0.2f);
    model_freeAll();
}

}  // namespace
