// The recording's files: the folder of frames (video/, or the folder the command line names),
// created when missing, and the sound track beside the frames.
#pragma once
#include <string>

void capture_begin();                  // before the first frame: the folder and the sound track (fatal on failure)
void capture_end();                    // the sound track is complete
std::string capture_frameName(int frame);   // "video/%08d.tga" in the recording's folder

// Frames a recording of the played range holds: one at the start and one every 1 / fps up to its end.
int capture_totalFrames();
// An export's part: the frames before firstFrame are drawn but neither encoded nor recorded
// (its pre-roll; the music is mixed for them all the same, so that it stands where a
// straight export has it), and the progress counts the part's own frames from its first second.
void capture_setPart(int firstFrame, int frames, double firstSecond);
