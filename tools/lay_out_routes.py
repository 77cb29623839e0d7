#!/usr/bin/env python3
"""Lays out each level's own route once and writes it into its file (data/levels/NN.json): the
control points of its closed centre line, its road's width and banking, the features along it, the
scenery beside it and the stretch a player remembers it by. The files stay the source of truth: run
this again only to lay the routes out afresh (their other fields are kept as they are).

Each route is a closed line round the middle of the level's ground: a wobbly ring of its own size,
centre and turn, with tongues that fold the road into hairpins (on the mountains, and more of them on
the later levels everywhere) and winding that tightens its bends as the levels climb. Its length is chosen
for the share of the time limit the level should take (`--scale` files from a measured run adjust it),
and no two levels' driven stretches run within 10 m of each other for long.

Usage: tools/lay_out_routes.py [--levels DIR] [--scale FILE] [--only N,...] [--seed S] [--bends N:F:W]
       [--stretch N:FACTOR] [--shift N:X:Z] [--features] [--medals FILE] [--report]
"""
import argparse
import json
import math
import os
import random
import sys

HILLS, MOUNTAINS = "GamePlay", "Challenge"
WAYPOINTS = {HILLS: 152, MOUNTAINS: 200}
REACH = 780.0  # the farthest a control point may lie from the middle (the files allow 800)

# The share of its limit each level should take at a strong player's pace: it climbs through both
# scenes in runs of harder levels, each about 3 points past the last, with a lighter one after each run
# (and where the mountains begin).
TARGET_SHARE = {
    1: 50, 2: 53, 3: 56, 4: 59, 5: 55, 6: 58, 7: 61, 8: 64, 9: 60, 10: 63, 11: 66, 12: 62, 13: 65, 14: 68,
    15: 63, 16: 66, 17: 69, 18: 72, 19: 68, 20: 71, 21: 74, 22: 70, 23: 73, 24: 76, 25: 79, 26: 76,
    27: 79, 28: 76,
}

# What each level is: its character and the stretch it is remembered by.
CHARACTER = {
    1: ("meadow", "the meadow crests"), 2: ("forest", "the forest lane"),
    3: ("lakeside", "the lake crossing"), 4: ("ridge", "the ridge jumps"),
    5: ("meadow", "the long meadow"), 6: ("forest", "the pine tunnel"),
    7: ("lakeside", "the shore ford"), 8: ("ridge", "the ridge road"),
    9: ("forest", "the birch hollow"), 10: ("lakeside", "the twin fords"),
    11: ("meadow", "the rolling fields"), 12: ("ridge", "the skyline crests"),
    13: ("forest", "the dark wood"), 14: ("lakeside", "the reed crossing"),
    15: ("switchbacks", "the first switchbacks"), 16: ("pass", "the narrow pass"),
    17: ("ridge", "the ridge jumps"), 18: ("snowfield", "the snowfield"),
    19: ("switchbacks", "the zigzag climb"), 20: ("pass", "the hill drop"),
    21: ("ridge", "the kicker run"), 22: ("snowfield", "the frozen ford"),
    23: ("switchbacks", "the hairpin stair"), 24: ("pass", "the saddle"),
    25: ("ridge", "the cliff drops"), 26: ("snowfield", "the white pass"),
    27: ("switchbacks", "the long switchbacks"), 28: ("pass", "the grand traverse"),
}

# How much the later levels fold and wind: more hairpins and tighter bends as the levels climb, so
# that a clean line matters more than the top speed. Hairpins a level has beyond its character's, and
# the winding added to its bends.
FOLDS = {level: (0 if level < 5 else 1 if level < 10 else 2) if level < 15 else
         (0 if level < 19 else 1 if level < 24 else 2) for level in TARGET_SHARE}
TWIST = {level: round(0.05 * (share - 50) / 29, 3) for level, share in TARGET_SHARE.items()}

SCENERY_OF = {"meadow": "meadow", "forest": "forest", "lakeside": "lakeside", "ridge": "ridge",
              "switchbacks": "forest", "pass": "ridge", "snowfield": "snowfield"}


