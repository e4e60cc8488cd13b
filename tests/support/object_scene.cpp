#include "support/object_scene.h"

#include <cmath>

#include "support/demo_script.h"

TestMesh object_square(float x, float y, float half)
{
    // the 3DS reader turns the file's (x, y, z) into (x, z, -y): the file's z is the model's y
    TestMesh m;
    m.points = {{x - half, 0, y - half}, {x + half, 0, y - half}, {x + half, 0, y + half}, {x - half, 0, y + half}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

std::string object_camera(const DemoFolder& dir, float start, float end, int layer)
{
    dir.write("camera.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
    return section_block("camera", start, end, layer, "param 0\nspline camera.spl\n");
}

int object_windowX(float x) { return static_cast<int>(std::lround(320 + kObjectPixelsPerUnit * x)); }

std::pair<int, int> object_litSpan(const TgaImage& image, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width; x++) {
        const unsigned char* p = image.pixel(x, y);
        if (p[0] > 128 || p[2] > 128) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}
