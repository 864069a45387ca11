#!/usr/bin/env python3
"""Writes the details previewer's background table as C++ source.

Usage: gen_background_table.py --formats formats.tsv --output table.cpp background.tsv

The rows come from the same text table, checked and cut by the same code as
the engine's background database (engine/knowledge/gen/gen_background.py), so
the previewer and the engine can never disagree. Only formats with a row are
written; every other format number has six empty texts.
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE_GENERATOR = os.path.join(HERE, "..", "..", "engine", "knowledge", "gen", "gen_background.py")


def load_engine_generator():
    spec = importlib.util.spec_from_file_location("gen_background", ENGINE_GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def c_literal(data):
    """A C string literal of bytes: printable ASCII as itself, the rest octal."""
    out = ['"']
    for b in data:
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F and b != 0x3F:  # '?' escaped against trigraphs
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    out.append('"')
    return "".join(out)


def main(argv):
    args = argv[1:]
    try:
        formats = args[args.index("--formats") + 1]
        output = args[args.index("--output") + 1]
        table = [a for i, a in enumerate(args)
                 if a not in ("--formats", "--output") and args[i - 1] not in ("--formats", "--output")][0]
    except (ValueError, IndexError):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    gen = load_engine_generator()
    try:
        names = gen.read_format_names(formats)
        records = gen.read_backgrounds(table, names, lambda message: print(message, file=sys.stderr))
    except (gen.RowError, OSError) as e:
        print(f"ERROR: {e}", file=sys.stderr)
        return 1
    lines = [
        "// Generated from the background table by gen_background_table.py; do not edit.",
        '#include "previewers/zvdetail/background_table.h"',
        "",
        "namespace zv::detail {",
        "",
        f"const int32_t kBackgroundFormatCount = {max(names) + 1};",
        "",
        "const BackgroundRow kBackgroundRows[] = {",
    ]
    for number in sorted(records):
        record = records[number]
        texts, at = [], 0
        for _, size in gen.SLOTS:
            slot = record[at:at + size]
            texts.append(slot[:slot.index(0)] if 0 in slot else slot)
            at += size
        lines.append(f"    {{{number}, {{" + ", ".join(c_literal(t) for t in texts) + "}},")
    lines += [
        "};",
        "",
        "const std::size_t kBackgroundRowCount = sizeof kBackgroundRows / sizeof kBackgroundRows[0];",
        "",
        "}  // namespace zv::detail",
        "",
    ]
    text = "\n".join(lines)
    try:
        with open(output) as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
