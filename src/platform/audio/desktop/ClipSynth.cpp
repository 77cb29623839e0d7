#include "platform/audio/desktop/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng::desktop {

namespace {

constexpr float kTau = 6.28318530718f;

struct Noise {
    std::uint32_t state;
    float next() {
        // The multiply and add wrap modulo 2^32. The low eight bits, the least random in such a
        // generator, are dropped; the other 24 divided by 2^23 give 0 to just under 2, so the
        // result lies in [-1, 1).
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.0f;
    }
};

float midi(int note) {
    // Equal temperament: note 69 is 440 Hz and twelve notes double the frequency, so 81 gives 880
    // and 57 gives 220.
    return 440.0f * std::pow(2.0f, float(note - 69) / 12.0f);
}

// Every harmonic is a whole multiple of a frequency that fits the loop a whole number of times, so
// the end meets the start with no click.
SynthClip engineLoop(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate))};
    const float f = 50.0f; // firing pulses per second at idle
    const float amp[] = {1.0f, 0.55f, 0.42f, 0.25f, 0.18f, 0.12f, 0.08f, 0.05f};
    Noise n{7};
    float lp = 0;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        float s = 0;
        for (int k = 0; k < 8; ++k)
            s += amp[k] * std::sin(kTau * f * (k + 1) * t + k * 0.7f);
        // A rough edge on each firing pulse.
        float phase = std::fmod(f * t, 1.0f);
        // One-pole low-pass: lp moves a fifth of the way to each new noise value. The burst it
        // feeds is loudest as a pulse starts and is down to e^-6, about 0.25%, when the next
        // begins.
        lp += 0.2f * (n.next() - lp);
        s += lp * 0.6f * std::exp(-phase * 6.0f);
        // The harmonic weights add up to 2.65 and the noise adds at most 0.6, so this gain keeps
        // peaks below about 0.72 without a clamp.
        c.samples[i] = 0.22f * s;
    }
    return c;
}

SynthClip chime(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 1.4f))};
    const float notes[2][2] = {{midi(84), 0.0f}, {midi(91), 0.11f}}; // C6 then G6
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate, s = 0;
        for (auto& nt : notes) {
            float u = t - nt[1];
            if (u < 0) continue;
            // The gain climbs to full over 2.5 ms, so a note does not start with a click, while
            // the exponential lets it ring out.
            float env = std::exp(-u * 3.2f) * std::min(1.0f, u * 400.0f);
            // The upper partial is not a whole multiple of the note, which makes it sound like a
            // bell, and its extra decay makes it fade first.
            s += env *
                 (std::sin(kTau * nt[0] * u) + 0.35f * std::sin(kTau * nt[0] * 2.76f * u) * std::exp(-u * 6));
        }
        c.samples[i] = 0.3f * s;
    }
    return c;
}

SynthClip splash(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 1.2f))};
    Noise n{99};
    float lp = 0, lp2 = 0;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        // The filter closes as the splash ages, from 0.37 towards 0.02, so the noise turns from
        // bright to dull; running it twice makes the cut steeper.
        float cutoff = 0.35f * std::exp(-t * 2.5f) + 0.02f;
        lp += cutoff * (n.next() - lp);
        lp2 += cutoff * (lp - lp2);
        float env = std::min(1.0f, t * 60.0f) * std::exp(-t * 3.0f);
        // A few bubbles rising in pitch.
        float bubbles = 0;
        for (int b = 0; b < 5; ++b) {
            // Bubbles last 0.12 s and start 0.13 s apart, so they never overlap. The phase grows
            // with u squared, so the pitch climbs by 6000 Hz a second: bubble 0 goes from 300 to
            // 1020 Hz.
            float start = 0.08f + b * 0.13f, u = t - start;
            if (u > 0 && u < 0.12f)
                bubbles += std::sin(kTau * (300 + b * 90 + u * 3000) * u) * (1 - u / 0.12f);
        }
        c.samples[i] = std::clamp(1.8f * lp2 * env + 0.12f * bubbles, -1.0f, 1.0f);
    }
    return c;
}

