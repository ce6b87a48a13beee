// Synthesises the game's sounds into a folder (the repository keeps them in assets/audio):
// short mono 16-bit files at 22050 Hz. Every noise comes from a fixed seed, so the files are the
// same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "audio/Wav.h"

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

// A small deterministic generator: the same noise on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // Unsigned overflow wraps by definition, which the generator relies on. The upper 24 bits are
    // used because the low bits of such a generator repeat in short cycles; they map to -1 up to
    // just below 1.
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

using Voice = std::function<double(double t, double length)>;

// Calls the voice once per sample in time order, so a voice may carry state from one sample to the
// next. tanh bends loud peaks smoothly, which keeps the output within plus or minus gain even for
// voices that exceed 1.
Engine::Audio::Pcm Render(double seconds, const Voice& voice, double gain = 0.8,
                          bool loop = false) {
    Engine::Audio::Pcm pcm;
    pcm.sampleRate = kRate;
    pcm.channels = 1;
    // Truncated to whole samples: 0.045 s is 992.25, so 992.
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    pcm.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        pcm.samples[i] = static_cast<float>(std::tanh(voice(t, seconds)) * gain);
    }
    // A few milliseconds of fade at both ends: no click when a sound starts or is cut. A loop
    // joins itself instead.
    const std::size_t fade = loop ? 0 : std::min<std::size_t>(frames / 4, kRate / 400);
    for (std::size_t i = 0; i < fade; ++i) {
        const auto g = static_cast<float>(i) / static_cast<float>(fade);
        pcm.samples[i] *= g;
        pcm.samples[frames - 1 - i] *= g;
    }
    return pcm;
}

// A phase that follows a frequency changing over time.
class Oscillator {
public:
    // Adds up small steps so that a changing frequency bends the wave without a jump; computing
    // the phase as frequency times time would shift it whenever the frequency moved. One
    // subtraction is enough while the frequency stays below the sample rate.
    double Step(double frequency) {
        phase_ += kTau * frequency / kRate;
        if (phase_ > kTau) {
            phase_ -= kTau;
        }
        return phase_;
    }

private:
    double phase_ = 0;
};

// At rate 9 about 11% of the level is left after 0.25 s.
double Decay(double t, double rate) {
    return std::exp(-t * rate);
}

// Glides by equal ratios, as pitch is heard: from 280 to 900 Hz the halfway point is about 502 Hz,
// not 590. Both ends must be positive.
double Chirp(double t, double length, double from, double to) {
    return from * std::pow(to / from, std::min(t / length, 1.0));
}

Engine::Audio::Pcm EngineHum() {
    // Whole cycles of every partial in one second, so the loop joins without a seam.
    return Render(
        1.0,
        [](double t, double) {
            double sum = 0;
            // Eight partials from 55 to 440 Hz, each weaker by its number; the phase offsets keep
            // them from all starting at zero together.
            for (int h = 1; h <= 8; ++h) {
                sum += std::sin(kTau * 55.0 * h * t + h * 0.7) / h;
            }
            const double throb = 0.8 + 0.2 * std::sin(kTau * 6.0 * t);
            return 0.9 * sum * throb;
        },
        0.6, true);
}

Engine::Audio::Pcm Jump() {
    Oscillator osc;
    // The oscillator is copied into the lambda, and mutable lets that copy advance from sample to
    // sample.
    return Render(0.25, [osc](double t, double length) mutable {
        const double f = Chirp(t, length, 280.0, 900.0);
        return 1.4 * std::sin(osc.Step(f)) * Decay(t, 9.0);
    });
}

Engine::Audio::Pcm Landing() {
    Oscillator osc;
    Noise noise(7);
    return Render(0.22, [osc, noise](double t, double length) mutable {
        // The noise dies faster than the thump: after 0.05 s it is at about 14% and the thump at
        // about 50%.
        const double thump = std::sin(osc.Step(Chirp(t, length, 110.0, 45.0))) * Decay(t, 14.0);
        return 1.8 * thump + 0.6 * noise.Next() * Decay(t, 40.0);
    });
}

