# Prints every object:text-changed event on the accessibility bus, one per line:
#   <event type> <start> <length> <text as repr>
# and "ready" once it listens. Runs until killed.
import sys

import pyatspi


def on_event(event):
    print(event.type, event.detail1, event.detail2, repr(event.any_data), flush=True)


pyatspi.Registry.registerEventListener(on_event, "object:text-changed")
print("ready", flush=True)
pyatspi.Registry.start()
