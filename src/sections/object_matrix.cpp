// objectMatrix: a chain of copies of one model. After each copy the modelview matrix is
// advanced by the step of spline 1, so the copies form a row, a spiral or a ring; every render
// layer draws the whole chain. In debug mode the step can be tuned from the keyboard and
// printed as a spline key line.
#include <GL/gl.h>
#include <SDL.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/demo.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "sections/object.h"
#include "sections/section_types.h"

namespace {

// Offsets of the step, in spline channel order.
enum StepOffset { kScaleX, kScaleY, kScaleZ, kRotateX, kRotateY, kRotateZ, kTranslateX, kTranslateY, kTranslateZ };

struct ObjectMatrixVars : SectionVars {
    Model* model = nullptr;             // shared through the model cache
    std::vector<RenderLayer> layers;
    float clearDepth = 0;               // always 0: the chain never clears the depth buffer
    uint8_t interactive = 1;            // the step tuning keys are read (in debug mode)
    std::array<float, 9> offset{};      // added to the step's channels; kept across frames and restarts
    int copies = 0;                     // param 1 as a count: every whole k below it
};

// The step tuning keys, once per copy: a held digit 1..9 picks an offset, Q adds and A
// subtracts one step on it; R resets every offset; D prints the step as a spline key line.
// D, Q and A read as released afterwards, so one press counts once.
void objectMatrix_tune(ObjectMatrixVars& v)
{
    for (int digit = 1; digit <= 9; digit++) {
        if (!dkernel_keyHeld(SDLK_0 + digit)) continue;
        const float step = digit <= 3 ? 0.1f : 0.5f;   // scales by 0.1, rotations and translations by 0.5
        if (dkernel_keyHeld(SDLK_q)) v.offset[digit - 1] += step;
        if (dkernel_keyHeld(SDLK_a)) v.offset[digit - 1] -= step;
    }
    if (dkernel_keyHeld(SDLK_r)) v.offset.fill(0);
    if (dkernel_keyTake(SDLK_d)) {
        const std::array<float, 9>& o = v.offset;
        std::printf(";ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n");
        // the scales as a key of their own would be written: 1 is the neutral scale
        std::printf("%f %f %f %f %f %f %f %f %F\n", o[kScaleX] + 1, o[kScaleY] + 1, o[kScaleZ] + 1,
                    o[kRotateX], o[kRotateY], o[kRotateZ], o[kTranslateX], o[kTranslateY], o[kTranslateZ]);
    }
    dkernel_keyTake(SDLK_q);
    dkernel_keyTake(SDLK_a);
}

// From one copy to the next: spline 1 (c, its value this frame) plus the tuned offsets,
// translation first and scale last.
void objectMatrix_step(const ObjectMatrixVars& v, const SplineSample& c)
{
    const std::array<float, 9>& o = v.offset;
    glTranslatef(c[6] + o[kTranslateX], c[7] + o[kTranslateY], c[8] + o[kTranslateZ]);
    glRotatef(c[3] + o[kRotateX], 1, 0, 0);
    glRotatef(c[4] + o[kRotateY], 0, 1, 0);
    glRotatef(c[5] + o[kRotateZ], 0, 0, 1);
    glScalef(c[0] + o[kScaleX], c[1] + o[kScaleY], c[2] + o[kScaleZ]);
}

}   // namespace

void load_objectMatrix()
{
    Section& s = *mySection;
    if (s.paramCount != 3) section_error("3 params needed");
    if (s.stringCount != 3) section_error("3 strings needed");
    if (s.splineCount != 2) section_error("2 splines needed");
    auto vars = std::make_unique<ObjectMatrixVars>();
    // a count beyond the limit would make one frame last for minutes
    vars->copies = section_count(1, kMaxObjectCopies, true);

    const std::string path = s.string[0] + s.string[1];
    vars->model = model_load(path.c_str());
    if (!vars->model) section_error("error loading %s: %s", path.c_str(), model_error().c_str());
    vars->layers = layers_load(s.string[2]);
    // a missing model texture stops the section only when a layer draws the model's textures
    model_upload_tex(vars->model, s.string[0].c_str(), path.c_str(), layers_drawModelTextures(vars->layers));
    s.vars = std::move(vars);
}

void render_objectMatrix()
{
    auto& v = mySection->varsAs<ObjectMatrixVars>();
    const bool tuning = demoSystem.config.debug && v.interactive == 1;
    SplineSample step{};   // the same at every copy of the frame: evaluated once
    dkernel_getSpline(1, mySection->elapsed, step.data());
    object_placement();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LEQUAL);
    for (const RenderLayer& layer : v.layers) {
        render_layerSettings(layer);
        glPushMatrix();   // every layer starts its chain at the placement
        for (int k = 0; k < v.copies; k++) {
            dkernel_stopPoint();   // a long chain of a large model takes minutes
            if (demoSystem.config.debug && demoSystem.config.showTiming) {
                AxisDrawing();
                glColor4fv(layer.color.data());   // the gizmo leaves white behind: the copy keeps its layer colour
            }
            render_layerMode(v.model, layer);
            if (tuning) objectMatrix_tune(v);
            objectMatrix_step(v, step);
        }
        glPopMatrix();
    }
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
