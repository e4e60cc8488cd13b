// The nearest known name: what "did you mean ...?" offers for a misspelt section type or
// variable.
#include <gtest/gtest.h>

#include "base/names.h"

TEST(Names, Distance)
{
    struct Case {
        const char* a;
        const char* b;
        int distance;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"efxGlow", "efxGlow", 0},
        {"EFXGLOW", "efxGlow", 0},          // case does not count
        {"efxGlo", "efxGlow", 1},           // one letter missing
        {"efxGlows", "efxGlow", 1},         // one too many
        {"efxBlow", "efxGlow", 1},          // one changed
        {"demo_strat", "demo_start", 1},    // two neighbours swapped
        {"imgae", "image", 1},
        {"kitten", "sitting", 3},
        {"abc", "xyz", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(names_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(Names, NearestAndHint)
{
    const std::vector<std::string> types = {"efxGlow", "efxRadialGlow", "image", "image2D", "imagePart", "light"};
    const std::vector<std::string> keys = {"start", "end", "layer", "blend", "alpha", "param", "string", "spline"};
    struct Case {
        const char* name;
        const std::vector<std::string>& known;
        const char* nearest;
    } cases[] = {
        {"efxGlo", types, "efxGlow"},
        {"efxglw", types, "efxGlow"},
        {"imag", types, "image"},            // nearer to image than to image2D
        {"image3D", types, "image2D"},
        {"ligth", types, "light"},
        {"camera", types, ""},               // nothing near
        {"x", types, ""},
        {"", types, ""},
        {"lyaer", keys, "layer"},
        {"ned", keys, "end"},
        {"width", keys, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(names_nearest(c.name, c.known), c.nearest) << c.name;
    EXPECT_EQ(names_hint("efxGlo", types), ", did you mean efxGlow?");
    EXPECT_EQ(names_hint("camera", types), "");
}
