#!/usr/bin/python3
"""Prints each preedit the ibus daemon shows a program, one line each, after a first line
"ready" once the daemon sends them here too. Ends with the bus.
Usage: ibus_preedit.py IBUS_ADDRESS"""
import sys

from gi.repository import Gio, GLib

RULE = ("type='signal',interface='org.freedesktop.IBus.InputContext',"
        "member='UpdatePreeditText',eavesdrop='true'")


def on_message(connection, message, incoming):
    if (incoming and message.get_message_type() == Gio.DBusMessageType.SIGNAL
            and message.get_member() == "UpdatePreeditText"):
        # (v u b): the variant holds ("IBusText", {}, text, attributes).
        text = message.get_body().unpack()[0][2]
        print(text.replace("\n", " "), flush=True)
    return message


bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
bus.add_filter(on_message)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "AddMatch", GLib.Variant("(s)", (RULE,)), None, Gio.DBusCallFlags.NONE, -1, None)
print("ready", flush=True)
loop = GLib.MainLoop()
bus.connect("closed", lambda *_: loop.quit())
loop.run()
