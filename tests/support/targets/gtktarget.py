#!/usr/bin/python3
# A GTK 3 target application for the tests: one entry in a window with the given title. The End key
# is logged as "End" when it reaches the entry, and every text that the entry inserts as that text,
# one per line, followed by the monotonic time in microseconds.
#   gtktarget.py <title> <log file> [password]
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, log_path = sys.argv[1], sys.argv[2]
log = open(log_path, "a", buffering=1)


def write(name):
    log.write("%s %d\n" % (name, time.monotonic_ns() // 1000))


def on_key(_widget, event):
    if event.keyval == Gdk.KEY_End:
        write("End")
    return False


window = Gtk.Window(title=title)
entry = Gtk.Entry()
entry.set_text("x")
if len(sys.argv) > 3 and sys.argv[3] == "password":
    entry.set_visibility(False)
entry.connect("key-press-event", on_key)
entry.connect("insert-text", lambda _e, text, _n, _pos: write(text))
window.add(entry)
window.set_default_size(320, 80)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
Gtk.main()
