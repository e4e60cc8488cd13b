// The small scene the effect benchmarks draw under their effects: a dark background and a
// few bright and dim squares over the whole frame.
#pragma once
#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "render/camera.h"

inline void bench_drawScene()
{
    gldrv_initRender(1);
    camera_set2d();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    auto rect = [](float x0, float y0, float x1, float y1, float r, float g, float b) {
        glColor3f(r, g, b);
        glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
    };
    rect(0, 0, 1, 1, 0.1f, 0.1f, 0.2f);
    rect(0.1f, 0.2f, 0.3f, 0.5f, 0.9f, 0.8f, 0.6f);
    rect(0.5f, 0.4f, 0.7f, 0.9f, 0.4f, 0.4f, 0.4f);
    rect(0.75f, 0.1f, 0.9f, 0.3f, 1.0f, 0.6f, 0.9f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    camera_restore();
}
