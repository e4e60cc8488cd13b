// The registry of the 39 section types, in table order: a type's name as scripts write it and
// its five operations (preload, load, init, render, end); a null operation does nothing.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "script/section.h"
#include "sections/section_types.h"

const std::array<SectionType, kSectionTypeCount> sectionFunction = {{
    // name                  preload                 load                      init                     render                      end
    {"loading",              nullptr,                load_loading,             nullptr,                 render_loading,             end_loading},
    {"efxRepeat",            nullptr,                load_efxRepeat,           init_efxRepeat,          render_efxRepeat,           end_efxRepeat},
    {"efxAccum",             nullptr,                load_efxAccum,            nullptr,                 render_efxAccum,            nullptr},
    {"efxBlackWhite",        preload_efxBlackWhite,  load_efxBlackWhite,       nullptr,                 render_efxBlackWhite,       nullptr},
    {"efxBoxBlur",           nullptr,                load_efxBoxBlur,          nullptr,                 render_efxBoxBlur,          nullptr},
    {"efxColor",             nullptr,                load_efxColor,            nullptr,                 render_efxColor,            nullptr},
    {"efxDeform",            preload_efxDeform,      load_efxDeform,           nullptr,                 render_efxDeform,           nullptr},
    {"efxFader",             nullptr,                load_efxFader,            nullptr,                 render_efxFader,            nullptr},
    {"efxFog",               nullptr,                load_efxFog,              init_efxFog,             nullptr,                    end_efxFog},
    {"efxGlow",              nullptr,                load_efxGlow,             nullptr,                 render_efxGlow,             nullptr},
    {"efxHighPassFilter",    nullptr,                load_efxHighPassFilter,   nullptr,                 render_efxHighPassFilter,   nullptr},
    {"efxInverse",           nullptr,                nullptr,                  nullptr,                 render_efxInverse,          nullptr},
    {"efxMotionBlur",        nullptr,                load_efxMotionBlur,       init_efxMotionBlur,      render_efxMotionBlur,       nullptr},
    {"efxMotionBlurAccum",   nullptr,                load_efxMotionBlurAccum,  init_efxMotionBlurAccum, render_efxMotionBlurAccum,  nullptr},
    {"efxRadialBlur",        nullptr,                load_efxRadialBlur,       nullptr,                 render_efxRadialBlur,       nullptr},
    {"efxRadialGlow",        nullptr,                load_efxRadialGlow,       nullptr,                 render_efxRadialGlow,       nullptr},
    {"efxRenderMesh",        nullptr,                load_efxRenderMesh,       nullptr,                 render_efxRenderMesh,       nullptr},
    {"efxSwirl",             nullptr,                load_efxSwirl,            nullptr,                 render_efxSwirl,            nullptr},
    {"efxViewport",          nullptr,                load_efxViewport,         nullptr,                 render_efxViewport,         nullptr},
    {"background",           nullptr,                load_background,          nullptr,                 render_background,          nullptr},
    {"camera",               nullptr,                load_camera,              nullptr,                 render_camera,              nullptr},
    {"image",                nullptr,                load_image,               nullptr,                 render_image,               nullptr},
    {"image2D",              nullptr,                load_image2D,             nullptr,                 render_image2D,             nullptr},
    {"imageMatrix",          nullptr,                load_imageMatrix,         nullptr,                 render_imageMatrix,         nullptr},
    {"imagePart",            nullptr,                load_imagePart,           nullptr,                 render_imagePart,           nullptr},
    {"light",                nullptr,                load_light,               nullptr,                 render_light,               end_light},
    {"macroBox",             nullptr,                load_macroBox,            nullptr,                 render_macroBox,            nullptr},
    {"objectMorph",          nullptr,                load_objectMorph,         nullptr,                 render_objectMorph,         nullptr},
    {"objectShader",         nullptr,                load_objectShader,        nullptr,                 render_objectShader,        nullptr},
    {"objectMatrix",         nullptr,                load_objectMatrix,        nullptr,                 render_objectMatrix,        nullptr},
    {"paintex",              nullptr,                load_paintex,             init_paintex,            render_paintex,             nullptr},
    {"particleMatrix",       nullptr,                load_particleMatrix,      nullptr,                 render_particleMatrix,      nullptr},
    {"particleObject",       nullptr,                load_particleObject,      nullptr,                 render_particleObject,      nullptr},
    {"particleTex",          nullptr,                load_particleTex,         nullptr,                 render_particleTex,         nullptr},
    {"pathway",              nullptr,                load_pathway,             init_pathway,            render_pathway,             nullptr},
    {"ray",                  nullptr,                load_ray,                 init_ray,                render_ray,                 nullptr},
    {"sound",                nullptr,                load_sound,               init_sound,              render_sound,               end_sound},
    {"saveBuffer",           nullptr,                load_saveBuffer,          nullptr,                 render_saveBuffer,          nullptr},
    {"renderBuffer",         nullptr,                load_renderBuffer,        nullptr,                 render_renderBuffer,        nullptr},
}};

namespace {

// Channels each type reads from its splines, by spline index; the last entry holds for every
// later spline. Types that read no spline, or whose splines go to another type, have none.
struct SplineChannels {
    const char* type;
    std::array<int, 3> channels;
    int count;
};

constexpr SplineChannels splineChannels[] = {
    {"efxBoxBlur", {1}, 1},          {"efxDeform", {5}, 1},          {"efxSwirl", {4}, 1},
    {"efxViewport", {4, 4}, 2},      {"camera", {12}, 1},            {"image", {9}, 1},
    {"image2D", {5}, 1},             {"imageMatrix", {9, 9}, 2},     {"imagePart", {9}, 1},
    {"light", {9, 3}, 2},            {"objectMorph", {9}, 1},        {"objectShader", {9}, 1},
    {"objectMatrix", {9}, 1},        {"paintex", {9}, 1},            {"particleMatrix", {3, 4, 4}, 3},
    {"particleObject", {9, 2, 9}, 3}, {"pathway", {3}, 1},            {"ray", {10, 3}, 2},
};

}   // namespace

int section_splineChannels(int type, int index)
{
    if (type < 0 || type >= kSectionTypeCount || index < 0) return 0;
    for (const SplineChannels& row : splineChannels)
        if (std::string_view(row.type) == sectionFunction[type].name)
            return row.channels[std::min(index, row.count - 1)];
    return 0;
}
