"""aiosmtpd for the tests, with the routes a provider offers.

usage: tls_smtp_server.py HOST PORT FOLDER MODE [CERT KEY] [USER PASSWORD]
MODE: plain (no TLS at all), starttls (STARTTLS offered and required before MAIL),
tls (TLS from the first byte). With USER and PASSWORD, sign-in (PLAIN, LOGIN) is required
before MAIL. Mails are kept in FOLDER as smtp_sink.Sink keeps them; FOLDER "-" discards them
(for the benchmarks).
"""

import asyncio
import ssl
import sys

from aiosmtpd.handlers import Sink as Discard
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from smtp_sink import Sink


def main():
    host, port, folder, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rest = sys.argv[5:]
    context = None
    if mode != "plain":
        cert, key, rest = rest[0], rest[1], rest[2:]
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
    user = password = None
    if rest:
        user, password = rest[0].encode(), rest[1].encode()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user
              and auth_data.password == password)
        return AuthResult(success=ok, handled=False)

    sink = Discard() if folder == "-" else Sink(folder)

    def factory():
        kwargs = {"hostname": "test.invalid"}
        if mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        if user is not None:
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=(mode == "starttls"))
        return SMTP(sink, **kwargs)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, host=host, port=port,
                           ssl=context if mode == "tls" else None))
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass
    server.close()


main()
