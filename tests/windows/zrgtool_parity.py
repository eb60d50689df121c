#!/usr/bin/env python3
"""zrgtool.exe under Wine against zrgtool on Linux: the same bytes out, the same exit statuses
and messages (paths in Windows form), files whose names hold any character, and mail through
the same aiosmtpd servers (plain, STARTTLS, TLS with sign-in and the test CA), the password
asked on the console without echo, and the OAuth 2.0 sign-in through the scripted provider.

usage: zrgtool_parity.py LINUX_ZRGTOOL WINDOWS_ZRGTOOL_EXE SOURCE_DIR
Wine is /usr/lib/wine/wine64 with the caller's WINEPREFIX. Exit status 0 when every case holds.
"""
import json
import os
import pty
import select
import socket
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
linux_tool, windows_tool, source = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def windows_path(path):
    """How a Windows program names a file of this machine (Wine's Z: drive)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# The Linux tool's home, in the run's own folder: a send's record and any kept state stay out of
# the user's. (The Windows tool keeps its own in the Wine prefix.)
linux_home = None


def run_linux(args, cwd):
    env = dict(os.environ, HOME=linux_home, XDG_DATA_HOME=os.path.join(linux_home, "share"),
               XDG_STATE_HOME=os.path.join(linux_home, "state"),
               XDG_CONFIG_HOME=os.path.join(linux_home, "config"))
    p = subprocess.run([linux_tool] + args, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL,
                       env=env)
    return p.returncode, p.stdout, p.stderr


def run_windows(args, cwd):
    p = subprocess.run([WINE, windows_tool] + args, cwd=cwd, capture_output=True,
                       stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout, p.stderr


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name, flush=True)
    if not condition:
        failures.append(name)
        if detail:
            print("     " + detail.replace("\n", "\n     "), flush=True)


def same(name, linux_args, windows_args, cwd, paths=()):
    """Both tools, the same case: status, stdout and stderr (with paths in their own form)."""
    lrc, lout, lerr = run_linux(linux_args, cwd)
    wrc, wout, werr = run_windows(windows_args, cwd)
    for unix, win in paths:
        lerr = lerr.replace(unix.encode(), win.encode())
    check(name + ": exit status", lrc == wrc, f"linux {lrc}, windows {wrc}")
    check(name + ": standard output", lout == wout,
          f"linux {lout[:200]!r}\nwindows {wout[:200]!r}")
    check(name + ": standard error", lerr == werr, f"linux {lerr[:300]!r}\nwindows {werr[:300]!r}")
    return lrc, lout


# Where a server's PORT argument goes in `serve`.
INHERITED = object()


def serve(what, args, env=None):
    """Starts a test server on a loopback socket it inherits, and waits for its "ready": the
    port stays taken from the moment it is chosen, so nothing running beside the checks takes
    it before the server starts (listening.py)."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(64)
    args = [f"fd:{sock.fileno()}" if a is INHERITED else a for a in args]
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               pass_fds=(sock.fileno(),))
    port = sock.getsockname()[1]
    sock.close()
    said, _, _ = select.select([process.stdout], [], [], 30)
    if not said or process.stdout.readline() != b"ready\n":
        process.kill()
        raise RuntimeError(what + " did not start")
    return process, port


def start_server(folder, mode, certs, user=None, password=None, bearers=None, cert="localhost"):
    args = ["/usr/bin/python3", os.path.join(source, "tests/support/tls_smtp_server.py"),
            "127.0.0.1", INHERITED, folder, mode]
    if mode != "plain":
        args += [os.path.join(certs, cert + ".pem"), os.path.join(certs, cert + ".key")]
    if user:
        args += [user, password]
    if bearers:
        args.append(bearers)
    env = dict(os.environ, PYTHONPATH=os.path.join(source, "tests/support"))
    return serve("the SMTP server", args, env)


def without_moment(data):
    """A mail's data without the headers that differ from one send to the next."""
    return b"\r\n".join(line for line in data.split(b"\r\n")
                        if not line.startswith((b"Date:", b"Message-ID:")))


