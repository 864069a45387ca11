#!/usr/bin/env python3
"""Writes engine/knowledge/data/envelopes.tsv: the byte value distribution
envelopes.

Usage: design_envelopes.py CORPUS_DIR OUTPUT.tsv

Most records follow simple rules, written below as bounds text. The records
whose bounds are curves (sound samples and text with formatting codes) are
derived here from real files of the corpus: each record names the files (and
how their sample bytes are taken) in its source column; its lower and upper
bound for a byte value are the lowest and highest profile value that those
files show for it, widened by the record's margin. A byte value that any of
the files lacks gets lower bound 0.

The profile is the engine's: P(v) = floor(255 * ln c(v) / max ln c), 0 when
c(v) is 0, and at least 1 when c(v) > 0.
"""

import math
import os
import random
import sys

RULES = {
    "wiped": "0=255..255;1-255=none",
    "text": "0=rare;1=none;2-4=rare;5-8=none;9-10=any;11=none;12-13=any;"
            "14-25=none;26=any;27-31=none;32-126=any;127-255=none",
    "utf16": "0=200..255;1-8=none;9-10=any;11=none;12-13=any;14-25=none;"
             "26=any;27-31=none;32-126=any;127-255=none",
    "text17": "0=rare;1=none;2-5=rare;6-8=none;9-10=any;11=none;12-13=any;"
              "14-25=none;26=any;27-31=none;32-126=any;127-175=none;"
              "176-223=any;224-255=none",
    "text18": "0=rare;1=none;2-4=rare;5-8=none;9-10=any;11=none;12-13=any;"
              "14-25=none;26-27=any;28-31=none;32-126=any;127-173=none;"
              "174=any;175=none;176-223=any;224-255=none",
    "text22": "0=rare;1=none;2-4=rare;5-7=none;8-10=any;11=none;12-13=any;"
              "14-25=none;26=any;27-31=none;32-126=any;127=none;128-255=any",
    "text24": "0=rare;1=none;2-4=rare;5=none;6=rare;7-10=any;11=none;"
              "12-13=any;14-20=none;21=any;22-25=none;26=any;27-29=none;"
              "30=rare;31=none;32-126=any;127=rare;128-255=any",
    "base64": "0-9=none;10=rare;11-12=none;13=rare;14-42=none;43=any;"
              "44=none;45=any;46=none;47-57=any;58-60=none;61=0..2;"
              "62-64=none;65-90=any;91-96=none;97-122=any;123-255=none",
}
# EBCDIC text (code page 037 and its national variants): of the control
# codes 00-3F only HT (05), FF (0C), CR (0D), NL (15) and LF (25) occur in
# text, and 3F and FF are no characters; the space (40) is the commonest
# byte or close to it (at least the square root of the commonest count),
# which no ASCII text and no run of one byte value shows. The national
# variants put accented letters at 42-4A, 51-59 and elsewhere in 41-FE, so
# every byte from 41 to FE may occur.
RULES["ebcdic"] = ("0-4=none;5=any;6-11=none;12-13=any;14-20=none;21=any;"
                   "22-36=none;37=any;38-63=none;64=128..255;65-254=any;255=none")

# Ways of taking sample bytes from a file: (description, function).
def whole(data):
    return data


def high_bytes(data):
    """8-bit signed samples: the high byte of each 16-bit little-endian one."""
    return data[1::2]


def high_bytes_unsigned(data):
    """8-bit unsigned samples: the same, offset by 128."""
    return bytes((b + 128) & 255 for b in data[1::2])


TAKES = {"whole": whole, "high": high_bytes, "high+128": high_bytes_unsigned}

# Curve records: index -> (margin, [(path, skip, take), ...], what).
SPEECH = "made/speech/hello_espeak.wav"
MUSIC = "made/music/demo_timidity.wav"
PIANO = "debian/freepats/002_Electric_Grand_Piano.pat"
SNARE = "debian/freepats/025_Snare_Roll.pat"
# (GUS patches: the first sample's data follows 239 bytes of headers and its
# own 96-byte header, at byte 335.)

