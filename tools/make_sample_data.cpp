// make_sample_data: generates the binary data of the sample demo into a demo folder (the
// build copies demos/sample there first and then runs this program on it):
//   data/fonts/font.tga      the debug font
//   data/pictures/*.tga      the loading screen's pictures and those of later parts
//   data/models/*            the models, each as .3ds and .lwo
//   data/music/track.ogg     the music
// Usage: make_sample_data OUTPUT_FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "music.h"
#include "sample_data.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argc > 0 ? argv[0] : "make_sample_data");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        int files = 0;
        sample_write_font(folder);
        files++;
        files += static_cast<int>(sample_write_pictures(folder).size());
        files += static_cast<int>(sample_write_models(folder).size());
        files += static_cast<int>(sample_write_music(folder).size());

        std::printf("make_sample_data: %d files written into %s\n", files, folder.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_data: %s\n", e.what());
        return 1;
    }
}
