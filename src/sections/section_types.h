// The operations of every section type, named after the type as written in scripts, and
// the small helpers the types share for reading their params.
#pragma once

struct Section;

// Only the operations that do something are written; the registry (sections/registry.cpp)
// holds a null pointer for the others.
void load_loading();   // sections/loading.cpp
void render_loading();
void end_loading();

void load_efxRepeat();   // effects/repeat.cpp
void init_efxRepeat();
void render_efxRepeat();
void end_efxRepeat();

void load_efxAccum();   // effects/blur.cpp
void render_efxAccum();
void load_efxBoxBlur();
void render_efxBoxBlur();
void load_efxGlow();
void render_efxGlow();
void load_efxHighPassFilter();
void render_efxHighPassFilter();
void load_efxMotionBlur();
void init_efxMotionBlur();
void render_efxMotionBlur();
void load_efxMotionBlurAccum();
void init_efxMotionBlurAccum();
void render_efxMotionBlurAccum();
void load_efxRadialBlur();
void render_efxRadialBlur();
void load_efxRadialGlow();
void render_efxRadialGlow();

void preload_efxBlackWhite();   // effects/color.cpp
void load_efxBlackWhite();
void render_efxBlackWhite();
void load_efxColor();
void render_efxColor();
void load_efxFader();
void render_efxFader();
void load_efxFog();
void init_efxFog();
void end_efxFog();
void render_efxInverse();

void preload_efxDeform();   // effects/distort.cpp
void load_efxDeform();
void render_efxDeform();
void load_efxRenderMesh();
void render_efxRenderMesh();
void load_efxSwirl();
void render_efxSwirl();
void load_efxViewport();
void render_efxViewport();

// sections/image.cpp: the spline transform of the running section's spline index on the
// modelview matrix: scale, rotation about x, y and z, then translation (channels 0 to 8).
void section_splineTransform(int index);

void load_background();   // sections/image.cpp
void render_background();
void load_image();
void render_image();
void load_imagePart();
void render_imagePart();

void load_image2D();   // sections/imagegrid.cpp
void render_image2D();
void load_imageMatrix();
void render_imageMatrix();

void load_sound();   // sections/sound_section.cpp
void init_sound();
void render_sound();
void end_sound();

void load_saveBuffer();   // sections/buffer.cpp
void render_saveBuffer();
void load_renderBuffer();
void render_renderBuffer();

void load_camera();   // sections/scene.cpp
void render_camera();
// A live reload keeps a camera flown by hand where it was: the flown camera of from (an old
// camera section) is copied into to (its new one), when both are flown.
void camera_keepFlight(Section& from, Section& to);
void load_light();
void render_light();
void end_light();

void load_objectShader();   // sections/object.cpp
void render_objectShader();

void load_objectMatrix();   // sections/object_matrix.cpp
void render_objectMatrix();

void load_objectMorph();   // sections/object_morph.cpp
void render_objectMorph();

void load_macroBox();   // sections/procedural.cpp
void render_macroBox();
void load_paintex();
void init_paintex();
void render_paintex();
void load_ray();
void init_ray();
void render_ray();

void load_particleMatrix();   // sections/particles.cpp
void render_particleMatrix();
void load_particleObject();
void render_particleObject();
void load_particleTex();
void render_particleTex();
void load_pathway();
void init_pathway();
void render_pathway();


#include <climits>
#include <cmath>

#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"

// A param read as a whole number: truncated toward zero, as the section types read counts and
// numbers; values beyond the int range saturate and a value that is not a number reads 0, so
// no script value reaches an undefined conversion.
inline int section_paramInt(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The render buffer a param names: truncated first, then checked against the ten buffers
// (-0.5 is buffer 0). -1 when it names none (also for a value that is not a number).
inline int section_bufferNumber(float value)
{
    const int n = std::isnan(value) ? -1 : section_paramInt(value);
    return n >= 0 && n < kFrameBuffers ? n : -1;
}

// Counts of copies a script gives: work per frame grows with them, so a count beyond these
// is refused at load (a count of 2e9 would make one frame never end). The registry's rows
// hold them as their types' limits.
constexpr int kMaxEffectCopies = 1024;       // efxAccum, efxRadialBlur and efxRadialGlow copies
constexpr int kMaxImageMatrixCount = 65536;  // imageMatrix copies of the picture
constexpr int kMaxObjectCopies = 1000000;    // objectMatrix copies of the model
constexpr int kMaxMacroBoxLayers = 1024;     // macroBox: full-screen boxes drawn over each other
constexpr int kMaxRaySegments = 1024;        // ray: kinks of one ray

// Param index of the running section read as a count of copies: truncated, or with roundUp
// the number of whole i below it (2.5 gives 3); at most the limit of its type's row ("Too
// many copies", naming the section, beyond it); below 0 or not a number it counts as 0.
inline int section_count(int index, bool roundUp = false)
{
    const float value = mySection->param[index];
    const int n = section_paramInt(roundUp ? std::ceil(value) : value);
    const int max = section_limit();
    if (n > max) section_error("Too many copies: %g (at most %d)", value, max);
    return n < 0 ? 0 : n;
}
