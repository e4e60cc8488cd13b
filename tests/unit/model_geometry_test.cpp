// Geometry prepared at load time: face normals, vertex normals as the mean of the face
// normals, tangents and binormals of textured triangles; faces of no area and degenerate
// texture mappings. Also the texture upload step's path handling, which needs no window
// until a texture is really uploaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/report.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "support/demo_folder.h"
#include "support/gl_context.h"
#include "support/picture.h"

namespace {

struct Corner {
    uint32_t vertex;
    float u = 0, v = 0;
};

// A one-object model from points and polygons; withUv gives it a (empty) texture-coordinate
// list, which is what makes the geometry pass compute tangents.
std::unique_ptr<Model> make_model(const std::vector<std::array<float, 3>>& points,
                                  const std::vector<std::vector<Corner>>& polygons, bool withUv)
{
    auto m = std::make_unique<Model>();
    MeshObject& o = m->objects.emplace_back();
    for (const auto& p : points) {
        Vertex v;
        for (int i = 0; i < 3; ++i) v.position[i] = p[i];
        o.vertices.push_back(v);
    }
    size_t corners = 0;
    for (const auto& p : polygons) corners += p.size();
    o.cornerPool.resize(corners);
    FaceCorner* next = o.cornerPool.data();
    for (const auto& p : polygons) {
        Face f;
        f.cornerCount = static_cast<uint16_t>(p.size());
        f.corners = next;
        for (const Corner& c : p) *next++ = {c.vertex, c.u, c.v};
        o.faces.push_back(f);
    }
    if (withUv) o.texCoordLists.emplace_back();
    triangulatePolygons(m.get());   // as the loading steps run them
    calculateNormals(m.get());
    return m;
}

void expect_vec(const float* v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v[0], x, 1e-6) << what;
    EXPECT_NEAR(v[1], y, 1e-6) << what;
    EXPECT_NEAR(v[2], z, 1e-6) << what;
}

const std::vector<std::array<float, 3>> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(ModelGeometryTest, SingleTriangle)
{
    auto m = make_model(kTriangle, {{{0}, {1}, {2}}}, false);
    const MeshObject& o = m->objects[0];
    expect_vec(o.faces[0].normal, 0, 0, 1, "face");
    for (const Vertex& v : o.vertices) {
        expect_vec(v.normal, 0, 0, 1, "vertex");
        EXPECT_EQ(v.invFaceCount, 1);
        expect_vec(v.tangent, 0, 0, 0, "no lists: no tangent");
        expect_vec(v.binormal, 0, 0, 0, "no lists: no binormal");
    }
}

TEST(ModelGeometryTest, SharedVertexTakesTheMeanNotRenormalised)
{
    auto m = make_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0}, {1}, {2}}, {{0}, {2}, {3}}}, false);
    const MeshObject& o = m->objects[0];
    expect_vec(o.faces[1].normal, 1, 0, 0, "second face");
    expect_vec(o.vertices[0].normal, 0.5f, 0, 0.5f, "shared");
    EXPECT_NEAR(std::sqrt(0.5f), std::hypot(o.vertices[0].normal[0], o.vertices[0].normal[2]), 1e-6);
    EXPECT_FLOAT_EQ(o.vertices[0].invFaceCount, 0.5f);
    expect_vec(o.vertices[1].normal, 0, 0, 1, "first face only");
}

TEST(ModelGeometryTest, QuadTakesItsNormalFromTheFirstThreeCornersAndGetsNoTangents)
{
    auto m = make_model({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0.5f}},
                        {{{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}}, true);
    const MeshObject& o = m->objects[0];
    expect_vec(o.faces[0].normal, 0, 0, 1, "quad");
    for (const Vertex& v : o.vertices) {
        expect_vec(v.normal, 0, 0, 1, "all four corners");
        expect_vec(v.tangent, 0, 0, 0, "quad: no tangent");
    }
}

// ---------------------------------------------------------------- polygons of many corners

struct PolygonCase {
    const char* name;
    std::vector<std::array<float, 2>> corners;   // in the plane z = 0, counter-clockwise on the whole
    bool ownTriangles;                            // false: the fan from corner 0 draws it right
    bool simple;                                  // does not cross itself: its triangles cover it once
};
void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.name; }

