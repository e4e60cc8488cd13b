// Image grid sections: image2D (a picture in a fixed 2D view, placed by a spline or live from
// the keyboard) and imageMatrix (copies of a picture or render buffer, each transformed from
// the previous one, with a live edit mode in debug).
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "render/quad.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

struct Image2DVars : SectionVars {
    float corner[4][2] = {};
    int texture = -1;
    float scaleX = 1, scaleY = 1, angle = 0, x = 0, y = 0;   // live placement
};

struct ImageMatrixVars : SectionVars {
    ImageQuad quad;
    int texture = -1;
    int count = 0;                 // copies drawn: every whole i below param 0
    uint8_t edit = 0;              // edit mode allowed (param 4 = 1)
    bool fromBuffer = false;       // a render buffer rather than a picture (param 1 = 1)
    bool depthOff = false;         // drawn without the depth test (param 3 = 1)
    float offset[9] = {};          // ScaleX .. TranslateZ added to spline 1 while editing
};

// The live placement keys of image2D, in table order.
void image2D_keys(Image2DVars& v)
{
    const GlDriver& d = glDriver;
    if (dkernel_keyHeld(SDLK_h)) v.y += 5 / (d.geometry.viewportHeight * v.scaleY);
    if (dkernel_keyHeld(SDLK_n)) v.y -= 5 / (d.geometry.viewportHeight * v.scaleY);
    if (dkernel_keyHeld(SDLK_b)) v.x -= 5 / (d.geometry.viewportWidth * v.scaleX);
    if (dkernel_keyHeld(SDLK_m)) v.x += 5 / (d.geometry.viewportWidth * v.scaleX);
    if (dkernel_keyHeld(SDLK_i)) v.angle += 1;
    if (dkernel_keyHeld(SDLK_k)) v.angle -= 1;
    if (dkernel_keyHeld(SDLK_u)) v.scaleX += 0.01f, v.scaleY += 0.01f;
    if (dkernel_keyHeld(SDLK_j)) v.scaleX -= 0.01f, v.scaleY -= 0.01f;
    if (dkernel_keyHeld(SDLK_r)) v.scaleX = v.scaleY = 1, v.angle = v.x = v.y = 0;
    if (dkernel_keyTake(SDLK_c))   // one line per press
        std::printf("%f %f %f %f %f\n", v.scaleX, v.scaleY, v.angle, v.x, v.y);
}

