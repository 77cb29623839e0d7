#include "replay/Replay.h"
#include "platform/core/Time.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace replay {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'T', 'R', 'P', 'L', 'A', 'Y'};
// Counts the bytes from the magic through the packed size: 84 up to the end of the pose hash, then
// four 32-bit counts. A new header field has to raise it.
constexpr std::size_t kHeaderSize = 100;
// Longer than any attempt can be: an hour at 240 frames a second.
constexpr std::uint32_t kMaxFrames = 864'000;
// Only used to refuse a header whose step count could not come from its frame count.
constexpr std::uint32_t kMaxStepsPerFrame = 8;

std::int8_t toQ(float v, float lo, float hi) {
    if (!(v == v)) v = 0.0f; // NaN drives as nothing
    return std::int8_t(std::lround(std::clamp(v, lo, hi) * 127.0f));
}

// ---- little-endian writing and bounds-checked reading ----------------------------------------

struct Writer {
    std::vector<std::uint8_t> out;
    // The width in the file is the width of T, which is why encode casts its arguments: without
    // the cast a plain int would take four bytes.
    template <class T> void put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof v);
        if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof v);
        out.insert(out.end(), b, b + sizeof v);
    }
    // Seven bits per byte, lowest first, with the top bit set when more follow. 300 becomes 0xAC
    // 0x02.
    void varint(std::uint32_t v) {
        while (v >= 0x80) {
            out.push_back(std::uint8_t(v | 0x80));
            v >>= 7;
        }
        out.push_back(std::uint8_t(v));
    }
};

// A failed read sets ok to false for good and returns zero, so a caller can read several fields in
// a row and check ok once at the end.
struct Reader {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;
    bool ok = true;
    // at does not pass the end of the input, so the subtraction cannot wrap. Comparing at + n
    // instead could overflow.
    bool has(std::size_t n) const { return ok && in.size() - at >= n; }
    template <class T> T get() {
        T v{};
        if (!has(sizeof v)) {
            ok = false;
            return v;
        }
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, in.data() + at, sizeof v);
        if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof v);
        std::memcpy(&v, b, sizeof v);
        at += sizeof v;
        return v;
    }
    std::uint32_t varint() {
        std::uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (!has(1)) break;
            std::uint8_t b = in[at++];
            // The fifth byte has room for only four more bits. The mask also covers the
            // continuation bit, so a sixth byte is refused as well.
            if (shift == 28 && (b & 0xf0)) break; // more than 32 bits
            v |= std::uint32_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
};

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; replays are far smaller, but stay correct regardless.
    std::size_t done = 0;
    while (done < bytes.size()) {
        uInt n = uInt(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        // Feeding the running value back in gives the same checksum as a single pass over all
        // bytes.
        crc = crc32(crc, bytes.data() + done, n);
        done += n;
    }
    return std::uint32_t(crc);
}

// The timeline before it is deflated: the frame steps as runs, then each input channel as the
// change from the frame before (mostly zero, which deflates to almost nothing), then the presses.
std::vector<std::uint8_t> rawTimeline(const std::vector<Frame>& frames) {
    Writer w;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs; // length, dt bits
    for (const Frame& f : frames) {
        // Steps are compared and stored as bit patterns, so playback gets exactly the float that
        // was recorded, with no rounding.
        std::uint32_t bits = std::bit_cast<std::uint32_t>(f.dt);
        if (!runs.empty() && runs.back().second == bits)
            ++runs.back().first;
        else
            runs.push_back({1, bits});
    }
    w.varint(std::uint32_t(runs.size()));
    for (auto [n, bits] : runs) {
        w.varint(n);
        w.put(bits);
    }
    auto column = [&](auto value) {
        std::uint8_t last = 0;
        for (const Frame& f : frames) {
            std::uint8_t v = std::uint8_t(value(f));
            // The difference wraps modulo 256 and the reader's sum wraps back. Steering from 100
            // to -100 stores 56, and 100 + 56 = 156 is -100 again as a signed byte.
            w.out.push_back(std::uint8_t(v - last));
            last = v;
        }
    };
    column([](const Frame& f) { return f.input.steer; });
    column([](const Frame& f) { return f.input.throttle; });
    column([](const Frame& f) { return f.input.brake; });
    column([](const Frame& f) { return f.input.handbrake ? 1 : 0; });
    std::uint32_t presses = 0;
    for (const Frame& f : frames)
        presses += f.presses ? 1 : 0;
    w.varint(presses);
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].presses) continue;
        // Presses in frames 10 and 25 are stored with gaps 10 and 15. The first gap counts from
        // frame 0 and may be zero; later ones cannot be.
        w.varint(i - last);
        w.out.push_back(frames[i].presses);
        last = i;
    }
    // A member of a local is not moved on return by itself, so without the move the whole buffer
    // would be copied.
    return std::move(w.out);
}

