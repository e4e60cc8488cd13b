// Render layer files: "{" starts a layer, "}" is skipped, ";" starts a comment, and every
// other line is a key and its value for the last layer started.
#include "render/layers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/lines.h"
#include "base/names.h"
#include "script/parser.h"
#include "base/report.h"
#include "base/zfile.h"
#include "resources/texture.h"

// Both uploads of layer pictures use these flags; the ramp texture adds kTex1D to them.
int layers_textureFlags() { return kTexNoMipmaps | kTexClamp | kTexModulate; }

bool layers_drawModelTextures(const std::vector<RenderLayer>& layers)
{
    // An empty list gives false: no layer, so none draws the model's own textures.
    return std::any_of(layers.begin(), layers.end(), [](const RenderLayer& layer) { return layer.mode == kModeTexture; });
}

// The middle row of a picture as a one-dimensional texture (linear, clamped, modulated). The
// picture is decoded afresh: a texture loaded from it already may have given its pixels up.
static int layers_rampTexture(const std::string& path)
{
    GLenum format = 0;
    // SDL_FreeSurface runs when picture goes out of scope, so the decoded surface is freed on the
    // normal return and also when a later tex_ call throws.
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> picture(tex_openPicture(path, format), SDL_FreeSurface);
    const SDL_Surface& s = *picture;
    const int components = s.format->BytesPerPixel;
    // as wide as the picture, within the size limit of the texture detail
    const int width = std::min(s.w, tex_maxSizes[std::clamp(tex_detail, 0, kDetailLevels - 1)]);
    // The row index s.h / 2 picks row 2 for both 5 and 4 rows. Rows are pitch bytes apart, which
    // can be more than the pixel bytes, and the size_t cast keeps the offset from overflowing int
    // on large pictures.
    const auto* middle = static_cast<const unsigned char*>(s.pixels) + static_cast<size_t>(s.h / 2) * s.pitch;
    const int ramp = tex_new(width, 1, format, components);
    // The single source row of s.w pixels is rescaled to the ramp's width; the source pitch is
    // given even though only one row is read.
    tex_scale(middle, s.w, 1, s.pitch, tex_array[ramp]->data, width, 1, components);
    tex_properties(ramp, layers_textureFlags() | kTex1D);
    tex_upload(ramp);
    return ramp;
}

std::vector<RenderLayer> layers_load(const std::string& path)
{
    FileImage file;
    if (!zfile_load(path, file, kLayerFileCap)) dkernel_error("Error loading '%s'", path.c_str());
    std::vector<RenderLayer> layers = layers_parse(file);
    for (RenderLayer& layer : layers) {
        // Layers without a "texture" line keep texture 0.
        if (!layer.textured) continue;
        try {
            if (layer.mode == kModeCell) layer.texture = layers_rampTexture(layer.textureName);
            else layer.texture = tex_loadUploaded(layer.textureName, layers_textureFlags());
        } catch (const DemoError& e) {
            // A loading failure is reported again as a parse error at the line that named the
            // picture, so the message points into the layer file.
            parse_error(e.what(), file.name.c_str(), layer.textureLine);
        }
    }
    return layers;
}

// The blank-separated words of a value.
static std::vector<std::string> layers_words(const std::string& value)
{
    std::vector<std::string> words;
    size_t i = 0, n = value.size();
    // For example, "  src  one " gives {"src", "one"}; an empty or all-blank value gives no words.
    for (;;) {
        while (i < n && lines_isBlank(value[i])) i++;
        if (i == n) return words;
        size_t start = i;
        while (i < n && !lines_isBlank(value[i])) i++;
        words.emplace_back(value, start, i - start);
    }
}

// A whole word that is a finite number.
static bool layers_number(const std::string& word, float& out)
{
    const char* text = word.c_str();
    char* end = nullptr;
    float value = std::strtof(text, &end);
    // end == text means nothing was parsed, a non-NUL *end rejects trailing text such as "1.5x",
    // and isfinite rejects "inf", "nan" and values that overflow. out is left untouched on
    // failure.
    if (end == text || *end != '\0' || !std::isfinite(value)) return false;
    out = value;
    return true;
}

namespace {
struct LayerLine {
    const char* path;
    int line;
    // Declared [[noreturn]], so no code after at.fail(...) runs and a failed check needs no else
    // branch.
    [[noreturn]] void fail(const char* message, const std::string& detail = "") const
    {
        parse_error(message, path, line, detail);
    }
};
}   // namespace

