// The demo's timeline as an SVG picture: rows of layers with a bar per section, the music's
// loudness with the beat grid above them, and the demo's range.
#include "app/timeline_svg.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/check.h"
#include "base/demo.h"
#include "base/report.h"
#include "app/scheduler.h"
#include "script/section.h"
#include "base/zfile.h"
#include "music/soundlayer.h"

namespace {

// Layout, in picture pixels.
constexpr float kWidth = 1600;
// The plotting width between the margins is kWidth - kLeft - kRight = 1460 pixels, and the whole
// span of seconds is spread over it.
constexpr float kLeft = 120, kRight = 20;     // room for the row labels
// Vertical bands from the top: the title, the time axis and the music lane, then a gap, so the
// first row of bars starts at y = 34 + 22 + 64 + 8 = 128; each lane of bars is kLane tall.
constexpr float kTitle = 34, kAxis = 22, kMusic = 64, kLane = 22, kGap = 8;
// 50 loudness values per second of music; music_loudness reads with it and timeline_fromDemo hands
// the same value on as loudnessBucket.
constexpr float kLoudnessBucket = 0.02f;      // seconds of music per loudness value

// Kinds of bars, by colour.
constexpr const char* kSceneFill = "#5b9bd5";
constexpr const char* kEffectFill = "#a27bd8";
constexpr const char* kLoadingFill = "#9a9a9a";
// Also the label colour of a bar that never plays.
constexpr const char* kWarningStroke = "#d62828";

// Replaces the four characters special in XML text and in the double-quoted attributes used here,
// and drops control bytes below 0x20 except tab; bytes from 0x80 up pass unchanged, so UTF-8 names
// survive.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // control characters have no place in XML 1.0
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

// Coordinates and widths are written with two decimals.
std::string number(double v) { return dkernel_format("%.2f", v); }

// The step between labelled ticks: at least 60 pixels apart.
float tick_step(float pixelsPerSecond)
{
    // The first step whose width reaches 60 pixels wins: at 20 pixels a second, 0.25 gives 5, 1
    // gives 20 and 2 gives 40, but 5 gives 100, so ticks fall every 5 seconds; past 600 seconds
    // the step is 1200.
    for (float step : {0.25f, 0.5f, 1.f, 2.f, 5.f, 10.f, 15.f, 30.f, 60.f, 120.f, 300.f, 600.f})
        if (step * pixelsPerSecond >= 60) return step;
    return 1200;
}

// Sections of one layer placed on lanes so that no two bars of a lane overlap.
std::vector<std::vector<const TimelineBar*>> lanes_of(std::vector<const TimelineBar*> bars)
{
    // The stable sort keeps script order among bars with the same start; lanes are then filled
    // first-fit.
    std::stable_sort(bars.begin(), bars.end(), [](const TimelineBar* a, const TimelineBar* b) { return a->start < b->start; });
    std::vector<std::vector<const TimelineBar*>> lanes;
    std::vector<float> laneEnd;
    for (const TimelineBar* bar : bars) {
        // A bar whose end lies before its start counts as ending at its start.
        const float end = std::max(bar->end, bar->start);
        size_t lane = 0;
        while (lane < lanes.size() && laneEnd[lane] > bar->start) lane++;
        if (lane == lanes.size()) {
            lanes.emplace_back();
            laneEnd.push_back(0);
        }
        lanes[lane].push_back(bar);
        // A bar without length still holds its lane for a moment, so a second bar at the same
        // start goes on another lane.
        laneEnd[lane] = std::max(end, bar->start + 1e-6f);
    }
    // At least one lane is returned, so a group always takes a row.
    if (lanes.empty()) lanes.emplace_back();
    return lanes;
}

class Picture {
public:
    // Holds a reference: the input must outlive the picture, as it does inside timeline_svg.
    explicit Picture(const TimelineInput& in) : in_(in)
    {
        // The span covers the demo's end, the played end, at least one second, every bar's end and
        // start plus one second, and the end of the loudness; with demoEnd 60 and nothing later,
        // seconds_ is 60 and scale_ about 24.33 pixels a second.
        float last = std::max({in.demoEnd, in.playEnd, 1.0f});
        for (const TimelineBar& b : in.bars) last = std::max({last, b.end, b.start + 1});
        if (!in.loudness.empty())
            last = std::max(last, in.musicStart + in.loudnessBucket * static_cast<float>(in.loudness.size()));
        seconds_ = last;
        scale_ = (kWidth - kLeft - kRight) / seconds_;
    }

