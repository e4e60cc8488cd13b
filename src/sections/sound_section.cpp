// The sound section: opens the music file when loaded, starts the stream at the section's
// own clock whenever it is initialised (the kernel re-initialises every section after a
// pause, seek or restart, which is what keeps music and pictures together), stops it when
// it ends, and turns the spectrum of what is playing into a beat level every frame.
// With "sound 0" every operation does nothing.
#include "sections/sound_section.h"

#include <GL/gl.h>

#include <algorithm>
#include <numeric>

#include "base/demo.h"
#include "base/report.h"
#include "base/zfile.h"
#include "render/camera.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

constexpr float kDefaultFill = 0.0f, kDefaultThreshold = 1.4f, kDefaultDecay = 4.0f;
constexpr float kMaxSeekMs = 4.0e9f;
constexpr float kSpectrumDisplayWidth = 640.0f;   // one bin per 1/640 of the 2D view

void load_sound()
{
    if (!demoSystem.config.sound) return;
    Section& s = *mySection;
    if (s.stringCount != 1) section_error("1 string needed");
    s.vars = std::make_unique<SoundVars>();
    auto& v = s.varsAs<SoundVars>();

    const std::string& name = s.string[0];
    auto file = ZFile::open(name, "rb");
    if (!file) section_error("file '%s' not found", name.c_str());
    if (!file->readAll(v.fileData, kMaxMusicBytes))
        section_error("FMod: %s (file '%s')", FMOD_ErrorString(kSndErrMemory), name.c_str());
    file.reset();

    v.stream = snd_stream_open(v.fileData.data(), v.fileData.size());
    if (!v.stream) section_error("FMod: %s (file '%s')", FMOD_ErrorString(snd_error()), name.c_str());
    if (s.paramCount != 0 && s.paramCount != 3) section_error("sound: 3 params needed");
    if (s.paramCount != 0) {
        v.fillValue = s.param[0];
        v.threshold = s.param[1];
        v.decay = s.param[2];
    } else {
        v.fillValue = kDefaultFill;
        v.threshold = kDefaultThreshold;
        v.decay = kDefaultDecay;
    }
}

void init_sound()
{
    // while paused or seeking no music plays: play re-initialises the section
    if (!demoSystem.config.sound || demoSystem.clock.state != 0) return;
    Section& s = *mySection;
    auto& v = s.varsAs<SoundVars>();

    if (s.elapsed > 0) {
        // truncated toward zero; a clock past any music's length only has to stay in range
        auto ms = static_cast<unsigned>(std::min(s.elapsed * 1000.0f, kMaxSeekMs));
        if (!snd_stream_seek(v.stream.get(), ms))
            section_error("FMod: %s (file '%s')", FMOD_ErrorString(snd_error()), s.string[0].c_str());
    }
    v.channel = snd_stream_play(v.stream.get());
    if (v.channel < 0) section_error("FMod: %s (file '%s')", FMOD_ErrorString(snd_error()), s.string[0].c_str());
    snd_spectrum_enable(true);

    v.history.fill(v.fillValue);
    v.beatLevel = 0;
    v.historyCount = 1;
    v.historyFull = false;
}

static void draw_spectrum(const float* spectrum)
{
    overlay_begin(OverlayBlend::Section);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINES);
    for (int i = 0; i < kSndSpectrumBins; i++) {
        float x = float(i) / kSpectrumDisplayWidth;
        glVertex2f(x, spectrum[i]);
        glVertex2f(x, 0);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    overlay_end(OverlayBlend::Section);
}

void render_sound()
{
    if (!demoSystem.config.sound) return;
    auto& v = mySection->varsAs<SoundVars>();
    const float* spectrum = snd_spectrum();
    if (!spectrum) return;   // no analysis yet: not an error

    float sum = std::accumulate(spectrum, spectrum + kSndSpectrumBins, 0.0f);
    // the average counts only the entries filled since init, but sums all 512: the fill
    // value weighs in until the history is full (with the default 0, the first frame is a beat)
    float average = std::accumulate(v.history.begin(), v.history.end(), 0.0f) / float(v.historyCount);
    if (sum / average > v.threshold) {
        v.beatLevel = 1;
    } else if (v.beatLevel > 0) {
        // the demo step is 0 while paused, so the level holds still then
        v.beatLevel -= v.decay * demoSystem.clock.timeStep;
        if (v.beatLevel < 0) v.beatLevel = 0;
    }
    demoSystem.frame.beat = v.beatLevel;

    if (v.historyCount <= kBeatHistory - 1) {
        v.history[v.historyCount - 1] = sum;
        v.historyCount++;
    } else if (!v.historyFull) {
        // the count reaches 512 one frame before the last slot is written: write it rather
        // than shift, so that after 512 frames the history holds exactly the last 512 sums
        v.history[kBeatHistory - 1] = sum;
        v.historyFull = true;
    } else {
        std::copy(v.history.begin() + 1, v.history.end(), v.history.begin());
        v.history[kBeatHistory - 1] = sum;
    }

    if (demoSystem.config.debug && demoSystem.config.showTiming) draw_spectrum(spectrum);
}

void end_sound()
{
    if (!demoSystem.config.sound || !mySection->vars) return;
    snd_stream_stop(mySection->varsAs<SoundVars>().stream.get());
}
