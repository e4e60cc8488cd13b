// The registry of the 39 section types, in table order. A row is all there is to a type:
// its name as scripts write it, its five operations (preload, load, init, render, end; a null
// operation does nothing), then what is true of it as data, which the kernel and the check
// mode read instead of asking the type:
//   prefix    written before each of its count messages
//   counts    the counts its load needs, checked by the kernel before the load, in order: the
//             first rule broken stops the section with its message
//   channels  the channels it reads from spline 0, 1, ... (the last holds for later splines)
//   strings   what each string names: p picture, m model, l render layer file, a music, f folder
//   limit     the most copies, sprites or segments its load accepts
//   soundOnly loaded (and its counts checked) only when sound is on
//   keepsState  a frame depends on the frames before it (feedback, ages, last points), so
//             a range of an export starts drawing where the section starts
//   drawsRandom draws from the shared random numbers while playing (efxRepeat may repeat
//             a type that does)
#include "render/particles.h"
#include "script/section.h"
#include "sections/section_types.h"

using enum Counted;
using enum CountKind;

const std::array<SectionType, kSectionTypeCount> sectionFunction = {{
    {"loading", nullptr, load_loading, nullptr, render_loading, end_loading,
     "", {{
      {Params, Exactly, 17, 0, "17 params needed"},
      {Strings, Exactly, 2, 0, "2 strings needed"}}},
     {}, "pp", 0, false},
    {"efxRepeat", nullptr, load_efxRepeat, init_efxRepeat, render_efxRepeat, end_efxRepeat,
     "", {{
      {Params, AtLeast, 3, 0, "3 float(s) needed"},
      {Strings, AtLeast, 1, 0, "1 string(s) needed"}}},
     {}, "", 0, false, true, true},
    {"efxAccum", nullptr, load_efxAccum, nullptr, render_efxAccum, nullptr,
     "", {{
      {Params, Exactly, 3, 0, "3 params needed"}}},
     {}, "", kMaxEffectCopies, false},
    {"efxBlackWhite", preload_efxBlackWhite, load_efxBlackWhite, nullptr, render_efxBlackWhite, nullptr,
     "", {{
      {Params, Exactly, 2, 0, "2 params needed"}}},
     {}, "", 0, false},
    {"efxBoxBlur", nullptr, load_efxBoxBlur, nullptr, render_efxBoxBlur, nullptr,
     "", {{
      {ParamsOrSplines, Exactly, 1, 0, "1 param or spline needed"}}},
     {1}, "", 0, false},
    {"efxColor", nullptr, load_efxColor, nullptr, render_efxColor, nullptr,
     "", {{
      {Params, EitherOf, 3, 4, "3 or 4 params needed"}}},
     {}, "", 0, false},
    {"efxDeform", preload_efxDeform, load_efxDeform, nullptr, render_efxDeform, nullptr,
     "", {{
      {Params, Exactly, 3, 0, "3 params needed"}}},
     {5}, "", 0, false, true, false},
    {"efxFader", nullptr, load_efxFader, nullptr, render_efxFader, nullptr,
     "", {{
      {Params, Exactly, 8, 0, "8 params needed"}}},
     {}, "", 0, false},
    {"efxFog", nullptr, load_efxFog, init_efxFog, nullptr, end_efxFog,
     "", {{
      {Params, EitherOf, 6, 7, "invalid number of params"}}},
     {}, "", 0, false},
    {"efxGlow", nullptr, load_efxGlow, nullptr, render_efxGlow, nullptr,
     "", {{
      {Params, Exactly, 5, 0, "5 params needed"}}},
     {}, "", 0, false},
    {"efxHighPassFilter", nullptr, load_efxHighPassFilter, nullptr, render_efxHighPassFilter, nullptr,
     "", {{
      {Params, Exactly, 4, 0, "4 params needed"}}},
     {}, "", 0, false},
    {"efxInverse", nullptr, nullptr, nullptr, render_efxInverse, nullptr,
     "", {{}},
     {}, "", 0, false},
    {"efxMotionBlur", nullptr, load_efxMotionBlur, init_efxMotionBlur, render_efxMotionBlur, nullptr,
     "", {{
      {Params, Exactly, 2, 0, "2 params needed"}}},
     {}, "", 0, false, true, false},
    {"efxMotionBlurAccum", nullptr, load_efxMotionBlurAccum, init_efxMotionBlurAccum, render_efxMotionBlurAccum, nullptr,
     "", {{
      {Params, Exactly, 1, 0, "1 param needed"}}},
     {}, "", 0, false, true, false},
    {"efxRadialBlur", nullptr, load_efxRadialBlur, nullptr, render_efxRadialBlur, nullptr,
     "", {{
      {Params, Exactly, 10, 0, "10 params needed"}}},
     {}, "", kMaxEffectCopies, false},
    {"efxRadialGlow", nullptr, load_efxRadialGlow, nullptr, render_efxRadialGlow, nullptr,
     "", {{
      {Params, Exactly, 14, 0, "14 params needed"}}},
     {}, "", kMaxEffectCopies, false},
    {"efxRenderMesh", nullptr, load_efxRenderMesh, nullptr, render_efxRenderMesh, nullptr,
     "", {{
      {Params, Exactly, 3, 0, "3 params needed"}}},
     {}, "", 0, false},
    {"efxSwirl", nullptr, load_efxSwirl, nullptr, render_efxSwirl, nullptr,
     "", {{
      {Params, Exactly, 3, 0, "3 params needed"},
      {Splines, Exactly, 1, 0, "1 spline needed"}}},
     {4}, "", 0, false},
    {"efxViewport", nullptr, load_efxViewport, nullptr, render_efxViewport, nullptr,
     "", {{
      {Splines, EitherOf, 1, 2, "1 or 2 splines needed"}}},
     {4, 4}, "", 0, false},
    {"background", nullptr, load_background, nullptr, render_background, nullptr,
     "", {{
      {Strings, Exactly, 1, 0, "1 string needed"}}},
     {}, "p", 0, false},
    {"camera", nullptr, load_camera, nullptr, render_camera, nullptr,
     "", {{
      {Splines, Exactly, 1, 0, "1 spline needed"},
      {Params, Exactly, 1, 0, "1 float needed"}}},
     {12}, "", 0, false},
    {"image", nullptr, load_image, nullptr, render_image, nullptr,
     "image: ", {{
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Splines, Exactly, 1, 0, "1 spline needed"}}},
     {9}, "p", 0, false},
    {"image2D", nullptr, load_image2D, nullptr, render_image2D, nullptr,
     "", {{
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Splines, AtMost, 1, 0, "Found %i splines, but only needed 1"}}},
     {5}, "p", 0, false},
    {"imageMatrix", nullptr, load_imageMatrix, nullptr, render_imageMatrix, nullptr,
     "imageMatrix: ", {{
      {Params, Exactly, 5, 0, "5 params needed"},
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Splines, Exactly, 2, 0, "2 splines needed"}}},
     {9, 9}, "p", kMaxImageMatrixCount, false},
    {"imagePart", nullptr, load_imagePart, nullptr, render_imagePart, nullptr,
     "", {{
      {Params, Exactly, 2, 0, "2 params needed"},
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Splines, Exactly, 1, 0, "1 spline needed"}}},
     {9}, "p", 0, false},
    {"light", nullptr, load_light, nullptr, render_light, end_light,
     "", {{
      {Params, Exactly, 1, 0, "1 param needed"},
      {Splines, Exactly, 2, 0, "2 splines needed"}}},
     {9, 3}, "", 0, false},
    {"macroBox", nullptr, load_macroBox, nullptr, render_macroBox, nullptr,
     "macrobox: ", {{
      {Params, Exactly, 6, 0, "6 params needed"},
      {Strings, Exactly, 1, 0, "1 string needed"}}},
     {}, "p", kMaxMacroBoxLayers, false},
    {"objectMorph", nullptr, load_objectMorph, nullptr, render_objectMorph, nullptr,
     "", {{
      {Params, Exactly, 2, 0, "2 params needed"},
      {Strings, AtLeast, 2, 0, "at least 2 strings needed"},
      {Strings, AtLeast, 4, 0, "4 strings needed"}}},
     {9}, "mmlf", 0, false},
    {"objectShader", nullptr, load_objectShader, nullptr, render_objectShader, nullptr,
     "", {{
      {Params, Exactly, 1, 0, "1 param needed"},
      {Strings, AtLeast, 3, 0, "at least 3 strings needed"}}},
     {9}, "fml", 0, false},
    {"objectMatrix", nullptr, load_objectMatrix, nullptr, render_objectMatrix, nullptr,
     "", {{
      {Params, Exactly, 3, 0, "3 params needed"},
      {Strings, Exactly, 3, 0, "3 strings needed"},
      {Splines, Exactly, 2, 0, "2 splines needed"}}},
     {9}, "fml", kMaxObjectCopies, false},
    {"paintex", nullptr, load_paintex, init_paintex, render_paintex, nullptr,
     "", {{
      {Params, Exactly, 1, 0, "1 param needed"},
      {Strings, Exactly, 2, 0, "2 strings needed"},
      {Splines, Exactly, 1, 0, "1 spline needed"}}},
     {9}, "pp", 0, false},
    {"particleMatrix", nullptr, load_particleMatrix, nullptr, render_particleMatrix, nullptr,
     "", {{
      {Params, Exactly, 7, 0, "7 params needed"},
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Splines, Exactly, 3, 0, "3 splines needed"}}},
     {3, 4, 4}, "p", kMaxParticles, false},
    {"particleObject", nullptr, load_particleObject, nullptr, render_particleObject, nullptr,
     "", {{
      {Params, Exactly, 1, 0, "1 float needed"},
      {Strings, Exactly, 3, 0, "3 strings needed"},
      {Splines, AtLeast, 2, 0, "at least 2 splines needed"}}},
     {9, 2, 9}, "fmp", kMaxParticles, false, true, false},
    {"particleTex", nullptr, load_particleTex, nullptr, render_particleTex, nullptr,
     "", {{
      {Params, Exactly, 9, 0, "9 params needed"},
      {Strings, Exactly, 2, 0, "2 strings needed"}}},
     {}, "pp", kMaxParticles, false},
    {"pathway", nullptr, load_pathway, init_pathway, render_pathway, nullptr,
     "", {{
      {Params, Exactly, 5, 0, "5 params needed"},
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Splines, Exactly, 1, 0, "1 spline needed"}}},
     {3}, "p", kMaxParticles, false, true, true},
    {"ray", nullptr, load_ray, init_ray, render_ray, nullptr,
     "", {{
      {Params, Exactly, 2, 0, "2 params needed"},
      {Splines, Exactly, 2, 0, "2 splines needed"}}},
     {10, 3}, "", kMaxRaySegments, false, true, true},
    {"sound", nullptr, load_sound, init_sound, render_sound, end_sound,
     "", {{
      {Strings, Exactly, 1, 0, "1 string needed"},
      {Params, EitherOf, 0, 3, "sound: 3 params needed"}}},
     {}, "a", 0, true},
    {"saveBuffer", nullptr, load_saveBuffer, nullptr, render_saveBuffer, nullptr,
     "saveBuffer: ", {{
      {Params, AtMost, 3, 0, "3 params required."}}},
     {}, "", 0, false},
    {"renderBuffer", nullptr, load_renderBuffer, nullptr, render_renderBuffer, nullptr,
     "renderBuffer: ", {{
      {Params, AtMost, 4, 0, "4 params required."}}},
     {}, "", 0, false},

}};

int section_splineChannels(int type, int index)
{
    if (type < 0 || type >= kSectionTypeCount || index < 0) return 0;
    int reads = 0;
    for (int i = 0; i < kMaxChannelEntries && sectionFunction[type].channels[i] > 0; i++)
        if (i <= index) reads = sectionFunction[type].channels[i];
    return reads;
}