# Files that no curve may fit: random bytes, text, a program.
MUST_NOT_FIT = ["made/tricky/random_8k.bin", "made/text/fr_utf8.txt",
                "made/text/fr_latin1.txt", "debian/abcmidi/abc2abc"]
CURVES = {
    # 8-bit signed samples (baseline 0)
    3: (12, [(SPEECH, 44, "high")], "8-bit signed speech"),
    6: (12, [(MUSIC, 44, "high"), (PIANO, 335, "high")], "8-bit signed music"),
    8: (12, [("made/sox/tone.8svx", 104, "whole")], "8-bit signed tone"),
    15: (30, [(SPEECH, 44, "high"), (MUSIC, 44, "high"), (SNARE, 335, "high"),
              ("made/sox/tone.8svx", 104, "whole")], "8-bit signed, any"),
    # 8-bit unsigned samples (baseline 127)
    9: (12, [(SPEECH, 44, "high+128")], "8-bit unsigned speech"),
    13: (12, [(MUSIC, 44, "high+128"), (PIANO, 335, "high+128")],
         "8-bit unsigned music"),
    14: (12, [("made/sox/tone_u8_mono.wav", 44, "whole"),
              ("made/ffmpeg/test.rso", 0, "whole")], "8-bit unsigned tone"),
    16: (30, [(SPEECH, 44, "high+128"), (MUSIC, 44, "high+128"),
              (SNARE, 335, "high+128"), ("made/sox/tone_u8_mono.wav", 44, "whole")],
         "8-bit unsigned, any"),
    21: (30, [("made/sox/tone.voc", 32, "whole"), ("fetched/exiftool/RIFF.wav", 44, "whole"),
              ("made/sox/tone_u8_mono.wav", 44, "whole")], "8-bit unsigned, short files"),
    # 16-bit samples (baseline 0)
    5: (20, [(SPEECH, 44, "whole"), (MUSIC, 44, "whole")], "16-bit speech and music"),
    10: (30, [(PIANO, 335, "whole"), (SNARE, 335, "whole"), ("made/sox/tone.raw", 0, "whole")],
         "16-bit instruments and tone"),
    # 4-bit ADPCM samples
    7: (12, [("made/sox/tone.vox", 0, "whole")], "4-bit OKI ADPCM"),
    20: (30, [("made/sox/tone.vox", 0, "whole"), ("made/sox/tone_imaadpcm.wav", 60, "whole"),
              ("made/ffmpeg/test.aud", 12, "whole")], "4-bit ADPCM"),
    # text with formatting codes: terminal output with overstrike
    25: (30, [("made/groff/true.txt", 0, "whole")], "groff text with overstrike codes"),
}

# The 26 records: index, format, variant, priority, reference, accuracy, rule
# (a RULES key, "curve" or "unsampled"), extra source text.
RECORDS = [
    (0, 4103, 1, 10, 1, 3, "wiped", "rule: only zero bytes"),
    (1, 2245, 0, 10, 2, 2, "unsampled", "no file of this kind at hand"),
    (2, 2190, 0, 10, 3, 2, "unsampled", "no file of this kind at hand"),
    (3, 1367, 1, 10, 4, 3, "curve", ""),
    (4, 443, 1, 10, 5, 2, "unsampled", "no file of this kind at hand"),
    (5, 1367, 3, 10, 6, 2, "curve", ""),
    (6, 1367, 1, 10, 7, 3, "curve", ""),
    (7, 1367, 4, 10, 8, 3, "curve", ""),
    (8, 1367, 1, 10, 9, 3, "curve", ""),
    (9, 1367, 2, 10, 10, 3, "curve", ""),
    (10, 1367, 3, 10, 11, 2, "curve", ""),
    (11, 3, 1, 10, 12, 3, "text", "rule: plain ASCII text"),
    (12, 1242, 1, 10, 13, 3, "utf16", "rule: ASCII text in UTF-16LE"),
    (13, 1367, 2, 10, 14, 3, "curve", ""),
    (14, 1367, 2, 10, 15, 3, "curve", ""),
    (15, 1367, 1, 10, 16, 2, "curve", ""),
    (16, 1367, 2, 10, 17, 2, "curve", ""),
    (17, 3, 2, 10, 18, 3, "text17", "rule: text with box-drawing characters of code page 437"),
    (18, 3, 3, 10, 19, 2, "text18", "rule: text with ESC and box-drawing characters"),
    (19, 2729, 4, 10, 20, 2, "ebcdic", "rule: EBCDIC text (text control codes only, the space the commonest byte)"),
    (20, 1367, 4, 10, 21, 2, "curve", ""),
    (21, 1367, 2, 10, 22, 2, "curve", ""),
    (22, 3, 4, 10, 23, 2, "text22", "rule: text in an 8-bit code page"),
    (23, 482, 0, 6, 1, 2, "base64", "rule: RFC 2045 6.8 base64 alphabet, line ends and padding"),
    (24, 3, 5, 6, 2, 2, "text24", "rule: 8-bit text with a few control codes"),
    (25, 3712, 0, 5, 1, 2, "curve", ""),
]


