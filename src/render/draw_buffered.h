// The buffered drawing path: the same faces, in the same order, with the same state changes
// and the same attributes as the immediate-mode routines (render/draw_immediate.h), sent from
// vertex arrays that are built once per model at its first draw and kept with the model.
// Arrays live in buffer objects where the driver has them (OpenGL 1.5), in client memory
// otherwise. Faces become triangles of a fan, concave polygons their own triangles; faces of
// more than three corners carry edge flags so that line and point polygon modes show only
// the polygon's own edges. Batches split where the material or the bound texture changes;
// where they split is worked out once.
#pragma once

struct Model;

void buffered_onlyvertex3ds(Model* model);
void buffered_vertex3ds(Model* model);
void buffered_normal3ds(Model* model);
void buffered_flat3ds(Model* model);
void buffered_smooth3ds(Model* model);
void buffered_facenormals3ds(Model* model, float length);
void buffered_texture3ds(Model* model);
void buffered_bump3ds(Model* model, int texture, int cubeMap);
void buffered_positionsChanged(Model* model);   // positions are sent again before the next draw

// Tests: build the arrays in client memory even where buffer objects exist (the path of a
// driver without them). Models drawn before the switch rebuild their arrays.
extern bool buffered_clientArrays;