std::string parseTimeline(std::span<const std::uint8_t> raw, std::uint32_t frameCount,
                          std::vector<Frame>& out) {
    Reader r{raw};
    out.assign(frameCount, Frame{});
    std::uint32_t runs = r.varint();
    if (!r.ok || runs > frameCount) return "damaged replay: bad count of frame-step runs";
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < runs; ++i) {
        std::uint32_t n = r.varint();
        float dt = std::bit_cast<float>(r.get<std::uint32_t>());
        if (!r.ok || n == 0 || n > frameCount - at) return "damaged replay: bad frame-step run";
        // The window never steps a frame longer than this, so no honest replay holds one.
        if (!(dt >= 0.0f && dt <= eng::kLongestFrame)) return "damaged replay: a frame step out of range";
        for (std::uint32_t k = 0; k < n; ++k)
            out[at + k].dt = dt;
        at += n;
    }
    if (at != frameCount) return "damaged replay: frame-step runs do not cover the frames";
    if (!r.has(std::size_t(frameCount) * 4)) return "damaged replay: input columns cut short";
    const std::uint8_t* col = raw.data() + r.at;
    std::uint8_t steer = 0, throttle = 0, brake = 0, hand = 0;
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        steer = std::uint8_t(steer + col[i]);
        throttle = std::uint8_t(throttle + col[frameCount + i]);
        brake = std::uint8_t(brake + col[2 * std::size_t(frameCount) + i]);
        hand = std::uint8_t(hand + col[3 * std::size_t(frameCount) + i]);
        if (steer == 0x80 || throttle == 0x80 || brake > 127 || hand > 1)
            return "damaged replay: an input out of range";
        out[i].input = {std::int8_t(steer), std::int8_t(throttle), brake, hand == 1};
    }
    r.at += std::size_t(frameCount) * 4;
    std::uint32_t presses = r.varint();
    if (!r.ok || presses > frameCount) return "damaged replay: bad count of presses";
    std::uint32_t frame = 0;
    for (std::uint32_t i = 0; i < presses; ++i) {
        std::uint32_t gap = r.varint();
        std::uint8_t mask = r.get<std::uint8_t>();
        if (!r.ok || gap > frameCount - 1 - frame || (i > 0 && gap == 0)) return "damaged replay: bad press";
        frame += gap;
        if (mask == 0 || (mask & ~kKnownPresses)) return "damaged replay: an unknown press";
        out[frame].presses = mask;
    }
    if (r.at != raw.size()) return "damaged replay: the timeline has bytes left over";
    return {};
}

} // namespace

// The off-road distance is not stored in the file, so a decoded record cannot match on it. It is
// copied over here, and the other fields are left to the comparison.
bool sameRecord(const Outcome& played, const Outcome& recorded) {
    Outcome p = played;
    p.offRoadMm = recorded.offRoadMm;
    return p == recorded;
}

FrameInput quantize(const eng::VehicleAxes& a) {
    FrameInput q;
    q.steer = toQ(a.steer, -1.0f, 1.0f);
    q.throttle = toQ(a.throttle, -1.0f, 1.0f);
    // The lower limit of 0 keeps the result within 0 to 127, so the cast to unsigned does not
    // wrap.
    q.brake = std::uint8_t(toQ(a.brake, 0.0f, 1.0f));
    q.handbrake = a.handbrake;
    return q;
}