def ask_password_on_console(form, template, certs, top):
    """zrgtool.exe send without --password-file on a terminal: the console asks, hides what
    is typed, and the mail goes with it."""
    folder = os.path.join(top, "mail-console")
    os.mkdir(folder)
    server, port = start_server(folder, "plain", certs, "mihon", "s3cret")
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(WINE, [WINE, windows_tool, "send", windows_path(form), "--server", "localhost",
                        "--port", str(port), "--security", "none", "--user", "mihon",
                        "--template", windows_path(template), "--timeout", "30", "--again"])
    seen = b""
    typed = False
    deadline = time.time() + 60
    while time.time() < deadline:
        if not select.select([fd], [], [], 0.5)[0]:
            continue
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if b"zrgtool: password for mihon at localhost" in seen and not typed:
            time.sleep(0.3)
            os.write(fd, b"s3cret\r")
            typed = True
    _, status = os.waitpid(pid, 0)
    server.terminate()
    server.wait()
    check("send asks the password on the console", typed, repr(seen[-300:]))
    check("send: what is typed is not shown", b"s3cret" not in seen, repr(seen[-300:]))
    check("send with the typed password delivers",
          os.waitstatus_to_exitcode(status) == 0 and os.path.exists(os.path.join(folder, "1.data")),
          repr(seen[-300:]))


def refuse_unverified(form, template, certs, top, password_file):
    """Both tools check the server's certificate themselves, with the CA file or without one
    (the system's roots): a certificate no CA vouches for, or one for another name, is refused
    before the password goes, and the same messages say so. A server given by IP address is
    matched to the certificate's addresses on Linux; on Windows it is refused, saying why."""
    ca = os.path.join(certs, "ca.pem")
    cases = [("an unknown CA, no CA file", "stranger", "localhost", None, 69, 69),
             ("an unknown CA, the test CA given", "stranger", "localhost", ca, 69, 69),
             ("a certificate for another name", "other", "localhost", ca, 69, 69),
             ("the server by IP address", "localhost", "127.0.0.1", ca, 0, 69)]
    for what, cert, host, ca_file, linux_status, windows_status in cases:
        errs = {}
        for side, want in (("linux", linux_status), ("windows", windows_status)):
            on_windows = side == "windows"
            folder = os.path.join(top, f"verify-{cert}-{host}-{ca_file is not None}-{side}")
            os.mkdir(folder)
            server, port = start_server(folder, "starttls", certs, "mihon", "s3cret", cert=cert)
            try:
                args = ["send", windows_path(form) if on_windows else form, "--server", host,
                        "--port", str(port), "--security", "starttls", "--user", "mihon",
                        "--password-file",
                        windows_path(password_file) if on_windows else password_file,
                        "--template", windows_path(template) if on_windows else template,
                        "--timeout", "30", "--again"]
                if ca_file:
                    args += ["--ca-file", windows_path(ca_file) if on_windows else ca_file]
                rc, _, err = (run_windows if on_windows else run_linux)(args, top)
            finally:
                server.terminate()
                server.wait()
            said = err.decode("utf-8", "replace")
            errs[side] = err.replace(f":{port}".encode(), b":PORT")
            if not on_windows:
                errs[side] = errs[side].replace(form.encode(), windows_path(form).encode())
            check(f"send, {what}: {side} exits {want}", rc == want, f"status {rc}: {said}")
            delivered = os.path.exists(os.path.join(folder, "1.data"))
            signed_in = os.path.exists(os.path.join(folder, "auth.log"))
            check(f"send, {what}: {side} " + ("delivers" if want == 0 else "sends nothing"),
                  delivered == (want == 0) and (want == 0 or not signed_in), said)
            if on_windows and host == "127.0.0.1":
                check(f"send, {what}: windows says why", "IPアドレス" in said, said)
        if cert == "other":
            # Schannel's refusal names no host: the Windows tool says it is another's.
            check(f"send, {what}: windows says so", "別のホスト".encode() in errs["windows"],
                  errs["windows"].decode("utf-8", "replace"))
        elif linux_status == windows_status:
            check(f"send, {what}: the same message", errs["linux"] == errs["windows"],
                  f"linux {errs['linux'][:300]!r}\nwindows {errs['windows'][:300]!r}")