    // The rows are built first because they fix height_, which range() needs for the veils and the
    // markers.
    std::string draw()
    {
        // rows: the loading screen apart, then the layers, the highest (drawn last, on top) first
        std::vector<const TimelineBar*> loading;
        // std::greater orders the layers highest first.
        std::map<int, std::vector<const TimelineBar*>, std::greater<>> layers;
        // The loading section's bars form their own group whatever their layer.
        for (const TimelineBar& b : in_.bars) (b.loading ? loading : layers[b.layer]).push_back(&b);
        float y = kTitle + kAxis + kMusic + kGap;
        std::string rows;
        if (!loading.empty()) rows += group("loading", "loading", lanes_of(loading), y);
        for (auto& [layer, bars] : layers) rows += group("layer " + std::to_string(layer), "layer", lanes_of(bars), y);
        height_ = y + kGap;

        std::string svg = dkernel_format(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
            "font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"11\">\n",
            kWidth, height_, kWidth, height_);
        svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbfb\"/>\n";
        svg += title();
        svg += grid();
        svg += music();
        svg += rows;
        svg += range();
        svg += "</svg>\n";
        return svg;
    }

private:
    // Seconds to picture x; second 0 sits at the left margin.
    float x(float seconds) const { return kLeft + seconds * scale_; }

    std::string title() const
    {
        // A demoEnd of zero or less is shown as no end.
        std::string range = in_.demoEnd > 0 ? dkernel_format("%g s to %g s", in_.demoStart, in_.demoEnd)
                                           : dkernel_format("from %g s, no end", in_.demoStart);
        // The bpm and bar length are added only when bpm is above zero.
        return dkernel_format("<text x=\"8\" y=\"22\" font-size=\"15\" font-weight=\"bold\">%s</text>\n",
                              escaped(in_.title).c_str()) +
               dkernel_format("<text x=\"%.0f\" y=\"22\" text-anchor=\"end\" fill=\"#555\">%zu sections, %s%s</text>\n",
                              kWidth - kRight, in_.bars.size(), range.c_str(),
                              in_.bpm > 0 ? dkernel_format(", %g bpm, %d beats a bar", in_.bpm, in_.beatsPerBar).c_str() : "");
    }

    // The time axis with its labelled ticks, and the beat grid over every row.
    std::string grid() const
    {
        std::string out = "<g class=\"grid\">\n";
        const float top = kTitle + kAxis;
        const float step = tick_step(scale_);
        // The small tolerance keeps a tick that falls exactly on the end despite float rounding:
        // 60 seconds at a step of 5 draw 13 ticks.
        for (int i = 0; static_cast<float>(i) * step <= seconds_ + 1e-3f; i++) {
            const float t = static_cast<float>(i) * step;
            out += dkernel_format("<line x1=\"%s\" y1=\"%.0f\" x2=\"%s\" y2=\"%.0f\" stroke=\"#888\"/>"
                                  "<text x=\"%s\" y=\"%.0f\" text-anchor=\"middle\" fill=\"#444\">%gs</text>\n",
                                  number(x(t)).c_str(), top - 6, number(x(t)).c_str(), top, number(x(t)).c_str(),
                                  top - 9, t);
        }
        if (in_.bpm > 0) {
            // At 120 bpm a beat is 0.5 s, about 12 pixels at 24.33 pixels a second, so beats are
            // drawn; below 4 pixels only bar lines remain.
            const double beat = 60.0 / in_.bpm;
            const bool beats = beat * scale_ >= 4;   // beats too close to tell apart: bars only
            const int perBar = std::max(1, in_.beatsPerBar);
            // The line count is capped at 100000 beats.
            for (int i = 0; i * beat <= seconds_ && i < 100000; i++) {
                // Every perBar-th beat from zero is a bar line; a beatsPerBar below 1 counts as 1.
                const bool bar = i % perBar == 0;
                if (!bar && !beats) continue;
                out += dkernel_format("<line class=\"%s\" x1=\"%s\" y1=\"%.0f\" x2=\"%s\" y2=\"100%%\" stroke=\"%s\"/>\n",
                                      bar ? "bar" : "beat", number(x(static_cast<float>(i * beat))).c_str(), top,
                                      number(x(static_cast<float>(i * beat))).c_str(), bar ? "#c8c8c8" : "#ececec");
            }
        }
        return out + "</g>\n";
    }

