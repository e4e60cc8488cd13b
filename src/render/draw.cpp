// The drawing routines of the render modes: each sends its faces through the immediate-mode
// reference path when render_immediate is set, and from the model's arrays otherwise.
#include "render/draw.h"

#include "render/draw_buffered.h"
#include "render/draw_immediate.h"

bool render_immediate = false;

void render_onlyvertex3ds(Model* model)
{
    if (render_immediate) immediate_onlyvertex3ds(model);
    else buffered_onlyvertex3ds(model);
}

void render_vertex3ds(Model* model)
{
    if (render_immediate) immediate_vertex3ds(model);
    else buffered_vertex3ds(model);
}

void render_normal3ds(Model* model)
{
    if (render_immediate) immediate_normal3ds(model);
    else buffered_normal3ds(model);
}

void render_flat3ds(Model* model)
{
    if (render_immediate) immediate_flat3ds(model);
    else buffered_flat3ds(model);
}

void render_smooth3ds(Model* model)
{
    if (render_immediate) immediate_smooth3ds(model);
    else buffered_smooth3ds(model);
}

void render_facenormals3ds(Model* model, float length)
{
    if (render_immediate) immediate_facenormals3ds(model, length);
    else buffered_facenormals3ds(model, length);
}

void render_texture3ds(Model* model)
{
    if (render_immediate) immediate_texture3ds(model);
    else buffered_texture3ds(model);
}

void render_bump3ds(Model* model, int texture, int cubeMap)
{
    if (render_immediate) immediate_bump3ds(model, texture, cubeMap);
    else buffered_bump3ds(model, texture, cubeMap);
}

// The immediate path reads the positions afresh every time it draws.
void render_positionsChanged(Model* model) { buffered_positionsChanged(model); }
