// The five operations of every section type, named after the type as written in scripts.
#pragma once

#define TRAVEK_SECTION_TYPE(name) \
    void preload_##name();        \
    void load_##name();           \
    void init_##name();           \
    void render_##name();         \
    void end_##name();

// In registry order.
#define TRAVEK_SECTION_TYPES(X)                                                                        \
    X(loading) X(efxRepeat) X(efxAccum) X(efxBlackWhite) X(efxBoxBlur) X(efxColor) X(efxDeform)       \
    X(efxFader) X(efxFog) X(efxGlow) X(efxHighPassFilter) X(efxInverse) X(efxMotionBlur)               \
    X(efxMotionBlurAccum) X(efxRadialBlur) X(efxRadialGlow) X(efxRenderMesh) X(efxSwirl)              \
    X(efxViewport) X(background) X(camera) X(image) X(image2D) X(imageMatrix) X(imagePart) X(light)    \
    X(macroBox) X(objectMorph) X(objectShader) X(objectMatrix) X(paintex) X(particleMatrix)            \
    X(particleObject) X(particleTex) X(pathway) X(ray) X(sound) X(saveBuffer) X(renderBuffer)

TRAVEK_SECTION_TYPES(TRAVEK_SECTION_TYPE)

#include <climits>
#include <cmath>

#include "kernel/demo.h"
#include "kernel/report.h"
#include "kernel/section.h"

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
// is refused at load (a count of 2e9 would make one frame never end).
constexpr int kMaxEffectCopies = 1024;       // efxAccum, efxRadialBlur and efxRadialGlow copies
constexpr int kMaxImageMatrixCount = 65536;  // imageMatrix copies of the picture

// Param index of the running section read as a count of copies: truncated, or with roundUp
// the number of whole i below it (2.5 gives 3); at most max ("Too many copies", naming the
// section, beyond it); below 0 or not a number it counts as 0.
inline int section_count(int index, int max, bool roundUp = false)
{
    const float value = mySection->param[index];
    const int n = section_paramInt(roundUp ? std::ceil(value) : value);
    if (n > max) section_error("Too many copies: %g (at most %d)", value, max);
    return n < 0 ? 0 : n;
}
