"""Lays out the standard modules that the embedded Python parser imports as a Python home.

Run with the interpreter whose library the release executable links, as
`python3.X -I -S python_home.py <home>`. Writes <home>/lib/python3.X/ with the source and
byte code of every standard module that start-up and the parser import, the codecs that
start-up may look up by name (the parser never sets a locale, so the locale's codeset is
ASCII or UTF-8), an empty lib-dynload/ (a static program loads no extension modules), and
<home>/files, the list of what was written.
"""
import sys

import ast  # noqa: F401  the parser's own import: its modules must be collected

imported = list(sys.modules.values())

import os  # noqa: E402
import py_compile  # noqa: E402
import shutil  # noqa: E402

CODECS = ("aliases", "ascii", "latin_1", "utf_8")

home = sys.argv[1]
stdlib = os.path.dirname(os.__file__)
version = "python%d.%d" % sys.version_info[:2]
target = os.path.join(home, "lib", version)


def standard_source(module):
    path = getattr(module, "__file__", None)
    if not path or not path.endswith(".py"):
        return None
    path = os.path.realpath(path)
    if os.path.dirname(path) == stdlib or os.path.dirname(os.path.dirname(path)) == stdlib:
        return os.path.relpath(path, stdlib)
    return None


sources = {standard_source(module) for module in imported}
sources.discard(None)
sources.update(os.path.join("encodings", codec + ".py") for codec in CODECS)

shutil.rmtree(home, ignore_errors=True)
os.makedirs(os.path.join(target, "lib-dynload"))
written = []
for relative in sorted(sources):
    destination = os.path.join(target, relative)
    os.makedirs(os.path.dirname(destination), exist_ok=True)
    shutil.copyfile(os.path.join(stdlib, relative), destination)
    # Byte code that does not depend on the file's time: the package keeps it valid.
    py_compile.compile(destination, cfile=None, doraise=True,
                       invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH)
    written.append(relative)
with open(os.path.join(home, "files"), "w") as listing:
    listing.write("\n".join(written) + "\n")
