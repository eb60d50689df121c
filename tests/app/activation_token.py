#!/usr/bin/env python3
"""Prints an xdg-activation token from the compositor at $WAYLAND_DISPLAY, as a launcher gets
one for the program it starts. The Wayland wire protocol by hand: Debian packages no Python
binding of the activation protocol."""
import os
import socket
import struct
import sys


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def request(sock, obj, opcode, payload=b""):
    sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)


def events(sock):
    buffered = b""
    while True:
        while len(buffered) >= 8:
            obj, word = struct.unpack_from("<II", buffered)
            size = word >> 16
            if len(buffered) < size:
                break
            yield obj, word & 0xFFFF, buffered[8:size]
            buffered = buffered[size:]
        chunk = sock.recv(65536)
        if not chunk:
            sys.exit("activation_token.py: the compositor hung up")
        buffered += chunk


def read_string(payload, at=0):
    (length,) = struct.unpack_from("<I", payload, at)
    return payload[at + 4:at + 4 + length - 1].decode(), at + 4 + length + (-length % 4)


DISPLAY, REGISTRY, SYNC, ACTIVATION, TOKEN = 1, 2, 3, 4, 5
runtime = os.environ["XDG_RUNTIME_DIR"]
sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.connect(os.path.join(runtime, os.environ.get("WAYLAND_DISPLAY", "wayland-0")))
request(sock, DISPLAY, 1, struct.pack("<I", REGISTRY))  # wl_display.get_registry
request(sock, DISPLAY, 0, struct.pack("<I", SYNC))  # wl_display.sync: the globals end there
bound = False
for obj, opcode, payload in events(sock):
    if obj == DISPLAY and opcode == 0:  # wl_display.error
        sys.exit("activation_token.py: protocol error %r" % payload)
    if obj == REGISTRY and opcode == 0:  # wl_registry.global
        (name,) = struct.unpack_from("<I", payload)
        interface, _ = read_string(payload, 4)
        if interface == "xdg_activation_v1":
            # wl_registry.bind, then get_activation_token and commit
            request(sock, REGISTRY, 0,
                    struct.pack("<I", name) + string(interface) + struct.pack("<II", 1, ACTIVATION))
            request(sock, ACTIVATION, 1, struct.pack("<I", TOKEN))
            request(sock, TOKEN, 1, string(sys.argv[1] if len(sys.argv) > 1 else "launcher"))
            request(sock, TOKEN, 3)
            bound = True
    if obj == SYNC and not bound:
        sys.exit("activation_token.py: the compositor offers no xdg_activation_v1")
    if obj == TOKEN and opcode == 0:  # xdg_activation_token_v1.done
        print(read_string(payload)[0])
        break