    // The music's loudness as a shape mirrored about the lane's middle, one column a pixel.
    std::string music() const
    {
        // A loudness of 1 reaches 4 pixels short of the lane's edge, above and below the middle.
        const float top = kTitle + kAxis, middle = top + kMusic / 2, half = kMusic / 2 - 4;
        std::string out = dkernel_format("<text x=\"8\" y=\"%.0f\" fill=\"#333\">music</text>\n", middle + 4);
        if (in_.loudness.empty() || !(in_.loudnessBucket > 0))
            return out + dkernel_format("<text x=\"%.0f\" y=\"%.0f\" fill=\"#999\">(no music played)</text>\n", kLeft + 4,
                                        middle + 4);
        const float first = x(in_.musicStart);
        // One column per pixel of the music's length: 3000 values of 0.02 s make 60 s, about 1460
        // columns at 24.33 pixels a second.
        const int columns = static_cast<int>(std::ceil(static_cast<float>(in_.loudness.size()) * in_.loudnessBucket * scale_));
        std::vector<float> peak(static_cast<size_t>(std::max(columns, 1)), 0.0f);
        for (size_t i = 0; i < in_.loudness.size(); i++) {
            // Several values can land in one column when there are more than 50 pixels' worth per
            // second; the column keeps the highest, and the index is clamped to the last column.
            const size_t c = std::min(peak.size() - 1, static_cast<size_t>(static_cast<float>(i) * in_.loudnessBucket * scale_));
            peak[c] = std::max(peak[c], in_.loudness[i]);
        }
        std::string upper, lower;
        for (size_t c = 0; c < peak.size(); c++) {
            const float px = first + static_cast<float>(c);
            upper += number(px) + "," + number(middle - peak[c] * half) + " ";
            // The lower edge is built backwards, so the points run along the top left to right and
            // back along the bottom, closing the shape.
            lower = number(px) + "," + number(middle + peak[c] * half) + " " + lower;
        }
        return out + "<polygon class=\"loudness\" fill=\"#6cbf6c\" stroke=\"#3d8f3d\" stroke-width=\"0.5\" points=\"" +
               upper + lower + "\"/>\n";
    }

    // A labelled group of lanes, each bar with its type, script line and seconds.
    std::string group(const std::string& label, const char* kind, const std::vector<std::vector<const TimelineBar*>>& lanes,
                      float& y)
    {
        // y is advanced by reference, one kLane per lane, so successive groups stack downwards.
        std::string out = dkernel_format("<g class=\"%s\">\n<line x1=\"0\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#ddd\"/>"
                                         "<text x=\"8\" y=\"%.0f\" fill=\"#333\">%s</text>\n",
                                         kind, y, kWidth, y, y + 15, escaped(label).c_str());
        for (const auto& lane : lanes) {
            for (size_t i = 0; i < lane.size(); i++)
                out += bar(*lane[i], y, i + 1 < lane.size() ? lane[i + 1]->start : seconds_ * 2);
            y += kLane;
        }
        return out + "</g>\n";
    }

