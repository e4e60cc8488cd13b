// Spline files and their evaluation (Kochanek-Bartels through every key).
#include "script/spline.h"

#include <algorithm>

#include "base/lines.h"
#include "base/report.h"
#include "base/zfile.h"

// Reads spline files, one key a line, and evaluates them as curves through every key. motion_load
// reads the file through the file layer, and motion_parse turns each line that is not blank and
// not a ';' comment into a key of up to kSplineChannels numbers. motion_setDuration must then give
// the keys their times before MotionCalcStep is called with a time in seconds. Evaluation holds
// the last key past the end, and channels the file lacks read 0.
std::unique_ptr<Spline> motion_load(const std::string& path)
{
    FileImage file;
    if (!zfile_load(path, file, kSplineCap)) dkernel_error("Error loading '%s'", path.c_str());
    return motion_parse(file);
}

std::unique_ptr<Spline> motion_parse(const FileImage& file)
{
    const char* path = file.name.c_str();
    auto spline = std::make_unique<Spline>();
    TextCursor in{file};
    std::string line;
    LineNumber number;
    // Only the first line can carry a byte order mark, so firstLine is true for that line alone.
    for (bool firstLine = true; my_fgets(line, kLineSize, in); firstLine = false) {
        const int lineNumber = number.next(line);
        if (firstLine) skipByteOrderMark(line);
        char first = line[0];
        if (first == ';' || first == '\n' || first == '\r' || first == '\0') continue;
        SplineKey& key = spline->keys.emplace_back();
        // without its line end, so that an error quotes the key line on one line
        line.erase(std::min(line.find_first_of("\r\n"), line.size()));
        try {
            int count = getFloatVector(line.c_str(), key.value.data(), kSplineChannels);
            // A first key with no numbers stops here. Once channels is set from the first key,
            // every later key must have that same count.
            if (spline->keys.size() == 1 && count == 0) dkernel_error("Spline: incorrect format in '%s'", path);
            if (spline->channels && count != spline->channels) {
                DemoError error(dkernel_format("Spline: incorrect channel in '%s'", path));
                error.where = report_where(file.name, lineNumber,
                                           dkernel_format("Spline: this key has %d numbers, the first key %d", count,
                                                          spline->channels));
                throw error;
            }
            spline->channels = count;
        } catch (DemoError& error) {
            report_locate(error, file.name, lineNumber);   // the faulty key line
            throw;
        }
    }
    return spline;
}

void motion_setDuration(Spline& spline, float duration)
{
    // keys carry no time: spread them evenly over the spline's duration
    spline.duration = duration;
    const int n = static_cast<int>(spline.keys.size());
    // Keys are spaced evenly: 5 keys over 8 s give step 2 and times 0, 2, 4, 6, 8. With one key or
    // none, every time is 0.
    float step = n > 1 ? duration / (n - 1) : 0;
    for (int k = 0; k < n; k++) spline.keys[k].time = k * step;
}

static void motion_evaluate(const Spline* spline, float* out, float x);

void MotionCalcStep(const Spline* spline, float* out, float x)
{
    motion_evaluate(spline, out, x);
    // channels the file does not have read 0, so a section never sees stale values
    for (int c = std::max(spline->channels, 0); c < kSplineChannels; c++) out[c] = 0;
}

static void motion_evaluate(const Spline* spline, float* out, float x)
{
    const int n = static_cast<int>(spline->keys.size()), channels = spline->channels;
    const SplineKey* keys = spline->keys.data();
    // no keys: constant 0
    if (n == 0) {
        for (int c = 0; c < kSplineChannels; c++) out[c] = 0;
        return;
    }
    // one key, or all keys at time 0 (duration 0): hold the last key
    if (n == 1 || !(keys[n - 1].time > keys[0].time)) {
        for (int c = 0; c < channels; c++) out[c] = keys[n - 1].value[c];
        return;
    }

    // the segment ending at the first key whose time is >= x; past the last key: hold
    int i1 = 1;
    while (x > keys[i1].time && i1 < n - 1) i1++;
    const int i0 = i1 - 1;
    const SplineKey& k0 = keys[i0];
    const SplineKey& k1 = keys[i1];
    if (x > k1.time) x = k1.time;
    const float t0 = k0.time, t1 = k1.time;
    const float t = (x - t0) / (t1 - t0);

    if (k1.linear) {
        for (int c = 0; c < channels; c++) out[c] = k0.value[c] + t * (k1.value[c] - k0.value[c]);
        return;
    }

    const float t2 = t * t, t3 = t2 * t;
    // These are the Hermite weights for the two key values (h1, h2) and their two tangents (h3,
    // h4).
    const float h2 = 3 * t2 - 2 * t3, h1 = 1 - h2;
    const float h3 = t3 - 2 * t2 + t, h4 = t3 - t2;

    // Tension, continuity and bias give dd0, the tangent leaving k0, and ds1, the tangent arriving
    // at k1.
    const float dd0a = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias);
    const float dd0b = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias);
    const float ds1a = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias);
    const float ds1b = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias);
    const bool first = i0 == 0, last = i1 == n - 1;
    // This scales a tangent when the neighbouring segment has a different length. With evenly
    // spaced keys, adj0 and adj1 are 0.5.
    const float adj0 = first ? 0 : (t1 - t0) / (t1 - keys[i0 - 1].time);
    const float adj1 = last ? 0 : (t1 - t0) / (keys[i1 + 1].time - t0);

    for (int c = 0; c < channels; c++) {
        const float p0 = k0.value[c], p1 = k1.value[c], d10 = p1 - p0;
        // At an end key there is no outer neighbour, so the tangent comes from this segment alone.
        // With zero tension, continuity and bias it equals d10.
        const float dd0 = first ? 0.5f * (dd0a + dd0b) * d10 : adj0 * (dd0a * (p0 - keys[i0 - 1].value[c]) + dd0b * d10);
        const float ds1 = last ? 0.5f * (ds1a + ds1b) * d10 : adj1 * (ds1a * d10 + ds1b * (keys[i1 + 1].value[c] - p1));
        out[c] = p0 * h1 + p1 * h2 + dd0 * h3 + ds1 * h4;
    }
}
