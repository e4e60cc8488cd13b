// Splines: keyed curves of up to 16 channels read from text files, evaluated as
// Kochanek-Bartels (cubic Hermite) curves through every key.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

constexpr int kSplineChannels = 16;

struct SplineKey {
    std::array<float, kSplineChannels> value{};
    float tension = 0, continuity = 0, bias = 0;
    int linear = 0;      // the segment ending at this key is a straight line
    float time = 0;      // seconds, set by the loading pass
};

struct Spline {
    std::vector<SplineKey> keys;   // in file order; the key count is keys.size()
    float duration = 0;            // seconds over which the keys are spread
    int channels = 0;              // numbers per key line
};

using SplineSample = std::array<float, kSplineChannels>;

struct FileImage;

std::unique_ptr<Spline> motion_load(const std::string& path);            // read a spline file; times left 0
std::unique_ptr<Spline> motion_parse(const FileImage& file);             // a spline file's bytes; messages name file.name
void motion_setDuration(Spline& spline, float duration);                 // spread the keys evenly over duration
void MotionCalcStep(const Spline* spline, float* out, float time);       // evaluate into out[0..channels)
