#!/usr/bin/python3
"""RPM's own answer to which requires of a set of packages nothing in the set meets.

Usage: rpm_unmet_requires.py <folder of RPM files>

Puts every package of the folder into one install transaction over an empty rpm
database and lets rpm's dependency check judge each require against every package's
provides and files (versions, epochs, tildes, carets and rich dependencies as rpm
itself matches them; rpmlib() requires are met by rpm). Prints one line per unmet
require, sorted:
    <package file name><TAB><require as rpm writes it>
"""
import os
import sys
import tempfile

import rpm


def headers(folder):
    ts = rpm.TransactionSet()
    # The packages are unsigned test builds: their digests are still checked.
    ts.setVSFlags(rpm._RPMVSF_NOSIGNATURES)
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".rpm"):
            continue
        with open(os.path.join(folder, name), "rb") as package:
            yield name, ts.hdrFromFdno(package.fileno())


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with tempfile.TemporaryDirectory() as dbpath:
        # An empty database of our own: the machine's installed packages meet nothing.
        rpm.addMacro("_dbpath", dbpath)
        ts = rpm.TransactionSet()
        ts.initDB()
        ts.setVSFlags(rpm._RPMVSF_NOSIGNATURES)
        files = {}
        for name, header in headers(sys.argv[1]):
            files[header.format("%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}")] = name
            # "i" installs beside, so two builds of one name both stay in the set.
            ts.addInstall(header, name, "i")
        ts.check()
        # The problems keep each require whole as rpm writes it, a rich one too.
        unmet = {(files.get(problem.pkgNEVR, problem.pkgNEVR), problem._str)
                 for problem in ts.problems() if problem.type == rpm.RPMPROB_REQUIRES}
        ts.closeDB()
    for owner, require in sorted(unmet):
        print(f"{owner}\t{require}")


if __name__ == "__main__":
    main()