SynthClip click(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 0.05f))};
    Noise n{3};
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        // The decay reaches e^-6 at the 50 ms end, so cutting the clip there is not heard.
        c.samples[i] = (0.5f * std::sin(kTau * 1800 * t) + 0.3f * n.next()) * std::exp(-t * 120.0f);
    }
    return c;
}

SynthClip coin(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 0.35f))};
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        float f = t < 0.07f ? midi(88) : midi(95);
        // u restarts when the second note begins at 70 ms, giving it its own 2 ms attack and its
        // own decay.
        float u = t < 0.07f ? t : t - 0.07f;
        c.samples[i] = 0.25f * std::sin(kTau * f * t) * std::exp(-u * 9.0f) * std::min(1.0f, u * 500.0f);
    }
    return c;
}

// A short dry tick, for a clock running out.
SynthClip tick(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 0.06f))};
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        c.samples[i] = 0.35f * std::sin(kTau * 1800.0f * t) * std::exp(-t * 90.0f);
    }
    return c;
}

// A start light's beep: a short one for each count, a longer one an octave up for the go.
SynthClip startBeep(int rate, float hz, float seconds) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * seconds))};
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        float envelope = std::min(1.0f, t * 400.0f) * std::min(1.0f, (seconds - t) * 40.0f);
        c.samples[i] = 0.3f * (std::sin(kTau * hz * t) + 0.3f * std::sin(kTau * 2.0f * hz * t)) * envelope;
    }
    return c;
}

// Sixteen seconds of an easy four-chord loop: pad, bass and a soft hat, every note inside the loop.
SynthClip music(int rate) {
    const float beat = 0.5f; // 120 beats a minute
    const int bars = 8, beatsPerBar = 4;
    SynthClip c{rate, std::vector<float>(std::size_t(rate * beat * beatsPerBar * bars))};
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}; // Am F C G
    const int bass[4] = {45, 41, 36, 43};
    Noise n{11};
    float hatLp = 0;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        int bar = int(t / (beat * beatsPerBar)) % bars;
        // A chord lasts two bars, or four seconds: at t = 9, bar is 4 and chord is 2, the C.
        int chord = (bar / 2) % 4;
        // Despite its name this runs over the chord's two bars, 0 to 4 s, as barLen does.
        float inBar = std::fmod(t, beat * beatsPerBar * 2);
        float barLen = beat * beatsPerBar * 2;
        float pad = 0;
        // Fades of a third of a second at both ends silence the pad at each chord change and at
        // the loop's seam.
        float padEnv = std::min(1.0f, inBar * 3.0f) * std::min(1.0f, (barLen - inBar) * 3.0f);
        for (int k = 0; k < 3; ++k) {
            float f = midi(chords[chord][k]);
            // The copy detuned by 0.3% drifts against the main tone, a slow beating of about 0.66
            // Hz at 220 Hz.
            pad += std::sin(kTau * f * t) + 0.3f * std::sin(kTau * f * 2.0f * t + 0.5f) +
                   0.5f * std::sin(kTau * f * 1.003f * t);
        }
        float inBeat = std::fmod(t, beat);
        // Ramps of 5 ms at both ends of the beat bring the bass to zero before its note can
        // change.
        float bassEnv = std::exp(-inBeat * 4.0f) * std::min(1.0f, inBeat * 200.0f) *
                        std::min(1.0f, (beat - inBeat) * 200.0f);
        float b = std::sin(kTau * midi(bass[chord]) * t) * bassEnv;
        // The half-beat shift puts the hat between beats: off is zero at 0.25 s, 0.75 s and so on.
        float off = std::fmod(t + beat * 0.5f, beat);
        hatLp += 0.6f * (n.next() - hatLp);
        // Subtracting the smoothed noise leaves its high part, the hiss of the hat.
        float hat = (n.next() - hatLp) * std::exp(-off * 40.0f) * std::min(1.0f, (beat - off) * 200.0f);
        c.samples[i] = 0.06f * pad * padEnv + 0.22f * b + 0.05f * hat;
    }
    return c;
}