static void layers_key(RenderLayer& layer, const std::string& key, const std::string& value, const LayerLine& at)
{
    const char* k = key.c_str();
    // Most keys check the word count of the value. "texture" and "node" instead keep the raw
    // value, so blanks inside a name survive.
    std::vector<std::string> words = layers_words(value);
    if (!strcasecmp(k, "mode")) {
        // Any count other than one word becomes -1 and is reported as an unknown mode.
        int mode = words.size() == 1 ? getRenderModeByName(words[0].c_str()) : -1;
        if (mode < 0) at.fail("Unknown render mode");
        layer.mode = mode;
    } else if (!strcasecmp(k, "blend")) {
        if (words.size() != 2) at.fail("Invalid blend");
        int src = getBlendCodeByName(words[0].c_str()), dst = getBlendCodeByName(words[1].c_str());
        if (src < 0 || dst < 0) at.fail("Invalid blend factor");
        layer.blendSrc = GLenum(src), layer.blendDst = GLenum(dst), layer.blend = 1;
    } else if (!strcasecmp(k, "alpha")) {
        if (words.size() != 2 && words.size() != 3) at.fail("Invalid alpha");
        int func = getAlphaCodeByName(words[0].c_str());
        if (func < 0) at.fail("Invalid alpha function");
        float from = 0, to = 0;
        if (!layers_number(words[1], from)) at.fail("Invalid alpha");
        // With a single reference both bounds are equal, so "greater 0.5" sets from = to = 0.5.
        to = from;
        if (words.size() == 3 && !layers_number(words[2], to)) at.fail("Invalid alpha");
        layer.alphaFunc = GLenum(func), layer.alphaFrom = from, layer.alphaTo = to, layer.alpha = 1;
    } else if (!strcasecmp(k, "color")) {
        std::array<float, 4> color{};
        if (words.size() != 4) at.fail("Invalid color");
        for (int c = 0; c < 4; c++)
            if (!layers_number(words[c], color[c])) at.fail("Invalid color");
        layer.color = color;
    } else if (!strcasecmp(k, "texture")) {
        layer.textureName = value;
        layer.textureLine = at.line;
        layer.textured = 1;
    } else if (!strcasecmp(k, "cullface")) {
        // Only one word is accepted, "front" or "back", in any letter case; anything else fails.
        if (words.size() == 1 && !strcasecmp(words[0].c_str(), "front")) layer.cullFace = GL_FRONT;
        else if (words.size() == 1 && !strcasecmp(words[0].c_str(), "back")) layer.cullFace = GL_BACK;
        else at.fail("Invalid cullface");
        layer.cull = 1;
    } else if (!strcasecmp(k, "linewidth")) {
        float width = 0;
        if (words.size() != 1 || !layers_number(words[0], width)) at.fail("Invalid line width");
        layer.width = width;
    } else if (!strcasecmp(k, "node")) {
        layer.node = value;
    } else {
        // These are the accepted keys, given to names_hint so the message can suggest a close one
        // for a misspelt key.
        static const std::vector<std::string> known = {"mode",     "blend",     "alpha", "color",
                                                       "texture", "cullface", "linewidth", "node"};
        at.fail("Unknown layer variable", "Unknown layer variable '" + key + "'" + names_hint(key, known));
    }
}

std::vector<RenderLayer> layers_parse(const FileImage& file)
{
    std::vector<RenderLayer> layers;
    TextCursor in{file};
    std::string line, key, value;
    LayerLine at{file.name.c_str(), 0};
    LineNumber number;
    for (bool firstRead = true; my_fgets(line, kLineSize, in); firstRead = false) {
        // A byte order mark can only lead the first line, so it is stripped there alone.
        if (firstRead) skipByteOrderMark(line);
        at.line = number.next(line);
        char first = line.empty() ? '\0' : line[0];
        // Comment lines, empty lines and closing braces are skipped.
        if (first == ';' || lines_isEnd(first) || first == '}') continue;
        if (first == '{') {
            // The count is checked before emplace_back, so a file holds at most kMaxLayers layers
            // and the next "{" fails at its own line.
            if (layers.size() == kMaxLayers)
                at.fail(dkernel_format("Too many layers: at most %d in a file", kMaxLayers).c_str());
            layers.emplace_back();
            continue;
        }
        if (layers.empty()) continue;   // keys before the first layer are ignored
        getKeyValue(line, key, value);
        if (key.empty()) continue;      // a line of blanks
        layers_key(layers.back(), key, value, at);
    }
    return layers;
}
