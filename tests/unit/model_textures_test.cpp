// Where a model's material textures are looked for: folder and name as the model gives them,
// backslashes as separators, other letter cases; the base name beside the model for a name
// that is not found or points outside the demo folder, which is never opened as such.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "base/zfile.h"
#include "resources/model.h"
#include "support/demo_folder.h"

namespace fs = std::filesystem;

namespace {

// The demo in "demo" of a folder that holds a picture outside it; the tests run in the demo.
class ModelTextures : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"demo/models/wood.tga", "demo/models/dup.TGA", "demo/models/DUP.tga",
                                 "demo/tex/stone.tga", "secret.tga"})
            dir.write(name, "picture");
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        before = cwd;
        ASSERT_EQ(chdir(dir.file("demo").c_str()), 0);
        zfile_forgetListings();
    }
    void TearDown() override { ASSERT_EQ(chdir(before.c_str()), 0); }
    DemoFolder dir;
    std::string before;
};

Material textured(const std::string& file)
{
    Material m;
    m.name = "Wood";
    m.textureFile = file;
    m.texture = 1;
    return m;
}

// The real models of the shared folder, beside the checkout (or beside the folder of worktrees).
fs::path shared_models()
{
    for (const char* up : {"..", "../.."}) {
        const fs::path p = fs::path(TRAVEK_SOURCE_DIR) / up / "shared" / "models";
        if (fs::exists(p)) return p;
    }
    return {};
}

}   // namespace

TEST_F(ModelTextures, FoundAsWrittenInAnotherCaseOrBesideTheModel)
{
    const std::string label = "of material 'Wood' in model 'models/m.3ds'";
    struct Case {
        const char* texture;   // as the model gives it
        const char* path;      // what is loaded ("" none)
        std::string said;      // the warning, or the problem when nothing is loaded
    } cases[] = {
        {"wood.tga", "models/wood.tga", ""},
        // the texture manager finds the file in its letter case itself (and says so)
        {"WOOD.TGA", "models/WOOD.TGA", ""},
        {"..\\tex\\stone.tga", "models/../tex/stone.tga", ""},
        {"C:\\Users\\Alex\\Desktop\\wood.tga", "models/wood.tga",
         "Texture 'C:\\Users\\Alex\\Desktop\\wood.tga' " + label + ": outside the demo folder; using 'models/wood.tga' beside the model"},
        {"C:Users/Alex/Desktop/Wood.tga", "models/Wood.tga",
         "Texture 'C:Users/Alex/Desktop/Wood.tga' " + label + ": outside the demo folder; using 'models/Wood.tga' beside the model"},
        {"Q:wood.tga", "models/wood.tga",
         "Texture 'Q:wood.tga' " + label + ": outside the demo folder; using 'models/wood.tga' beside the model"},
        {"/usr/share/wood.tga", "models/wood.tga",
         "Texture '/usr/share/wood.tga' " + label + ": outside the demo folder; using 'models/wood.tga' beside the model"},
        {"maps\\wood.tga", "models/wood.tga",
         "Texture 'models/maps/wood.tga' " + label + ": not found; using 'models/wood.tga' beside the model"},
        // climbing out of the demo folder: the picture there is not opened
        {"..\\..\\secret.tga", "",
         "Texture '..\\..\\secret.tga' " + label + ": outside the demo folder, and no 'models/secret.tga' beside the model"},
        {"gone.tga", "", "Texture 'models/gone.tga' " + label + ": not found"},
        {"maps/gone.tga", "", "Texture 'models/maps/gone.tga' " + label + ": not found, and no 'models/gone.tga' beside the model"},
        {"dup.tga", "",
         "Texture 'models/dup.tga' " + label + ": several names differ from it only in letter case: 'models/DUP.tga', 'models/dup.TGA'"},
    };
    for (const Case& c : cases) {
        const ModelTextureFile found = model_textureFile(textured(c.texture), "models/", "models/m.3ds");
        EXPECT_EQ(found.path, c.path) << c.texture;
        EXPECT_EQ(found.path.empty() ? found.problem : found.warning, c.said) << c.texture;
    }
}

TEST_F(ModelTextures, AFolderOutsideTheDemoIsTheScriptsChoiceButTheModelMayNotClimbFurther)
{
    EXPECT_EQ(model_textureFile(textured("secret.tga"), "../", "../m.3ds").path, "../secret.tga");
    EXPECT_EQ(model_textureFile(textured("../../secret.tga"), "models/", "models/m.3ds").path, "");
    EXPECT_EQ(model_textureFile(textured("demo/tex/stone.tga"), "../", "../m.3ds").path, "../demo/tex/stone.tga");
    EXPECT_EQ(model_textureFile(textured("../demo/tex/stone.tga"), "../", "../m.3ds").path, "");
}

// Models written on other systems: a Windows path in LightWave's form, with a drive.
TEST_F(ModelTextures, TheSharedModelsTexturesAreFoundBesideThem)
{
    const fs::path shared = shared_models();
    if (shared.empty()) GTEST_SKIP() << "no shared models folder";
    struct Case {
        const char* file;
        const char* picture;   // the base name of the texture the model gives
    } cases[] = {
        {"lwo2/assimp_UglyVertexColors.lwo", "ConcreteBunker0058_1_L.jpg"},
        {"lwo2/assimp_earth_uv_cylindrical_y.lwo", "earthCylindric.jpg"},
    };
    for (const Case& c : cases) {
        model_freeAll();
        fs::copy_file(shared / c.file, "models/model.lwo", fs::copy_options::overwrite_existing);
        Model* model = model_load("models/model.lwo");
        ASSERT_NE(model, nullptr) << c.file;
        const Material* material = nullptr;
        for (const auto& m : model->materials)
            if (m->texture == 1) material = m.get();
        ASSERT_NE(material, nullptr) << c.file;

        ModelTextureFile found = model_textureFile(*material, "models/", "models/model.lwo");
        EXPECT_EQ(found.path, "") << c.file;
        EXPECT_NE(found.problem.find(": outside the demo folder, and no 'models/" + std::string(c.picture) + "' beside the model"),
                  std::string::npos) << found.problem;

        dir.write(std::string("demo/models/") + c.picture, "picture");
        found = model_textureFile(*material, "models/", "models/model.lwo");
        EXPECT_EQ(found.path, "models/" + std::string(c.picture)) << c.file;
        EXPECT_EQ(found.warning, "Texture '" + material->textureFile + "' of material '" + material->name +
                                     "' in model 'models/model.lwo': outside the demo folder; using 'models/" + c.picture +
                                     "' beside the model");
    }
    model_freeAll();
}
