// The music layer: decoders over file images in memory, the mixer that SDL's audio
// callback (or the silent output) runs, and the spectrum of the last output samples.
//
// Ownership: the system record below holds the channel table; a stream sits in at most
// one channel slot. The audio thread only touches a stream while it sits in a slot; the
// main thread changes slots, and asks for new positions, only under the audio lock. All
// decoding, seeking included, happens in the mixer.
#include "music/soundlayer.h"

#include <SDL.h>
#include <kiss_fftr.h>
#include <mpg123.h>
#include <soxr.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int kMixBlock = 1024;              // frames mixed per pass
constexpr int kDeviceBufferFrames = 1024;    // frames per SDL callback (23 ms)
constexpr int kDecodeFrames = 4096;          // frames decoded at once for the resampler
constexpr int kMinRate = 1000, kMaxRate = 384000;   // Hz of music we accept
constexpr int kMaxEmptyReads = 64;           // decoder calls that give nothing before we call it the end
constexpr int kMaxIdlePasses = 64;           // resampler passes that neither take nor give

// A file image read by the decoders' reader callbacks.
struct MemorySource {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// Moves the read position; false when it would leave the image.
bool memory_seek(MemorySource& m, int64_t offset, int whence)
{
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m.pos) : int64_t(m.size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return false;
    int64_t target = base + offset;
    if (target < 0 || target > int64_t(m.size)) return false;
    m.pos = size_t(target);
    return true;
}

size_t memory_read(MemorySource& m, void* out, size_t bytes)
{
    size_t n = std::min(bytes, m.size - m.pos);
    if (n) std::memcpy(out, m.data + m.pos, n);
    m.pos += n;
    return n;
}

// Interleaved stereo float frames at the music's own rate.
struct SndDecoder {
    virtual ~SndDecoder() = default;
    virtual int read(float* out, int frames) = 0;   // frames decoded; 0 at the end or on an error
    virtual bool seek(int64_t frame) = 0;           // frame at the music's own rate
    int rate = 0;                                   // Hz
    int64_t length = 0;                             // frames
};

// ---- MP3 --------------------------------------------------------------------------------

ssize_t mp3_read_cb(void* handle, void* out, size_t bytes)
{
    return ssize_t(memory_read(*static_cast<MemorySource*>(handle), out, bytes));
}

off_t mp3_seek_cb(void* handle, off_t offset, int whence)
{
    auto& m = *static_cast<MemorySource*>(handle);
    return memory_seek(m, offset, whence) ? off_t(m.pos) : off_t(-1);
}

struct Mp3Decoder final : SndDecoder {
    MemorySource source;
    mpg123_handle* handle = nullptr;

