// Reading the frames a recorded run left in video/.
#pragma once
#include <array>
#include <string>

#include "support/demo_folder.h"
#include "support/tga_reader.h"

using Rgb = std::array<int, 3>;

std::string frame_name(int n);                                   // "video/%08d.tga"
TgaImage read_frame(const DemoFolder& dir, int n);               // fails the test when missing
Rgb frame_pixel(const DemoFolder& dir, int n, int x, int y);     // y from the bottom of the window
Rgb image_pixel(const TgaImage& image, int x, int y);
int count_frames(const DemoFolder& dir);                         // consecutive frames from 0
// The number of the newest frame in video/ (-1 before the first). The frames before it are
// removed, so that a player recording until it is stopped leaves the folder small.
int newest_frame(const DemoFolder& dir);
bool near(const Rgb& a, const Rgb& b, int tolerance = 2);
std::string to_string(const Rgb& c);
