// The sample demo's pictures, drawn from code: the loading screen's background and overlay,
// and the pictures of the demo (a logo with alpha, a planet, a neon ring, a glow sprite, a
// landscape, a night sky, the logo's letters for sprites, a white sprite, a normal map of
// craters and a colour ramp for cartoon shading). Every picture is repeatable: the same
// code gives the same bytes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "glyphs.h"
#include "image.h"
#include "noise.h"
#include "sample_data.h"

namespace {

// The loading screen stretches its pictures over the whole window, 4:3 by default. Its
// square pictures are drawn squeezed horizontally by this much, so that letters and
// circles look right on screen.
constexpr int kLoadingSize = 512;
constexpr float kLoadingAspect = 4.0f / 3.0f;
constexpr int kHorizon = 307;   // rows from the top: 0.6 of the picture
constexpr int kTitleHeight = 120;
constexpr int kTitleBaseline = 200;
constexpr int kSubtitleHeight = 22;
constexpr int kSubtitleBaseline = 242;
constexpr int kSubtitleTracking = 6;

constexpr const char* kTitle = "TRAVEK";
constexpr const char* kSubtitle = "VISUALS ENGINE";

float luminance(Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Rgba add(Rgba a, Rgba b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a}; }

void fill(Image& image, const std::function<Rgba(int x, int y)>& shade)
{
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) image_set(image, x, y, shade(x, y));
}

// A line of text centred on column cx, as coverage.
Mask text_mask(int width, int height, const char* fontPath, const std::string& text, int pixelWidth, int pixelHeight,
               float cx, int baseline, int tracking = 0)
{
    GlyphFace face = glyph_open(fontPath);
    glyph_set_size(face, pixelWidth, pixelHeight);
    Mask mask = mask_make(width, height);
    const int x = static_cast<int>(std::lround(cx - glyph_text_width(face, text, tracking) / 2.0f));
    glyph_draw_text(face, text, x, baseline, mask, tracking);
    return mask;
}

// The pixel height at which a line of text in the title font is at most maxWidth wide.
int fitting_height(const std::string& text, int largest, int maxWidth, int tracking = 0)
{
    GlyphFace face = glyph_open(kTitleFontPath);
    for (int h = largest; h > 8; h--) {
        glyph_set_size(face, h, h);
        if (glyph_text_width(face, text, tracking) <= maxWidth) return h;
    }
    return 8;
}

// ---------------------------------------------------------------- loading screen

// Distance in on-screen proportions from a point of a loading picture.
float loading_distance(float x, float y, float cx, float cy) { return std::hypot((x - cx) / kLoadingAspect, y - cy); }

// A perspective grid on the floor below the horizon, in [0, 1]: the receding lines meet at
// the centre of the horizon, the crossing lines crowd towards it.
float floor_grid(int x, int y)
{
    const float below = static_cast<float>(y - kHorizon) + 0.5f;
    if (below <= 0) return 0;
    const float depth = kLoadingSize - kHorizon;
    // crossing lines at rows horizon + depth / n
    float across = 0;
    for (int n = 1; n <= 16; n++) {
        const float row = depth / n, gap = depth / (n * (n + 1.0f));
        // lines closer together than a few pixels would only shimmer: they fade out
        across = std::max(across, clamp01(1.0f - std::abs(below - row)) * clamp01((gap - 2.0f) / 6.0f));
    }
    // receding lines: one every 48 pixels at the bottom row
    const float spread = 48.0f * below / depth;
    const float u = (x + 0.5f - kLoadingSize / 2.0f) / spread;
    // distance across the slanted line, not along the row, so that steep lines stay unbroken
    const float slope = std::round(u) * 48.0f / depth;
    const float gapAcross = spread / std::sqrt(1 + slope * slope);
    const float pixels = std::abs(u - std::round(u)) * gapAcross;
    const float along = clamp01(1.2f - pixels) * clamp01((gapAcross - 3.0f) / 6.0f);
    return std::max(across * smoothstep(0, 6, below), along);
}

