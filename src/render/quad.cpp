/*
 * Builds and draws textured quads: a rectangle centred on the origin with one unit per pixel, a
 * flat 2D quad with its picture upright, and sky boxes. A sky box is a cube of half-side 10 made
 * of eight shared corners and six faces that index into them, with one texture on every face
 * loaded clamped and without mipmaps. Cubes are kept in a deque, so the pointers handed out stay
 * valid as more are made. Drawing centres the cube on the camera with depth writes off, so the sky
 * stays behind whatever is drawn after it.
 */
#include "render/quad.h"

#include <GL/gl.h>

#include <deque>

#include "base/demo.h"
#include "render/camera.h"
#include "resources/texture.h"

void rect3d_init(ImageQuad* quad, int texture, float width, float height)
{
    // Half extents: for example width 64 and height 32 give corners at x = ±32 and y = ±16.
    const float w = width / 2, h = height / 2;
    quad->texture = texture;
    quad->left = -w, quad->top = h, quad->right = w, quad->bottom = -h;
    // corner i shows texture coordinate i: texture row t = 0 is the top of the picture
    const float texcoord[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float corner[4][3] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 2; k++) quad->texcoord[i][k] = texcoord[i][k];
        for (int k = 0; k < 3; k++) quad->corner[i][k] = corner[i][k];
    }
}

void rect3d_render(const ImageQuad* quad)
{
    tex_bind(quad->texture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(quad->texcoord[i]);
        glVertex3fv(quad->corner[i]);
    }
    glEnd();
}

void quad_drawFlipped(const float (*corner)[2])
{
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(quad_flippedTexcoord[i]);
        glVertex2fv(corner[i]);
    }
    glEnd();
}

// ---------------------------------------------------------------- sky box

static constexpr float skybox_geometry[8][3] = {
    {10, -10, 10}, {10, -10, -10}, {-10, -10, -10}, {-10, -10, 10},
    {10, 10, 10},  {10, 10, -10},  {-10, 10, -10},  {-10, 10, 10},
};
// Four indices into skybox_geometry for each face; face 0 uses corners 2, 1, 0, 3, which all lie
// at y = -10.
static constexpr int skybox_faces[6][4] = {
    {2, 1, 0, 3}, {5, 6, 7, 4}, {6, 2, 3, 7}, {1, 5, 4, 0}, {0, 4, 7, 3}, {2, 6, 5, 1},
};

static void add_vertex(SkyCube* cube, int i, const float* v)
{
    for (int k = 0; k < 3; k++) cube->corner[i][k] = v[k];
}

static void add_quad(SkyCube* cube, int f, const int* corners, int texture)
{
    // Corner 0 takes texture coordinate (1, 1) and corner 2 takes (0, 0), so the picture covers
    // the whole face.
    static constexpr float s[4] = {1, 0, 0, 1}, t[4] = {1, 1, 0, 0};
    SkyFace& face = cube->face[f];
    for (int i = 0; i < 4; i++) {
        face.corner[i] = corners[i];
        face.s[i] = s[i];
        face.t[i] = t[i];
    }
    face.texture = texture;
}

// Sky boxes live for the whole run at stable addresses.
static std::deque<SkyCube> skyCubes;

SkyCube* skybox_make(const char* path)
{
    if (!path) return nullptr;
    SkyCube* cube = &skyCubes.emplace_back();
    int texture = tex_load(path);
    tex_properties(texture, kTexNoMipmaps | kTexClamp);
    for (int i = 0; i < 8; i++) add_vertex(cube, i, skybox_geometry[i]);
    for (int f = 0; f < 6; f++) add_quad(cube, f, skybox_faces[f], texture);
    return cube;
}

// Every face holds the same texture, so uploading face 0's texture uploads it for the whole cube.
void skybox_upload(SkyCube* cube) { tex_upload(cube->face[0].texture); }

void skybox_render(const SkyCube* cube, const Camera* camera, int buffer)
{
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The camera's position moves the cube with the eye, and a quarter turn about X orients it.
    glTranslatef(camera->position[0], camera->position[1], camera->position[2]);
    glRotatef(270, 1, 0, 0);
    // With buffer below 0 the cube's own texture is bound once; otherwise each face binds that
    // render buffer's texture.
    if (buffer < 0) tex_bind(cube->face[0].texture);
    for (const SkyFace& face : cube->face) {
        if (buffer >= 0) tex_bind(demoSystem.targets.bufferTexture[buffer]);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; i++) {
            glTexCoord2f(face.s[i], face.t[i]);
            glVertex3fv(cube->corner[face.corner[i]]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}
