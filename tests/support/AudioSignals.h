// Test signals and their measurements for the audio tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace kvtest {

// Writes `frames` interleaved stereo frames of a sine tone, continuing from `phase` (radians).
inline void fillSine(float *out, std::size_t frames, double frequency, double amplitude, int rate, double &phase)
{
    const double step = 2.0 * M_PI * frequency / rate;
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(phase));
        out[2 * i] = v;
        out[2 * i + 1] = v;
        phase += step;
        if (phase > 2.0 * M_PI)
            phase -= 2.0 * M_PI;
    }
}

// The left channel of interleaved stereo samples.
inline std::vector<float> leftChannel(const std::vector<float> &stereo, std::size_t from = 0,
                                      std::size_t frames = std::size_t(-1))
{
    std::vector<float> out;
    for (std::size_t i = from; i < stereo.size() / 2 && out.size() < frames; ++i)
        out.push_back(stereo[2 * i]);
    return out;
}

inline double rms(const std::vector<float> &mono)
{
    double sum = 0;
    for (float v : mono)
        sum += double(v) * v;
    return mono.empty() ? 0.0 : std::sqrt(sum / double(mono.size()));
}

// Frequency from the rising zero crossings between the first and the last one.
inline double zeroCrossingFrequency(const std::vector<float> &mono, int rate)
{
    std::ptrdiff_t first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0.0f && mono[i] >= 0.0f) {
            if (first < 0)
                first = std::ptrdiff_t(i);
            else
                ++crossings;
            last = std::ptrdiff_t(i);
        }
    }
    if (crossings == 0)
        return 0.0;
    return double(crossings) * rate / double(last - first);
}

// Relative power at one frequency (Goertzel), normalised so a full-scale sine gives about 0.25.
inline double goertzelPower(const std::vector<float> &mono, double frequency, int rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : mono) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    const double n = double(mono.size());
    return n > 0 ? power / (n * n) : 0.0;
}

} // namespace kvtest
