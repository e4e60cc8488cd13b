// Object render modes: the eleven ways a render layer draws a model. A mode is a row of a
// table: the switches it draws with (set through gfx/glstate, which changes only what
// differs) and its drawing, one of the drawing routines (render/draw.h) on the whole model;
// after it the switches go back to the state between layers. render_objectLayers draws a model once per layer of a list.
#pragma once
#include <vector>

#include "render/layers.h"   // RenderLayer and the mode codes

struct Model;

extern int cube_map;   // OpenGL name of the normalization cube map; -1 until the first bump layer builds it

// One layer's blend function (its own, or ONE, ZERO) and its colour as the current colour.
void render_layerSettings(const RenderLayer& layer);
// The mode of layer.mode with the layer's width and texture, inside the layer's face culling
// when it has one, with normals rescaled; any other code draws nothing.
void render_layerMode(Model* model, const RenderLayer& layer);
// The state of a list of layers: blending on with ONE, ZERO and depth function LEQUAL; and
// blending off again after the list.
void render_layersBegin();
void render_layersEnd();
// render_layersBegin; then every layer in order (the depth buffer cleared first when
// clearDepth is exactly 1); render_layersEnd.
void render_objectLayers(Model* model, const std::vector<RenderLayer>& layers, float clearDepth);

// The normalization cube map: six 32 x 32 RGB faces in the order +X, -X, +Y, -Y, +Z, -Z,
// rows from j = 0, three bytes a texel.
constexpr int kCubeMapSize = 32;
void generateNormalizationCubeMap(int face, unsigned char* texels);   // kCubeMapSize^2 * 3 bytes
void setupNormalizationCubeMap();                                     // builds cube_map; stays -1 on failure
void render_resetCubeMap();                                           // delete cube_map while its context lives; -1 again
