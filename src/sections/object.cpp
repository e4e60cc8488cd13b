// The objectShader section: one model placed by the section's splines and drawn with every
// layer of a render layer file; and the placement transform the object section types share.
#include "sections/object.h"

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "script/section.h"
#include "script/spline.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "sections/section_types.h"

namespace {

struct ObjectShaderVars : SectionVars {
    Model* model = nullptr;              // owned by the model cache
    std::vector<RenderLayer> layers;
    int clearDepth = 0;                  // 1: the depth buffer is cleared before each layer
};

}   // namespace

void object_placement()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int i = 0; i < mySection->splineCount; ++i) section_splineTransform(i);
}

void load_objectShader()
{
    Section& s = *mySection;
    auto vars = std::make_unique<ObjectShaderVars>();
    // folder and file name joined, cut to the longest path a model name may have
    const std::string path = (s.string[0] + s.string[1]).substr(0, kModelPathMax);
    vars->model = model_load(path.c_str());
    if (!vars->model)
        section_error("ObjectShader: Error loading %s%s: %s", s.string[0].c_str(), s.string[1].c_str(), model_error().c_str());
    vars->layers = layers_load(s.string[2]);
    // a missing model texture stops the section only when a layer draws the model's textures
    model_upload_tex(vars->model, s.string[0].c_str(), path.c_str(), layers_drawModelTextures(vars->layers));
    // the one param the section requires: exactly 1 clears the depth buffer before each layer
    vars->clearDepth = s.param[0] == 1 ? 1 : 0;
    s.vars = std::move(vars);
}

void render_objectShader()
{
    auto& v = mySection->varsAs<ObjectShaderVars>();
    object_placement();
    render_objectLayers(v.model, v.layers, static_cast<float>(v.clearDepth));
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