def profile(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    logs = [math.log(c) if c > 0 else 0.0 for c in counts]
    top = max(logs + [0.0])
    out = []
    for c, lg in zip(counts, logs):
        if c == 0:
            out.append(0)
            continue
        p = int(255.0 * lg / top) if top > 0 else 0
        out.append(max(p, 1))
    return out


def runs(lower, upper):
    items, v = [], 0
    while v < 256:
        w = v
        while w + 1 < 256 and lower[w + 1] == lower[v] and upper[w + 1] == upper[v]:
            w += 1
        span = f"{v}-{w}" if w > v else f"{v}"
        items.append(f"{span}={lower[v]}..{upper[v]}")
        v = w + 1
    return ";".join(items)


def curve(corpus, index):
    margin, takes, what = CURVES[index]
    lower, upper = [255] * 256, [0] * 256
    names = []
    for path, skip, take in takes:
        with open(os.path.join(corpus, path), "rb") as f:
            data = f.read()[skip:]
        p = profile(TAKES[take](data))
        for v in range(256):
            lower[v] = 0 if p[v] == 0 else min(lower[v], p[v])
            upper[v] = max(upper[v], p[v])
        names.append(f"{path} from byte {skip}, {take}")
    lower = [max(0, lo - margin) for lo in lower]
    upper = [min(255, hi + margin) for hi in upper]
    others = [(name, profile(open(os.path.join(corpus, name), "rb").read()))
              for name in MUST_NOT_FIT]
    # uniformly spread bytes, as random or encrypted data of any length has
    rng = random.Random(42)
    others += [(f"{n} random bytes", profile(rng.randbytes(n)))
               for n in (2048, 8192, 65536, 262144, 1048576)]
    others.append(("equal counts of every value", [255] * 256))
    for name, p in others:
        if all(lo <= x <= hi for lo, x, hi in zip(lower, p, upper)):
            raise SystemExit(f"record {index}: the curve also fits {name}")
    source = (f"curve: {what}; profiles of " + "; ".join(names) +
              f"; widened by {margin}")
    return runs(lower, upper), source


def main(argv):
    if len(argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    corpus, output = argv
    lines = [
        "# The byte value distribution envelopes, in table order (priority, then",
        "# reference). Written by engine/knowledge/gen/design_envelopes.py from the",
        "# rules and corpus files it names; run it again rather than editing curves",
        "# by hand. Columns: see gen/gen_tables.py EnvelopeTable.",
        "index\tformat\tvariant\tpriority\treference\taccuracy\tbounds\tsource",
    ]
    for index, fmt, variant, prio, ref, acc, rule, note in RECORDS:
        if rule == "curve":
            bounds, source = curve(corpus, index)
        elif rule == "unsampled":
            bounds, source = "unsampled", note
        else:
            bounds, source = RULES[rule], note
        lines.append(f"{index}\t{fmt}\t{variant}\t{prio}\t{ref}\t{acc}\t{bounds}\t{source}")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