// Twice the area of triangle (a, b, c) in the plane z = 0, positive counter-clockwise.
double twice_area(const float* a, const float* b, const float* c)
{
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

std::vector<std::array<float, 2>> comb(int teeth)   // a comb of many teeth: many concave corners
{
    std::vector<std::array<float, 2>> c = {{0, 0}, {float(2 * teeth), 0}};
    for (int t = teeth - 1; t >= 0; --t) {
        c.push_back({float(2 * t + 2), 3});
        c.push_back({float(2 * t + 1.5f), 3});
        c.push_back({float(2 * t + 1), 1});
        c.push_back({float(2 * t + 0.5f), 3});
    }
    c.back() = {0, 3};
    return c;
}

class ModelPolygonTest : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(ModelPolygonTest, TrianglesCoverThePolygonOnce)
{
    const PolygonCase& c = GetParam();
    std::vector<std::array<float, 3>> points;
    std::vector<Corner> polygon;
    for (const auto& p : c.corners) {
        polygon.push_back({static_cast<uint32_t>(points.size())});
        points.push_back({p[0], p[1], 0});
    }
    auto m = make_model(points, {polygon}, false);
    const MeshObject& o = m->objects[0];
    const Face& f = o.faces[0];
    ASSERT_EQ(f.triangles != nullptr, c.ownTriangles);
    if (!f.triangles) return;
    const int n = f.cornerCount;
    double polygonArea = 0, covered = 0;
    for (int k = 0; k < n; ++k) polygonArea += twice_area(points[0].data(), points[k].data(), points[(k + 1) % n].data());
    for (int t = 0; t < n - 2; ++t) {
        const uint16_t* tri = f.triangles + 3 * t;
        for (int k = 0; k < 3; ++k) ASSERT_LT(tri[k], n);
        const double area = twice_area(points[tri[0]].data(), points[tri[1]].data(), points[tri[2]].data());
        if (c.simple) {
            EXPECT_GE(area, 0) << "triangle " << t << " turns the wrong way";
        }
        covered += std::fabs(area);
    }
    if (c.simple) {
        EXPECT_NEAR(covered, polygonArea, 1e-6 * polygonArea) << "triangles overlap or leave gaps";
    }
    expect_vec(f.normal, 0, 0, 1, "its own normal, from all its corners");
}

INSTANTIATE_TEST_SUITE_P(, ModelPolygonTest, ::testing::Values(
    PolygonCase{"convex_hexagon", {{2, 0}, {4, 1}, {4, 3}, {2, 4}, {0, 3}, {0, 1}}, false, true},
    PolygonCase{"convex_with_a_straight_corner", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, false, true},
    PolygonCase{"concave_where_the_fan_still_fits", {{0, 0}, {2, 0}, {2, 2}, {1, 1.5f}, {0, 2}}, false, true},
    PolygonCase{"concave_where_the_fan_does_not_fit", {{0, 0}, {2, 0}, {2, 2}, {1, 0.5f}, {0, 2}}, true, true},
    // corner 1 turns right: the first three corners turn clockwise, the fan covers the notch
    PolygonCase{"dart_concave_at_corner_1", {{0, 0}, {1, 0.8f}, {2, 0}, {1, 2}}, true, true},
    PolygonCase{"u_shape", {{-4, -4}, {4, -4}, {4, 4}, {2, 4}, {2, -2}, {-2, -2}, {-2, 4}, {-4, 4}}, true, true},
    // a square with a square hole, joined by a cut from the outer corner (0, 0) to (1, 1)
    PolygonCase{"hole_through_a_cut", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}, true, true},
    PolygonCase{"comb_of_300_teeth", comb(300), true, true},
    PolygonCase{"crossing_itself", {{0, 0}, {4, 0}, {4, 4}, {2, -1}, {0, 4}, {1, 1}}, true, false}));

