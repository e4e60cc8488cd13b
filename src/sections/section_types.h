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