def ring(level, kind, length, rng, stretch, bendier=0.0, folds=0, twist=0.0):
    """Dense points (about 1 m apart) of a closed line of about `length` metres, and where its
    tongues' tips lie (as shares of the way round). `folds` more tongues than its character has fold
    the drive into hairpins, and `twist` winds it into tighter bends."""
    n_lobes = rng.choice([3, 4, 5])
    phases = [rng.uniform(0, 2 * math.pi) for _ in range(4)]
    wobble = rng.uniform(0.10, 0.16)
    detail_lobes = rng.choice([7, 9, 11, 13]) if kind == HILLS else rng.choice([11, 13, 15, 17])
    detail = (rng.uniform(0.03, 0.06) if kind == HILLS else rng.uniform(0.06, 0.09)) + bendier + twist
    detail_lobes += 2 * int(round(twist * 100))
    turn = rng.uniform(0, 2 * math.pi)
    sense = rng.choice([1, -1])
    tongues = []
    character = CHARACTER[level][0]
    count = folds
    if kind == MOUNTAINS:
        count += {"switchbacks": 4, "pass": 2, "ridge": 1, "snowfield": 2}[character]
    if count:
        for k in range(count):
            # Spread over the middle of the drive, outward or inward.
            share = 0.15 + 0.7 * (k + 0.5) / count + rng.uniform(-0.03, 0.03)
            tongues.append(((stretch[0] + share * (stretch[1] - stretch[0])) % 1.0, rng.choice([1, -1])))

    def radius_at(a, scale):
        r = 1 + wobble * math.sin(n_lobes * a + phases[0]) + wobble * 0.5 * math.sin(
            (n_lobes + 2) * a + phases[1]) + wobble * 0.25 * math.cos(2 * a + phases[2]) + detail * math.sin(
                detail_lobes * a + phases[3])
        r *= scale
        for at, out in tongues:
            d = (a / (2 * math.pi) - at + 0.5) % 1.0 - 0.5
            width = 55.0 / scale  # radians: legs about 110 m apart at their foot
            r += out * 110.0 * math.exp(-(d * 2 * math.pi / width) ** 2)
        return r

    def line(scale):
        pts = []
        for i in range(4000):
            a = 2 * math.pi * i / 4000
            r = radius_at(a, scale)
            ang = sense * a + turn
            pts.append((r * math.cos(ang), r * math.sin(ang)))
        return pts

    scale = length / (2 * math.pi)
    for _ in range(30):
        pts = line(scale)
        got = perimeter(pts)
        scale *= length / got
    pts = line(scale)
    centre = (rng.uniform(-1, 1), rng.uniform(-1, 1))
    far = max(max(abs(x), abs(z)) for x, z in pts)
    room = REACH - far
    if room < 0:
        return None, []
    pts = [(x + centre[0] * room, z + centre[1] * room) for x, z in pts]
    tips = []
    for at, _ in tongues:
        i = int(at * 4000) % 4000
        tips.append(pts[i])
    dense = resample(pts, 1.0)
    # Where each tip lies as a share of the way round, by arc length.
    shares = []
    for tip in tips:
        k = min(range(len(dense)), key=lambda j: (dense[j][0] - tip[0]) ** 2 + (dense[j][1] - tip[1]) ** 2)
        shares.append(k / len(dense))
    return dense, shares


def spline(points, sub=16):
    """The closed Catmull-Rom curve through the points, as the game draws it."""
    n = len(points)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = points[(i - 1) % n], points[i], points[(i + 1) % n], points[(i + 2) % n]
        for k in range(sub):
            u = k / sub
            u2, u3 = u * u, u * u * u
            out.append(tuple(0.5 * (2 * p1[c] + (p2[c] - p0[c]) * u + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * u2 +
                                    (3 * p1[c] - p0[c] - 3 * p2[c] + p3[c]) * u3) for c in (0, 1)))
    return out


def perimeter(pts):
    return sum(math.dist(pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts)))


def resample(pts, step):
    total = perimeter(pts)
    n = max(8, int(total / step))
    out, acc, target, k = [], 0.0, 0.0, 0
    for i in range(len(pts)):
        a, b = pts[i], pts[(i + 1) % len(pts)]
        seg = math.dist(a, b)
        while k < n and target <= acc + seg:
            f = (target - acc) / seg if seg > 0 else 0
            out.append((a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f))
            k += 1
            target = total * k / n
        acc += seg
    return out