// Polygons of the most corners a file can give, their corners anywhere (crossing themselves
// at every turn), on a circle in random order, and with every corner at one of a few
// places: each gets its cornerCount - 2 triangles on its own corners, and in good time (a
// round without an ear fans out the rest).
TEST(ModelGeometryTest, LargestPolygonsInAnyOrderGetTheirTriangles)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1, 1);
    std::uniform_int_distribution<int> few(0, 3);
    const int n = 1023;
    for (int shape = 0; shape < 3; ++shape) {
        std::vector<std::array<float, 3>> points;
        std::vector<int> order(n);
        for (int k = 0; k < n; ++k) order[k] = k;
        std::shuffle(order.begin(), order.end(), random);
        for (int k = 0; k < n; ++k) {
            if (shape == 0) points.push_back({coordinate(random), coordinate(random), 0.01f * coordinate(random)});
            if (shape == 1) points.push_back({std::cos(order[k] * 0.00614f), std::sin(order[k] * 0.00614f), 0});
            if (shape == 2) points.push_back({float(few(random)), float(few(random) % 2), 0});
        }
        std::vector<Corner> polygon;
        for (uint32_t k = 0; k < n; ++k) polygon.push_back({k});
        auto m = make_model(points, {polygon}, false);
        const Face& f = m->objects[0].faces[0];
        if (!f.triangles) continue;   // a fan is what it was
        for (int i = 0; i < 3 * (n - 2); ++i) ASSERT_LT(f.triangles[i], n) << "shape " << shape;
        EXPECT_EQ(m->objects[0].trianglePool.size(), size_t(3 * (n - 2))) << "shape " << shape;
    }
}

TEST(ModelGeometryTest, LinesAndPointsKeepZeroNormals)
{
    auto m = make_model(kTriangle, {{{0}, {1}}, {{2}}}, true);
    for (const Face& f : m->objects[0].faces) expect_vec(f.normal, 0, 0, 0, "face");
    for (const Vertex& v : m->objects[0].vertices) EXPECT_EQ(v.invFaceCount, 0);
}

TEST(ModelGeometryTest, TangentBasisOfAUnitMapping)
{
    float t[3], b[3];
    const float uva[2] = {0, 0}, uvb[2] = {1, 0}, uvc[2] = {0, 1};
    tangent_basis(kTriangle[0].data(), kTriangle[1].data(), kTriangle[2].data(), uva, uvb, uvc, t, b);
    expect_vec(t, 1, 0, 0, "T");
    expect_vec(b, 0, 1, 0, "B");
}

TEST(ModelGeometryTest, TangentBasisWritesNothingForADegenerateMapping)
{
    float t[3] = {7, 7, 7}, b[3] = {7, 7, 7};
    const float uva[2] = {0, 0}, uvb[2] = {1, 1}, uvc[2] = {2, 2.000001f};
    tangent_basis(kTriangle[0].data(), kTriangle[1].data(), kTriangle[2].data(), uva, uvb, uvc, t, b);
    expect_vec(t, 7, 7, 7, "T untouched");
    expect_vec(b, 7, 7, 7, "B untouched");
}

TEST(ModelGeometryTest, TangentsAreUnitAndTheLastTriangleDecides)
{
    // vertex 1 is shared: the second triangle maps u along -y, so it decides
    auto m = make_model({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}},
                        {{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}, {{1, 0, 0}, {3, 0, 1}, {2, 1, 0}}}, true);
    const MeshObject& o = m->objects[0];
    expect_vec(o.vertices[0].tangent, 1, 0, 0, "first triangle only");
    expect_vec(o.vertices[0].binormal, 0, 1, 0, "first triangle only");
    const float* t1 = o.vertices[1].tangent;
    const float* t0 = o.vertices[0].tangent;
    EXPECT_NEAR(std::hypot(t1[0], t1[1], t1[2]), 1, 1e-6);
    EXPECT_GT(std::fabs(t1[0] - t0[0]) + std::fabs(t1[1] - t0[1]), 0.1);
}

TEST(ModelGeometryTest, DegenerateMappingGivesZeroUnlessALaterTriangleSetsIt)
{
    // triangle 0 has a unit mapping; triangle 1 (sharing vertices 1 and 2) maps all corners to one point
    auto m = make_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                        {{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}, {{1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, {2, 0.5f, 0.5f}}}, true);
    const MeshObject& o = m->objects[0];
    expect_vec(o.vertices[0].tangent, 1, 0, 0, "set by the good triangle");
    for (int i : {1, 2, 3}) {
        expect_vec(o.vertices[i].tangent, 0, 0, 0, "cleared by the later degenerate one");
        expect_vec(o.vertices[i].binormal, 0, 0, 0, "cleared by the later degenerate one");
    }
}

