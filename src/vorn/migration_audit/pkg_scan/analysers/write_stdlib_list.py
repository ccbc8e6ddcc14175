"""Writes the top-level module names of this interpreter's standard library, one a line,
to the file named by the first argument (its folder is created)."""
import os
import sys

target = sys.argv[1]
os.makedirs(os.path.dirname(target) or ".", mode=0o750, exist_ok=True)
with open(target, "w", encoding="utf-8") as out:
    out.writelines(name + "\n" for name in sorted(sys.stdlib_module_names))
os.chmod(target, 0o640)
