#!/usr/bin/python3
# A Tk target application for the tests: one entry in a window with the given title. The End key
# is logged as "End" when it reaches the entry, and every text that the entry inserts as that text,
# one per line, followed by the monotonic time in microseconds.
#   tktarget.py <title> <log file> [password]
import sys
import time
import tkinter

title, log_path = sys.argv[1], sys.argv[2]
log = open(log_path, "a", buffering=1)


def write(name):
    log.write("%s %d\n" % (name, time.monotonic_ns() // 1000))


root = tkinter.Tk()
root.title(title)
root.geometry("320x80")
entry = tkinter.Entry(root, show="*" if len(sys.argv) > 3 and sys.argv[3] == "password" else "")
entry.insert(0, "x")
entry.pack(fill="x")
entry.bind("<KeyPress-End>", lambda _event: write("End"), add="+")


def on_validate(action, text):
    # The entry asks before it inserts: what is logged here is what the field takes.
    if action == "1":
        write(text)
    return True


entry.configure(validate="key", validatecommand=(root.register(on_validate), "%d", "%S"))
entry.focus_force()
root.mainloop()
