#!/usr/bin/env bash
# Prints which folders of src/ include which (the engine's folders one by one, as platform/<folder>),
# lowest layer first, and fails when the includes go round in a circle.
# Usage: tools/deps.sh [--quiet]   (--quiet prints only a cycle)
set -euo pipefail
cd "$(dirname "$0")/.."
QUIET=0
[ "${1:-}" = --quiet ] && QUIET=1

# One "from to" line per include of one folder's file by another folder's.
edges() {
  find src -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while read -r inc; do
        [ -e "src/$inc" ] || continue
        echo "$file src/$inc"
      done
  done | awk '
    function folder(path,   p) {
      split(path, p, "/")
      return p[2] == "platform" ? "platform/" p[3] : p[2]
    }
    { a = folder($1); b = folder($2); if (a != b) print a, b }' | sort -u
}

edges | awk -v quiet="$QUIET" '
  {
    node[$1] = 1; node[$2] = 1
    deps[$1] = deps[$1] " " $2
    out[$1]++
    users[$2] = users[$2] " " $1
  }
  END {
    # Layers from the bottom: a folder sits one above the highest folder it includes.
    left = 0
    for (n in node) { pending[n] = out[n] + 0; left++ }
    height = 0
    while (left > 0) {
      found = 0
      for (n in node)
        if (!(n in layer) && pending[n] == 0) ready[++found] = n
      if (found == 0) break
      for (i = 1; i <= found; i++) {
        n = ready[i]; layer[n] = height; left--
        split(users[n], u, " ")
        for (j in u) pending[u[j]]--
      }
      height++
    }
    if (left > 0) {
      # Walk from any folder left over along includes to folders also left over until one repeats.
      for (n in node) if (!(n in layer)) { start = n; break }
      path = start; seen[start] = 1; at = start
      while (1) {
        split(deps[at], d, " ")
        for (k in d) if (!(d[k] in layer)) { next_ = d[k]; break }
        if (next_ in seen) break
        seen[next_] = 1; path = path " " next_; at = next_
      }
      split(path, p, " "); cycle = next_
      for (i = 1; p[i] != next_; i++) {}
      for (i++; i in p; i++) cycle = cycle " -> " p[i]
      print "Include cycle: " cycle " -> " next_ > "/dev/stderr"
      exit 1
    }
    if (quiet) exit 0
    print "Folder dependencies (lowest layer first; each includes only folders below it):"
    for (h = 0; h < height; h++) {
      line = ""
      for (n in node) if (layer[n] == h) line = line " " n
      m = split(line, names, " ")
      # A stable listing: names sorted within their layer.
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (names[j] < names[i]) { t = names[i]; names[i] = names[j]; names[j] = t }
      for (i = 1; i <= m; i++) {
        n = names[i]
        split(deps[n], d, " ")
        c = 0
        for (k in d) list[++c] = d[k]
        for (x = 1; x <= c; x++) for (y = x + 1; y <= c; y++) if (list[y] < list[x]) { t = list[x]; list[x] = list[y]; list[y] = t }
        text = ""
        for (x = 1; x <= c; x++) text = text (x > 1 ? ", " : "") list[x]
        printf "  %2d  %-17s -> %s\n", h, n, (c ? text : "(nothing)")
        delete list
      }
    }
  }'