    // next: the second the next bar of the lane starts, where this one's label must stop
    std::string bar(const TimelineBar& b, float y, float next)
    {
        const bool never = !b.warning.empty();
        // a section without a length still shows where it would start
        const float left = x(b.start), width = std::max(never && b.end <= b.start ? 6.0f : 1.0f, (b.end - b.start) * scale_);
        const char* fill = b.loading ? kLoadingFill : b.efx ? kEffectFill : kSceneFill;
        const std::string label = b.type + " " + b.where + (never ? " (never plays: " + b.warning + ")" : "");
        // A counter over the whole picture gives each bar's clip path a distinct id.
        const int id = ++bars_;
        std::string out = dkernel_format(
            "<g class=\"section%s%s%s\" data-type=\"%s\" data-where=\"%s\" data-start=\"%g\" data-end=\"%g\" "
            "data-layer=\"%d\">\n<title>%s: %g s to %g s, layer %d</title>\n",
            b.efx ? " efx" : "", b.loading ? " loading" : "", never ? " warning" : "", escaped(b.type).c_str(),
            escaped(b.where).c_str(), b.start, b.end, b.layer, escaped(label).c_str(), b.start, b.end, b.layer);
        // The label may run from the bar's left edge to 2 pixels before the next bar, no further
        // than the right edge of the picture, and never narrower than the bar: at x 200, width 10,
        // with the next bar at 300, that is 98 pixels.
        const float room = std::max(width, std::min(x(next) - left - 2, kWidth - left));
        out += dkernel_format("<clipPath id=\"c%d\"><rect x=\"%s\" y=\"%.0f\" width=\"%s\" height=\"%.0f\"/></clipPath>\n", id,
                              number(left).c_str(), y + 2, number(room).c_str(), kLane - 4);
        out += dkernel_format("<rect x=\"%s\" y=\"%.0f\" width=\"%s\" height=\"%.0f\" rx=\"3\" fill=\"%s\"%s/>\n",
                              number(left).c_str(), y + 2, number(width).c_str(), kLane - 4, never ? "#f6d5d5" : fill,
                              never ? dkernel_format(" stroke=\"%s\" stroke-width=\"1.5\" stroke-dasharray=\"4 2\"", kWarningStroke).c_str()
                                    : " fill-opacity=\"0.85\"");
        // the label runs on past a short bar, up to the next bar of the lane
        out += dkernel_format("<text x=\"%s\" y=\"%.0f\" clip-path=\"url(#c%d)\" fill=\"%s\">%s</text>\n</g>\n",
                              number(left + 3).c_str(), y + 15, id, never ? kWarningStroke : "#111",
                              escaped(label).c_str());
        return out;
    }

    // demo_start and demo_end, and a veil over what this run does not play.
    std::string range() const
    {
        const float top = kTitle + kAxis;
        std::string out = "<g class=\"range\">\n";
        // The veil covers from the top of the time axis to the foot of the picture, only when the
        // span is not empty.
        auto veil = [&](float from, float to) {
            if (to > from)
                out += dkernel_format("<rect class=\"unplayed\" x=\"%s\" y=\"%.0f\" width=\"%s\" height=\"%.0f\" fill=\"#000\" "
                                      "fill-opacity=\"0.12\"/>\n",
                                      number(x(from)).c_str(), top, number((to - from) * scale_).c_str(), height_ - top);
        };
        veil(0, in_.playStart);
        // A played end of zero or less leaves everything after the start unveiled.
        if (in_.playEnd > 0) veil(in_.playEnd, seconds_);
        auto marker = [&](const char* name, float t) {
            // the label on the side of the line with room for it
            const bool right = x(t) + 70 < kWidth;
            out += dkernel_format("<line class=\"%s\" x1=\"%s\" y1=\"%.0f\" x2=\"%s\" y2=\"%.0f\" stroke=\"#b00\" "
                                  "stroke-dasharray=\"6 3\"/><text x=\"%s\" y=\"%.0f\" fill=\"#b00\" font-size=\"10\"%s>%s</text>\n",
                                  name, number(x(t)).c_str(), top, number(x(t)).c_str(), height_,
                                  number(x(t) + (right ? 3 : -3)).c_str(), top + 10, right ? "" : " text-anchor=\"end\"", name);
        };
        marker("demo_start", in_.demoStart);
        if (in_.demoEnd > 0) marker("demo_end", in_.demoEnd);
        return out + "</g>\n";
    }

    const TimelineInput& in_;
    float seconds_ = 1, scale_ = 1, height_ = 0;
    int bars_ = 0;
};

// The loudness of the last music file read, kept while its file is unchanged.
struct LoudnessCache {
    std::string path;
    FileStamp stamp;
    std::vector<float> peaks;
};
// One file is remembered; a different path or a changed stamp reads it again.
LoudnessCache loudnessCache;

const std::vector<float>& music_loudness(const std::string& path)
{
    const FileStamp stamp = zfile_stamp(path);
    if (loudnessCache.path == path && loudnessCache.stamp == stamp) return loudnessCache.peaks;
    // The cache is reset before loading, so a file that fails to load is kept as empty loudness
    // for that stamp.
    loudnessCache = LoudnessCache{path, stamp, {}};
    FileImage music;
    // snd_envelope turns the file's bytes into peaks, one value per 0.02 s.
    if (zfile_load(path, music)) snd_envelope(music.bytes.data(), music.bytes.size(), kLoudnessBucket, loudnessCache.peaks);
    return loudnessCache.peaks;
}


}   // namespace

