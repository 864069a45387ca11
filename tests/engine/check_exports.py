#!/usr/bin/env python3
"""Checks that libzvengine.so defines exactly the public dynamic symbols.

Usage: check_exports.py NM LIBRARY
"""
import subprocess
import sys

EXPECTED = {
    "IdentifyFileUNIEX", "IdentifyFileUNI", "IdentifyFileEX", "IdentifyFileEZ",
    "IdentifyFile", "GetDescriptionEXP", "GetDescriptionEX", "GetDescription",
    "GetString", "GetBackground", "StopFile", "StartZVEngine",
    "_IdentifyFileUNIVB@8", "_IdentifyFileEXVB@4", "_IdentifyFileEZVB@36",
    "_GetDescriptionEXVB@12", "_GetStringVB@16", "_StopFileVB@0",
    # Beyond the original list: an identify call that also explains every
    # candidate the stages proposed (the lister's /WHY).
    "IdentifyFileExplainVX",
}


def main(nm, library):
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    # "ADDRESS TYPE NAME"; nm appends "@VERSION" only for versioned symbols,
    # and the library defines no versions, so the name is the whole field.
    found = {line.split()[2] for line in out.splitlines() if len(line.split()) == 3}
    missing = sorted(EXPECTED - found)
    extra = sorted(found - EXPECTED)
    for name in missing:
        print("missing export: %s" % name)
    for name in extra:
        print("unexpected export: %s" % name)
    if missing or extra:
        return 1
    print("%d exports, as expected" % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
