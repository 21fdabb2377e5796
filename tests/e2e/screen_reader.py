#!/usr/bin/python3
"""The window read and driven as a screen reader does it, through the AT-SPI registry with
pyatspi (the library Orca is built on), for test_screen_reader.sh.

    screen_reader.py DATABASE

Listens before the program starts (it prints "listening" once it does), finds the program in
the registry, then checks: the frame, the panel and the table; the table's headers and its first
screen's cells against DATABASE; the focus event that names the new cell, with its row and
column, after Down, Right, Page Down and Ctrl+End; where the last record stands; the editor's
name and a typed character announced; the pick list's entries and the cell expanded while the list is open; a message box's
text. Keys go through xdotool to the window that has the keyboard. Every wait has a bound
(E2E_TIMEOUT seconds); a failure says what it waited for or what differed, and exits 1.
"""

import os
import sqlite3
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = float(os.environ.get("E2E_TIMEOUT", "20"))
PROGRAM = "custlist"
QUERY = "select CustNo, Company, State, City from customer order by CustNo"
PREFECTURES = ["富山県", "岩手県", "山形県", "長野県", "山梨県", "埼玉県", "群馬県", "新潟県"]


def say(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    say("FAIL: " + text)
    sys.exit(1)


def expect(actual, expected, what):
    if actual != expected:
        fail(f"{what}: expected {expected!r}, got {actual!r}")


def states(acc):
    acc.clearCache()
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def cell_place(acc):
    """(row, column) of a table cell, read as a screen reader does: its index in the table."""
    index = acc.getIndexInParent()
    table = acc.parent.queryTable()
    return table.getRowAtIndex(index), table.getColumnAtIndex(index)


class Focus:
    """What a focus event named, read when it came (the object may be gone later)."""

    def __init__(self, acc):
        self.acc = acc
        self.role = acc.getRoleName()
        self.name = acc.name
        self.place = cell_place(acc) if self.role == "table cell" else None

    def __repr__(self):
        return f"{self.role} {self.name!r}" + (f" at {self.place}" if self.place else "")


class Reader:
    def __init__(self):
        self.focus = []  # Focus of each "focused" event, in order
        self.inserted = []  # (role, text) of each text inserted, in order
        pyatspi.Registry.registerEventListener(
            self.heard, "object:state-changed:focused", "object:text-changed:insert")

    def heard(self, event):
        if event.type.startswith("object:text-changed"):
            self.inserted.append((event.source.getRoleName(), event.any_data))
        elif event.detail1 == 1:
            try:
                self.focus.append(Focus(event.source))
            except Exception as e:  # an object gone before it was read: not the one awaited
                say(f"---- a focus event could not be read: {e}")

    def wait(self, what, condition, timeout=TIMEOUT):
        """Handles events until condition() gives a true value, which it returns; what (a text,
        or a function giving one) says what was awaited."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while True:
            while context.pending():
                context.iteration(False)
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                fail(f"timed out after {timeout:g}s waiting for "
                     f"{what() if callable(what) else what}")
            # Sleeps until an event comes, or a tick of 50 ms.
            ticked = []
            tick = GLib.timeout_add(50, lambda: ticked.append(True) and False)
            context.iteration(True)
            if not ticked:
                GLib.source_remove(tick)

    def press(self, key, what, role, place=None):
        """Presses key; waits for the focus event on an object of role (a cell at place, when
        given), which it returns. A record placed by estimate (Ctrl+End in a table not counted
        yet) is announced again when the count puts it in its exact row."""
        self.focus.clear()
        subprocess.run(["xdotool", "key", key], check=True)

        def heard():
            return next((f for f in self.focus
                         if f.role == role and (place is None or f.place == place)), None)
        return self.wait(lambda: f"{what} (heard: {self.focus})", heard)


def find(acc, role):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and child.getRoleName() == role:
            return child
    fail(f"{acc.getRoleName()} {acc.name!r} has no {role}")


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == PROGRAM:
            return app
    return None


def main():
    if len(sys.argv) != 2:
        fail("usage: screen_reader.py DATABASE")
    with sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True) as db:
        cursor = db.execute(QUERY)
        titles = [d[0] for d in cursor.description]
        records = [["" if v is None else str(v) for v in row] for row in cursor.fetchall()]
    count = len(records)
    last = f"{count:,}"

    reader = Reader()
    say("listening")
    app = reader.wait("the program in the registry", program)
    frame = find(app, "frame")
    expect(frame.name, "Form1", "the frame's name")
    find(frame, "panel")
    grid = find(frame, "table")
    table = grid.queryTable()
    reader.wait("the window active with the grid focused",
                lambda: "active" in states(frame) and "focused" in states(grid))

    # ---- the table: headers, counts, the first screen
    expect(table.nColumns, len(titles), "columns")
    expect([table.getColumnHeader(c).name for c in range(table.nColumns)], titles,
           "the column headers")
    shown = grid.childCount // (len(titles) + 1) - 1
    if not 3 < shown < 20:
        fail(f"{shown} rows shown")
    for r in range(shown):
        expect([table.getAccessibleAt(r, c).name for c in range(len(titles))], records[r],
               f"row {r} shown")
    # The first record's place: the count is not known yet unless it has come in already.
    header = table.getRowHeader(0).name
    if header not in ("1 行目", f"{last} 行中 1 行目"):
        fail(f"the first record's row header: {header!r}")

    # ---- each move names the new cell, with its row and column
    for key, place in [("Down", (1, 0)), ("Right", (1, 1)), ("Next", (1 + shown, 1)),
                       ("ctrl+End", (count - 1, 1))]:
        focus = reader.press(key, f"the cell at {place} after {key}", "table cell", place)
        expect(focus.name, records[place[0]][place[1]], f"the cell's name after {key}")

    # ---- where am I: the last record of them all, once the count is known
    place = f"{last} 行中 {last} 行目"
    reader.wait(f"the table's description to be {place!r}",
                lambda: (grid.clearCache(), grid.description)[1] == place)
    expect(table.getRowHeader(count - 1).name, place, "the last record's row header")
    # Until then the rows were the dataset's estimate (from the table's keys, which have holes
    # here); now they are the count.
    expect(table.nRows, count, "rows")

    # ---- the editor is named after its column and record; what is typed is announced
    editor = reader.press("F2", "the editor", "text")
    expect(editor.name, f"Company、{last} 行目", "the editor's name")
    reader.inserted.clear()
    subprocess.run(["xdotool", "key", "Z"], check=True)
    reader.wait(lambda: f"the typed Z announced (heard: {reader.inserted})",
                lambda: ("text", "Z") in reader.inserted)
    subprocess.run(["xdotool", "key", "Escape"], check=True)  # the text as it was
    focus = reader.press("Escape", "the cell after the editor", "table cell")
    expect(focus.place, (count - 1, 1), "the cell after the editor")

    # ---- the pick list: its entries, the cell expanded while it is open
    focus = reader.press("Right", "the State cell", "table cell")
    cell = focus.acc
    if not {"editable", "expandable"} <= states(cell) or "expanded" in states(cell):
        fail(f"the State cell before the list: {sorted(states(cell))}")
    editor = reader.press("Return", "the State editor", "text")
    expect(editor.name, f"State、{last} 行目", "the State editor's name")
    item = reader.press("Return", "the pick list", "list item")
    entries = item.acc.parent
    expect([entries.getChildAtIndex(i).name for i in range(entries.childCount)], PREFECTURES,
           "the pick list's entries")
    if "expanded" not in states(table.getAccessibleAt(count - 1, 2)):
        fail("the State cell is not expanded while its list is open")
    focus = reader.press("Escape", "the cell after the list", "table cell")
    expect(focus.place, (count - 1, 2), "the cell after the list")
    if "expanded" in states(table.getAccessibleAt(count - 1, 2)):
        fail("the State cell is still expanded after the list closed")

    # ---- a message box is an alert with its text, its OK focused
    button = reader.press("ctrl+Delete", "the message box's button", "push button")
    expect(button.name, "OK", "the focused button")
    alert = button.acc
    while alert is not None and alert.getRoleName() != "alert":
        alert = alert.parent
    if alert is None:
        fail("the message box is not an alert")
    expect(find(alert, "label").name, "レコードを削除しますか?", "the message box's text")
    focus = reader.press("Escape", "the cell after the message box", "table cell")
    expect(focus.place, (count - 1, 2), "the cell after the message box")
    grid.clearCache()
    expect(table.nRows, count, "rows after the delete was cancelled")
    say("read and driven as a screen reader does")


if __name__ == "__main__":
    main()
