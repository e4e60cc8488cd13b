// The sample demo's music, made from code: a kick drum on every beat, a hi-hat on the
// off-beats, a bass line, a soft pad whose chords change with the demo's eight scenes, a
// plucked arpeggio in the particle scene and a crash cymbal where a scene begins,
// mixed into one stereo track that fades out with the demo and is encoded as Ogg Vorbis
// by libvorbisenc. Nothing is left to chance: the noise of the drums comes from a seeded
// hash and the Ogg stream's serial number is fixed, so every build writes the same file.
#include "music.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "noise.h"

namespace {

constexpr int kRate = 44100;                 // Hz
constexpr int kFrames = 64 * kRate;          // the demo's 64 seconds
constexpr double kBeat = 0.5;                // seconds: 120 beats per minute
constexpr int kBeatsPerBar = 4;
constexpr double kBar = kBeat * kBeatsPerBar;
constexpr double kFadeOut = 3;               // seconds, ending with the track (the picture fades from 61)
constexpr float kPeak = 0.89f;               // loudest sample after mixing: -1 dB leaves the encoder room
constexpr float kVorbisQuality = 0.4f;       // 4 on the 0-10 scale: this track comes out at about 70 kbit/s
constexpr int kEncodeBlock = 1024;           // frames handed to the encoder at once
constexpr int kOggSerial = 0x54564b31;       // fixed, not random: the same bytes on every build
constexpr uint32_t kHatSeed = 7;
constexpr uint32_t kClickSeed = 11;
constexpr uint32_t kCrashSeed = 13;

// The player finds beats in the sum of the spectrum's magnitudes, which noise raises far
// more than tones of the same loudness: the click of the kick carries the beat, while the
// hat stays short and quiet and the bass softer off the beat, so that off-beats do not
// count as beats too.
constexpr float kKickLevel = 0.9f, kClickLevel = 0.3f;
constexpr float kHatLevel = 0.1f, kCrashLevel = 0.12f;
constexpr float kBassLevel = 0.3f, kOffBeatBassLevel = 0.15f;
// the arpeggio's sixteenths stay well below the kick, so that they add no beats
constexpr float kArpLevel = 0.07f;

constexpr double kTwoPi = 2 * std::numbers::pi;

// The pad's chord for one bar (MIDI note numbers) and the root the bass plays under it.
struct Chord {
    int bass;
    std::array<int, 3> pad;
};

// A part of the demo: its chords, one a bar in turn, and the instruments beside the kick.
struct Part {
    double start, end;            // seconds
    std::array<Chord, 4> chords;
    bool hat, bass, arp;
    float padGain;
};

// Eight phrases of four bars, one for each scene of the demo. Space: kick and pad alone.
// Title: hat and bass come in. Tunnel: the same band in minor. Landscape: the hat drops out
// under a fuller pad. Frames: everything. Models: D minor climbing through B flat and F to a
// bright G. Particles: the arpeggio sparkles over A minor, turning to E major, which leads
// home to the finale's C. Finale: everything, fading with the picture.
constexpr Part kParts[] = {
    {0, 8, {{{45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}}}, false, false, false, 0.18f},
    {8, 16, {{{45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}}}, true, true, false, 0.14f},
    {16, 24, {{{38, {57, 62, 65}}, {45, {57, 60, 64}}, {38, {57, 62, 65}}, {40, {56, 59, 64}}}}, true, true, false, 0.12f},
    {24, 32, {{{41, {57, 60, 64}}, {43, {55, 59, 62}}, {40, {55, 59, 64}}, {45, {57, 60, 64}}}}, false, true, false, 0.2f},
    {32, 40, {{{36, {55, 60, 64}}, {43, {55, 59, 62}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}}}, true, true, false, 0.14f},
    {40, 48, {{{38, {57, 62, 65}}, {46, {58, 62, 65}}, {41, {57, 60, 65}}, {43, {55, 59, 62}}}}, true, true, false, 0.15f},
    {48, 56, {{{45, {57, 60, 64}}, {41, {57, 60, 65}}, {43, {55, 59, 62}}, {40, {56, 59, 64}}}}, true, true, true, 0.12f},
    {56, 64, {{{36, {55, 60, 64}}, {43, {55, 59, 62}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}}}, true, true, false, 0.16f},
};

double note_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// ---- instruments: one voice each, as a function of the seconds since the note began

// A sine whose pitch falls fast from 155 Hz to 45 Hz: the thump of a bass drum, with the
// click of the beater on top.
float kick(double t)
{
    constexpr double kLow = 45, kDrop = 110, kSweep = 30;
    const double phase = kLow * t + kDrop / kSweep * (1 - std::exp(-kSweep * t));   // integral of the pitch
    const int n = int(t * kRate);
    const double click = (noise_hash(n, 0, kClickSeed) - 0.5) * std::exp(-40 * t);
    return float(std::sin(kTwoPi * phase) * std::exp(-8 * t) + kClickLevel * click);
}

// Bright noise with a short tail. The noise is a hash of the sample's number, differenced
// to take its low end away.
float hat(double t, int hit)
{
    const int n = int(t * kRate);
    const float noise = noise_hash(n, hit, kHatSeed) - noise_hash(n - 1, hit, kHatSeed);
    return float(noise * std::exp(-90 * t));
}

// A crash cymbal on the first beat of a phrase: the hat's noise with a long tail.
float crash(double t, int hit)
{
    const int n = int(t * kRate);
    const float noise = noise_hash(n, hit, kCrashSeed) - noise_hash(n - 1, hit, kCrashSeed);
    return float(noise * std::exp(-2.5 * t));
}

// A plucked saw: its upper harmonics die away faster than the fundamental.
float bass(double t, double hz, double length)
{
    constexpr int kHarmonics = 8;
    double v = 0;
    for (int k = 1; k <= kHarmonics; k++) v += std::sin(kTwoPi * k * hz * t) / k * std::exp(-t * 6 * k);
    const double attack = std::min(1.0, t / 0.003), release = std::clamp((length - t) / 0.02, 0.0, 1.0);
    return float(v * attack * release);
}

// A short pluck: a sine and its octave, gone within a sixteenth note.
float pluck(double t, double hz)
{
    const double attack = std::min(1.0, t / 0.002);
    return float((std::sin(kTwoPi * hz * t) + 0.4 * std::sin(kTwoPi * 2 * hz * t)) * attack * std::exp(-18 * t));
}

// A soft organ tone that swells in and out over `length`, so chords cross-fade.
float pad(double t, double hz, double length)
{
    constexpr double kSwell = 0.4;   // seconds in and out
    const double v = std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * 2 * hz * t) + 0.1 * std::sin(kTwoPi * 3 * hz * t);
    const double in = std::min(1.0, t / kSwell), out = std::clamp((length - t) / kSwell, 0.0, 1.0);
    return float(v * in * out);
}