// The lit scene: a dusk sky with a striped sun sinking on the horizon, a glowing floor grid.
Rgba loading_scene(int x, int y)
{
    const float fx = x + 0.5f, fy = y + 0.5f;
    if (y < kHorizon) {
        const float t = fy / kHorizon;
        Rgba sky = t < 0.55f ? mix(rgb(14, 8, 44), rgb(92, 28, 112), t / 0.55f)
                             : mix(rgb(92, 28, 112), rgb(255, 104, 118), (t - 0.55f) / 0.45f);
        const float radius = 118, d = loading_distance(fx, fy, kLoadingSize / 2.0f, kHorizon);
        // stripes cut into the lower half of the sun, wider towards the horizon
        const float fromHorizon = kHorizon - fy;
        const bool cut = fromHorizon < radius * 0.55f && std::fmod(fromHorizon, 14.0f) < 6.0f * (1 - fromHorizon / (radius * 0.55f));
        if (d < radius && !cut) {
            const float s = clamp01(fromHorizon / radius);
            Rgba sun = mix(rgb(255, 70, 150), rgb(255, 226, 96), s);
            return mix(sky, sun, clamp01(radius - d));
        }
        return add(sky, rgb(255, 90, 150), 0.45f * std::exp(-std::max(0.0f, d - radius) / 38.0f));
    }
    const float t = (fy - kHorizon) / (kLoadingSize - kHorizon);
    Rgba ground = mix(rgb(52, 12, 70), rgb(8, 2, 18), std::sqrt(t));
    const float g = floor_grid(x, y);
    return mix(ground, rgb(255, 72, 210), g * 0.9f);
}

struct LoadingTitle {
    Mask title, subtitle, glow;
};

LoadingTitle loading_title()
{
    // glyphs three quarters as wide as high look right once the window stretches them
    const int titleWidth = static_cast<int>(kTitleHeight / kLoadingAspect);
    const int subtitleWidth = static_cast<int>(kSubtitleHeight / kLoadingAspect);
    LoadingTitle t;
    t.title = text_mask(kLoadingSize, kLoadingSize, kTitleFontPath, kTitle, titleWidth, kTitleHeight,
                        kLoadingSize / 2.0f, kTitleBaseline);
    t.subtitle = text_mask(kLoadingSize, kLoadingSize, kTitleFontPath, kSubtitle, subtitleWidth, kSubtitleHeight,
                           kLoadingSize / 2.0f, kSubtitleBaseline, kSubtitleTracking);
    t.glow = mask_blur(t.title, 7);
    return t;
}

// The overlay: the scene lit, the title white-hot with a cyan glow.
Image loading_overlay(const LoadingTitle& t)
{
    Image image = image_make(kLoadingSize, kLoadingSize, 3);
    fill(image, [&](int x, int y) {
        Rgba c = add(loading_scene(x, y), rgb(70, 220, 255), 1.1f * t.glow.at(x, y));
        const float shade = static_cast<float>(y - (kTitleBaseline - kTitleHeight)) / kTitleHeight;
        c = mix(c, mix(rgb(255, 255, 255), rgb(255, 196, 236), clamp01(shade)), t.title.at(x, y));
        return mix(c, rgb(72, 14, 96), t.subtitle.at(x, y));
    });
    return image;
}

// The background: the same scene before it lights up, dark and cold, the title a dim shape.
Image loading_background(const LoadingTitle& t)
{
    Image image = image_make(kLoadingSize, kLoadingSize, 3);
    fill(image, [&](int x, int y) {
        Rgba lit = loading_scene(x, y);
        const float l = luminance(lit);
        Rgba c{l * 0.10f + lit.r * 0.04f, l * 0.10f + lit.g * 0.04f, l * 0.20f + lit.b * 0.06f, 1};
        c = add(c, rgb(40, 60, 120), 0.25f * t.glow.at(x, y));
        c = mix(c, rgb(58, 62, 98), t.title.at(x, y));
        return mix(c, rgb(46, 48, 76), t.subtitle.at(x, y));
    });
    return image;
}

// ---------------------------------------------------------------- pictures of later parts

