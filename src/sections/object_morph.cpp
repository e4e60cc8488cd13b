// objectMorph: a model whose vertex positions move every frame from the shape of a start file
// to the shape of an end file, drawn through its render layers. The section reads three
// models of its own (the copy it draws, the start shape and the end shape): none of them is
// shared with other sections through the model cache.
#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "script/section.h"
#include "render/draw.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "sections/object.h"
#include "sections/section_types.h"

namespace {

struct ObjectMorphVars : SectionVars {
    std::unique_ptr<Model> startModel;
    std::unique_ptr<Model> model;       // the copy that is drawn: its positions are rewritten every frame
    std::unique_ptr<Model> endModel;
    std::vector<RenderLayer> layers;
    float clearDepth = 0;               // param 0: 1 clears the depth buffer before each layer
    int morphMode = 0;                  // 1 linear, 2 ease in and out, else the end shape
    float shownBlend = -1;              // the blend factor the positions hold; -1 before the first frame
};

// A model read from its file past the cache: a file another section already loaded is read
// afresh, and nothing is added to the cache. Null when it cannot be read (model_error says why).
std::unique_ptr<Model> objectMorph_read(const std::string& path) { return model_read(path); }

// How far the shape has moved from start (0) to end (1) at the section's clock.
float objectMorph_blend(int mode)
{
    if (mode != 1 && mode != 2) return 1;
    const Section& s = *mySection;
    const float c = s.duration > 0 ? s.elapsed / s.duration : 1;
    return mode == 1 ? c : 3 * c * c - 2 * c * c * c;
}

// The drawn model's positions at blend factor t between the start and the end model; only
// positions change, normals and texture coordinates stay those of the start file.
void objectMorph_shape(Model& model, const Model& start, const Model& end, float t)
{
    for (int i = 0; i < model.objectCount(); i++) {
        MeshObject& object = model.objects[i];
        const MeshObject& from = start.objects[i];
        const MeshObject& to = end.objects[i];
        for (int j = 0; j < object.vertexCount(); j++) {
            const Vector3& a = from.vertices[j].position;
            const Vector3& b = to.vertices[j].position;
            Vector3& p = object.vertices[j].position;
            for (int n = 0; n < 3; n++) p[n] = a[n] + t * (b[n] - a[n]);
        }
    }
    render_positionsChanged(&model);
}

}   // namespace

void load_objectMorph()
{
    Section& s = *mySection;
    auto vars = std::make_unique<ObjectMorphVars>();
    const std::string& start = s.string[0];
    const std::string& end = s.string[1];
    vars->model = objectMorph_read(start);
    if (vars->model) vars->startModel = objectMorph_read(start);
    if (!vars->startModel) section_error("ObjectMorph: Error loading start object %s: %s", start.c_str(), model_error().c_str());
    vars->endModel = objectMorph_read(end);
    if (!vars->endModel) section_error("ObjectMorph: Error loading end object %s: %s", end.c_str(), model_error().c_str());
    if (!model_shapeFits(model_shape(*vars->startModel), model_shape(*vars->endModel)))
        section_error("ObjectMorph: end object %s has fewer objects or vertices than start object %s", end.c_str(),
                      start.c_str());
    vars->layers = layers_load(s.string[2]);
    std::printf("objectMorph: Base directory found in script. Loading textures...\n");
    model_upload_tex(vars->model.get(), s.string[3].c_str(), start.c_str(), layers_drawModelTextures(vars->layers));
    std::printf("done.\n");
    vars->morphMode = section_paramInt(s.param[1]);
    vars->clearDepth = s.param[0];
    s.vars = std::move(vars);
}

void render_objectMorph()
{
    auto& v = mySection->varsAs<ObjectMorphVars>();
    const float t = objectMorph_blend(v.morphMode);
    // the shape changes only with the blend factor (never for the end shape, nor while paused)
    if (t != v.shownBlend) {
        v.shownBlend = t;
        objectMorph_shape(*v.model, *v.startModel, *v.endModel, t);
    }
    object_placement();
    render_objectLayers(v.model.get(), v.layers, v.clearDepth);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