Engine::Audio::Pcm Bump() {
    Oscillator osc;
    Noise noise(11);
    return Render(0.2, [osc, noise](double t, double) mutable {
        // Taking just the sign of the sine turns it into a square wave.
        const double body = std::sin(osc.Step(170.0)) > 0 ? 1.0 : -1.0;
        return (0.9 * body * Decay(t, 22.0) + 1.2 * noise.Next() * Decay(t, 30.0));
    });
}

Engine::Audio::Pcm TileDrop() {
    Oscillator osc;
    Noise noise(23);
    return Render(
        0.35,
        [osc, noise](double t, double length) mutable {
            // The arcsine of a sine folds into a triangle wave with peaks near 1.57, which the
            // tanh in Render then rounds off.
            const double tone = std::asin(std::sin(osc.Step(Chirp(t, length, 620.0, 180.0))));
            return (1.1 * tone + 0.15 * noise.Next()) * Decay(t, 8.0);
        },
        0.6);
}

Engine::Audio::Pcm Fall() {
    Oscillator osc;
    return Render(0.9, [osc](double t, double length) mutable {
        const double f = Chirp(t, length, 820.0, 110.0);
        const double wobble = 1.0 + 0.03 * std::sin(kTau * 9.0 * t);
        // The pitch sways by 3% nine times a second, while the level falls in a straight line to
        // zero at the end.
        return 1.2 * std::sin(osc.Step(f * wobble)) * (1.0 - t / length);
    });
}

Engine::Audio::Pcm Beep(double frequency, double seconds) {
    return Render(
        seconds,
        [frequency](double t, double length) {
            // Full level until the last thirtieth of a second, then a straight fall: a 0.15 s beep
            // starts to fade at about 0.117 s.
            const double envelope = std::min(1.0, (length - t) * 30.0);
            return 1.3 * std::sin(kTau * frequency * t) * envelope;
        },
        0.7);
}

Engine::Audio::Pcm Win() {
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    return Render(
        1.1,
        [notes](double t, double) {
            // A new note starts every 0.16 s. From 0.48 s on the index stays at 3, and the last
            // note rings out with a slower decay.
            const int index = std::min(3, static_cast<int>(t / 0.16));
            const double start = index * 0.16;
            const double local = t - start;
            const double f = notes[index];
            const double tone = std::sin(kTau * f * t) + 0.3 * std::sin(kTau * 2 * f * t);
            return 1.2 * tone * Decay(local, index == 3 ? 2.5 : 6.0);
        },
        0.7);
}

Engine::Audio::Pcm Click() {
    return Render(
        0.045, [](double t, double) { return 1.5 * std::sin(kTau * 1900.0 * t) * Decay(t, 90.0); },
        0.6);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: volteka-sounds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<std::pair<const char*, Engine::Audio::Pcm>> sounds = {
        {"engine.wav", EngineHum()},
        {"jump.wav", Jump()},
        {"landing.wav", Landing()},
        {"bump.wav", Bump()},
        {"tile-drop.wav", TileDrop()},
        {"fall.wav", Fall()},
        {"beep.wav", Beep(880.0, 0.15)},
        {"go.wav", Beep(1320.0, 0.4)},
        {"win.wav", Win()},
        {"click.wav", Click()},
    };
    bool ok = true;
    for (const auto& [name, pcm] : sounds) {
        // The write stands before the && so that an earlier failure does not skip the remaining
        // files; one failure still makes the exit code 1.
        ok = Engine::Audio::WriteWav16(folder / name, pcm) && ok;
        std::printf("%s: %.2f s\n", name, static_cast<double>(pcm.frames()) / kRate);
    }
    return ok ? 0 : 1;
}
