"""Stands in for the person's browser: opens the authorization address and follows the
provider's redirect to the program's loopback address, as a browser would.

usage: stand_in_browser.py ADDRESS CA_FILE [noisy]
With "noisy" it first does what browsers do to a loopback address besides: a connection that
says nothing, and a request for /favicon.ico. The loopback page goes to standard output.
"""

import http.client
import socket
import ssl
import sys
import urllib.parse


def get(url, context):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "https":
        connection = http.client.HTTPSConnection(parts.hostname, parts.port, context=context,
                                                 timeout=30)
    else:
        connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    target = parts.path or "/"
    if parts.query:
        target += "?" + parts.query
    connection.request("GET", target)
    response = connection.getresponse()
    return response.status, response.getheader("Location"), response.read()


def main():
    address, ca = sys.argv[1], sys.argv[2]
    noisy = len(sys.argv) > 3 and sys.argv[3] == "noisy"
    context = ssl.create_default_context(cafile=ca)
    status, location, body = get(address, context)
    if status != 302 or not location:
        print(f"provider answered {status}: {body.decode(errors='replace')}")
        return
    back = urllib.parse.urlsplit(location)
    idle = None
    if noisy:
        idle = socket.create_connection((back.hostname, back.port))
        get(f"http://{back.hostname}:{back.port}/favicon.ico", None)
    status, _, body = get(location, None)
    print(status, body.decode("utf-8"))
    if idle:
        idle.close()


main()