// Tyres scrubbing: band-passed noise with a slow squeal on top, a loop whose volume follows the slide.
SynthClip skid(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate))};
    Noise n{21};
    float lp = 0, hp = 0, prev = 0;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        lp += 0.35f * (n.next() - lp);
        // Passes changes in lp and lets a steady level die away, which removes the low end. prev
        // must still hold the previous sample's lp, so it is updated afterwards.
        hp = 0.9f * (hp + lp - prev);
        prev = lp;
        // 12 cycles of squeal wobble and a 600 Hz tone fit the one-second loop exactly.
        float squeal = std::sin(kTau * 600.0f * t + 2.0f * std::sin(kTau * 12.0f * t));
        c.samples[i] = 0.35f * hp + 0.12f * squeal;
    }
    return c;
}

// Air rushing past: low-passed noise, a loop whose volume follows the speed.
SynthClip wind(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 2))};
    Noise n{5};
    float lp = 0, lp2 = 0;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        float gust = 0.75f + 0.25f * std::sin(kTau * 0.5f * t); // one gust per loop
        lp += 0.06f * (n.next() - lp);
        lp2 += 0.06f * (lp - lp2);
        c.samples[i] = std::clamp(2.2f * lp2 * gust, -1.0f, 1.0f);
    }
    return c;
}

// A hard landing: a low thud with a short rattle.
SynthClip thump(int rate) {
    SynthClip c{rate, std::vector<float>(std::size_t(rate * 0.4f))};
    Noise n{13};
    float lp = 0;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        float t = float(i) / rate;
        // The pitch drops quickly from 95 Hz and settles at 55 Hz.
        float f = 55.0f + 40.0f * std::exp(-t * 30.0f);
        lp += 0.1f * (n.next() - lp);
        c.samples[i] = std::clamp((0.8f * std::sin(kTau * f * t) + 0.5f * lp * std::exp(-t * 25.0f)) *
                                      std::exp(-t * 9.0f) * std::min(1.0f, t * 800.0f),
                                  -1.0f, 1.0f);
    }
    return c;
}

// WAV numbers are little-endian, so the low byte goes first whatever the host's byte order; put32
// likewise writes the low half first.
void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

std::map<std::string, SynthClip> synthesiseClips(int rate) {
    std::map<std::string, SynthClip> clips;
    clips["engine"] = engineLoop(rate);
    clips["chime"] = chime(rate);
    clips["splash"] = splash(rate);
    clips["click"] = click(rate);
    clips["coin"] = coin(rate);
    clips["tick"] = tick(rate);
    clips["start step"] = startBeep(rate, 660.0f, 0.18f);
    clips["start go"] = startBeep(rate, 1320.0f, 0.45f);
    clips["music"] = music(rate);
    clips["skid"] = skid(rate);
    clips["wind"] = wind(rate);
    clips["thump"] = thump(rate);
    return clips;
}

std::vector<unsigned char> toWav(const SynthClip& clip) {
    std::vector<unsigned char> out;
    std::uint32_t bytes = std::uint32_t(clip.samples.size() * 2);
    out.reserve(44 + bytes);
    for (char ch : std::string("RIFF"))
        out.push_back(ch);
    // This size leaves out the eight bytes of the tag and the size itself: 44 header bytes less 8
    // is 36, plus the samples.
    put32(out, 36 + bytes);
    for (char ch : std::string("WAVEfmt "))
        out.push_back(ch);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, std::uint32_t(clip.rate));
    // Bytes per second: one channel of two bytes per sample. It must agree with the block size and
    // bit depth written next.
    put32(out, std::uint32_t(clip.rate * 2));
    put16(out, 2);
    put16(out, 16);
    for (char ch : std::string("data"))
        out.push_back(ch);
    put32(out, bytes);
    // Clamping comes before the narrowing, so a peak beyond full scale flattens instead of
    // wrapping to the opposite sign. For example, 0.5 becomes 16384 and -1 becomes -32767.
    for (float s : clip.samples)
        put16(out, std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return out;
}

} // namespace eng::desktop
