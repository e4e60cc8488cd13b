// --export FILE --jobs N: the export rendered by N processes at once, each the player itself
// with --part K/N writing a piece FILE.partK.mkv (video as the export codes it, sound as plain
// samples); the pieces are then joined by ffmpeg without coding the pictures again (each
// piece begins with a key frame, being an encode of its own) and the one sound track is
// coded from the pieces' samples, which join sample-exact.
#pragma once
#include <string>
#include <vector>

#include "base/demo.h"

// The command line of part k (from 1): the player's own arguments without --jobs, writing the piece.
std::vector<std::string> jobs_partArguments(int argc, char** argv, int part, int parts, const std::string& piece);
std::string jobs_piecePath(const std::string& video, int part);       // "FILE.partK.mkv"
std::vector<std::string> jobs_joinArguments(const std::string& list, const std::string& video);   // ffmpeg's
int jobs_main(int argc, char** argv, const DemoOptions& options);   // the exit status