// The title as a picture of its own: white to ice-blue letters with a dark rim and a
// magenta glow, transparent around them.
Image logo()
{
    constexpr int width = 512, height = 256;
    const int titleHeight = fitting_height(kTitle, 150, 460);
    const int baseline = 150, subtitleBaseline = 206, subtitleTracking = 9;
    Mask title = text_mask(width, height, kTitleFontPath, kTitle, titleHeight, titleHeight, width / 2.0f, baseline);
    Mask subtitle = text_mask(width, height, kTitleFontPath, kSubtitle, 24, 24, width / 2.0f, subtitleBaseline,
                              subtitleTracking);
    Mask letters = mask_make(width, height);
    for (size_t i = 0; i < letters.value.size(); i++) letters.value[i] = std::max(title.value[i], subtitle.value[i]);
    Mask rim = mask_blur(letters, 2);
    Mask glow = mask_blur(letters, 10);

    Image image = image_make(width, height, 4);
    const float top = baseline - titleHeight * 0.73f;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            image_blend(image, x, y, rgb(255, 50, 190), clamp01(glow.at(x, y) * 1.6f));
            image_blend(image, x, y, rgb(18, 8, 48), clamp01(rim.at(x, y) * 3.0f));
            const float shade = clamp01((y - top) / (baseline - top));
            Rgba face = mix(rgb(255, 255, 255), rgb(140, 220, 255), shade);
            // a bright band across the letters, like light on metal
            face = add(face, rgb(255, 255, 255), 0.5f * std::exp(-std::pow((shade - 0.45f) * 8.0f, 2.0f)));
            image_blend(image, x, y, face, letters.at(x, y));
        }
    }
    return image;
}

// A gas giant for the opening: banded clouds swirled by noise, lit from the upper left
// with a soft terminator, a thin blue atmosphere on the lit rim; transparent around it.
Image planet()
{
    constexpr int size = 512;
    constexpr float radius = 236;
    Image image = image_make(size, size, 4);
    const float centre = size / 2.0f;
    // light direction (towards the viewer's upper left, a little in front)
    const float lx = -0.55f, ly = -0.45f, lz = 0.70f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const float dx = (x + 0.5f - centre) / radius, dy = (y + 0.5f - centre) / radius;
            const float r2 = dx * dx + dy * dy;
            const float r = std::sqrt(r2);
            if (r > 1.08f) continue;   // stays transparent black
            // the sphere's surface towards the viewer, and how much light falls on it
            const float dz = r < 1 ? std::sqrt(1 - r2) : 0.0f;
            const float light = r < 1 ? (dx * lx + dy * ly + dz * lz) / ll : 0.0f;
            Rgba c{0, 0, 0, 0};
            if (r < 1) {
                // latitude bands, bent by noise that runs along them
                const float lat = std::asin(std::clamp(dy, -1.0f, 1.0f));
                const float lon = std::atan2(dx, dz);
                const float swirl = noise_fbm(lon * 2.2f + 3, lat * 9, 5, 41) - 0.5f;
                const float band = 0.5f + 0.5f * std::sin(lat * 19 + swirl * 5);
                const float fine = noise_fbm(lon * 6, lat * 30 + swirl * 3, 4, 42);
                Rgba cloud = mix(rgb(176, 92, 60), rgb(236, 200, 150), band);
                cloud = mix(cloud, rgb(120, 60, 90), smoothstep(0.55f, 0.8f, fine) * 0.6f);
                // a storm in the southern bands
                const float storm = std::exp(-(std::pow((lon - 0.45f) / 0.22f, 2.0f) + std::pow((lat - 0.38f) / 0.07f, 2.0f)));
                cloud = mix(cloud, rgb(200, 80, 50), storm * 0.8f);
                const float lit = smoothstep(-0.15f, 0.35f, light) * (0.25f + 0.75f * clamp01(light));
                c = {cloud.r * lit, cloud.g * lit, cloud.b * lit, 1};
                // limb darkening, and the night side faintly blue
                c = mix(c, rgb(6, 8, 30), (1 - dz) * 0.5f * (1 - clamp01(light)));
                c.a = clamp01((1 - r) * radius + 0.5f);
            }
            // the atmosphere: a blue rim, bright where the light falls
            const float rim = std::exp(-std::pow((r - 1.0f) / 0.025f, 2.0f)) * smoothstep(-0.3f, 0.5f, -dx * 0.7f - dy * 0.6f);
            if (rim > 0.003f) {
                Rgba air = rgb(120, 190, 255);
                air.a = clamp01(rim);
                image_blend(image, x, y, c, 1);
                image_blend(image, x, y, air, 1);
            } else {
                image_set(image, x, y, c);
            }
        }
    }
    return image;
}

