"""The listening socket of a test server: inherited from the test (PORT "fd:N"), which keeps
its port taken from the moment it chose it, or bound here on HOST and the port number."""

import socket


def listening_socket(host, port):
    if port.startswith("fd:"):
        sock = socket.socket(fileno=int(port[3:]))
        sock.setblocking(False)
        return sock
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, int(port)))
    sock.listen(64)
    return sock


def say_ready():
    """An inherited socket takes connections before the server is up: the test waits for this
    line on the server's standard output instead."""
    print("ready", flush=True)
