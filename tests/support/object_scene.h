// What the tests of the object sections share: flat square models facing the camera, a camera
// that shows the plane z = 0 at 24 window pixels a unit, and the span of lit pixels on a row.
#pragma once
#include <string>
#include <utility>

#include "support/demo_folder.h"
#include "support/model_writer.h"
#include "support/tga_reader.h"

// A square of side 2 * half centred on (x, y) in the plane z = 0 of the model (two triangles).
TestMesh object_square(float x, float y, float half);

// A camera section at (0, 0, 10) looking at the origin with a 90 degree view: in a 640 x 480
// window without the panoramic band, model point (x, y, 0) lands on window pixel
// (320 + 24 x, 240 + 24 y). Writes its spline file into dir.
constexpr float kObjectPixelsPerUnit = 24;
std::string object_camera(const DemoFolder& dir, float start, float end, int layer = 1);
int object_windowX(float x);   // window column of model x on the middle row

// First and last column of row y whose red or blue channel is above 128; (-1, -1) when none.
std::pair<int, int> object_litSpan(const TgaImage& image, int y);