    ~Mp3Decoder() override
    {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    int read(float* out, int frames) override
    {
        for (int tries = 0; tries < kMaxEmptyReads; tries++) {
            size_t done = 0;
            int rc = mpg123_read(handle, out, size_t(frames) * 2 * sizeof(float), &done);
            if (done > 0) return int(done / (2 * sizeof(float)));
            if (rc == MPG123_NEW_FORMAT) {
                // a later frame at another rate would play at the wrong speed: end the music there
                long r = 0;
                int ch = 0, enc = 0;
                if (mpg123_getformat(handle, &r, &ch, &enc) != MPG123_OK || r != rate) return 0;
                continue;
            }
            if (rc != MPG123_OK) return 0;
        }
        return 0;
    }

    bool seek(int64_t frame) override { return mpg123_seek(handle, off_t(frame), SEEK_SET) >= 0; }
};

std::unique_ptr<SndDecoder> mp3_open(const unsigned char* data, size_t size, int& error)
{
    static const bool ready = mpg123_init() == MPG123_OK;
    if (!ready) {
        error = kSndErrMemory;
        return nullptr;
    }
    auto dec = std::make_unique<Mp3Decoder>();
    dec->source = {data, size, 0};
    int err = MPG123_OK;
    dec->handle = mpg123_new(nullptr, &err);
    if (!dec->handle) {
        error = kSndErrMemory;
        return nullptr;
    }
    // gapless: the encoder's delay and padding are cut, so sample n of the music is frame n
    mpg123_param(dec->handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // the output format must be fixed before the first frame is parsed: float stereo, any rate
    mpg123_format_none(dec->handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; i++) mpg123_format(dec->handle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_replace_reader_handle(dec->handle, mp3_read_cb, mp3_seek_cb, nullptr) != MPG123_OK ||
        mpg123_open_handle(dec->handle, &dec->source) != MPG123_OK ||
        mpg123_getformat(dec->handle, &rate, &channels, &encoding) != MPG123_OK) {
        error = kSndErrFileFormat;
        return nullptr;
    }
    // a full scan gives the exact length and a complete seek index
    if (mpg123_scan(dec->handle) != MPG123_OK) {
        error = kSndErrFileBad;
        return nullptr;
    }
    off_t length = mpg123_length(dec->handle);
    if (length <= 0 || rate < kMinRate || rate > kMaxRate || encoding != MPG123_ENC_FLOAT_32) {
        error = kSndErrFileFormat;
        return nullptr;
    }
    if (mpg123_seek(dec->handle, 0, SEEK_SET) < 0) {
        error = kSndErrFileBad;
        return nullptr;
    }
    dec->rate = int(rate);
    dec->length = length;
    return dec;
}

// ---- Ogg Vorbis -------------------------------------------------------------------------

size_t ogg_read_cb(void* out, size_t size, size_t count, void* source)
{
    if (size == 0 || count > SIZE_MAX / size) return 0;
    return memory_read(*static_cast<MemorySource*>(source), out, size * count) / size;
}

int ogg_seek_cb(void* source, ogg_int64_t offset, int whence)
{
    return memory_seek(*static_cast<MemorySource*>(source), offset, whence) ? 0 : -1;
}

long ogg_tell_cb(void* source) { return long(static_cast<MemorySource*>(source)->pos); }

struct VorbisDecoder final : SndDecoder {
    MemorySource source;
    OggVorbis_File file{};
    bool opened = false;

    ~VorbisDecoder() override
    {
        if (opened) ov_clear(&file);
    }

    int read(float* out, int frames) override
    {
        for (int tries = 0; tries < kMaxEmptyReads; tries++) {
            float** pcm = nullptr;
            int link = 0;
            long n = ov_read_float(&file, &pcm, frames, &link);
            if (n == OV_HOLE) continue;   // a gap in the data: carry on after it
            if (n <= 0) return 0;
            const vorbis_info* info = ov_info(&file, link);
            // a chained stream whose next link has another rate ends the music there
            if (!info || info->rate != rate || info->channels < 1) return 0;
            const float* left = pcm[0];
            const float* right = info->channels > 1 ? pcm[1] : pcm[0];
            for (long i = 0; i < n; i++) {
                out[2 * i] = left[i];
                out[2 * i + 1] = right[i];
            }
            return int(n);
        }
        return 0;
    }

    bool seek(int64_t frame) override { return ov_pcm_seek(&file, frame) == 0; }
};

int vorbis_error(int rc)
{
    switch (rc) {
    case OV_ENOTVORBIS: return kSndErrFileFormat;
    case OV_EVERSION: return kSndErrVersion;
    default: return kSndErrFileBad;
    }
}

// The end of the last complete Ogg page, found in one forward pass over the image. The Vorbis
// opener looks for the last page backwards from the end of what it is given, which over a
// long tail of junk (zeros, another file glued on) costs far more than reading the file; it
// is given the pages only.
}  // namespace

size_t snd_oggPagesEnd(const unsigned char* data, size_t size)
{
    constexpr size_t kPageHeader = 27;   // up to and with the segment count
    static constexpr unsigned char kCapture[] = {'O', 'g', 'g', 'S'};
    size_t pos = 0, end = 0;
    while (pos + kPageHeader <= size) {
        if (std::memcmp(data + pos, kCapture, sizeof kCapture) != 0 || data[pos + 4] != 0) {
            const void* next = memmem(data + pos + 1, size - pos - 1, kCapture, sizeof kCapture);
            if (!next) break;
            pos = size_t(static_cast<const unsigned char*>(next) - data);
            continue;
        }
        size_t segments = data[pos + 26];
        size_t body = 0;
        if (pos + kPageHeader + segments > size) break;
        for (size_t i = 0; i < segments; i++) body += data[pos + kPageHeader + i];
        size_t pageEnd = pos + kPageHeader + segments + body;
        if (pageEnd > size) break;
        end = pageEnd;
        pos = pageEnd;
    }
    return end ? end : size;
}

namespace {

std::unique_ptr<SndDecoder> vorbis_open(const unsigned char* data, size_t size, int& error)
{
    auto dec = std::make_unique<VorbisDecoder>();
    dec->source = {data, snd_oggPagesEnd(data, size), 0};
    const ov_callbacks callbacks = {ogg_read_cb, ogg_seek_cb, nullptr, ogg_tell_cb};
    int rc = ov_open_callbacks(&dec->source, &dec->file, nullptr, 0, callbacks);
    if (rc != 0) {
        error = vorbis_error(rc);
        return nullptr;
    }
    dec->opened = true;
    const vorbis_info* info = ov_info(&dec->file, -1);
    ogg_int64_t length = ov_pcm_total(&dec->file, -1);
    if (!info || info->channels < 1 || info->rate < kMinRate || info->rate > kMaxRate) {
        error = kSndErrFileFormat;
        return nullptr;
    }
    if (length < 0) {
        error = kSndErrFileBad;
        return nullptr;
    }
    dec->rate = int(info->rate);
    dec->length = length;
    return dec;
}

// ---- Mixer ------------------------------------------------------------------------------

struct Channel {
    SndStream* stream = nullptr;
    bool paused = false;
};

struct FftFree {
    void operator()(kiss_fftr_state* cfg) const { kiss_fftr_free(cfg); }
};

struct SoundSystem {
    bool started = false;
    SndOutput output = SndOutput::Silent;
    int error = kSndOk;
    std::array<Channel, kSndChannels> channel{};
    std::array<float, 2 * kMixBlock> mixed{};      // one block being summed
    std::array<float, 2 * kMixBlock> scratch{};    // one stream's block
    // the last output samples, mono, for the spectrum; ringPos is the oldest
    std::array<float, kSndSpectrumWindow> ring{};
    int ringPos = 0;
    bool spectrumOn = false;
    bool spectrumFixed = false;
    std::array<float, kSndSpectrumBins> spectrum{};
    std::array<float, kSndSpectrumWindow> window{};   // Hann
    std::array<float, kSndSpectrumWindow> fftIn{};
    std::array<kiss_fft_cpx, kSndSpectrumWindow / 2 + 1> fftOut{};
    std::unique_ptr<kiss_fftr_state, FftFree> fft;
    // processor use: time spent mixing against time of audio mixed, since the last update
    double busySeconds = 0, mixedSeconds = 0;
    float cpu = 0;
};

SoundSystem snd;

// Holds the audio lock while the device's callback could run.
class AudioLock {
public:
    AudioLock() : locked_(snd.started && snd.output == SndOutput::Device)
    {
        if (locked_) SDL_LockAudio();
    }
    ~AudioLock()
    {
        if (locked_) SDL_UnlockAudio();
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

private:
    bool locked_;
};

bool fail(int code)
{
    snd.error = code;
    return false;
}

int fail_channel(int code)
{
    snd.error = code;
    return -1;
}

}  // namespace

struct SndStream {
    std::unique_ptr<SndDecoder> decoder;
    soxr_t resampler = nullptr;            // only for music not at the mixing rate
    std::vector<float> input;              // decoded frames waiting for the resampler
    size_t inputPos = 0, inputCount = 0;   // frames
    bool decoderEnded = false;
    int channel = -1;                      // slot while playing
    bool rewindPending = false;            // stopped: the next play starts from the beginning
    int64_t seekTo = -1;                   // frame the mixer seeks to before it decodes again

