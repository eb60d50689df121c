"""An aiosmtpd handler that keeps every mail as it arrived, for the tests to read.

Each accepted mail N becomes N.data (the raw mail data, undecoded) and N.envelope (the sender
on the first line, then one recipient per line). The envelope is renamed into place last, so a
test that sees it sees the whole mail. Recipients under .invalid are refused.
"""

import os


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("Sink takes the folder to write to")
        return cls(args[0])

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith(".invalid"):
            return "550 No such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".data", "wb") as f:
            f.write(envelope.original_content)
        lines = [envelope.mail_from or ""] + list(envelope.rcpt_tos)
        with open(base + ".tmp", "wb") as f:
            f.write(("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))
        os.rename(base + ".tmp", base + ".envelope")
        return "250 Message accepted"
