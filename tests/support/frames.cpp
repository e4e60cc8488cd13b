/*
 * Locates recorded frames by their zero-padded numbered names and reads pixels from them for test
 * assertions.
 */
#include "support/frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::string frame_name(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "video/%08d.tga", n);
    return name;
}

TgaImage read_frame(const DemoFolder& dir, int n)
{
    std::string error;
    auto image = tga_read_file(dir.file(frame_name(n)), &error);
    // EXPECT rather than ASSERT: a missing frame fails the test but still returns a default
    // TgaImage, so the caller carries on.
    EXPECT_TRUE(image.has_value()) << frame_name(n) << ": " << error;
    return image.value_or(TgaImage{});
}

Rgb image_pixel(const TgaImage& image, int x, int y)
{
    // Outside the image each channel is -1, a value no pixel byte can have.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {-1, -1, -1};
    const unsigned char* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

Rgb frame_pixel(const DemoFolder& dir, int n, int x, int y) { return image_pixel(read_frame(dir, n), x, y); }

int count_frames(const DemoFolder& dir)
{
    // Counting stops at the first gap, so frames 0, 1 and 3 count as 2.
    int n = 0;
    while (dir.exists(frame_name(n))) n++;
    return n;
}

int newest_frame(const DemoFolder& dir)
{
    std::string newest;
    std::error_code ec;
    // Names compare as strings, which orders them by number because of the fixed eight-digit
    // padding: "00000012.tga" is greater than "00000009.tga".
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("video"), ec))
        if (entry.path().extension() == ".tga" && entry.path().filename().string() > newest)
            newest = entry.path().filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("video"), ec))
        if (entry.path().extension() == ".tga" && entry.path().filename().string() < newest)
            std::filesystem::remove(entry.path(), ec);
    // atoi stops at the '.', so "00000012.tga" gives 12.
    return newest.empty() ? -1 : std::atoi(newest.c_str());
}

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string to_string(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}
