"""A scripted OAuth 2.0 provider for the tests, over HTTPS on a loopback port.

usage: fake_oauth_provider.py PORT FOLDER CERT KEY CLIENT_ID [CLIENT_SECRET]
PORT is a number, or "fd:N" for a listening socket inherited as descriptor N (listening.py);
"ready" goes to standard output once it serves.

GET /authorize checks what a provider checks (response_type, client id, a loopback redirect,
a PKCE S256 challenge, the scope) and redirects to the program with a code and the state; POST
/token exchanges the code (checking the PKCE verifier, the redirect address and the client) and
refreshes. What it does on cue is FOLDER/behaviour.json, read at every request:
  authorize: grant | deny | wrong_state        token, refresh: ok | slow | <an OAuth error>
  expires_in: seconds (3600)    rotate: give a new refresh token at each refresh (false)
  scopes: the scopes it grants (["mail"])
Every access token it issues is appended to FOLDER/access_tokens (the SMTP test server takes
those), every refresh token to FOLDER/refresh_tokens; FOLDER/requests.log has a line a request.
"""

import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

from listening import listening_socket, say_ready

port, folder, cert, key, client_id = sys.argv[1:6]
client_secret = sys.argv[6] if len(sys.argv) > 6 else None
codes = {}
refresh_tokens = set()
lock = threading.Lock()


def behaviour():
    try:
        with open(os.path.join(folder, "behaviour.json")) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def log(line):
    with lock, open(os.path.join(folder, "requests.log"), "a") as f:
        f.write(line + "\n")


def keep(name, token):
    with lock, open(os.path.join(folder, name), "a") as f:
        f.write(token + "\n")


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode()).digest()
    return base64.urlsafe_b64encode(digest).decode().rstrip("=")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def redirect(self, uri, fields):
        self.send_response(302)
        self.send_header("Location", uri + "?" + urllib.parse.urlencode(fields))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/authorize":
            return self.answer(404, "{}")
        q = dict(urllib.parse.parse_qsl(url.query))
        b = behaviour()
        uri = q.get("redirect_uri", "")
        # A provider never redirects to an address it cannot trust.
        if q.get("client_id") != client_id or not uri.startswith("http://127.0.0.1:"):
            log("authorize refused-client")
            return self.answer(400, "unknown client or redirect", "text/plain")
        state = q.get("state", "")
        granted = set(b.get("scopes", ["mail"]))
        if (q.get("response_type") != "code" or q.get("code_challenge_method") != "S256"
                or len(q.get("code_challenge", "")) != 43 or len(state) < 16):
            log("authorize invalid_request")
            return self.redirect(uri, {"error": "invalid_request", "state": state})
        if not set(q.get("scope", "").split()) <= granted:
            log("authorize invalid_scope")
            return self.redirect(uri, {"error": "invalid_scope", "state": state})
        mode = b.get("authorize", "grant")
        log("authorize " + mode)
        if mode == "deny":
            return self.redirect(uri, {"error": "access_denied", "state": state,
                                       "error_description": "The user declined."})
        code = secrets.token_urlsafe(24)
        with lock:
            codes[code] = (q["code_challenge"], uri)
        self.redirect(uri, {"code": code,
                            "state": "another" + state if mode == "wrong_state" else state})

    def tokens(self, refresh=None):
        b = behaviour()
        access = "at-" + secrets.token_urlsafe(24)
        keep("access_tokens", access)
        answer = {"access_token": access, "token_type": "Bearer",
                  "expires_in": b.get("expires_in", 3600), "scope": " ".join(b.get("scopes",
                                                                                 ["mail"]))}
        if refresh is None or b.get("rotate"):
            refresh = "rt-" + secrets.token_urlsafe(24)
            keep("refresh_tokens", refresh)
            with lock:
                refresh_tokens.add(refresh)
            answer["refresh_token"] = refresh
        return self.answer(200, json.dumps(answer))

    def error(self, error, status=400):
        self.answer(status, json.dumps({"error": error, "error_description": "fake: " + error}))

    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path != "/token":
            return self.answer(404, "{}")
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        b = behaviour()
        grant = form.get("grant_type", "")
        mode = b.get("token" if grant == "authorization_code" else "refresh", "ok")
        log(f"token {grant} {mode}")
        if mode == "slow":
            time.sleep(30)
            return self.error("temporarily_unavailable", 503)
        if mode == "garbage":
            return self.answer(502, "<html>Bad gateway</html>", "text/html")
        if mode != "ok":
            return self.error(mode, 401 if mode == "invalid_client" else 400)
        if form.get("client_id") != client_id or form.get("client_secret") != client_secret:
            log("token client refused")
            return self.error("invalid_client", 401)
        if grant == "authorization_code":
            with lock:
                expected = codes.pop(form.get("code", ""), None)  # a code serves once
            if expected is None or expected[1] != form.get("redirect_uri"):
                log("token code refused")
                return self.error("invalid_grant")
            if challenge_of(form.get("code_verifier", "")) != expected[0]:
                log("token pkce refused")
                return self.error("invalid_grant")
            log("token pkce ok")
            return self.tokens()
        if grant == "refresh_token":
            token = form.get("refresh_token", "")
            with lock:
                known = token in refresh_tokens
                if known and b.get("rotate"):
                    refresh_tokens.discard(token)
            if not known:
                return self.error("invalid_grant")
            return self.tokens(refresh=token)
        return self.error("unsupported_grant_type")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler,
                                             bind_and_activate=False)
    server.socket.close()
    server.socket = listening_socket("127.0.0.1", port)
    server.socket.setblocking(True)
    server.server_address = server.socket.getsockname()
    server.daemon_threads = True
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    say_ready()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


main()
