// Image sections: image (a picture moved by a spline), imagePart (a growing or shrinking
// part of a picture) and background (a picture over the whole frame).
#include <GL/gl.h>

#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "render/quad.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

// Draws picture sections: image places one textured quad with spline 0, imagePart shows a growing
// or shrinking left part of a picture and stretches the column at the split over the rest, and
// background covers the unit view with a picture. Each load_ function uploads the texture named by
// string 0 into a per-section record, and the matching render_ function reads that record back
// through varsAs, so load must run first.
struct ImageVars : SectionVars {
    ImageQuad quad;
    int texture = -1;
};

struct ImagePartVars : SectionVars {
    ImageQuad left, right;
    int texture = -1;
    GLenum wrapS = GL_CLAMP_TO_EDGE, wrapT = GL_CLAMP_TO_EDGE;   // never the border colour
    float from = 0, to = 0;   // visible fraction at the start and at the end
};

struct BackgroundVars : SectionVars {
    int texture = -1;
};

}   // namespace

// OpenGL applies the last call to a vertex first: translate, then rotate about z, y, x, then
// scale. With channels {2,2,2, 0,0,90, 1,0,0} the origin moves to (1,0,0), turns to (0,1,0) and
// scales to (0,2,0).
void section_splineTransform(int index)
{
    SplineSample v;
    dkernel_getSpline(index, mySection->elapsed, v.data());
    glScalef(v[0], v[1], v[2]);
    glRotatef(v[3], 1, 0, 0);
    glRotatef(v[4], 0, 1, 0);
    glRotatef(v[5], 0, 0, 1);
    glTranslatef(v[6], v[7], v[8]);
}

// ---------------------------------------------------------------- image

void load_image()
{
    Section& s = *mySection;
    auto vars = std::make_unique<ImageVars>();
    vars->texture = tex_loadUploaded(s.string[0], kTexNoMipmaps);
    const Texture& t = *tex_array[vars->texture];
    // The quad takes the picture's original size, not the uploaded texture's.
    rect3d_init(&vars->quad, vars->texture, t.origWidth, t.origHeight);
    s.vars = std::move(vars);
}

void render_image()
{
    auto& v = mySection->varsAs<ImageVars>();
    overlay_begin(OverlayBlend::SectionAlpha, false);
    glColor4f(0, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    section_splineTransform(0);
    rect3d_render(&v.quad);
    glPopMatrix();
    overlay_end(OverlayBlend::SectionAlpha, false);
}

// ---------------------------------------------------------------- imagePart

void load_imagePart()
{
    Section& s = *mySection;
    auto vars = std::make_unique<ImagePartVars>();
    vars->texture = tex_loadUploaded(s.string[0], kTexClamp);
    vars->from = s.param[0];
    vars->to = s.param[1];
    const Texture& t = *tex_array[vars->texture];
    rect3d_init(&vars->left, vars->texture, t.origWidth, t.origHeight);
    rect3d_init(&vars->right, vars->texture, t.origWidth, t.origHeight);
    s.vars = std::move(vars);
}

void render_imagePart()
{
    auto& v = mySection->varsAs<ImagePartVars>();
    const float visible = section_lerp(v.from, v.to);
    overlay_begin(OverlayBlend::SectionAlpha, false);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    section_splineTransform(0);

    // the left quad shows the visible part; the right one stretches the column at the split
    const float split = (visible - 0.5f) * tex_array[v.texture]->origWidth;
    // The left quad's right edge and the right quad's left edge both move to split, so the two
    // quads meet there.
    v.left.corner[1][0] = v.left.corner[2][0] = split;
    v.right.corner[0][0] = v.right.corner[3][0] = split;
    tex_bind(v.left.texture);
    // Set after tex_bind because wrap modes belong to the bound texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, v.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, v.wrapT);

    const float leftTex[4][2] = {{0, 0}, {visible, 0}, {visible, 1}, {0, 1}};
    // Every u equals visible, so the whole right quad shows the single column at the split.
    const float rightTex[4][2] = {{visible, 0}, {visible, 0}, {visible, 1}, {visible, 1}};
    for (auto [quad, tex] : {std::pair{&v.left, leftTex}, std::pair{&v.right, rightTex}}) {
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; i++) {
            glTexCoord2fv(tex[i]);
            glVertex3fv(quad->corner[i]);
        }
        glEnd();
    }

    glPopMatrix();
    AxisDrawing();
    overlay_end(OverlayBlend::SectionAlpha, false);
}

// ---------------------------------------------------------------- background

void load_background()
{
    Section& s = *mySection;
    auto vars = std::make_unique<BackgroundVars>();
    vars->texture = tex_loadUploaded(s.string[0], kTexClamp);
    s.vars = std::move(vars);
}

void render_background()
{
    auto& v = mySection->varsAs<BackgroundVars>();
    overlay_begin(OverlayBlend::SectionAlpha);
    tex_bind(v.texture);
    quad_drawFlipped(quad_unitCorner);
    overlay_end(OverlayBlend::SectionAlpha);
}

