// What the object section types share: the placement transform of their splines.
#pragma once

// Select the modelview matrix and push it; then, for every spline of mySection in order,
// evaluated at its elapsed time: scale (c0, c1, c2), rotate c3 about x, c4 about y, c5 about
// z (degrees), translate (c6, c7, c8). The caller pops the matrix when it is done.
void object_placement();
