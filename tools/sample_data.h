// The generators of the sample demo's data files, each writing below the output folder.
#pragma once
#include <string>
#include <vector>

// data/fonts/font.tga: the debug font, 256 x 256 RGBA, 16 x 16 cells in the order of the
// player's character map. Returns the path written.
std::string sample_write_font(const std::string& folder);

// data/pictures/*.tga: the loading screen's two pictures and the pictures of later parts.
// Returns the paths written.
std::vector<std::string> sample_write_pictures(const std::string& folder);

// data/models/*.3ds and *.lwo: a torus knot, a faceted gem, a textured landscape grid, a
// morph pair with the same points and a moon sphere for a normal map, each as 3DS and as
// LWO2, and the landscape's texture data/models/landscape.tga. Returns the paths written.
std::vector<std::string> sample_write_models(const std::string& folder);
