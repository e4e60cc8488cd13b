// The normalization cube map's bytes: a few texels of every face against directions worked
// out by hand from the face table (normalized, mapped to v / 2 + 1/2, times 255, truncated).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/modes.h"

TEST(CubeMap, TexelsOfEveryFace)
{
    struct Case {
        int face, i, j;
        std::array<int, 3> rgb;
        const char* what;
    } cases[] = {
        // a = b = -15.5: (16, 15.5, 15.5) / 27.1385 -> 202.67, 200.32, 200.32
        {0, 0, 0, {202, 200, 200}, "+X corner"},
        // a = 0.5, b = 0.5: (16, -0.5, -0.5) / 16.0156 -> 254.88 (truncated, not rounded), 123.52
        {0, 16, 16, {254, 123, 123}, "+X next to the centre"},
        // a = 15.5, b = -15.5: (-16, 15.5, 15.5) -> 52.33, 200.32, 200.32
        {1, 31, 0, {52, 200, 200}, "-X"},
        // a = -15.5, b = 15.5: (-15.5, 16, 15.5) -> 54.68, 202.67, 200.32
        {2, 0, 31, {54, 202, 200}, "+Y"},
        // a = b = 0.5: (0.5, -16, -0.5) -> 131.48, 0.12, 123.52
        {3, 16, 16, {131, 0, 123}, "-Y"},
        // a = -10.5, b = 4.5: (-10.5, -4.5, 16) / 19.6596 -> 59.40, 98.32, 231.27
        {4, 5, 20, {59, 98, 231}, "+Z"},
        // a = b = 15.5: (-15.5, -15.5, -16) -> 54.68, 54.68, 52.33
        {5, 31, 31, {54, 54, 52}, "-Z"},
    };
    std::vector<unsigned char> texels(kCubeMapSize * kCubeMapSize * 3);
    for (const Case& c : cases) {
        generateNormalizationCubeMap(c.face, texels.data());
        const unsigned char* t = &texels[(c.j * kCubeMapSize + c.i) * 3];   // rows from j = 0
        EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), c.rgb) << c.what;
    }
}
