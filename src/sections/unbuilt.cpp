// Section types whose drawing is not built yet: their sections are refused when loaded,
// with a fatal error naming the type, rather than playing as silent no-ops.
#include "kernel/section.h"
#include "sections/section_types.h"

void load_unbuilt() { section_error("section type not available yet"); }
