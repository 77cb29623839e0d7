#!/usr/bin/env python3
"""Checks the level schema is a valid JSON Schema and that every level file keeps it, with Debian's
python3-jsonschema: a second reader beside the game's own. Exits 77 (skipped) where it is missing."""
import json
import pathlib
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed: skipped")
    sys.exit(77)

folder = pathlib.Path(sys.argv[1])
schema = json.loads((folder / "level.schema.json").read_text())
jsonschema.Draft202012Validator.check_schema(schema)
check = jsonschema.Draft202012Validator(schema)
files = sorted(folder.glob("*.json")) + sorted(folder.glob("extra/*.json")) + sorted(pathlib.Path(p) for p in sys.argv[2:])
bad = 0
for path in files:
    if path.name == "level.schema.json":
        continue
    for error in check.iter_errors(json.loads(path.read_text())):
        where = ".".join(str(p) for p in error.absolute_path) or "(the file)"
        print(f"{path}: {where}: {error.message}")
        bad += 1
print(f"{len(files) - 1} files checked")
sys.exit(1 if bad else 0)
