"""The Python example prints the R example's table, character for
character, and writes its plot."""
import os
import subprocess
import sys

from conftest import ROOT


def table(text):
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Power fractions"))
    end = next(i for i in range(start, len(lines)) if not lines[i].strip())
    return lines[start:end]


def test_python_example_prints_the_r_examples_numbers(rscript, tmp_path):
    py = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "calvera_example.py"),
                         str(tmp_path / "py")], capture_output=True, text=True, check=True)
    r = subprocess.run(["Rscript", os.path.join(ROOT, "examples", "calvera_example.R"),
                        str(tmp_path / "r")], capture_output=True, text=True, check=True,
                       env=dict(os.environ, R_LIBS=rscript.lib))
    assert len(table(py.stdout)) == 10
    assert table(py.stdout) == table(r.stdout)
    map_lines = [line for line in py.stdout.splitlines() if line.startswith(
        ("<calvera conoscopic map", "transmission from"))]
    assert len(map_lines) == 2
    r_lines = r.stdout.splitlines()
    for line in map_lines:
        assert line in r_lines
    for name in ("power_python.png", "conoscope_python.png"):
        assert (tmp_path / "py" / name).stat().st_size > 10000
