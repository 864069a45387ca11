"""Running zvwdir from the Python tests: a clean environment of its own (a
temporary registry, UTC, the C locale, no ZVWDIR variable) and small checks
that name the case that failed."""
import os
import subprocess
import sys
import tempfile

FAILURES = []


def run(program, args, cwd=None, extra_env=None, timeout=120):
    with tempfile.TemporaryDirectory() as state:
        env = dict(os.environ, LC_ALL="C", TZ="UTC", HOME=state,
                   VARNIX_REGISTRY=os.path.join(state, "registry.reg"),
                   XDG_DATA_HOME=os.path.join(state, "data"))
        env.pop("ZVWDIR", None)
        env.pop("ZVWDIR_TEST_WORKER_ABORT", None)
        env.update(extra_env or {})
        return subprocess.run([program, "/NR", *args], capture_output=True, env=env, cwd=cwd,
                              stdin=subprocess.DEVNULL, check=False, timeout=timeout)


def expect(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what, file=sys.stderr)


def finish():
    if FAILURES:
        sys.exit(f"{len(FAILURES)} check(s) failed")
    print("all checks passed")