// ---- mixer

struct Track {
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
};

// Adds a voice that starts at `at` seconds and lasts `length` seconds, cut at the end of
// the track. pan -1 is left, 1 right, with equal power in between.
template <class Voice>
void mix_add(Track& track, double at, double length, float gain, float pan, Voice voice)
{
    const double angle = (pan + 1) * std::numbers::pi / 4;
    const float l = gain * float(std::cos(angle)), r = gain * float(std::sin(angle));
    const int first = int(std::lround(at * kRate));
    const int last = std::min(kFrames, first + int(length * kRate));
    for (int i = std::max(first, 0); i < last; i++) {
        const float v = voice(double(i - first) / kRate);
        track.left[i] += l * v;
        track.right[i] += r * v;
    }
}

const Part& part_at(double second)
{
    for (const Part& p : kParts)
        if (second < p.end) return p;
    return std::end(kParts)[-1];
}

Track mix_track()
{
    Track track;
    const int beats = int(kFrames / (kBeat * kRate));
    for (int b = 0; b < beats; b++) {
        const double at = b * kBeat;
        const Part& part = part_at(at);
        const int bar = int((at - part.start) / kBar);
        const Chord& chord = part.chords[bar % part.chords.size()];

        mix_add(track, at, 0.45, kKickLevel, 0, kick);
        if (b > 0 && at == part.start)
            mix_add(track, at, 2.0, kCrashLevel, -0.3f, [b](double t) { return crash(t, b); });
        if (part.hat)
            mix_add(track, at + kBeat / 2, 0.1, kHatLevel, 0.3f, [b](double t) { return hat(t, b); });
        if (part.bass) {
            // eighth notes: the root on the beat, its octave off the beat
            constexpr double kNote = 0.22;
            for (int half = 0; half < 2; half++) {
                const double hz = note_hz(chord.bass + 12 * half);
                mix_add(track, at + half * kBeat / 2, kNote, half ? kOffBeatBassLevel : kBassLevel, 0,
                        [hz](double t) { return bass(t, hz, kNote); });
            }
        }
        if (part.arp) {
            // sixteenths running up the chord an octave above the pad, panned from side to side
            constexpr double kSixteenth = kBeat / 4;
            for (int i = 0; i < 4; i++) {
                const int step = b * 4 + i;
                const double hz = note_hz(chord.pad[step % 3] + 12 + (step % 6 >= 3 ? 12 : 0));
                mix_add(track, at + i * kSixteenth, kSixteenth * 1.5, kArpLevel, i % 2 ? 0.5f : -0.5f,
                        [hz](double t) { return pluck(t, hz); });
            }
        }
        if (b % kBeatsPerBar == 0) {
            // each chord swells over its bar and into the next; the two copies of a note,
            // a few cents apart on either side, make the pad wide
            const double length = kBar + 0.4;
            for (int note : chord.pad)
                for (int side : {-1, 1}) {
                    const double hz = note_hz(note) * (1 + side * 0.0025);
                    mix_add(track, at, length, part.padGain / 3, 0.6f * side,
                            [hz, length](double t) { return pad(t, hz, length); });
                }
        }
    }

    // fade out with the picture, then bring the loudest sample to kPeak
    const int fadeFrames = int(kFadeOut * kRate);
    for (int i = kFrames - fadeFrames; i < kFrames; i++) {
        const float k = 0.5f + 0.5f * float(std::cos(std::numbers::pi * (i - (kFrames - fadeFrames)) / fadeFrames));
        track.left[i] *= k;
        track.right[i] *= k;
    }
    float loudest = 0;
    for (int i = 0; i < kFrames; i++) loudest = std::max({loudest, std::fabs(track.left[i]), std::fabs(track.right[i])});
    const float scale = loudest > 0 ? kPeak / loudest : 1;
    for (int i = 0; i < kFrames; i++) {
        track.left[i] *= scale;
        track.right[i] *= scale;
    }
    return track;
}