// The inverse of quantize, up to rounding: 0.5 comes back as 64/127, about 0.504. Quantizing the
// result again gives the same integers, so nothing drifts on a second pass.
eng::VehicleAxes axesOf(const FrameInput& in) {
    eng::VehicleAxes a;
    a.steer = float(in.steer) / 127.0f;
    a.throttle = float(in.throttle) / 127.0f;
    a.brake = float(in.brake) / 127.0f;
    a.handbrake = in.handbrake;
    return a;
}

std::vector<std::uint8_t> encode(const Replay& r) {
    std::vector<std::uint8_t> raw = rawTimeline(r.frames);
    // The worst-case size goes in, and compress2 replaces it with the size really used, to which
    // the buffer is then cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        packedSize = 0; // cannot happen with a big enough buffer; the reader would refuse the file
    packed.resize(packedSize);

    Writer w;
    w.out.reserve(kHeaderSize + r.marks.size() * 8 + packed.size() + 4);
    for (char c : kMagic)
        w.out.push_back(std::uint8_t(c));
    w.put(kFormatVersion);
    // Bit 0 marks an autopilot run. decode refuses the other bits, so a new flag needs handling
    // there as well.
    w.put(std::uint16_t(r.autopilot ? 1 : 0));
    w.put(r.simVersion);
    w.put(r.contentHash);
    w.put(std::uint8_t(r.level));
    w.put(std::uint8_t(r.vehicle));
    w.put(r.scene);
    // A filler byte, read and dropped by decode; the same goes for the two zero fields after the
    // result.
    w.put(std::uint8_t(0));
    w.put(r.hillsSeed);
    w.put(r.mountainsSeed);
    w.put(r.startTime);
    w.put(r.physicsPhase);
    const Outcome& o = r.outcome;
    w.put(std::uint8_t(o.result));
    w.put(std::uint8_t(0));
    w.put(std::uint16_t(0));
    w.put(o.finishMs);
    w.put(std::int32_t(o.checkpoints));
    w.put(std::int32_t(o.coins));
    w.put(o.distanceMm);
    w.put(o.steps);
    w.put(o.poseHash);
    w.put(std::uint32_t(r.frames.size()));
    w.put(std::uint32_t(r.marks.size()));
    w.put(std::uint32_t(raw.size()));
    w.put(std::uint32_t(packed.size()));
    for (std::uint64_t m : r.marks)
        w.put(m);
    w.out.insert(w.out.end(), packed.begin(), packed.end());
    // Covers every byte before it, so it has to be written last.
    w.put(crcOf(w.out));
    return std::move(w.out);
}