def rotate_start(pts, share):
    """The same loop starting `share` of the way round."""
    k = int(share * len(pts)) % len(pts)
    return pts[k:] + pts[:k]


def driven(level_doc, pts):
    """The dense points of the stretch the level drives: from its start to its destination."""
    n = WAYPOINTS[level_doc["scene"]]
    route = level_doc["route"]
    first = level_doc["first_waypoint"] - (route["lead_in"] if route["start"] == "forwards" else 0)
    last = level_doc["first_waypoint"] + route["checkpoints"]
    m = len(pts)
    i0, i1 = int(first * m / n), int(last * m / n)
    return [pts[i % m] for i in range(i0, i1 + 1, 2)]


def grid_of(points, cell=10.0):
    g = {}
    for p in points:
        g.setdefault((int(p[0] // cell), int(p[1] // cell)), []).append(p)
    return g


def share_near(a, grid_b, metres=10.0):
    near = 0
    for p in a:
        cx, cz = int(p[0] // metres), int(p[1] // metres)
        hit = False
        for dx in (-1, 0, 1):
            for dz in (-1, 0, 1):
                for q in grid_b.get((cx + dx, cz + dz), ()):
                    if (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 <= metres * metres:
                        hit = True
                        break
                if hit:
                    break
            if hit:
                break
        near += hit
    return near / max(1, len(a))


def curvature(pts, i, span=20):
    m = len(pts)
    a, b, c = pts[(i - span) % m], pts[i % m], pts[(i + span) % m]
    h1 = math.atan2(b[1] - a[1], b[0] - a[0])
    h2 = math.atan2(c[1] - b[1], c[0] - b[0])
    return abs((h2 - h1 + math.pi) % (2 * math.pi) - math.pi)


def features_for(level, doc, pts, tongue_tips, rng):
    """Features along the driven stretch, by waypoint: where the road runs straight for crests,
    kickers, drops and fords, at the tongues' tips for hairpins."""
    kind = doc["scene"]
    n = WAYPOINTS[kind]
    m = len(pts)
    route = doc["route"]
    start = doc["first_waypoint"] - (route["lead_in"] if route["start"] == "forwards" else 0)
    end = doc["first_waypoint"] + route["checkpoints"]
    character = CHARACTER[level][0]
    span = end - start
    taken = []
    out = []

    def straight_at(wp):
        i = int((wp % n) * m / n)
        return max(curvature(pts, i + k) for k in range(-30, 31, 10))

    def free(wp, room):
        return all(abs(wp - t) >= room for t in taken)

    def place(kind_, length, size, prefer, room=3.0, note=None):
        best = None
        for step in range(200):
            wp = start + 2.5 + (span - 5.0) * ((prefer + step * 0.618) % 1.0)
            if not free(wp, room):
                continue
            bend = straight_at(wp)
            if bend < 0.35 and (best is None or bend < best[1]):
                best = (wp, bend)
                if bend < 0.12:
                    break
        if best is None:
            return None
        # Midway between two gates, so that no gate stands on a ford, a lip or a crest's top.
        wp = (math.floor(best[0]) + 0.5) % n
        taken.append(best[0])
        f = {"kind": kind_, "at_waypoint": wp, "length": length, "size": size}
        if note:
            f["note"] = note
        out.append(f)
        return best[0]

    tips = []
    for t in tongue_tips:
        wp = t * n
        if wp < start:
            wp += n
        if start + 3 < wp < end - 3:
            out.append({"kind": "hairpin", "at_waypoint": round(wp % n, 1), "length": 40, "size": 2.0})
            taken.append(wp)
            tips.append(wp)
    spots = []
    crests = max(3, span // 14)
    for k in range(crests):
        at = place("crest", 44, 2.2, (k + 0.3) / crests)
        if at is not None:
            spots.append(at)
    # Something on every level that throws the car at any pace: a kicker or two on the hills.
    if kind == HILLS:
        kickers = 2 if span < 30 else 3
        for k in range(kickers):
            place("kicker", 20, 0.8, (k + 0.45) / kickers)
    if character in ("meadow", "ridge", "forest"):
        place("dip", 30, 1.2, 0.55)
    if character in ("lakeside", "snowfield") or level in (7, 10, 22):
        for k in range(2 if level == 10 else 1):
            at = place("ford", 18, 0.35, 0.4 + 0.3 * k)
            if at is not None:
                spots.append(at)
    if kind == MOUNTAINS:
        kickers = {"ridge": 4, "pass": 3, "switchbacks": 3, "snowfield": 3}[character]
        for k in range(kickers):
            if character == "ridge" and k % 2 == 1:
                at = place("drop", 30, 0.8, (k + 0.6) / kickers)
            else:
                at = place("kicker", 22, 1.1, (k + 0.6) / kickers)
            if at is not None:
                spots.append(at)
        if character == "pass":
            place("pass", 70, 4.5, 0.7, room=4)
    # The remembered stretch: round the level's own kind of feature.
    if character in ("switchbacks",) and tips:
        lo, hi = min(tips) - 2, max(tips) + 2
    else:
        wanted = {"lakeside": "ford", "snowfield": "ford", "ridge": "kicker" if kind == MOUNTAINS else "crest",
                  "pass": "pass", "meadow": "crest", "forest": "dip", "switchbacks": "hairpin"}[character]
        at = [f["at_waypoint"] for f in out if f["kind"] == wanted] or [f["at_waypoint"] for f in out]
        unwrapped = [a if a >= start else a + n for a in at]
        lo, hi = min(unwrapped) - 2, max(unwrapped) + 2
        if hi - lo > 20:
            hi = lo + 8
    lo, hi = max(lo, start), min(hi, end)

    def runs_on(wp):
        # The heading from 18 m before the waypoint to it, against the one on to two waypoints ahead.
        a, b, c = pts[(int((wp % n) * m / n) - 18) % m], pts[int((wp % n) * m / n)], pts[int(((wp + 2) % n) * m / n)]
        h1, h2 = math.atan2(b[1] - a[1], b[0] - a[0]), math.atan2(c[1] - b[1], c[0] - b[0])
        return abs((h2 - h1 + math.pi) % (2 * math.pi) - math.pi) < 0.35

    # Start the stretch where the road runs on ahead, so it lies in view of a car standing before it.
    for wp in sorted(range(int(lo) - 3, int(lo) + 4), key=lambda w: abs(w - lo)):
        if start <= wp < hi - 1 and runs_on(wp):
            lo = wp
            break
    remembered = [{"name": CHARACTER[level][1], "from_waypoint": int(lo) % n, "to_waypoint": int(hi) % n}]
    out.sort(key=lambda f: (f["at_waypoint"] - start) % n)
    return out, remembered


def zones_for(level, doc):
    n = WAYPOINTS[doc["scene"]]
    character = CHARACTER[level][0]
    main = SCENERY_OF[character]
    others = ["meadow", "forest", "lakeside", "ridge"] if doc["scene"] == HILLS else ["forest", "ridge",
                                                                                       "meadow", "snowfield"]
    first = doc["first_waypoint"]
    zones = [(0, others[level % 4] if others[level % 4] != main else others[(level + 1) % 4]),
             (first % n, main)]
    end = (first + doc["route"]["checkpoints"] * 2 // 3) % n
    zones.append((end, others[(level + 2) % 4] if others[(level + 2) % 4] != main else others[(level + 3) % 4]))
    zones = sorted(set(zones))
    merged = []
    for wp, sc in zones:
        if merged and merged[-1][0] == wp:
            merged[-1] = (wp, sc)
        elif not merged or merged[-1][1] != sc:
            merged.append((wp, sc))
    if merged[0][0] != 0:
        merged.insert(0, (0, merged[-1][1]))
    return [{"from_waypoint": wp, "scenery": sc} for wp, sc in merged]


def dump(doc):
    points = doc["route"]["points"]
    doc["route"]["points"] = "@POINTS@"
    text = json.dumps(doc, indent=2)
    rows = []
    for i in range(0, len(points), 6):
        rows.append("      " + ", ".join("[%.1f, %.1f]" % (x, z) for x, z in points[i:i + 6]))
    text = text.replace('"@POINTS@"', "[\n" + ",\n".join(rows) + "\n    ]")
    # One feature, zone or stretch to a line.
    out_lines, buf = [], None
    for line in text.split("\n"):
        stripped = line.strip()
        if buf is not None:
            buf.append(stripped)
            if stripped.startswith("}"):
                joined = buf[0] + " ".join(buf[1:-1]) + " " + buf[-1]
                out_lines.append(indent + joined.replace("{ ", "{").replace(" }", "}"))
                buf = None
            continue
        if stripped == "{" and out_lines and out_lines[-1].strip().endswith(("[", "},")) and len(line) - len(
                line.lstrip()) == 4:
            buf, indent = ["{"], line[:len(line) - len(line.lstrip())]
            continue
        out_lines.append(line)
    return "\n".join(out_lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--levels", default=os.path.join(os.path.dirname(__file__), "..", "data", "levels"))
    ap.add_argument("--scale", help="JSON {level: factor} to lengthen (>1) or shorten each route by")
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--only", help="levels to lay out afresh, as 11,12; the others keep their routes")
    ap.add_argument("--medals", help="a file of lines 'level seconds': the autopilot's times, for the medals")
    ap.add_argument("--seed", type=int, default=0, help="another ring for the levels laid out afresh")
    ap.add_argument("--shift", help="levels to move, as 24:25:0 (metres in x and z)")
    ap.add_argument("--stretch", help="levels to stretch about their middle, as 10:1.02,12:0.97")
    ap.add_argument("--bends", help="levels to fold and wind otherwise, as 8:3:0.02 (hairpins, winding)")
    ap.add_argument("--features", action="store_true",
                    help="keep every route's points and hairpins, and place its other features afresh")
    args = ap.parse_args()
    scale = {}
    if args.scale:
        scale = {int(k): v for k, v in json.load(open(args.scale)).items()}
    docs = {}
    for level in range(1, 29):
        path = os.path.join(args.levels, "%02d.json" % level)
        docs[level] = (path, json.load(open(path)))
    only = {int(x) for x in args.only.split(",")} if args.only else set(range(1, 29))
    if args.bends:
        for item in args.bends.split(","):
            level, folds, twist = item.split(":")
            FOLDS[int(level)], TWIST[int(level)] = int(folds), float(twist)
    if args.medals:
        # Medal times from the autopilot's (a strong player's) time on each level: gold a little
        # slower than it, silver 8/7 of gold, bronze 4/3 of gold, none past the limit.
        for line in open(args.medals):
            if not line.strip():
                continue
            level, seconds = int(line.split()[0]), float(line.split()[1])
            path, doc = docs[level]
            limit = (doc["time_limit"]["minutes"] * 60 + doc["time_limit"]["seconds"]) * 1000
            gold = int(math.ceil(seconds * 1045.0 / 100.0)) * 100
            doc["medals"] = {"gold_ms": gold, "silver_ms": min(limit, int(round(gold * 8 / 7 / 100.0)) * 100),
                             "bronze_ms": min(limit, int(round(gold * 4 / 3 / 100.0)) * 100)}
            with open(path, "w") as f:
                f.write(dump(doc))
        return
    if args.shift:
        # The same route moved across its ground, to keep it apart from another's.
        for item in args.shift.split(","):
            level, dx, dz = int(item.split(":")[0]), float(item.split(":")[1]), float(item.split(":")[2])
            path, doc = docs[level]
            out = [(p[0] + dx, p[1] + dz) for p in doc["route"]["points"]]
            if max(max(abs(x), abs(z)) for x, z in out) > REACH:
                sys.exit("level %d: moved so it leaves its ground" % level)
            doc["route"]["points"] = [(round(x, 1), round(z, 1)) for x, z in out]
            with open(path, "w") as f:
                f.write(dump(doc))
        return
    if args.stretch:
        # The same route, larger or smaller about its middle: its bends, features and hairpins where
        # they were, its length (and so its time) times the factor.
        for item in args.stretch.split(","):
            level, factor = int(item.split(":")[0]), float(item.split(":")[1])
            path, doc = docs[level]
            pts = doc["route"]["points"]
            mx = sum(p[0] for p in pts) / len(pts)
            mz = sum(p[1] for p in pts) / len(pts)
            out = [(mx + (p[0] - mx) * factor, mz + (p[1] - mz) * factor) for p in pts]
            far = max(max(abs(x), abs(z)) for x, z in out)
            if far > REACH:
                shift = (-(far - REACH) * (1 if mx > 0 else -1) if abs(mx) > 1 else 0,
                         -(far - REACH) * (1 if mz > 0 else -1) if abs(mz) > 1 else 0)
                out = [(x + shift[0], z + shift[1]) for x, z in out]
                if max(max(abs(x), abs(z)) for x, z in out) > REACH:
                    sys.exit("level %d: stretched %.3f times it leaves its ground" % (level, factor))
            doc["route"]["points"] = [(round(x, 1), round(z, 1)) for x, z in out]
            scale[level] = round(scale.get(level, 1.0) * factor, 4)
            with open(path, "w") as f:
                f.write(dump(doc))
        if args.scale:
            with open(args.scale, "w") as f:
                json.dump({str(k): scale[k] for k in sorted(scale)}, f, indent=1)
                f.write("\n")
        return
    if args.features:
        for level in sorted(only):
            path, doc = docs[level]
            n = WAYPOINTS[doc["scene"]]
            pts = resample(spline([tuple(p) for p in doc["route"]["points"]]), 1.0)
            tips = [f["at_waypoint"] / n for f in doc.get("features", []) if f["kind"] == "hairpin"]
            feats, remembered = features_for(level, doc, pts, tips, random.Random(2000 + level))
            doc["features"], doc["remembered"] = feats, remembered
            with open(path, "w") as f:
                f.write(dump(doc))
        return
    laid = {}
    for level in range(1, 29):
        path, doc = docs[level]
        if level not in only:
            pts = resample(spline([tuple(p) for p in doc["route"]["points"]]), 1.0)
            stretch = driven(doc, pts)
            laid[level] = (pts, stretch, grid_of(stretch))
    for level in sorted(only):
        path, doc = docs[level]
        kind = doc["scene"]
        n = WAYPOINTS[kind]
        route = doc["route"]
        old_spacing = route.get("spacing_m", 25.0)
        spacing = old_spacing * scale.get(level, 1.0)
        length = spacing * n
        rng = random.Random(1000 + level + args.seed)
        bendier = 0.0
        for attempt in range(400):
            first = doc["first_waypoint"] - (route["lead_in"] if route["start"] == "forwards" else 0)
            state = rng.getstate()
            pts, tips = ring(level, kind, length, rng,
                             (first / n, (doc["first_waypoint"] + route["checkpoints"]) / n), bendier,
                             FOLDS.get(level, 0), TWIST.get(level, 0.0))
            if pts is None:
                # Too long to fit as it is: bendier, so that the same length fits, then shorter.
                if bendier < 0.12:
                    bendier += 0.01
                    rng.setstate(state)
                else:
                    length *= 0.98
                continue
            stretch = driven(doc, pts)
            ok = True
            # A long drive over most of its ground is harder to keep apart: a little more is allowed
            # after many tries, still under the 15 % the game holds the levels to.
            most = 0.11 if attempt < 150 else 0.13
            for other, (_, other_stretch, other_grid) in laid.items():
                if share_near(stretch, other_grid) > most or share_near(other_stretch, grid_of(stretch)) > most:
                    ok = False
                    break
            if ok:
                break
        else:
            sys.exit("level %d: no route found apart from the others" % level)
        laid[level] = (pts, stretch, grid_of(stretch))
        control = resample(pts, 15.0)
        feats, remembered = features_for(level, doc, pts, tips, rng)
        route["points"] = [(round(x, 1), round(z, 1)) for x, z in control]
        route["half_width"] = 6.5 if kind == MOUNTAINS else 7.0
        route["banking"] = 0.1 if kind == MOUNTAINS else 0.08
        route["spacing_m"] = round(perimeter(control) / n, 2)
        route.pop("spacing_m")
        doc["features"] = feats
        doc["zones"] = zones_for(level, doc)
        doc["remembered"] = remembered
        if args.report:
            print("level %2d %-9s %6.0f m round, %5.1f m between waypoints, %d features, %s" %
                  (level, kind, perimeter(control), perimeter(control) / n, len(feats), remembered[0]["name"]))
    for level, (path, doc) in docs.items():
        if level not in only:
            continue
        with open(path, "w") as f:
            f.write(dump(doc))


if __name__ == "__main__":
    main()