// ---- encoder

// libvorbis and libogg state, cleared in reverse order of set-up on every path.
struct VorbisEncoder {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool dspReady = false, blockReady = false, streamReady = false;

    VorbisEncoder()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisEncoder()
    {
        if (streamReady) ogg_stream_clear(&stream);
        if (blockReady) vorbis_block_clear(&block);
        if (dspReady) vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;
};

void write_page(std::ofstream& out, const ogg_page& page)
{
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
}

// Encodes what the encoder has been given so far and writes every full page.
void encode_pending(VorbisEncoder& enc, std::ofstream& out)
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&enc.dsp, &enc.block) == 1) {
        vorbis_analysis(&enc.block, nullptr);
        vorbis_bitrate_addblock(&enc.block);
        while (vorbis_bitrate_flushpacket(&enc.dsp, &packet) == 1) {
            ogg_stream_packetin(&enc.stream, &packet);
            while (ogg_stream_pageout(&enc.stream, &page) != 0) write_page(out, page);
        }
    }
}

void encode_vorbis(const Track& track, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write '" + path + "'");

    VorbisEncoder enc;
    if (vorbis_encode_init_vbr(&enc.info, 2, kRate, kVorbisQuality) != 0)
        throw std::runtime_error("libvorbisenc refused 44100 Hz stereo at quality " + std::to_string(kVorbisQuality));
    vorbis_comment_add_tag(&enc.comment, "TITLE", "Travek Visuals Engine sample");
    if (vorbis_analysis_init(&enc.dsp, &enc.info) != 0) throw std::runtime_error("vorbis_analysis_init failed");
    enc.dspReady = true;
    vorbis_block_init(&enc.dsp, &enc.block);
    enc.blockReady = true;
    ogg_stream_init(&enc.stream, kOggSerial);
    enc.streamReady = true;

    // the three header packets; a decoder wants the audio to start on a page of its own
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&enc.dsp, &enc.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&enc.stream, &header);
    ogg_stream_packetin(&enc.stream, &comments);
    ogg_stream_packetin(&enc.stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&enc.stream, &page) != 0) write_page(out, page);

    for (int done = 0; done < kFrames; done += kEncodeBlock) {
        const int n = std::min(kEncodeBlock, kFrames - done);
        float** buffer = vorbis_analysis_buffer(&enc.dsp, n);
        std::copy_n(track.left.begin() + done, n, buffer[0]);
        std::copy_n(track.right.begin() + done, n, buffer[1]);
        vorbis_analysis_wrote(&enc.dsp, n);
        encode_pending(enc, out);
    }
    // no more samples: the last packet carries the end-of-stream mark and flushes its page
    vorbis_analysis_wrote(&enc.dsp, 0);
    encode_pending(enc, out);

    out.close();
    if (!out) throw std::runtime_error("cannot write '" + path + "'");
}

}   // namespace

std::vector<std::string> sample_write_music(const std::string& folder)
{
    const std::string dir = folder + "/data/music";
    std::filesystem::create_directories(dir);
    const std::string trackPath = dir + "/track.ogg";
    encode_vorbis(mix_track(), trackPath);
    return {trackPath};
}
