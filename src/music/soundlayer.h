// The music layer: a small sound system of our own that plays compressed music streams
// (MP3 through libmpg123, Ogg Vorbis through libvorbisfile) from a file image in memory,
// mixes them in SDL's audio callback at 44100 Hz, 16-bit stereo, and measures a 512-bin
// spectrum of what was last played (kissfft). Music at another rate goes through libsoxr.
//
// Threads: decoding and mixing run on SDL's audio thread; every function here runs on the
// main thread and takes the audio lock only for the short moments it touches what the
// callback uses. The silent output opens no device: tests pull the mix by hand.
//
// Failures set an error code numbered as the rows of FMOD_ErrorString's table, read back
// with snd_error(), so the kernel and the sound section can report them in the usual words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kSndMixRate = 44100;        // Hz: the one output rate
constexpr int kSndChannels = 32;          // streams that can play at once
constexpr int kSndSpectrumBins = 512;     // magnitudes of the spectrum, DC first
constexpr int kSndSpectrumWindow = 1024;  // output samples (frames) analysed per spectrum

// Error codes: the rows of FMOD_ErrorString's table.
constexpr int kSndOk = 0;
constexpr int kSndErrBusy = 1;            // started twice
constexpr int kSndErrUninitialized = 2;   // used before snd_init
constexpr int kSndErrInit = 3;            // the output device cannot be opened
constexpr int kSndErrFileFormat = 10;     // not music we can decode
constexpr int kSndErrFileBad = 11;        // recognised, but its headers or data are broken
constexpr int kSndErrMemory = 12;         // out of memory, or a file too large to keep
constexpr int kSndErrVersion = 13;        // a version of the format we do not decode
constexpr int kSndErrInvalidParam = 14;   // a null stream or a bad argument
constexpr int kSndErrChannelAlloc = 16;   // every channel is busy

const char* FMOD_ErrorString(int code);   // the text of an error code; "Unknown error" for codes outside the table

enum class SndOutput {
    Device,   // SDL audio: the callback mixes on SDL's audio thread
    Silent,   // no device; snd_silent_mix pulls the mix on the caller's thread
};

struct SndStream;
struct SndStreamClose {
    void operator()(SndStream* s) const;   // stops the stream if it plays, then frees its decoder
};
using SndStreamPtr = std::unique_ptr<SndStream, SndStreamClose>;

bool snd_init(SndOutput output);        // start mixing at 44100 Hz stereo; false and snd_error() on failure
void snd_close();                       // stop every channel and close the output; open streams stay usable
bool snd_started();                     // between snd_init and snd_close
int snd_error();                        // code of the last failure

// Streams keep a pointer to their file image: the caller keeps the bytes alive (and
// unchanged) until the stream is closed. Streams outlive snd_close/snd_init.
SndStreamPtr snd_stream_open(const unsigned char* data, size_t size);   // null and snd_error() when not playable
bool snd_stream_seek(SndStream* s, unsigned milliseconds);            // exact sample (done by the mixer); past the end: at the end
int snd_stream_play(SndStream* s);                                    // start at the current position; channel or -1
void snd_stream_stop(SndStream* s);                                   // leave its channel; the next play starts from 0 unless seeked
bool snd_stream_playing(const SndStream* s);                          // on a channel (paused or not)
int64_t snd_stream_length(const SndStream* s);                        // frames at the stream's own rate
int snd_stream_rate(const SndStream* s);                              // Hz of the stream's music

void snd_pause_all(bool paused);        // pause or resume every channel playing now
void snd_update();                      // once per frame: refresh the processor-use figure
int snd_channels_playing();             // channels in use; 0 when not started
float snd_cpu_usage();                  // percent of real time spent decoding and mixing; 0 when not started

void snd_spectrum_enable(bool on);      // the spectrum is measured only once enabled
const float* snd_spectrum();            // 512 magnitudes (0..1) of the last 1024 output samples; null when off

// The loudness of a whole music file image, for a picture of it: the peak of both channels
// (0..1) in each bucketSeconds of the music, from its start. False and snd_error() when the
// file is not music we play. Decodes on the caller's thread; needs no snd_init.
bool snd_envelope(const unsigned char* data, size_t size, double bucketSeconds, std::vector<float>& peaks);

// The end of the last complete Ogg page of a file image (the whole size when it holds none):
// what the Vorbis opener is given, so that junk after the music costs one pass over it.
size_t snd_oggPagesEnd(const unsigned char* data, size_t size);

// Silent output, for tests and benchmarks.
bool snd_silent_mix(int16_t* out, int frames);     // mix the next frames (interleaved stereo); false unless silent
void snd_silent_spectrum(const float* values);     // 512 values snd_spectrum returns instead of measuring; null: measure again
