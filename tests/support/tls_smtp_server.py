"""aiosmtpd for the tests, with the routes a provider offers.

usage: tls_smtp_server.py HOST PORT FOLDER MODE [CERT KEY] [USER PASSWORD [BEARERS]]
PORT is a number, or "fd:N" for a listening socket inherited as descriptor N (listening.py);
"ready" goes to standard output once it serves.
MODE: plain (no TLS at all), starttls (STARTTLS offered and required before MAIL),
tls (TLS from the first byte). With USER and PASSWORD, sign-in (PLAIN, LOGIN) is required
before MAIL. With BEARERS (xoauth2, oauthbearer or both, comma-separated) sign-in takes those
mechanisms only, and PASSWORD is a file of the access tokens it takes, one a line, read at
each AUTH; each sign-in is logged to FOLDER/auth.log as "MECHANISM USER OUTCOME".
Mails are kept in FOLDER as smtp_sink.Sink keeps them; FOLDER "-" discards them (for the
benchmarks).
"""

import asyncio
import base64
import json
import os
import ssl
import sys

from aiosmtpd.handlers import Sink as Discard
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from listening import listening_socket, say_ready
from smtp_sink import Sink


# What a provider's server answers a refused bearer with, before its final 535.
REFUSAL = base64.b64encode(json.dumps(
    {"status": "invalid_token", "schemes": "bearer", "scope": "mail"}).encode()).decode()


class BearerSink(Sink):
    """Sign-in with an access token, as the large providers take it."""

    def __init__(self, folder, user, tokens_file):
        super().__init__(folder)
        self.user = user
        self.tokens_file = tokens_file

    def log(self, mechanism, user, outcome):
        with open(os.path.join(self.folder, "auth.log"), "a") as f:
            f.write(f"{mechanism} {user} {outcome}\n")

    async def check(self, server, args, mechanism, parse):
        if len(args) > 1:
            response = base64.b64decode(args[1])
        else:
            response = await server.challenge_auth("", encode_to_b64=False)
        try:
            user, token = parse(response.decode())
        except Exception:
            user, token = "?", "?"
        with open(self.tokens_file) as f:
            valid = token in f.read().split()
        ok = valid and user == self.user
        self.log(mechanism, user, "ok" if ok else "refused")
        if ok:
            return AuthResult(success=True)
        await server.challenge_auth(REFUSAL, encode_to_b64=False)
        return AuthResult(success=False, handled=False,
                          message="535 5.7.8 Username and Password not accepted")

    async def auth_XOAUTH2(self, server, args):
        def parse(text):  # user=U ^A auth=Bearer T ^A ^A
            fields = dict(part.split("=", 1) for part in text.split("\x01") if part)
            return fields["user"], fields["auth"].removeprefix("Bearer ")
        return await self.check(server, args, "XOAUTH2", parse)

    async def auth_OAUTHBEARER(self, server, args):
        def parse(text):  # n,a=U, ^A host=H ^A port=P ^A auth=Bearer T ^A ^A
            head, *parts = text.split("\x01")
            user = [p[2:] for p in head.split(",") if p.startswith("a=")][0]
            fields = dict(part.split("=", 1) for part in parts if part)
            return user, fields["auth"].removeprefix("Bearer ")
        return await self.check(server, args, "OAUTHBEARER", parse)


def main():
    host, port, folder, mode = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    rest = sys.argv[5:]
    context = None
    if mode != "plain":
        cert, key, rest = rest[0], rest[1], rest[2:]
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
    user = password = None
    bearers = []
    if rest:
        user, password = rest[0].encode(), rest[1].encode()
    if len(rest) > 2:
        bearers = rest[2].upper().split(",")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user
              and auth_data.password == password)
        return AuthResult(success=ok, handled=False)

    sink = Discard() if folder == "-" else Sink(folder)
    if bearers:
        sink = BearerSink(folder, user.decode(), password.decode())

    def factory():
        kwargs = {"hostname": "test.invalid"}
        if mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        if user is not None:
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=(mode == "starttls"))
        if bearers:
            offered = {"XOAUTH2", "OAUTHBEARER"}
            kwargs.update(auth_exclude_mechanism=["PLAIN", "LOGIN"] +
                          sorted(offered - set(bearers)))
        return SMTP(sink, **kwargs)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, sock=listening_socket(host, port),
                           ssl=context if mode == "tls" else None))
    say_ready()
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass
    server.close()


main()
