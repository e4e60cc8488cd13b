#!/usr/bin/env python3
"""Fails when the include graph of src/ has a cycle.

A node is a module: a header and its source file together (kernel/demo.h and
kernel/demo.cpp are the node kernel/demo). An edge A -> B means a file of A
includes a header of B with a quoted include. Any cycle is printed and the
exit status is 1. docs/architecture.md describes the layers this keeps."""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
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

for comp in cycles:
    print("include cycle among:", " ".join(comp))
    for v in comp:
        print("   ", v, "->", " ".join(sorted(w for w in edges[v] if w in comp)))
print("%d modules, %d cycles" % (len(edges), len(cycles)))
sys.exit(1 if cycles else 0)
