"""Generated packages that grow the scenario world to a benchmark size.

The installed filler packages cycle through the same situations as the scenario (upgrade,
rename, lower destination version, leftover, missing require, rich require, supplements,
file require); the destination filler adds packages nothing installed names, linked by
requires among themselves. Everything follows from the package index, so the same sizes
give the same world.
"""

from .model import Package

CYCLE = 20


def _name(i):
    return f"benchpkg-{i:05d}"


def _files(name, i):
    files = [f"/usr/lib64/{name}/lib{name}.so.1", f"/usr/share/doc/{name}/README"]
    if i % 5 == 0:
        files.append(f"/usr/bin/{name}")
    return files


def _src_requires(i):
    reqs = []
    if i >= 1:
        reqs.append(f"{_name(i - 1)} >= 1.0")
    if i >= 7:
        reqs.append(f"lib{_name(i - 7)}.so.1()(64bit)")
    return reqs


def installed(count):
    packages = []
    for i in range(count):
        name = _name(i)
        version = "3.0" if i % CYCLE == 14 else f"1.{i % 9}"
        packages.append(Package(name, version, "1.el7", "x86_64", requires=_src_requires(i),
                                provides=[f"lib{name}.so.1()(64bit)"], files=_files(name, i)))
    return packages


def destination(installed_count, total):
    """Destination packages: those of the installed filler first, then extras up to total."""
    packages = []
    for i in range(installed_count):
        name = _name(i)
        kind = i % CYCLE
        if kind == 15:
            continue  # a leftover: the destination dropped it
        reqs = [f"{_name(i - 1)} >= 1.0"] if i >= 1 else []
        if i >= 7:
            reqs.append(f"lib{_name(i - 7)}.so.1()(64bit)")
        pkg = Package(name, "1.0" if kind == 14 else "2.0", "1.nv6", "x86_64", requires=reqs,
                      provides=[f"lib{name}.so.1()(64bit)"], files=_files(name, i))
        if kind == 13:
            # Renamed: the new name obsoletes the old one and still provides it.
            pkg.name = name + "-ng"
            pkg.obsoletes = [f"{name} < 2.0"]
            pkg.provides.append(f"{name} = 2.0-1.nv6")
            pkg.files = _files(pkg.name, i)
        elif kind == 16:
            pkg.requires.append(f"benchmissing-{i:05d}")
        elif kind == 17 and i >= 3:
            pkg.requires.append(f"({_name(i - 3)} if {_name(i - 2)})")
            pkg.recommends.append(f"benchextra-{i % 997:05d}")
        elif kind == 19 and i >= 5:
            pkg.requires.append(f"/usr/share/doc/{_name(i - 5)}/README")
        packages.append(pkg)
        if kind == 18:
            packages.append(Package(name + "-langpack", "2.0", "1.nv6", "noarch",
                                    supplements=[f"({name} and {_name(i - 1)})" if i else name],
                                    files=[f"/usr/share/locale/{name}/messages.mo"]))
    j = 0
    while len(packages) < total:
        name = f"benchextra-{j:05d}"
        reqs = [f"benchextra-{j // 2:05d}"] if j else []
        packages.append(Package(name, "1.0", "1.nv6", "x86_64" if j % 3 else "noarch",
                                requires=reqs, files=[f"/usr/share/{name}/data"]))
        j += 1
    return packages
