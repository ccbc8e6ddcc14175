#!/usr/bin/python3
"""RPM's own answers for version cases, through python3-rpm.

Reads lines from stdin and prints one answer per line:
    order <left evr> <right evr>         -> -1, 0 or 1 (rpm.labelCompare)
    match <provided evr> <op> <required evr> -> 1 or 0 (rpm.ds overlap)
An evr is "[epoch:]version[-release]"; "-" stands for no version at all.
"""
import sys

import rpm

FLAGS = {
    "<": rpm.RPMSENSE_LESS,
    "<=": rpm.RPMSENSE_LESS | rpm.RPMSENSE_EQUAL,
    "=": rpm.RPMSENSE_EQUAL,
    ">=": rpm.RPMSENSE_GREATER | rpm.RPMSENSE_EQUAL,
    ">": rpm.RPMSENSE_GREATER,
}


def label(evr):
    epoch = None
    if ":" in evr:
        epoch, evr = evr.split(":", 1)
    release = None
    if "-" in evr:
        evr, release = evr.split("-", 1)
    return (epoch, evr, release)


def dep(evr, op, tag):
    if evr == "-":
        return rpm.ds(("cap", 0, ""), tag)
    return rpm.ds(("cap", FLAGS[op], evr), tag)


for line in sys.stdin:
    words = line.split()
    if words[0] == "order":
        print(rpm.labelCompare(label(words[1]), label(words[2])))
    else:
        provided = dep(words[1], "=", rpm.RPMTAG_PROVIDENAME)
        required = dep(words[3], words[2], rpm.RPMTAG_REQUIRENAME)
        print(1 if required.Compare(provided) else 0)
