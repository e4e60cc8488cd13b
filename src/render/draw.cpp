// The drawing routines of the render modes, each sending its faces through the path chosen
// by render_immediate.
#include "render/draw.h"

#include "render/draw_immediate.h"

bool render_immediate = false;

void render_onlyvertex3ds(Model* model) { immediate_onlyvertex3ds(model); }
void render_vertex3ds(Model* model) { immediate_vertex3ds(model); }
void render_normal3ds(Model* model) { immediate_normal3ds(model); }
void render_flat3ds(Model* model) { immediate_flat3ds(model); }
void render_smooth3ds(Model* model) { immediate_smooth3ds(model); }
void render_facenormals3ds(Model* model, float length) { immediate_facenormals3ds(model, length); }
void render_texture3ds(Model* model) { immediate_texture3ds(model); }
void render_bump3ds(Model* model, int texture, int cubeMap) { immediate_bump3ds(model, texture, cubeMap); }

// The immediate path reads the positions afresh every time it draws.
void render_positionsChanged(Model*) {}
