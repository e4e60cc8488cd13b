// The GL state bracket of sections that draw over the frame.
#include "sections/overlay.h"

#include <GL/gl.h>

#include "script/section.h"
#include "render/camera.h"

// Call overlay_end afterwards with the same blend and unitView, because each case here is undone
// only by its matching case there.
void overlay_begin(OverlayBlend blend, bool unitView)
{
    glDisable(GL_DEPTH_TEST);
    switch (blend) {
    // Keep changes no blending state, here or in overlay_end.
    case OverlayBlend::Keep: break;
    case OverlayBlend::On: glEnable(GL_BLEND); break;
    case OverlayBlend::Section: section_applyBlend(); break;
    case OverlayBlend::SectionAlpha: section_applyBlendAlpha(); break;
    }
    if (unitView) camera_set2d();
}

void overlay_end(OverlayBlend blend, bool unitView)
{
    // The view is restored first, the reverse of overlay_begin, which sets it last.
    if (unitView) camera_restore();
    switch (blend) {
    case OverlayBlend::Keep: break;
    case OverlayBlend::On: glDisable(GL_BLEND); break;
    case OverlayBlend::Section: section_undoBlend(); break;
    case OverlayBlend::SectionAlpha: section_undoBlendAlpha(); break;
    }
    // The depth test is enabled whatever its state was before overlay_begin.
    glEnable(GL_DEPTH_TEST);
}