def sign_in_with_oauth(form, template, certs, top):
    """zrgtool.exe send --oauth: the address on stderr, the stand-in browser through the
    scripted provider and back to the loopback redirect, the mail sent with the token over
    STARTTLS; a refused consent sends nothing. No token is ever printed."""
    support = os.path.join(source, "tests/support")
    ca = os.path.join(certs, "ca.pem")
    for behaviour, want_status in (("grant", 0), ("deny", 69)):
        folder = os.path.join(top, f"oauth-{behaviour}")
        provider_folder = os.path.join(folder, "provider")
        os.makedirs(provider_folder)
        with open(os.path.join(provider_folder, "behaviour.json"), "w") as f:
            json.dump({"authorize": behaviour}, f)
        tokens = os.path.join(provider_folder, "access_tokens")
        open(tokens, "w").close()
        provider, provider_port = serve(
            "the OAuth provider",
            ["/usr/bin/python3", os.path.join(support, "fake_oauth_provider.py"), INHERITED,
             provider_folder, os.path.join(certs, "localhost.pem"),
             os.path.join(certs, "localhost.key"), "parity-client"])
        server = None
        try:
            server, port = start_server(folder, "starttls", certs, "taro@example.jp", tokens,
                                        "oauthbearer,xoauth2")
            # Schannel matches a certificate's names, not its IP addresses: localhost.
            base = f"https://localhost:{provider_port}"
            tool = subprocess.Popen(
                [WINE, windows_tool, "send", windows_path(form), "--server", "localhost",
                 "--port", str(port), "--security", "starttls", "--user", "taro@example.jp",
                 "--ca-file", windows_path(ca), "--template", windows_path(template),
                 "--oauth", "other", "--client-id", "parity-client", "--auth-url",
                 base + "/authorize", "--token-url", base + "/token", "--scope", "mail",
                 "--sign-in-timeout", "60", "--timeout", "30", "--again"],
                cwd=top, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            err = b""
            while True:
                line = tool.stderr.readline()
                if not line:
                    break
                err += line
                if line.startswith(b"https://"):
                    subprocess.run(["/usr/bin/python3", os.path.join(support, "stand_in_browser.py"),
                                    line.decode().strip(), ca, "noisy"],
                                   stdout=subprocess.DEVNULL, timeout=60)
            out = tool.stdout.read()
            status = tool.wait(timeout=60)
        finally:
            for process in (server, provider):
                if process is not None:
                    process.terminate()
                    process.wait()
        said = err.decode("utf-8", "replace")
        sent = os.path.exists(os.path.join(folder, "1.data"))
        check(f"send --oauth, {behaviour}: exit status {want_status}", status == want_status,
              f"status {status}: {said}")
        check(f"send --oauth, {behaviour}: " + ("delivered" if want_status == 0 else "nothing sent"),
              sent == (want_status == 0), said)
        if want_status == 0:
            log = open(os.path.join(folder, "auth.log")).read() if os.path.exists(
                os.path.join(folder, "auth.log")) else ""
            check("send --oauth: signed in with OAUTHBEARER", "OAUTHBEARER taro@example.jp ok" in log,
                  log)
            issued = []
            for name in ("access_tokens", "refresh_tokens"):
                path = os.path.join(provider_folder, name)
                if os.path.exists(path):
                    issued += [t for t in open(path).read().split() if t]
            check("send --oauth: tokens were issued and none printed",
                  issued and not any(t.encode() in err + out for t in issued))
        else:
            check("send --oauth, deny: says the consent is missing", "許可" in said, said)


def main():
    global linux_home
    with tempfile.TemporaryDirectory(prefix="quendal-parity-") as top:
        linux_home = os.path.join(top, "linux-home")
        os.mkdir(linux_home)
        sample = os.path.join(source, "res/sample-form.json")
        template = os.path.join(source, "res/form_au.def")
        # A name no ANSI code page holds whole: kanji, full-width ＃, an emoji, ß and a blank.
        name = "見本 ＃😀ß.zrg"
        linux_form = os.path.join(top, "linux-" + name)
        windows_form = os.path.join(top, "windows-" + name)
        same("create", ["create", sample, "-o", linux_form],
             ["create", windows_path(sample), "-o", windows_path(windows_form)], top)
        with open(linux_form, "rb") as a, open(windows_form, "rb") as b:
            check("create: the same form file bytes", a.read() == b.read())

        for command in (["show"], ["validate"], ["convert", "--template", None],
                        ["convert", "--utf8", "--template", None]):
            linux_args = [a if a else template for a in command] + [linux_form]
            windows_args = [a if a else windows_path(template) for a in command] + [
                windows_path(linux_form)]
            same(" ".join(a for a in command if a), linux_args, windows_args, top)

        # The template found in the current folder, as the program looks first.
        with open(template, "rb") as f, open(os.path.join(top, "form_au.def"), "wb") as out:
            out.write(f.read())
        same("convert with the template of the current folder", ["convert", linux_form],
             ["convert", windows_path(linux_form)], top)

        # Past what convert holds before the first header: the template is read a second time,
        # and a line of more than a MiB comes in parts.
        with open(template, "rb") as f:
            first, rest = f.read().split(b"\n", 1)
        big = os.path.join(top, "big.def")
        with open(big, "wb") as out:
            out.write(first + b"\n" + b"".join(b"text %d\r\n" % i for i in range(300000)))
            out.write(b"x" * (2 << 20) + b"\r\n" + rest)
        same("convert of a template with 4 MiB before its first header",
             ["convert", "--template", big, linux_form],
             ["convert", "--template", windows_path(big), windows_path(linux_form)], top)

        # A form validation refuses: the same Japanese messages and status.
        invalid = json.load(open(sample, encoding="utf-8"))
        invalid["name"] = ""
        invalid["mail1"] = "not an address"
        invalid_json = os.path.join(top, "invalid.json")
        with open(invalid_json, "w", encoding="utf-8") as f:
            json.dump(invalid, f, ensure_ascii=False)
        invalid_form = os.path.join(top, "invalid.zrg")
        run_linux(["create", invalid_json, "-o", invalid_form], top)
        same("validate an invalid form", ["validate", invalid_form],
             ["validate", windows_path(invalid_form)], top)

        missing = os.path.join(top, "missing ＃.zrg")
        same("a missing file", ["show", missing], ["show", windows_path(missing)], top,
             paths=[(missing, windows_path(missing))])
        same("a folder for a form", ["show", top], ["show", windows_path(top)], top,
             paths=[(top, windows_path(top))])
        not_a_form = os.path.join(top, "form_au.def")
        same("not a form file", ["show", not_a_form], ["show", windows_path(not_a_form)], top,
             paths=[(not_a_form, windows_path(not_a_form))])
        same("an unknown command", ["frobnicate"], ["frobnicate"], top)
        same("a usage error", ["send", linux_form], ["send", windows_path(linux_form)], top)

        # Mail: both tools send the same form to the same kind of server.
        certs = os.path.join(top, "certs")
        os.mkdir(certs)
        # RSA: Wine refuses now and then an ECDSA signature that Windows takes (make_certs.sh).
        subprocess.run(["sh", os.path.join(source, "tests/support/make_certs.sh"), certs],
                       check=True, env=dict(os.environ, MAKE_CERTS_KEY="rsa"))
        password_file = os.path.join(top, "password")
        with open(password_file, "w") as f:
            f.write("s3cret\n")
        routes = [("plain", []), ("starttls", ["--ca-file", None]),
                  ("tls", ["--ca-file", None, "--user", "mihon", "--password-file", "PW"])]
        for mode, extra in routes:
            mails = {}
            for side in ("linux", "windows"):
                folder = os.path.join(top, f"mail-{mode}-{side}")
                os.mkdir(folder)
                user = "mihon" if "--user" in extra else None
                server, port = start_server(folder, mode, certs, user, "s3cret")
                try:
                    on_windows = side == "windows"
                    ca = os.path.join(certs, "ca.pem")
                    args = ["send", windows_path(linux_form) if on_windows else linux_form,
                            "--server", "localhost", "--port", str(port),
                            "--security", "none" if mode == "plain" else mode,
                            "--template", windows_path(template) if on_windows else template,
                            "--timeout", "30", "--again"]
                    for a in extra:
                        if a is None:
                            a = windows_path(ca) if on_windows else ca
                        elif a == "PW":
                            a = windows_path(password_file) if on_windows else password_file
                        args.append(a)
                    rc, out, err = (run_windows if on_windows else run_linux)(args, top)
                    check(f"send {mode}: {side} delivers", rc == 0,
                          f"status {rc}: {err.decode('utf-8', 'replace')}")
                    data = os.path.join(folder, "1.data")
                    mails[side] = open(data, "rb").read() if os.path.exists(data) else None
                finally:
                    server.terminate()
                    server.wait()
            if mails["linux"] is not None and mails["windows"] is not None:
                check(f"send {mode}: the same mail bytes",
                      without_moment(mails["linux"]) == without_moment(mails["windows"]))
        refuse_unverified(linux_form, template, certs, top, password_file)
        ask_password_on_console(linux_form, template, certs, top)
        sign_in_with_oauth(linux_form, template, certs, top)
    print(f"{len(failures)} of the parity checks failed" if failures else "every parity check held")
    return 1 if failures else 0


sys.exit(main())