    ~SndStream()
    {
        if (resampler) soxr_delete(resampler);
    }
};

namespace {

// Puts the decoder at a frame of the music and forgets what the resampler held.
bool stream_seek_frame(SndStream& s, int64_t frame)
{
    bool ok = s.decoder->seek(std::clamp<int64_t>(frame, 0, s.decoder->length));
    s.inputPos = s.inputCount = 0;
    s.decoderEnded = false;
    if (s.resampler) soxr_clear(s.resampler);
    return ok;
}

// The next frames of the stream at the mixing rate; fewer than asked once the music ends.
int stream_render(SndStream& s, float* out, int frames)
{
    // seeking decodes up to the exact sample: it is done here, on the mixer's side
    if (s.seekTo >= 0) {
        int64_t frame = s.seekTo;
        s.seekTo = -1;
        if (!stream_seek_frame(s, frame)) return 0;   // a decoder that cannot seek ends the music
    }
    int produced = 0;
    if (!s.resampler) {
        while (produced < frames) {
            int n = s.decoder->read(out + 2 * produced, frames - produced);
            if (n <= 0) break;
            produced += n;
        }
        return produced;
    }
    int idle = 0;
    while (produced < frames) {
        if (s.inputPos == s.inputCount && !s.decoderEnded) {
            int n = s.decoder->read(s.input.data(), kDecodeFrames);
            s.inputPos = 0;
            s.inputCount = size_t(std::max(n, 0));
            s.decoderEnded = n <= 0;
        }
        // at the end of the music, a null input drains what the resampler still holds
        bool draining = s.inputPos == s.inputCount;
        size_t taken = 0, given = 0;
        soxr_error_t err = soxr_process(s.resampler, draining ? nullptr : s.input.data() + 2 * s.inputPos,
                                        draining ? 0 : s.inputCount - s.inputPos, &taken,
                                        out + 2 * produced, size_t(frames - produced), &given);
        if (err) break;
        s.inputPos += taken;
        produced += int(given);
        if (taken == 0 && given == 0) {
            if (draining || ++idle > kMaxIdlePasses) break;
        } else {
            idle = 0;
        }
    }
    return produced;
}

void mix_block(int16_t* out, int frames)
{
    std::fill_n(snd.mixed.begin(), 2 * frames, 0.0f);
    for (Channel& c : snd.channel) {
        if (!c.stream || c.paused) continue;
        int got = stream_render(*c.stream, snd.scratch.data(), frames);
        for (int i = 0; i < 2 * got; i++) snd.mixed[i] += snd.scratch[i];
        if (got < frames) {
            // the music ended: the channel is free again
            c.stream->channel = -1;
            c.stream->rewindPending = true;
            c = Channel{};
        }
    }
    for (int i = 0; i < frames; i++) {
        float l = std::clamp(snd.mixed[2 * i], -1.0f, 1.0f);
        float r = std::clamp(snd.mixed[2 * i + 1], -1.0f, 1.0f);
        out[2 * i] = int16_t(std::lrint(l * 32767.0f));
        out[2 * i + 1] = int16_t(std::lrint(r * 32767.0f));
        snd.ring[snd.ringPos] = 0.5f * (l + r);
        snd.ringPos = (snd.ringPos + 1) % kSndSpectrumWindow;
    }
}

void mix(int16_t* out, int frames)
{
    auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < frames;) {
        int n = std::min(kMixBlock, frames - done);
        mix_block(out + 2 * done, n);
        done += n;
    }
    snd.busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    snd.mixedSeconds += double(frames) / kSndMixRate;
}

void audio_callback(void*, Uint8* stream, int bytes)
{
    mix(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

void reset_mixer()
{
    snd.channel.fill(Channel{});
    snd.ring.fill(0.0f);
    snd.ringPos = 0;
    snd.spectrumOn = false;
    snd.spectrumFixed = false;
    snd.busySeconds = snd.mixedSeconds = 0;
    snd.cpu = 0;
}

}  // namespace

const char* FMOD_ErrorString(int code)
{
    static constexpr const char* text[] = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    static_assert(std::size(text) == 19);
    if (code < 0 || code >= int(std::size(text))) return "Unknown error";
    return text[code];
}

void SndStreamClose::operator()(SndStream* s) const
{
    snd_stream_stop(s);
    std::default_delete<SndStream>()(s);
}

bool snd_init(SndOutput output)
{
    if (snd.started) return fail(kSndErrBusy);
    reset_mixer();
    snd.output = output;
    if (output == SndOutput::Device) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return fail(kSndErrInit);
        SDL_AudioSpec want{};
        want.freq = kSndMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kDeviceBufferFrames;
        want.callback = audio_callback;
        // no obtained format asked for: SDL converts to whatever the device takes
        if (SDL_OpenAudio(&want, nullptr) < 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return fail(kSndErrInit);
        }
    }
    snd.started = true;
    if (output == SndOutput::Device) SDL_PauseAudio(0);
    return true;
}

void snd_close()
{
    if (!snd.started) return;
    if (snd.output == SndOutput::Device) {
        // waits for the audio thread: nothing runs the mixer after this
        SDL_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    for (Channel& c : snd.channel) {
        if (c.stream) {
            c.stream->channel = -1;
            c.stream->rewindPending = true;
        }
    }
    snd.started = false;
    reset_mixer();
}

bool snd_started() { return snd.started; }

int snd_error() { return snd.error; }

bool snd_envelope(const unsigned char* data, size_t size, double bucketSeconds, std::vector<float>& peaks)
{
    peaks.clear();
    SndStreamPtr stream = snd_stream_open(data, size);
    if (!stream || !(bucketSeconds > 0)) return false;
    SndDecoder& decoder = *stream->decoder;
    const double framesPerBucket = bucketSeconds * decoder.rate;
    std::vector<float> block(2 * kDecodeFrames);
    int64_t frame = 0;
    for (int n; (n = decoder.read(block.data(), kDecodeFrames)) > 0;) {
        for (int i = 0; i < n; i++, frame++) {
            const size_t bucket = static_cast<size_t>(static_cast<double>(frame) / framesPerBucket);
            if (bucket >= peaks.size()) peaks.resize(bucket + 1, 0.0f);
            const float level = std::max(std::fabs(block[2 * i]), std::fabs(block[2 * i + 1]));
            peaks[bucket] = std::max(peaks[bucket], std::min(level, 1.0f));
        }
    }
    return true;
}

SndStreamPtr snd_stream_open(const unsigned char* data, size_t size)
{
    if (!data || size == 0) {
        fail(kSndErrFileFormat);
        return nullptr;
    }
    int error = kSndOk;
    static constexpr unsigned char kOggMagic[] = {'O', 'g', 'g', 'S'};
    bool ogg = size >= sizeof kOggMagic && std::memcmp(data, kOggMagic, sizeof kOggMagic) == 0;
    std::unique_ptr<SndDecoder> decoder = ogg ? vorbis_open(data, size, error) : mp3_open(data, size, error);
    if (!decoder) {
        fail(error);
        return nullptr;
    }
    SndStreamPtr s(new SndStream);
    if (decoder->rate != kSndMixRate) {
        soxr_error_t err = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        s->resampler = soxr_create(decoder->rate, kSndMixRate, 2, &err, &io, &quality, nullptr);
        if (err || !s->resampler) {
            fail(kSndErrMemory);
            return nullptr;
        }
        s->input.resize(2 * kDecodeFrames);
    }
    s->decoder = std::move(decoder);
    return s;
}

bool snd_stream_seek(SndStream* s, unsigned milliseconds)
{
    if (!s) return fail(kSndErrInvalidParam);
    // the frame that starts the millisecond, at the music's own rate
    int64_t frame = std::min(int64_t(milliseconds) * s->decoder->rate / 1000, s->decoder->length);
    AudioLock lock;
    s->seekTo = frame;
    s->rewindPending = false;
    return true;
}

int snd_stream_play(SndStream* s)
{
    if (!s) return fail_channel(kSndErrInvalidParam);
    if (!snd.started) return fail_channel(kSndErrUninitialized);
    AudioLock lock;
    if (s->channel >= 0) {
        snd.channel[s->channel].paused = false;
        return s->channel;
    }
    if (s->rewindPending) {
        s->seekTo = 0;
        s->rewindPending = false;
    }
    for (int i = 0; i < kSndChannels; i++) {
        if (!snd.channel[i].stream) {
            snd.channel[i] = {s, false};
            s->channel = i;
            return i;
        }
    }
    return fail_channel(kSndErrChannelAlloc);
}

void snd_stream_stop(SndStream* s)
{
    if (!s) return;
    AudioLock lock;
    if (s->channel >= 0) snd.channel[s->channel] = Channel{};
    s->channel = -1;
    s->rewindPending = true;
}

bool snd_stream_playing(const SndStream* s)
{
    if (!s) return false;
    AudioLock lock;
    return s->channel >= 0;
}

int64_t snd_stream_length(const SndStream* s) { return s ? s->decoder->length : 0; }

int snd_stream_rate(const SndStream* s) { return s ? s->decoder->rate : 0; }

void snd_pause_all(bool paused)
{
    if (!snd.started) return;
    AudioLock lock;
    for (Channel& c : snd.channel)
        if (c.stream) c.paused = paused;
}

void snd_update()
{
    if (!snd.started) return;
    double busy, mixed;
    {
        AudioLock lock;
        busy = snd.busySeconds;
        mixed = snd.mixedSeconds;
        snd.busySeconds = snd.mixedSeconds = 0;
    }
    // between two frames the callback may not have run: keep the last figure then
    if (mixed > 0) snd.cpu = float(100.0 * busy / mixed);
}

int snd_channels_playing()
{
    if (!snd.started) return 0;
    AudioLock lock;
    return int(std::count_if(snd.channel.begin(), snd.channel.end(), [](const Channel& c) { return c.stream; }));
}

float snd_cpu_usage() { return snd.started ? snd.cpu : 0.0f; }

void snd_spectrum_enable(bool on) { snd.spectrumOn = on && snd.started; }

const float* snd_spectrum()
{
    if (!snd.started || !snd.spectrumOn) return nullptr;
    if (snd.spectrumFixed) return snd.spectrum.data();
    if (!snd.fft) {
        snd.fft.reset(kiss_fftr_alloc(kSndSpectrumWindow, 0, nullptr, nullptr));
        if (!snd.fft) return nullptr;
        for (int i = 0; i < kSndSpectrumWindow; i++)
            snd.window[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * float(i) / kSndSpectrumWindow);
    }
    {
        AudioLock lock;
        for (int i = 0; i < kSndSpectrumWindow; i++)
            snd.fftIn[i] = snd.ring[(snd.ringPos + i) % kSndSpectrumWindow];
    }
    for (int i = 0; i < kSndSpectrumWindow; i++) snd.fftIn[i] *= snd.window[i];
    kiss_fftr(snd.fft.get(), snd.fftIn.data(), snd.fftOut.data());
    // a full-scale sine on a bin reads 1: the Hann window keeps half of its amplitude
    constexpr float scale = 4.0f / kSndSpectrumWindow;
    for (int k = 0; k < kSndSpectrumBins; k++)
        snd.spectrum[k] = std::min(1.0f, std::hypot(snd.fftOut[k].r, snd.fftOut[k].i) * scale);
    return snd.spectrum.data();
}

bool snd_silent_mix(int16_t* out, int frames)
{
    if (!snd.started || snd.output != SndOutput::Silent || frames < 0) return false;
    mix(out, frames);
    return true;
}

void snd_silent_spectrum(const float* values)
{
    snd.spectrumFixed = values != nullptr;
    if (values) std::copy_n(values, kSndSpectrumBins, snd.spectrum.begin());
}
