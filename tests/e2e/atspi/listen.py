# An assistive-technology client for the tests, on the accessibility bus (AT-SPI).
# Prints one JSON object per line:
#   {"ready": true}                                    once it listens
#   {"event": type, "role": ..., "name": ..., "data": ..., "dataRole": ..., "dataName": ...}
#                                                      for every object, window and focus event
#   {"tree": [{"path": [...], "role": ..., "name": ..., "actions": [...], "text": ...}, ...],
#    "apps": [names]}                                  answer to "tree <application name>"
#   {"pressed": true|false}                            answer to "press <role>|<name>"
# and reads commands, one per line, on its standard input. Ends when its standard input closes.
import json
import sys

import pyatspi
from gi.repository import GLib


def out(obj):
    print(json.dumps(obj), flush=True)


def safe(f, default=None):
    try:
        return f()
    except Exception:
        return default


def describe(acc):
    return safe(lambda: acc.getRoleName(), ""), safe(lambda: acc.name, "")


def on_event(event):
    role, name = describe(event.source)
    record = {"event": event.type, "role": role, "name": name, "detail1": event.detail1, "detail2": event.detail2}
    data = event.any_data
    if isinstance(data, str):
        record["data"] = data
    elif data is not None and hasattr(data, "getRoleName"):
        record["dataRole"], record["dataName"] = describe(data)
    out(record)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    # Applications that joined the bus since the last look are missing from the cached list.
    safe(lambda: desktop.clear_cache())
    apps = [safe(lambda: desktop[i]) for i in range(desktop.childCount)]
    apps = [a for a in apps if a is not None]
    return [a for a in apps if safe(lambda: a.name) == name], [safe(lambda: a.name, "") for a in apps]


def walk(acc, path, nodes):
    role, name = describe(acc)
    node = {"path": path, "role": role, "name": name, "actions": []}
    action = safe(lambda: acc.queryAction())
    if action is not None:
        node["actions"] = [safe(lambda: action.getName(i), "") for i in range(action.nActions)]
    text = safe(lambda: acc.queryText())
    if text is not None:
        node["text"] = safe(lambda: text.getText(0, -1), "")
    nodes.append(node)
    for i in range(safe(lambda: acc.childCount, 0)):
        child = safe(lambda: acc[i])
        if child is not None:
            walk(child, path + [i], nodes)


def find(acc, role, name):
    if describe(acc) == (role, name):
        return acc
    for i in range(safe(lambda: acc.childCount, 0)):
        child = safe(lambda: acc[i])
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def on_command(line):
    command, _, argument = line.strip().partition(" ")
    if command == "tree":
        matches, names = application(argument)
        nodes = []
        for app in matches:
            walk(app, [], nodes)
        out({"tree": nodes, "apps": names})
    elif command == "press":
        app_name, role, name = argument.split("|")
        matches, _ = application(app_name)
        target = next((t for t in (find(a, role, name) for a in matches) if t is not None), None)
        action = safe(lambda: target.queryAction()) if target is not None else None
        pressed = False
        if action is not None:
            for i in range(action.nActions):
                if action.getName(i).lower() == "press":
                    pressed = bool(action.doAction(i))
                    break
        out({"pressed": pressed})


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    on_command(line)
    return True


pyatspi.Registry.registerEventListener(on_event, "object", "window", "focus")
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
out({"ready": True})
pyatspi.Registry.start()
