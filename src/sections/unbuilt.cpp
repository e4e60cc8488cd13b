// Section types whose drawing is not built yet: their sections are refused when loaded,
// with a fatal error naming the type, rather than playing as silent no-ops.
#include "kernel/report.h"
#include "kernel/section.h"
#include "sections/section_types.h"

#define UNBUILT(name)                                                       \
    void preload_##name() {}                                                \
    void load_##name() { section_error("section type not available yet"); } \
    void init_##name() {}                                                   \
    void render_##name() {}                                                 \
    void end_##name() {}

UNBUILT(camera)
UNBUILT(light)
UNBUILT(macroBox)
UNBUILT(objectMorph)
UNBUILT(objectShader)
UNBUILT(objectMatrix)
UNBUILT(paintex)
UNBUILT(particleMatrix)
UNBUILT(particleObject)
UNBUILT(particleTex)
UNBUILT(pathway)
UNBUILT(ray)