Decoded decode(std::span<const std::uint8_t> bytes) {
    Decoded d;
    auto refuse = [&](std::string why) {
        d.error = std::move(why);
        return d;
    };
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 8) != 0) return refuse("not a replay file");
    if (bytes.size() < kHeaderSize + 4) return refuse("damaged replay: cut short");
    Reader r{bytes.first(bytes.size() - 4)};
    r.at = 8;
    std::uint16_t format = r.get<std::uint16_t>();
    if (format != kFormatVersion)
        return refuse("replay format " + std::to_string(format) + " is not one this game reads (it reads " +
                      std::to_string(kFormatVersion) + ")");
    Reader tail{bytes.last(4)};
    if (tail.get<std::uint32_t>() != crcOf(bytes.first(bytes.size() - 4)))
        return refuse("damaged replay: the checksum does not match");

    Replay out;
    std::uint16_t flags = r.get<std::uint16_t>();
    if (flags & ~1u) return refuse("damaged replay: unknown flags");
    out.autopilot = flags & 1;
    out.simVersion = r.get<std::uint32_t>();
    out.contentHash = r.get<std::uint64_t>();
    out.level = r.get<std::uint8_t>();
    out.vehicle = r.get<std::uint8_t>();
    out.scene = r.get<std::uint8_t>();
    const std::uint8_t pad27 = r.get<std::uint8_t>();
    out.hillsSeed = r.get<std::uint32_t>();
    out.mountainsSeed = r.get<std::uint32_t>();
    out.startTime = r.get<double>();
    out.physicsPhase = r.get<double>();
    Outcome& o = out.outcome;
    std::uint8_t result = r.get<std::uint8_t>();
    const std::uint8_t pad53 = r.get<std::uint8_t>();
    const std::uint16_t pad54 = r.get<std::uint16_t>();
    o.finishMs = r.get<std::uint32_t>();
    o.checkpoints = r.get<std::int32_t>();
    o.coins = r.get<std::int32_t>();
    o.distanceMm = r.get<std::uint32_t>();
    o.steps = r.get<std::uint32_t>();
    o.poseHash = r.get<std::uint64_t>();
    std::uint32_t frameCount = r.get<std::uint32_t>();
    std::uint32_t markCount = r.get<std::uint32_t>();
    std::uint32_t rawSize = r.get<std::uint32_t>();
    std::uint32_t packedSize = r.get<std::uint32_t>();
    if (!r.ok) return refuse("damaged replay: cut short");
    // Padding is written as zero; anything else makes another file of the same run.
    if (pad27 || pad53 || pad54) return refuse("damaged replay: padding is not zero");
    o.level = out.level;
    o.vehicle = out.vehicle;

    if (out.level < 1 || out.scene > 1) return refuse("damaged replay: no such level or scene");
    if (result > 2) return refuse("damaged replay: unknown result");
    o.result = Result(result);
    if (!(std::isfinite(out.startTime) && out.startTime >= 0.0 && out.startTime < 1e9))
        return refuse("damaged replay: bad start time");
    if (!(out.physicsPhase >= 0.0 && out.physicsPhase < 1.0))
        return refuse("damaged replay: bad physics phase");
    if (frameCount == 0 || frameCount > kMaxFrames) return refuse("damaged replay: bad frame count");
    if (o.steps > std::uint64_t(frameCount) * kMaxStepsPerFrame)
        return refuse("damaged replay: bad step count");
    if (markCount != o.steps / kMarkSteps) return refuse("damaged replay: bad count of hash marks");
    // Every frame takes four input bytes; runs and presses take at most ten more.
    const std::uint64_t most = 10 + std::uint64_t(frameCount) * 24;
    if (rawSize < std::uint64_t(frameCount) * 4 || rawSize > most)
        return refuse("damaged replay: bad timeline size");
    if (!r.has(std::size_t(markCount) * 8)) return refuse("damaged replay: hash marks cut short");
    out.marks.resize(markCount);
    for (auto& m : out.marks)
        m = r.get<std::uint64_t>();
    if (bytes.size() - 4 - r.at != packedSize)
        return refuse("damaged replay: the timeline's length does not match");

    std::vector<std::uint8_t> raw(rawSize);
    uLongf got = rawSize;
    int z = uncompress(raw.data(), &got, bytes.data() + r.at, packedSize);
    if (z != Z_OK || got != rawSize) return refuse("damaged replay: the timeline does not unpack");
    std::string err = parseTimeline(raw, frameCount, out.frames);
    if (!err.empty()) return refuse(err);
    d.replay = std::move(out);
    return d;
}

FileRead readFile(const std::filesystem::path& path) {
    FileRead out;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        out.error = "there is no such file";
        return out;
    }
    if (!std::filesystem::is_regular_file(status)) {
        out.error = "it is not a file";
        return out;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        out.error = "it cannot be read";
        return out;
    }
    std::uint8_t buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        if (out.bytes.size() + n > kMaxFileBytes) {
            out.error = "it is larger than any replay";
            break;
        }
        out.bytes.insert(out.bytes.end(), buf, buf + n);
    }
    if (out.error.empty() && std::ferror(f)) out.error = "it cannot be read";
    std::fclose(f);
    if (!out.error.empty()) out.bytes.clear();
    return out;
}

// Returns an empty string when the replay fits this game. The simulation version is compared
// first, as it is part of the content hash and would otherwise show up only as other content.
std::string checkVersions(const Replay& r, std::uint64_t contentHash) {
    if (r.simVersion != kSimulationVersion)
        return "replay of simulation version " + std::to_string(r.simVersion) +
               "; this game simulates version " + std::to_string(kSimulationVersion);
    if (r.contentHash != contentHash) {
        // The text takes 92 characters with both hashes at 16 digits, so it fits.
        char buf[120];
        std::snprintf(buf, sizeof buf,
                      "replay made with other content (content hash %016llx, this game's %016llx)",
                      (unsigned long long)r.contentHash, (unsigned long long)contentHash);
        return buf;
    }
    return {};
}

} // namespace replay