std::string timeline_svg(const TimelineInput& input) { return Picture(input).draw(); }

// Built from the parsed section list and the options; nothing is played or loaded except the music
// file read for its loudness.
TimelineInput timeline_fromDemo()
{
    const DemoSystem& ds = demoSystem;
    TimelineInput in;
    in.title = ds.config.demoName;
    in.demoStart = ds.config.demoStart, in.demoEnd = ds.config.demoEnd;
    // The command line's start and end replace the scripts' range when given.
    in.playStart = demoOptions.hasStart ? demoOptions.start : ds.config.demoStart;
    in.playEnd = demoOptions.hasEnd ? demoOptions.end : ds.config.demoEnd;
    in.bpm = ds.config.bpm, in.beatsPerBar = ds.config.beatsPerBar;
    const Section* music = nullptr;
    for (const Section* s = ds.timeline.sectionList; s; s = s->next) {
        TimelineBar b;
        b.type = sectionFunction[s->type].name;
        b.where = report_shownPath(s->scriptFile) + ":" + std::to_string(s->scriptLine);
        b.start = s->start, b.end = s->end, b.layer = s->layer;
        // A type name beginning with "efx" is drawn as an effect; type 0 is the loading section.
        b.efx = b.type.rfind("efx", 0) == 0;
        b.loading = s->type == 0;
        // Only the first matching warning is kept: no end line, then a length not above zero, then
        // a start at or past the demo's end, which the loading section is spared.
        if (s->endLine == 0)
            b.warning = "no end";
        else if (!(s->duration > 0))
            b.warning = "end before start";
        else if (ds.config.demoEnd > 0 && s->start >= ds.config.demoEnd && !b.loading)
            b.warning = "after the demo's end";
        in.bars.push_back(b);
        // the music: the earliest sound section of the played range
        if (b.type == "sound" && s->stringCount > 0 && b.warning.empty() && dkernel_inPlayedRange(*s) &&
            (!music || s->start < music->start))
            music = s;
    }
    // the list runs newest first: bars in the order of the scripts
    std::reverse(in.bars.begin(), in.bars.end());
    if (music) {
        // The cached peaks are copied into the input.
        in.loudness = music_loudness(music->string[0]);
        in.loudnessBucket = kLoudnessBucket;
        in.musicStart = music->start;
    }
    return in;
}

bool timeline_write(const std::string& path, std::string& why)
{
    // On failure why holds the reason: from creating the file, from errno after a short write, or
    // from finishing it.
    const std::string svg = timeline_svg(timeline_fromDemo());
    ZWriteFile file = zfile_create(path, why);
    if (!file) return false;
    if (std::fwrite(svg.data(), 1, svg.size(), file.get()) != svg.size()) {
        why = std::strerror(errno);
        return false;
    }
    return zfile_finish(std::move(file), why);
}

int timeline_main(const std::string& path, const std::string& folder)
{
    // The scripts are read from inside the folder, as the player would read them.
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "travek: cannot enter the folder '%s': %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<CheckProblem> problems;
    // A non-empty why from reading the scripts stops the timeline with status 1, after the
    // problems are printed.
    std::string why = check_quietly([&] { problems = check_readScripts(); });
    int status = 0;
    for (const CheckProblem& p : problems) {
        std::fprintf(stderr, "%s:%d: %s%s\n", report_shownPath(p.path).c_str(), p.line, p.warning ? "warning: " : "",
                     p.message.c_str());
        // Errors, unlike warnings, make the status 1, but the picture is still written.
        if (!p.warning) status = 1;
    }
    if (!why.empty()) {
        std::fprintf(stderr, "travek: %s\n", why.c_str());
        return 1;
    }
    int sections = 0;
    for (const Section* s = demoSystem.timeline.sectionList; s; s = s->next) sections++;
    if (!timeline_write(path, why)) {
        std::fprintf(stderr, "travek: cannot write the timeline '%s': %s\n", path.c_str(), why.c_str());
        return 1;
    }
    std::fprintf(stderr, "travek: the timeline of %d sections is in %s\n", sections, path.c_str());
    // The sections read are cleared once the picture is written.
    section_clearAll();
    return status;
}
