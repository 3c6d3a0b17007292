#!/usr/bin/python3
"""Every golden document, and what quellor-cli writes for names and files the goldens
lack, validates against the schema the package installs; a document that breaks the
schema is refused, so the check is not empty.

usage: validate_documents.py SOURCE_DIR QUELLOR_CLI
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

source, cli = sys.argv[1], sys.argv[2]
failures = []
passed = 0


def schema(name):
    with open(os.path.join(source, "docs", "schema", name), encoding="utf-8") as f:
        loaded = json.load(f)
    jsonschema.Draft202012Validator.check_schema(loaded)
    return jsonschema.Draft202012Validator(loaded)


def golden(relative):
    with open(os.path.join(source, relative), "rb") as f:
        return json.loads(f.read().decode("utf-8"))


def check(label, validator, document, valid=True):
    global passed
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    if bool(errors) == valid:
        why = errors[0].message if errors else "accepted"
        failures.append(f"{label}: {why}")
    else:
        passed += 1


def run(args):
    done = subprocess.run([cli] + args, capture_output=True)
    return json.loads(done.stdout.decode("utf-8"))


inspect = schema("inspect.schema.json")
find_donor = schema("find-donor.schema.json")
triage = schema("triage.schema.json")

table = golden("tests/avi/golden/table.json")
check("tests/avi/golden/table.json", inspect, table)
for name in ("ranking.json", "ranking_undecided.json"):
    check("tests/donor/golden/" + name, find_donor, golden("tests/donor/golden/" + name))
check("tests/card/golden/triage.json", triage, golden("tests/card/golden/triage.json"))

with tempfile.TemporaryDirectory() as folder:
    latin1 = os.path.join(folder.encode(), b"caf\xe9.avi")
    with open(latin1, "wb") as f:
        f.write(bytes(64))
    documents = run(["inspect", "--json", os.fsdecode(latin1), os.path.join(folder, "missing.avi")])
    check("inspect --json, a Latin-1 name and a missing file", inspect, documents)
    if documents[0].get("path_hex") != latin1.hex():
        failures.append("inspect --json: path_hex is not the name's bytes")
    else:
        passed += 1
    card = run(["triage", "--json", folder, os.path.join(folder, "missing.avi")])
    check("triage --json, a Latin-1 name and a missing file", triage, card)
    if card["clips"][0].get("path_hex") != os.path.join(folder.encode(), b"caf\xe9.avi").hex():
        failures.append("triage --json: path_hex is not the name's bytes")
    else:
        passed += 1

# A real writer's clip with a zeroed sector inside a frame: inspect --frames lists it.
with tempfile.TemporaryDirectory() as folder:
    clip = os.path.join(folder, "clip.avi")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=25",
                    "-t", "1", "-c:v", "mjpeg", "-q:v", "2", clip], check=True)
    read = run(["inspect", "--frames", "--json", clip])
    check("inspect --frames --json of a pristine clip", inspect, read)
    with open(clip, "r+b") as f:
        f.seek(len(f.read()) // 2 // 4096 * 4096)
        f.write(bytes(4096))
    read = run(["inspect", "--frames", "--json", clip])
    check("inspect --frames --json of a clip with a zeroed sector", inspect, read)
    if len(read[0]["frames"]["places"]) != 1:
        failures.append("inspect --frames --json: the zeroed sector is not one place")
    else:
        passed += 1
    card = run(["triage", "--frames", "--json", folder])
    check("triage --frames --json of a clip with a zeroed sector", triage, card)
    if card["clips"][0].get("damaged_frames") != 1:
        failures.append("triage --frames --json: the damaged frame is not counted")
    else:
        passed += 1

broken = copy.deepcopy(table)
del broken[0]["format_version"]
check("a file object without format_version", inspect, broken, valid=False)
broken = copy.deepcopy(table)
broken[0]["verdict"] = "fine"
check("an unknown verdict", inspect, broken, valid=False)
broken = golden("tests/donor/golden/ranking.json")
broken["candidates"][0]["fit"] = "fits nicely"
check("an unknown fit", find_donor, broken, valid=False)
broken = golden("tests/card/golden/triage.json")
broken["clips"][0]["reason"] = "looks fine"
check("an unknown reason", triage, broken, valid=False)

for failure in failures:
    print("FAILED", failure)
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
