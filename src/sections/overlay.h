// The GL state bracket of sections that draw over the frame: the depth test off, the
// blending they ask for, and (usually) the unit 2D view; undone in reverse order afterwards.
// One pair for every section type, so that each sets and undoes exactly the same state.
#pragma once

enum class OverlayBlend {
    Keep,           // blending left as it is
    On,             // blending enabled (the caller sets the function), disabled afterwards
    Section,        // the section's blend line (section_applyBlend / section_undoBlend)
    SectionAlpha,   // the section's blend and alpha lines (section_applyBlendAlpha / section_undoBlendAlpha)
};

void overlay_begin(OverlayBlend blend, bool unitView = true);   // depth test off, blending, camera_set2d
void overlay_end(OverlayBlend blend, bool unitView = true);     // camera_restore, blending undone, depth test on
