// Textured rectangles the size of their picture, and the sky box drawn around the camera.
#pragma once

struct Camera;

struct ImageQuad {
    int texture = -1;
    float left = 0, top = 0, right = 0, bottom = 0;   // kept for the sections; drawing ignores them
    float texcoord[4][2] = {};
    float corner[4][3] = {};                          // top-left, top-right, bottom-right, bottom-left
};

struct SkyFace {
    int corner[4] = {};
    float s[4] = {}, t[4] = {};
    int texture = -1;
};

struct SkyCube {
    float corner[8][3] = {};      // cube of half-side 10 around the origin
    SkyFace face[6];
};

// Texture coordinates of a picture on a quad whose corners run bottom-left, bottom-right,
// top-right, top-left: the picture's first row (texture row 0) lands at the top.
inline constexpr float quad_flippedTexcoord[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// The corners of the unit 2D view in that order.
inline constexpr float quad_unitCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void quad_drawFlipped(const float (*corner)[2]);   // one quad in 2D, the bound picture upright on it
void rect3d_init(ImageQuad* quad, int texture, float width, float height);   // one unit per pixel, centred
void rect3d_render(const ImageQuad* quad);                                  // bind and draw the quad
bool skybox_make(SkyCube& cube, const char* path);     // the cube with the picture on every face; false (cube untouched) without path
void skybox_upload(const SkyCube& cube);                // upload the cube's texture
void skybox_render(const SkyCube* cube, const Camera* camera, int buffer);   // around the eye; buffer -1 or 0..9
