// The drawing routines of the render modes. Each draws the faces of a model in object order
// and, within an object, in array order, with the attributes its mode needs. Two paths give
// the same pixels: the reference path sends every face in immediate mode; the buffered path
// draws the same faces, in the same order and with the same state changes, from arrays built
// once per model.
#pragma once

struct Model;

extern bool render_immediate;   // true: the immediate-mode reference path (tests, comparisons)

void render_onlyvertex3ds(Model* model);                       // every vertex as a point
void render_vertex3ds(Model* model);                           // opaque faces, positions only
void render_normal3ds(Model* model);                           // opaque faces with vertex normals
void render_flat3ds(Model* model);                             // lit by face normals, then the transparent pass
void render_smooth3ds(Model* model);                           // lit by vertex normals, then the transparent pass
void render_facenormals3ds(Model* model, float length);        // one line per face along its normal
void render_texture3ds(Model* model);                          // textured opaque faces, bound per material
void render_bump3ds(Model* model, int texture, int cubeMap);   // DOT3 bump mapping on units 0 and 1

// The model's vertex positions were rewritten (a morph): the buffered path sends them again
// before the model is next drawn.
void render_positionsChanged(Model* model);