// A neon ring for tunnels: a thin white-hot line with a cyan and magenta glow that fades to
// transparent inside and outside. Drawn added to the frame, many copies make a tunnel.
Image neon_ring()
{
    constexpr int size = 256;
    constexpr float radius = 104;
    Image image = image_make(size, size, 4);
    const float centre = size / 2.0f;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const float fx = x + 0.5f - centre, fy = y + 0.5f - centre;
            const float d = std::hypot(fx, fy) - radius;
            const float angle = std::atan2(fy, fx);
            const float core = std::exp(-d * d / 4.0f);
            const float glow = std::exp(-d * d / 180.0f);
            // the glow turns from cyan to magenta around the ring
            Rgba c = mix(rgb(40, 230, 255), rgb(255, 60, 200), 0.5f + 0.5f * std::sin(angle * 2));
            c = mix(c, rgb(255, 255, 255), clamp01(core * 1.2f));
            // the edge of the picture must stay fully transparent
            c.a = clamp01(core + glow * 0.3f) * smoothstep(0, 10, std::min({float(x), float(y), size - 1.0f - x, size - 1.0f - y}));
            image_set(image, x, y, c);
        }
    }
    return image;
}

// A round glow for particles and flares: warm white, its alpha falling smoothly to zero at
// the edge of the picture.
Image glow_sprite()
{
    constexpr int size = 128;
    Image image = image_make(size, size, 4);
    const float centre = size / 2.0f;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const float r = std::hypot(x + 0.5f - centre, y + 0.5f - centre) / centre;
            if (r >= 1) continue;   // stays transparent black
            const float halo = std::pow(1 - r * r, 3.0f), core = std::exp(-r * r * 40.0f);
            Rgba c = mix(rgb(255, 214, 160), rgb(255, 255, 255), clamp01(core * 2));
            c.a = clamp01(halo * 0.8f + core * 0.2f);
            image_set(image, x, y, c);
        }
    }
    return image;
}

// A dusk landscape, 1024 x 512: sky, sun, three mountain ridges fading into the haze and a
// lake that mirrors them.
Image landscape()
{
    constexpr int width = 1024, height = 512, shore = 410;
    constexpr float sunX = 690, sunY = 250, sunRadius = 30;
    auto sky = [&](float x, float y) {
        const float t = clamp01(y / 330.0f);
        Rgba c = t < 0.6f ? mix(rgb(18, 28, 78), rgb(104, 84, 164), t / 0.6f)
                          : mix(rgb(104, 84, 164), rgb(255, 158, 96), (t - 0.6f) / 0.4f);
        const float d = std::hypot(x - sunX, y - sunY);
        c = add(c, rgb(255, 190, 120), 0.6f * std::exp(-d / 90.0f));
        if (d < sunRadius + 1) c = mix(c, rgb(255, 244, 214), clamp01(sunRadius + 1 - d));
        // streaks of cloud, stretched along the horizon
        const float cloud = smoothstep(0.55f, 0.8f, noise_fbm(x / 160.0f, y / 28.0f, 5, 7));
        return mix(c, mix(rgb(255, 190, 200), rgb(120, 90, 150), t), cloud * 0.55f * (1 - t * 0.6f));
    };
    struct Ridge {
        float base, amplitude, period;
        Rgba colour;
        uint32_t seed;
    };
    const Ridge ridges[] = {
        {345, 100, 260, rgb(186, 120, 150), 11},   // far: almost the colour of the haze
        {378, 90, 190, rgb(96, 64, 118), 12},
        {410, 70, 130, rgb(30, 28, 58), 13},       // near: dark
    };
    auto scene = [&](float x, float y) {
        Rgba c = sky(x, y);
        for (const Ridge& r : ridges) {
            const float top = r.base - r.amplitude * noise_fbm(x / r.period, 0.5f, 6, r.seed);
            if (y < top - 1) continue;
            const float inside = clamp01((y - top) / 120.0f);
            Rgba rock = mix(r.colour, mix(r.colour, rgb(0, 0, 0), 0.5f), inside);
            c = mix(c, rock, clamp01(y - top + 0.5f));
        }
        return c;
    };

    Image image = image_make(width, height, 3);
    fill(image, [&](int ix, int iy) {
        const float x = ix + 0.5f, y = iy + 0.5f;
        if (y < shore) return scene(x, y);
        // the lake: the scene upside down, darker with depth, broken by ripples
        const float depth = (y - shore) / (height - shore);
        const float ripple = (noise_fbm(x / 90.0f, y / 3.0f, 3, 21) - 0.5f) * 18.0f * (0.3f + depth);
        return mix(scene(x + ripple, 2 * shore - y), rgb(10, 12, 34), 0.3f + 0.5f * depth);
    });
    return image;
}

