#!/usr/bin/env python3
"""Checks that each library of a layered folder tree uses at link level only what it declares.

    check_library_links.py NM MANIFEST

MANIFEST has one line per library: its name, its archive and its declared dependencies among the
listed libraries (each after a ','), tab-separated. A symbol that a library's objects use but do not
define, and that only a listed library outside its declared dependencies (and theirs) defines, is
an error naming the library, the symbol and the library that defines it: static archives would
hide it until some program happened to link both.
"""
import subprocess
import sys


def symbols(nm, archive):
    """The symbols the archive defines and the ones its objects use without defining."""
    defined, used = set(), set()
    listing = subprocess.run([nm, archive], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            used.add(fields[1])
        elif len(fields) == 3 and fields[1] not in "Uwv":
            defined.add(fields[2])
    return defined, used - defined


def main(nm, manifest):
    libraries = {}
    for line in open(manifest, encoding="utf-8"):
        if not line.strip():
            continue
        name, archive, deps = (line.rstrip("\n").split("\t") + [""])[:3]
        libraries[name] = (archive, [d for d in deps.split(",") if d])
    tables = {name: symbols(nm, archive) for name, (archive, _) in libraries.items()}
    definers = {}
    for name, (defined, _) in tables.items():
        for symbol in defined:
            definers.setdefault(symbol, set()).add(name)

    def reach(name):
        seen, todo = set(), [name]
        while todo:
            lib = todo.pop()
            if lib not in seen:
                seen.add(lib)
                todo.extend(d for d in libraries[lib][1] if d in libraries)
        return seen

    faults = []
    for name in sorted(libraries):
        allowed = reach(name)
        for symbol in sorted(tables[name][1]):
            where = definers.get(symbol)
            if where and not where & allowed:
                demangled = subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()
                faults.append(f"{name} uses {demangled or symbol} of {', '.join(sorted(where))}, "
                              f"which it does not declare")
    if faults:
        print("Link-level uses that run outside the declared dependencies:\n  " + "\n  ".join(faults))
        return 1
    print(f"The {len(libraries)} libraries use only what they declare")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
