"""Turns package lists into RPMs, a private rpm database and repositories.

Packages are built as subpackages of a few large specs: one rpmbuild run makes hundreds
of packages, which keeps the benchmark world (tens of thousands) within minutes. Every
input that rpmbuild and createrepo_c would take from the clock or the host is pinned, so
the same world gives the same RPM and repository bytes on every run.
"""

import os
import shutil
import subprocess
from concurrent.futures import ThreadPoolExecutor

EPOCH = 1700000000  # build time of every package and time stamp of every repository
SPEC_SIZE = 250  # subpackages in one spec file

RPM_MACROS = """\
%_buildhost sample.vorn
%use_source_date_epoch_as_buildtime 1
%clamp_mtime_to_source_date_epoch 1
%_build_id_links none
%__os_install_post %{nil}
%_binary_payload w6.gzdio
%_smp_build_nthreads 1
"""

DEP_TAGS = (("Requires", "requires"), ("Provides", "provides"), ("Conflicts", "conflicts"),
            ("Obsoletes", "obsoletes"), ("Recommends", "recommends"),
            ("Supplements", "supplements"))


# rpmbuild classifies every file of every subpackage with libmagic and loads the whole
# magic database again for each subpackage, which took three quarters of its time. The
# sample files are plain text, which libmagic recognises without any database entry, so
# a one-line database gives the same file classes.
TINY_MAGIC = "0\tstring\t#!\ttext script\n"


def tool_env(home):
    """Environment of rpmbuild, rpm and createrepo_c: pinned time, our own macros only."""
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".rpmmacros"), "w") as out:
        out.write(RPM_MACROS)
    magic = os.path.join(home, "tiny.magic")
    with open(magic, "w") as out:
        out.write(TINY_MAGIC)
    env = dict(os.environ, HOME=home, SOURCE_DATE_EPOCH=str(EPOCH), LC_ALL="C",
               TZ="UTC", OMP_WAIT_POLICY="passive",  # rpmbuild's idle threads spin otherwise
               MAGIC=magic)
    return env


def run(argv, env, quiet_stderr=()):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    errors = [line for line in result.stderr.splitlines()
              if not any(part in line for part in quiet_stderr)]
    if result.returncode != 0:
        raise SystemExit(f"{argv[0]} failed ({result.returncode}):\n" + "\n".join(errors))
    return result.stdout


def _chunks(packages):
    """Groups of one architecture with distinct names and files (one spec each)."""
    chunks = []
    for pkg in sorted(packages, key=lambda p: (p.arch, p.name, p.evr())):
        for chunk in chunks:
            if (chunk["arch"] == pkg.arch and len(chunk["packages"]) < SPEC_SIZE
                    and pkg.name not in chunk["names"] and not chunk["files"] & set(pkg.files)):
                break
        else:
            chunk = {"arch": pkg.arch, "packages": [], "names": set(), "files": set()}
            chunks.append(chunk)
        chunk["packages"].append(pkg)
        chunk["names"].add(pkg.name)
        chunk["files"].update(pkg.files)
    return chunks


def _spec_text(title, chunk):
    lines = [f"Name: {title}", "Version: 1", "Release: 1", "Summary: sample world packages",
             "License: MIT", "AutoReqProv: no"]
    if chunk["arch"] == "noarch":
        lines.append("BuildArch: noarch")
    lines += ["%description", "Packages of the vorn sample world."]
    for pkg in chunk["packages"]:
        lines += [f"%package -n {pkg.name}", f"Version: {pkg.version}",
                  f"Release: {pkg.release}", f"Summary: sample package {pkg.name}"]
        if pkg.epoch:
            lines.append(f"Epoch: {pkg.epoch}")
        for tag, attr in DEP_TAGS:
            lines += [f"{tag}: {value}" for value in getattr(pkg, attr)]
        lines += [f"%description -n {pkg.name}", f"{pkg.name} of the vorn sample world."]
    lines += ["%install", "cp -a %{_sourcedir}/. %{buildroot}/"]
    for pkg in chunk["packages"]:
        lines += [f"%files -n {pkg.name}", "%defattr(-,root,root,-)"]
        lines += [f'"{path}"' for path in pkg.files]
    return "\n".join(lines) + "\n"


def build_rpms(packages, top, env, jobs):
    """Builds the packages below top; returns the path of each package's RPM file."""
    shutil.rmtree(top, ignore_errors=True)
    # rpmbuild creates the tree's folders as it starts; runs started together race on
    # that, so the folders are made first.
    for folder in ("SPECS", "BUILD", "BUILDROOT", "RPMS", "SRPMS", "SOURCES"):
        os.makedirs(os.path.join(top, folder))
    specs = []
    for index, chunk in enumerate(_chunks(packages)):
        title = f"sample-world-{chunk['arch']}-{index:03d}"
        tree = os.path.join(top, "trees", title)
        for pkg in chunk["packages"]:
            for path in pkg.files:
                target = tree + path
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w") as out:
                    out.write(f"{pkg.name} {path}\n")
        spec = os.path.join(top, "SPECS", title + ".spec")
        with open(spec, "w") as out:
            out.write(_spec_text(title, chunk))
        specs.append((spec, tree, chunk["arch"]))

    def build(item):
        spec, tree, arch = item
        run(["rpmbuild", "-bb", "--quiet", "--target", "x86_64" if arch == "noarch" else arch,
             "--define", f"_topdir {top}", "--define", f"_sourcedir {tree}", spec], env)

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(build, specs))
    paths = {}
    for pkg in packages:
        path = os.path.join(top, "RPMS", pkg.arch, pkg.file_name)
        if not os.path.exists(path):
            raise SystemExit(f"rpmbuild made no {path}")
        os.utime(path, (EPOCH, EPOCH))
        paths[pkg.nevra] = path
    return paths


def install_justdb(rpms, dbpath, env):
    """Records the packages in a private rpm database (no files, no scripts)."""
    shutil.rmtree(dbpath, ignore_errors=True)
    os.makedirs(dbpath)
    noise = ("use Alien instead", "assuming you know what you are doing")
    run(["rpm", "--dbpath", dbpath, "--initdb"], env, noise)
    run(["rpm", "--dbpath", dbpath, "-i", "--justdb", "--nodeps", "--noscripts", "--notriggers",
         "--ignorearch", "--ignoreos", "--replacefiles", "--replacepkgs", *sorted(rpms)], env,
        noise)


def make_repo(rpms, repo, env, jobs):
    """A repository with SQLite databases (bzip2), as the audit fetches them."""
    shutil.rmtree(repo, ignore_errors=True)
    os.makedirs(os.path.join(repo, "Packages"))
    for path in rpms:
        target = os.path.join(repo, "Packages", os.path.basename(path))
        shutil.copy2(path, target)
    run(["createrepo_c", "--quiet", "--database", "--compress-type=bz2", f"--workers={jobs}",
         f"--revision={EPOCH}", "--set-timestamp-to-revision", repo], env)