// A night sky for a sky box: the one picture goes on all six faces of the cube, so the
// nebula fades into a plain dark blue at the borders, where the faces meet, and the stars
// are spread evenly.
Image night_sky()
{
    constexpr int size = 512;
    Image image = image_make(size, size, 3);
    const Rgba base = rgb(6, 8, 22);
    fill(image, [&](int x, int y) {
        const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
        const float edge = smoothstep(0.0f, 0.3f, std::min(std::min(u, 1 - u), std::min(v, 1 - v)));
        const float cloud = smoothstep(0.45f, 0.85f, noise_fbm(u * 5, v * 5, 6, 31)) * edge;
        const float hue = smoothstep(0.35f, 0.65f, noise_fbm(u * 3 + 7, v * 3, 4, 32));
        Rgba c = mix(base, mix(rgb(120, 40, 150), rgb(30, 130, 150), hue), cloud * 0.8f);
        const float star = noise_hash(x, y, 33);
        if (star > 0.9965f) {
            const float brightness = (star - 0.9965f) / 0.0035f;
            c = mix(c, mix(rgb(170, 190, 255), rgb(255, 250, 235), brightness), 0.4f + 0.6f * brightness);
        }
        return c;
    });
    return image;
}

// A sprite for the particle sections, 64 x 64: white, so that the colour each sprite is
// given shows as it is (the particle sections modulate their sprite picture by it), with a
// bright core and a soft halo falling to nothing at the edge. The particle sections have a
// picture of their own because sections that name the same file share one texture, with
// the texture settings of whichever loaded it last: glow.tga, shared with the picture
// sections that draw it as it is, would lose the sprites' colours.
Image spark_sprite()
{
    constexpr int size = 64;
    Image image = image_make(size, size, 4);
    const float centre = size / 2.0f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float r = std::hypot(x + 0.5f - centre, y + 0.5f - centre) / centre;
            if (r >= 1) continue;   // stays transparent black
            const float halo = std::pow(1 - r * r, 2.5f), core = std::exp(-r * r * 30.0f);
            image_set(image, x, y, {1, 1, 1, clamp01(halo * 0.6f + core * 0.4f)});
        }
    return image;
}

// The title's letters for particles, 160 x 64: every pixel brighter than a threshold becomes
// one sprite (particleTex), so the letters are solid white to ice blue on black, without
// the logo's glow (which would turn into a cloud of dim sprites). About 2,500 bright pixels.
Image logo_dots()
{
    constexpr int width = 160, height = 64;
    const int titleHeight = fitting_height(kTitle, 60, 150);
    constexpr int baseline = 52;
    Mask letters = text_mask(width, height, kTitleFontPath, kTitle, titleHeight, titleHeight, width / 2.0f, baseline);
    Image image = image_make(width, height, 3);
    fill(image, [&](int x, int y) {
        const float shade = clamp01(float(y - (baseline - titleHeight * 0.73f)) / (titleHeight * 0.73f));
        const Rgba face = mix(rgb(255, 255, 255), rgb(120, 210, 255), shade);
        // coverage below a half stays black: the letters' edges give no half-lit sprites
        const float inside = letters.at(x, y) >= 0.5f ? 1.0f : 0.0f;
        return Rgba{face.r * inside, face.g * inside, face.b * inside, 1};
    });
    return image;
}

