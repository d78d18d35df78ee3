#!/usr/bin/python3
# Prints every table of the running applications as a screen reader reads it
# through the accessibility bus: one line per column title ("H", table,
# title) and one per cell ("C", table, row, column, text), tab-separated.
# Through the table interface, not a walk over every cell's node.
import sys

import pyatspi


def tables(node, depth=0):
    if node is None or depth > 20:
        return
    try:
        if node.getRole() == pyatspi.ROLE_TABLE:
            yield node
            return
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from tables(child, depth + 1)


def main():
    wanted = set(sys.argv[1:])
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        for table in tables(app):
            if wanted and table.name not in wanted:
                continue
            t = table.queryTable()
            for c in range(t.nColumns):
                header = t.getColumnHeader(c)
                title = header.name if header is not None else t.getColumnDescription(c)
                print("H", table.name, title, sep="\t")
            for r in range(t.nRows):
                for c in range(t.nColumns):
                    cell = t.getAccessibleAt(r, c)
                    if cell is not None:
                        print("C", table.name, r, c, cell.name, sep="\t")
    sys.stdout.flush()


main()
