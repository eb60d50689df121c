#!/usr/bin/python3
"""The launcher's and the observer's side of X11 startup notification, for the hand-over test.

  x11_startup.py time         prints the X server's time now, as a launcher stamps a launch
  x11_startup.py launch ID    announces the launch ID ("new:"), as a launcher does
  x11_startup.py watch FILE   writes each activation request and startup message sent to the
                              root window to FILE, a line each, until killed
"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def server_time(d, window):
    """A property change comes back with the server's time."""
    window.change_attributes(event_mask=X.PropertyChangeMask)
    window.change_property(d.intern_atom("QUENDAL_TEST_TIME"), d.intern_atom("STRING"), 8, b"t")
    d.flush()
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify:
            return e.time


def send_startup(d, window, message):
    data = message.encode() + b"\0"
    kind = d.intern_atom("_NET_STARTUP_INFO_BEGIN")
    for at in range(0, len(data), 20):
        piece = data[at:at + 20].ljust(20, b"\0")
        d.screen().root.send_event(
            event.ClientMessage(window=window, client_type=kind, data=(8, piece)),
            event_mask=X.PropertyChangeMask)
        kind = d.intern_atom("_NET_STARTUP_INFO")
    d.flush()


def watch(d, path):
    root = d.screen().root
    root.change_attributes(event_mask=X.PropertyChangeMask | X.SubstructureNotifyMask)
    d.flush()
    active = d.intern_atom("_NET_ACTIVE_WINDOW")
    begin = d.intern_atom("_NET_STARTUP_INFO_BEGIN")
    more = d.intern_atom("_NET_STARTUP_INFO")
    pending = {}
    with open(path, "a", buffering=1) as out:
        out.write("watching\n")
        while True:
            e = d.next_event()
            if e.type != X.ClientMessage:
                continue
            if e.client_type == active:
                source, time = e.data[1][0], e.data[1][1]
                out.write(f"active {e.window.id} {source} {time}\n")
            elif e.client_type in (begin, more):
                text = (b"" if e.client_type == begin else pending.get(e.window.id, b""))
                text += bytes(e.data[1])
                if b"\0" in text:
                    pending.pop(e.window.id, None)
                    out.write("startup " + text.split(b"\0")[0].decode(errors="replace") + "\n")
                else:
                    pending[e.window.id] = text


def main():
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    if sys.argv[1] == "time":
        print(server_time(d, window))
    elif sys.argv[1] == "launch":
        send_startup(d, window, f"new: ID={sys.argv[2]} NAME=quendal SCREEN=0")
    elif sys.argv[1] == "watch":
        watch(d, sys.argv[2])


main()