// A normal map of a cratered moon for the bump render mode, 512 x 256, wrapping around
// from its right edge to its left (it goes once around a sphere). The heights are craters
// (a bowl with a raised rim) on rolling noise; the normal of each pixel is stored as
// r, g, b = 0.5 + 0.5 * (x, y, z), z pointing out of the surface, x along the picture's
// columns and y up the picture.
Image moon_normals()
{
    constexpr int width = 512, height = 256, craters = 70;
    Mask ground = mask_make(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // noise sampled around a circle, so that column 0 follows column width - 1
            const float a = 2 * 3.14159265f * x / width;
            ground.at(x, y) = 0.6f * noise_fbm(4 + 3 * std::cos(a), y / 32.0f + 3 * std::sin(a), 5, 51);
        }
    for (int i = 0; i < craters; i++) {
        const float cx = noise_hash(i, 0, 52) * width, cy = 16 + noise_hash(i, 1, 52) * (height - 32);
        const float radius = 5 + 28 * std::pow(noise_hash(i, 2, 52), 2.5f);
        const int reach = int(radius * 1.6f) + 1;
        for (int dy = -reach; dy <= reach; dy++)
            for (int dx = -reach; dx <= reach; dx++) {
                const int y = int(cy) + dy;
                if (y < 0 || y >= height) continue;
                const int x = ((int(cx) + dx) % width + width) % width;
                const float d = std::hypot(float(dx), float(dy)) / radius;
                // a bowl inside, a rim around d = 1, flat beyond d = 1.6
                const float bowl = d < 1 ? d * d - 1 : 0;
                const float rim = 0.35f * std::exp(-std::pow((d - 1) / 0.25f, 2.0f));
                ground.at(x, y) += (bowl + rim) * radius / 10.0f;
            }
    }
    constexpr float kSteep = 2.5f;   // how strongly a height step tilts the normal
    Image image = image_make(width, height, 3);
    fill(image, [&](int x, int y) {
        const float east = ground.at((x + 1) % width, y), west = ground.at((x + width - 1) % width, y);
        const float north = ground.at(x, std::max(y - 1, 0)), south = ground.at(x, std::min(y + 1, height - 1));
        const float nx = -(east - west) * kSteep, ny = (north - south) * kSteep, nz = 1;
        const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
        return Rgba{0.5f + 0.5f * nx / l, 0.5f + 0.5f * ny / l, 0.5f + 0.5f * nz / l, 1};
    });
    return image;
}

// A colour ramp for the cell render mode, 64 x 1: the sphere-mapped coordinate of a
// surface's normal picks a colour along the row, so a shape drawn with it shows a few flat
// bands, like a cartoon: deep violet at the rim (s near 0 and 1), magenta, then a light
// pink in the middle, where the surface faces the viewer.
Image toon_ramp()
{
    constexpr int width = 64;
    Image image = image_make(width, 1, 3);
    for (int x = 0; x < width; x++) {
        const float centre = 1 - std::abs((x + 0.5f) / width - 0.5f) * 2;   // 0 at the ends, 1 in the middle
        const Rgba c = centre < 0.3f ? rgb(48, 16, 96) : centre < 0.65f ? rgb(190, 40, 150) : centre < 0.9f ? rgb(255, 120, 190) : rgb(255, 225, 240);
        image_set(image, x, 0, c);
    }
    return image;
}

}   // namespace

std::vector<std::string> sample_write_pictures(const std::string& folder)
{
    const std::string dir = folder + "/data/pictures";
    std::filesystem::create_directories(dir);
    const LoadingTitle title = loading_title();
    const std::pair<const char*, Image> pictures[] = {
        {"loading_background.tga", loading_background(title)},
        {"loading_overlay.tga", loading_overlay(title)},
        {"logo.tga", logo()},
        {"planet.tga", planet()},
        {"ring.tga", neon_ring()},
        {"glow.tga", glow_sprite()},
        {"landscape.tga", landscape()},
        {"night_sky.tga", night_sky()},
        {"logo_dots.tga", logo_dots()},
        {"spark.tga", spark_sprite()},
        {"moon_normals.tga", moon_normals()},
        {"toon_ramp.tga", toon_ramp()},
    };
    std::vector<std::string> written;
    for (const auto& [name, image] : pictures) {
        written.push_back(dir + "/" + name);
        image_save_tga(image, written.back());
    }
    return written;
}
