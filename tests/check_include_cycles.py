#!/usr/bin/env python3
"""Fails when the include graph of src/ has a cycle, or when a folder includes
a folder above it.

A node is a module: a header and its source file together (base/demo.h and
base/demo.cpp are the node base/demo). An edge A -> B means a file of A
includes a header of B with a quoted include. Any cycle is printed, and so is
every include from a folder to a folder later in FOLDERS (a folder not in
FOLDERS is an error too); then the exit status is 1. docs/architecture.md
describes the layers this keeps."""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
# The folders of src/ from the bottom up: each may include only itself and the
# folders before it. "" is src/ itself (main.cpp), the top.
FOLDERS = ["base", "resources", "music", "gfx", "script", "render", "sections",
           "effects", "app", ""]

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
edges = {}
for folder, _, files in os.walk(src):
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        node = os.path.splitext(os.path.relpath(path, src))[0]
        targets = edges.setdefault(node, set())
        with open(path, encoding="utf-8", errors="replace") as f:
            for inc in include.findall(f.read()):
                target = os.path.splitext(inc)[0]
                if target != node:
                    targets.add(target)

# Tarjan's strongly connected components
index, low, stack, on, cycles, counter = {}, {}, [], set(), [], [0]
sys.setrecursionlimit(10000)
def visit(v):
    index[v] = low[v] = counter[0]; counter[0] += 1
    stack.append(v); on.add(v)
    for w in edges.get(v, ()):
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v:
                break
        if len(comp) > 1:
            cycles.append(sorted(comp))
for v in sorted(edges):
    if v not in index:
        visit(v)

def folder_of(node):
    return os.path.dirname(node)

upward, strays = [], set()
for v in sorted(edges):
    for w in sorted(edges[v]):
        fv, fw = folder_of(v), folder_of(w)
        for f in (fv, fw):
            if f not in FOLDERS:
                strays.add(f)
        if fv in FOLDERS and fw in FOLDERS and FOLDERS.index(fw) > FOLDERS.index(fv):
            upward.append((v, w))

for comp in cycles:
    print("include cycle among:", " ".join(comp))
    for v in comp:
        print("   ", v, "->", " ".join(sorted(w for w in edges[v] if w in comp)))
for f in sorted(strays):
    print("folder not in the order FOLDERS:", f or "(src)")
for v, w in upward:
    print("include from a lower folder to a higher one:", v, "->", w)
print("%d modules, %d cycles, %d upward includes" % (len(edges), len(cycles), len(upward)))
sys.exit(1 if cycles or upward or strays else 0)
