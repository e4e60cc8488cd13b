// Render layer files: the passes an object section draws its model with, in file order, each
// with a render mode, a colour, an optional blend function, optional face culling, a line
// width and an optional texture. Reading the file (layers_load) is split from parsing its
// bytes (layers_parse), so the parser can be fed bytes that never were a file.
#pragma once
#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

struct FileImage;

// Render mode codes, as the renderMode table names them; any other code draws nothing.
enum RenderModeCode {
    kModeVertexes = 1,
    kModeWireframe = 2,
    kModeColor = 3,
    kModeFlat = 4,
    kModeShaded = 5,
    kModeNormals = 6,
    kModeTexture = 7,
    kModeEnvironment = 8,
    kModeCell = 9,
    kModeOutline = 10,
    kModeBump = 11,
};

struct RenderLayer {
    std::string node;                  // value of the "node" key; kept, drawn by no mode
    int mode = 0;                      // render mode code 1..11 (RenderModeCode); 0 draws nothing
    int blend = 0;                     // 1 when a "blend" line was read
    GLenum blendSrc = 0, blendDst = 0; // blend factors
    int alpha = 0;                     // 1 when an "alpha" line was read; kept, drawn by no mode
    GLenum alphaFunc = 0;              // alpha test comparison; kept, unused
    float alphaFrom = 0, alphaTo = 0;  // alpha references; kept, unused
    std::array<float, 4> color{};      // r, g, b, a while the layer draws
    float width = 1.0f;                // line width or point size
    GLenum cullFace = 0;               // GL_FRONT or GL_BACK
    int cull = 0;                      // 1 when a "cullface" line was read
    int textured = 0;                  // 1 when a "texture" line was read
    std::string textureName;           // the picture that line names
    int textureLine = 0;               // the line it is on, for the picture's loading errors
    int texture = 0;                   // texture index once layers_load uploaded the picture
};

// Layers one file may define: each draws the whole model every frame, so a file of more is
// refused ("Too many layers") rather than making every frame last for minutes.
constexpr int kMaxLayers = 1024;

// Texture properties of layer pictures: linear filtering without mipmaps, clamped, modulated.
int layers_textureFlags();

// Whether a layer of the list draws the model's own textures, the pictures its materials
// name: the texture mode does (the environment, cell and bump modes draw the layer's picture).
bool layers_drawModelTextures(const std::vector<RenderLayer>& layers);

// The layers of a file in file order (empty for a file without layers); the pictures they
// name are loaded and uploaded, so the OpenGL context must exist. A cell layer's picture
// becomes a one-dimensional texture of its middle row: the colour ramp the mode reads. Fatal
// "Error loading '%s'" when the file cannot be read, and the parser's fatal error with file
// and line on a bad line, a layer past kMaxLayers or a picture that cannot be loaded.
std::vector<RenderLayer> layers_load(const std::string& path);

// The layers of a file's bytes; textureName is kept, no picture is read. Messages name file.name.
std::vector<RenderLayer> layers_parse(const FileImage& file);