// One transform step of imageMatrix with spline k (0: the first copy, 1: each next copy).
void prepare_object(ImageMatrixVars& v, int k)
{
    const Section& s = *mySection;
    if (v.fromBuffer) {
        // show exactly the part of the render target that holds the frame
        const Texture& t = *tex_array[v.texture];
        float u = static_cast<float>(glDriver.geometry.viewportWidth) / t.width;
        float w = static_cast<float>(glDriver.geometry.viewportHeight) / t.height;
        const float tc[4][2] = {{0, 0}, {u, 0}, {u, w}, {0, w}};
        for (int i = 0; i < 4; i++) v.quad.texcoord[i][0] = tc[i][0], v.quad.texcoord[i][1] = tc[i][1];
    }

    const bool editing = demoSystem.config.debug && v.edit;
    if (editing) {
        for (int digit = 1; digit <= 9; digit++) {
            if (!dkernel_keyHeld(SDLK_0 + digit)) continue;
            float step = digit <= 3 ? 0.1f : 0.5f;
            if (dkernel_keyHeld(SDLK_q)) v.offset[digit - 1] += step;
            if (dkernel_keyHeld(SDLK_a)) v.offset[digit - 1] -= step;
        }
        if (dkernel_keyHeld(SDLK_r))
            for (float& o : v.offset) o = 0;
        // with left Alt held the change repeats at every step
        if (!dkernel_keyHeld(SDLK_LALT)) {
            dkernel_keyTake(SDLK_q);
            dkernel_keyTake(SDLK_a);
        }
    }

    SplineSample c;
    dkernel_getSpline(k, s.elapsed, c.data());
    if (k == 1)
        for (int i = 0; i < 9; i++) c[i] += v.offset[i];

    glTranslatef(c[6], c[7], c[8]);
    glRotatef(c[3], 1, 0, 0);
    glRotatef(c[4], 0, 1, 0);
    glRotatef(c[5], 0, 0, 1);
    glScalef(c[0], c[1], c[2]);

    if (k == 1 && editing && dkernel_keyTake(SDLK_d)) {
        std::printf(";ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n");
        std::printf("%f %f %f %f %f %f %f %f %F\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    }
}

}   // namespace

// ---------------------------------------------------------------- image2D

void load_image2D()
{
    Section& s = *mySection;
    if (s.stringCount != 1) section_error("1 string needed");
    if (s.splineCount > 1) section_error("Found %i splines, but only needed 1", s.splineCount);
    auto vars = std::make_unique<Image2DVars>();
    vars->texture = tex_loadUploaded(s.string[0], kTexNoMipmaps);
    const Texture& t = *tex_array[vars->texture];
    // one unit tall, keeping the picture's proportions
    const float a = static_cast<float>(t.origWidth) / (2.0f * t.origHeight);
    const float corner[4][2] = {{-a, -0.5f}, {a, -0.5f}, {a, 0.5f}, {-a, 0.5f}};
    for (int i = 0; i < 4; i++) vars->corner[i][0] = corner[i][0], vars->corner[i][1] = corner[i][1];
    s.vars = std::move(vars);
}

void render_image2D()
{
    Section& s = *mySection;
    auto& v = s.varsAs<Image2DVars>();
    overlay_begin(OverlayBlend::SectionAlpha, false);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-glDriver.geometry.aspect, glDriver.geometry.aspect, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    if (s.splineCount == 1) {
        SplineSample c;
        dkernel_getSpline(0, s.elapsed, c.data());
        glTranslatef(c[3], c[4], 0);
        glRotatef(c[2], 0, 0, 1);
        glScalef(c[0], c[1], 0);
    } else {
        image2D_keys(v);
        glTranslatef(v.x, v.y, 0);
        glRotatef(v.angle, 0, 0, 1);
        glScalef(v.scaleX, v.scaleY, 0);
    }

    tex_bind(v.texture);
    quad_drawFlipped(v.corner);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    overlay_end(OverlayBlend::SectionAlpha, false);
}

// ---------------------------------------------------------------- imageMatrix

void load_imageMatrix()
{
    Section& s = *mySection;
    if (s.paramCount != 5) section_error("imageMatrix: 5 params needed");
    if (s.stringCount != 1) section_error("imageMatrix: 1 string needed");
    if (s.splineCount != 2) section_error("imageMatrix: 2 splines needed");
    auto vars = std::make_unique<ImageMatrixVars>();
    if (s.param[1] == 0) {
        vars->texture = tex_loadUploaded(s.string[0], kTexNoMipmaps | kTexClamp);
        const Texture& t = *tex_array[vars->texture];
        rect3d_init(&vars->quad, vars->texture, t.origWidth, t.origHeight);
    } else if (s.param[1] == 1) {
        // truncated first, then checked: a number outside 0 to 9 names no render buffer
        const int buffer = section_bufferNumber(s.param[2]);
        if (buffer < 0) section_error("imageMatrix: Invalid texture buffer number: %i", section_paramInt(s.param[2]));
        vars->texture = demoSystem.targets.bufferTexture[buffer];
        const Texture& t = *tex_array[vars->texture];
        rect3d_init(&vars->quad, vars->texture, t.width, t.height);
    } else {
        section_error("imageMatrix: Invalid value for texture or buffer usage selection");
    }
    vars->count = section_count(0, kMaxImageMatrixCount, true);
    vars->edit = s.param[4] == 1;
    vars->fromBuffer = s.param[1] == 1;
    vars->depthOff = s.param[3] == 1;
    s.vars = std::move(vars);
}

void render_imageMatrix()
{
    Section& s = *mySection;
    auto& v = s.varsAs<ImageMatrixVars>();
    if (v.depthOff) glDisable(GL_DEPTH_TEST);
    section_applyBlend();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    prepare_object(v, 0);
    for (int i = 0; i < v.count; i++) {
        AxisDrawing();
        rect3d_render(&v.quad);
        prepare_object(v, 1);
    }
    glPopMatrix();
    section_undoBlend();
    if (v.depthOff) glEnable(GL_DEPTH_TEST);
}