TEST(ModelGeometryTest, ZeroAreaFaceHasZeroNormalAndAddsNothing)
{
    auto m = make_model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {5, 5, 5}},
                        {{{0}, {1}, {2}}, {{0}, {1}, {3}}, {{4}, {4}, {4}}}, true);
    const MeshObject& o = m->objects[0];
    expect_vec(o.faces[1].normal, 0, 0, 0, "collinear face");
    expect_vec(o.faces[2].normal, 0, 0, 0, "one-point face");
    expect_vec(o.vertices[0].normal, 0, 0, 1, "only the real face counts");
    EXPECT_EQ(o.vertices[0].invFaceCount, 1);
    expect_vec(o.vertices[4].normal, 0, 0, 0, "used by no real face");
    EXPECT_EQ(o.vertices[4].invFaceCount, 0);
    for (const Vertex& v : o.vertices)
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(std::isnan(v.normal[i]));
            EXPECT_FALSE(std::isnan(v.tangent[i]));
        }
}

// ---------------------------------------------------------------- texture upload

class ModelUploadTest : public ::testing::Test {
protected:
    void SetUp() override { tex_freeAll(); }
    void TearDown() override { tex_freeAll(); }
    static void with_materials(const std::vector<std::pair<std::string, int>>& files, Model& m)
    {
        for (const auto& [file, texture] : files) {
            auto mat = std::make_unique<Material>();
            mat->textureFile = file;
            mat->texture = texture;
            m.materials.push_back(std::move(mat));
        }
    }
    DemoFolder folder;
};

TEST_F(ModelUploadTest, FolderAndFileAreJoinedWithoutSeparator)
{
    Model m;
    with_materials({{"wood.tga", 1}}, m);
    try {
        model_upload_tex(&m, "textures/");
        FAIL() << "no fatal error";
    } catch (const DemoError& e) {
        EXPECT_NE(std::string(e.what()).find("'textures/wood.tga'"), std::string::npos) << e.what();
    }
}

TEST_F(ModelUploadTest, TooLongPathIsFatalAndNamesTheFile)
{
    Model m;
    with_materials({{"brick.tga", 1}}, m);
    const std::string folderName(250, 'f');
    try {
        model_upload_tex(&m, folderName.c_str());
        FAIL() << "no fatal error";
    } catch (const DemoError& e) {
        EXPECT_NE(std::string(e.what()).find("'brick.tga'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("255"), std::string::npos) << e.what();
    }
    Model fits;
    with_materials({{"b.tga", 1}}, fits);
    EXPECT_THROW(model_upload_tex(&fits, (std::string(250, 'f') + "/").c_str()), DemoError);   // 256: too long
}

TEST_F(ModelUploadTest, UploadsEachMarkedMaterialOnce)
{
    try {
        gl_context_open();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    write_tga_picture(folder.file("a.tga"), 4, 4, 3, [](int, int) { return PictureColor{255, 0, 0, 255}; });
    tex_new(1, 1, GL_RGB, 3);   // the player's render targets take the first slots
    tex_new(1, 1, GL_RGB, 3);
    Model m;
    with_materials({{"A.TGA", 1}, {"", 0}, {"a.tga", 1}}, m);   // newest (a.tga) is loaded first
    testing::internal::CaptureStderr();
    model_upload_tex(&m, (folder.path() + "/").c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Uploading texture: " + folder.path() + "/a.tga\nUploading texture: " + folder.path() + "/A.TGA\n");
    const int index = m.materials[2]->texture;
    EXPECT_GE(index, 2);
    EXPECT_EQ(m.materials[0]->texture, index);   // same path in other case: the same texture
    EXPECT_EQ(m.materials[1]->texture, 0);
    ASSERT_NE(tex_array[index], nullptr);
    EXPECT_EQ(tex_array[index]->properties, 41263);
    EXPECT_NE(tex_array[index]->glId, ~0u);
    testing::internal::CaptureStderr();
    model_upload_tex(&m, "elsewhere/");   // nothing marked any more: nothing loaded
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
