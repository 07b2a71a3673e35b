#!/usr/bin/env python3
"""A scripted NNTP reader server for tests (Python 3 standard library only).

It listens on 127.0.0.1, on a port the system picks, and prints
"PORT <n>" as its first line on stdout (and writes the number to
--port-file when given). It ends after --lifetime seconds (default 120),
so a test that dies leaves no server behind.

    nntp_server.py SCENARIO.json [--port-file FILE] [--log FILE] [--lifetime S]
    nntp_server.py --scenario '{"groups": {...}}' ...

The scenario is read again at every new connection: a test changes the
server between two runs (a renumbered group, a group that vanished, new
articles) by rewriting the file. The counters of faults with "times"
start afresh when the file's text changes.

--log FILE appends one line per command received:
    <connection number> <tls|plain> <command line>
with the argument of AUTHINFO PASS replaced by "***" (a line "... plain
AUTHINFO PASS ***" means the password came in the clear).

Scenario (JSON object; every key is optional):

  "greeting":      200 | 201 | 400 | 502   (default 200); 400 and 502 close.
  "max_connections": N     connections at once; one more gets
                           "502 too many connections" and is closed.
  "connections_served": N  only the first N connections of the server's
                           life are served; each later one gets "502 no
                           more connections" and is closed.
  "tls":           "none" | "implicit" | "starttls"   (default "none")
  "cert", "key":   PEM files of the server's certificate and key (for tls).
  "capabilities":  true (default) | false: false answers CAPABILITIES with 500.
  "mode_reader":   true: CAPABILITIES lists MODE-READER rather than READER
                   until MODE READER is sent.
  "over":          true (default) | false: false answers OVER with 500.
  "xover":         true (default) | false: false answers XOVER with 500.
  "listgroup_range": true (default) | false: false answers LISTGROUP with a
                   range with 501, as servers before RFC 3977 do.
  "user", "password": AUTHINFO USER/PASS accepted (a wrong one gets 481).
  "auth_needs_tls": true (default): AUTHINFO outside TLS gets 483.
  "require_auth":  true: GROUP, OVER, LISTGROUP, ARTICLE get 480 until logged in.
  "revoke_auth_after": N   after the Nth ARTICLE command of the server's life,
                   the login is forgotten once (480 until AUTHINFO again).
  "groups": {
    "<name>": {
      "articles": [
        {"number": 1,
         "message_id": "<id@host>",       (default "<n.group@test>")
         "text": "Header: x\n...\n\nbody\n",  header and body, LF line ends;
                                          default a small generated article
         "reply_id": "<other@id>",        the Message-ID of the 220 line,
                                          when it should differ
         "gone": true}                    listed by OVER, but ARTICLE gets 423
      ],
      "reply_211": "211 ..."   the GROUP reply as given (malformed or empty
                               forms); default from the articles:
                               "211 <count> <low> <high> <name>", and
                               "211 0 <low> <low-1>" with "low" (default 1)
                               for a group without articles
      "low": N                 the low mark of an empty group
      "dir": "PATH"            also serve every file of PATH named by a
                               number as that article (LF or CR LF line
                               ends); a relative PATH is taken from the
                               scenario file's directory
    }
  }
  "faults": [                  each {"type": ..., "article": N or "command": WORD,
                               "times": N (default every time)}
    {"type": "drop", "article": 3}           220 line and half the article, then close
    {"type": "stall", "article": 3}          no reply at all (or "command": "GROUP")
    {"type": "hold", "article": 3, "until": "PATH"}  no reply until the file PATH
                                             exists, then the article as usual
    {"type": "wait_for_connections", "article": 3, "connections": 2}
                                             no reply until that many connections
                                             have sent ARTICLE, then as usual
    {"type": "bare_lf_end", "article": 3}    the block ends with LF "." LF
    {"type": "bare_lf", "article": 3}        the article's lines end with LF alone
    {"type": "unterminated", "article": 3}   the article without its "." line, then close
    {"type": "nul", "article": 3}            a NUL inside the article
    {"type": "long_status", "command": "GROUP"}  a status line of 600 octets
    {"type": "status", "command": "GROUP", "reply": "400 bye"}  this reply, then close
  ]
"""

import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time


class Shared:
    """What the connections share: the scenario source, counters, the log."""

    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.connections = 0
        self.open_connections = 0
        self.scenario_text = None
        self.fault_uses = {}
        self.articles_asked = 0
        self.revoked = False
        self.article_connections = set()

    def scenario(self):
        if self.args.scenario:
            text = self.args.scenario
        else:
            with open(self.args.scenario_file, encoding="utf-8") as f:
                text = f.read()
        with self.lock:
            if text != self.scenario_text:
                self.scenario_text = text
                self.fault_uses = {}
                self.articles_asked = 0
                self.revoked = False
                self.article_connections = set()
        return json.loads(text)

    def log(self, number, secure, line):
        if not self.args.log:
            return
        if line.upper().startswith("AUTHINFO PASS"):
            line = "AUTHINFO PASS ***"
        with self.lock, open(self.args.log, "a", encoding="utf-8", errors="replace") as f:
            f.write("%d %s %s\n" % (number, "tls" if secure else "plain", line))

    def take_fault(self, scenario, kind_filter):
        """The first fault that matches and has uses left, counted."""
        for index, fault in enumerate(scenario.get("faults", [])):
            if not kind_filter(fault):
                continue
            with self.lock:
                used = self.fault_uses.get(index, 0)
                times = fault.get("times")
                if times is not None and used >= times:
                    continue
                self.fault_uses[index] = used + 1
            return fault
        return None


def load_group(name, spec, base):
    """The group's articles as {number: article dict}, sorted by number."""
    articles = {}
    for article in spec.get("articles", []):
        articles[int(article["number"])] = dict(article)
    directory = spec.get("dir")
    if directory:
        directory = os.path.join(base, directory)
        for entry in os.listdir(directory):
            if entry.isdigit():
                with open(os.path.join(directory, entry), encoding="latin-1") as f:
                    text = f.read().replace("\r\n", "\n")
                number = int(entry)
                articles.setdefault(number, {"number": number, "text": text})
    for number, article in articles.items():
        if "text" not in article:
            mid = article.get("message_id", "<%d.%s@test>" % (number, name))
            article["message_id"] = mid
            article["text"] = (
                "From: tester@example.org\nNewsgroups: %s\nSubject: article %d\n"
                "Message-ID: %s\nDate: Mon, 04 Jan 2027 12:00:00 +0000\n\n"
                "Body of article %d.\n" % (name, number, mid, number))
        elif "message_id" not in article:
            article["message_id"] = header_message_id(article["text"]) or (
                "<%d.%s@test>" % (number, name))
    return dict(sorted(articles.items()))


def header_field(text, name):
    """The first header line `name:` of an article, unfolded, or ""."""
    found = None
    for line in text.split("\n"):
        if not line:
            break
        if found is not None:
            if line[0] in " \t":
                found += " " + line.strip()
                continue
            break
        if line.lower().startswith(name.lower() + ":"):
            found = line[len(name) + 1:].strip()
    return found or ""


def header_message_id(text):
    return header_field(text, "Message-ID")


def wire_lines(text):
    """The article as the lines of a data block: dot-stuffed, no line ends."""
    if text.endswith("\n"):
        text = text[:-1]
    return [("." + line) if line.startswith(".") else line for line in text.split("\n")]


def parse_range(text, articles):
    if "-" in text:
        first, _, last = text.partition("-")
        first = int(first)
        last = int(last) if last else max(articles, default=0)
    else:
        first = last = int(text)
    return first, last


class Connection:
    def __init__(self, shared, sock, number, open_at_accept):
        self.shared = shared
        self.open_at_accept = open_at_accept
        self.sock = sock
        self.number = number
        self.secure = False
        self.reader = None
        self.logged_in = False
        self.mode_reader = False
        self.user = None
        self.group = None
        self.articles = {}
        self.scenario = shared.scenario()

    # The wire.

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.sendall(data)

    def reply(self, line):
        self.send(line + "\r\n")

    def block(self, lines):
        self.send("".join(line + "\r\n" for line in lines) + ".\r\n")

    def read_line(self):
        line = self.reader.readline(65536)
        if not line:
            return None
        return line.rstrip(b"\r\n").decode("latin-1")

    def stall(self):
        """Says nothing until the client gives up."""
        self.sock.settimeout(self.shared.args.lifetime)
        try:
            while self.sock.recv(4096):
                pass
        except OSError:
            pass
        raise EOFError

    def hold(self, path):
        """Says nothing until the test makes the file `path`."""
        deadline = time.monotonic() + self.shared.args.lifetime
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise EOFError
            time.sleep(0.005)

    def wait_for_connections(self, count):
        """Says nothing until `count` connections have sent ARTICLE."""
        deadline = time.monotonic() + self.shared.args.lifetime
        while True:
            with self.shared.lock:
                if len(self.shared.article_connections) >= count:
                    return
            if time.monotonic() > deadline:
                raise EOFError
            time.sleep(0.002)

    def close_now(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        raise EOFError

    def start_tls(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.scenario["cert"], self.scenario["key"])
        self.sock = context.wrap_socket(self.sock, server_side=True)
        self.reader = self.sock.makefile("rb")
        self.secure = True

    # The session.

    def run(self):
        try:
            if self.scenario.get("tls") == "implicit":
                try:
                    self.start_tls()
                except (ssl.SSLError, OSError):
                    return
            else:
                self.reader = self.sock.makefile("rb")
            limit = self.scenario.get("max_connections")
            # Counted as they were accepted, so that of several at once
            # the first ones are the ones served.
            if limit is not None and self.open_at_accept > limit:
                self.reply("502 too many connections")
                return
            served = self.scenario.get("connections_served")
            if served is not None and self.number > served:
                self.reply("502 no more connections")
                return
            greeting = int(self.scenario.get("greeting", 200))
            self.reply("%d talvorn test server %s" % (
                greeting, "ready" if greeting < 300 else "not available"))
            if greeting >= 300:
                return
            while True:
                line = self.read_line()
                if line is None:
                    return
                self.shared.log(self.number, self.secure, line)
                if not self.command(line):
                    return
        except (EOFError, OSError, ssl.SSLError):
            return
        finally:
            try:
                self.sock.close()
            except OSError:
                pass

    def command_fault(self, word):
        fault = self.shared.take_fault(
            self.scenario, lambda f: f.get("command", "").upper() == word)
        if not fault:
            return False
        kind = fault["type"]
        if kind == "stall":
            self.stall()
        if kind == "long_status":
            self.reply("211 " + "9" * 596)
            return True
        if kind == "status":
            self.reply(fault["reply"])
            self.close_now()
        return False

    def needs_login(self):
        if self.scenario.get("require_auth") and not self.logged_in:
            self.reply("480 authentication required")
            return True
        return False

    def command(self, line):
        words = line.split()
        if not words:
            self.reply("500 empty command")
            return True
        word = words[0].upper()
        if self.command_fault(word):
            return True
        handler = getattr(self, "do_" + word.lower(), None)
        if handler is None:
            self.reply("500 unknown command")
            return True
        return handler(words[1:]) is not False

    def do_quit(self, _):
        self.reply("205 bye")
        return False

    def do_capabilities(self, _):
        if not self.scenario.get("capabilities", True):
            self.reply("500 unknown command")
            return
        lines = ["VERSION 2"]
        if self.scenario.get("mode_reader") and not self.mode_reader:
            lines.append("MODE-READER")
        else:
            lines.append("READER")
            if self.scenario.get("over", True):
                lines.append("OVER")
        if self.scenario.get("tls") == "starttls" and not self.secure:
            lines.append("STARTTLS")
        tls_ok = self.secure or not self.scenario.get("auth_needs_tls", True)
        if "user" in self.scenario and not self.logged_in and tls_ok:
            lines.append("AUTHINFO USER")
        self.reply("101 capability list follows")
        self.block(lines)

    def do_mode(self, args):
        if args and args[0].upper() == "READER":
            self.mode_reader = True
            self.reply("200 reader mode")
        else:
            self.reply("501 unknown mode")

    def do_starttls(self, _):
        if self.scenario.get("tls") != "starttls" or self.secure:
            self.reply("502 STARTTLS not available")
            return
        self.reply("382 continue with TLS negotiation")
        self.start_tls()

    def do_authinfo(self, args):
        if len(args) < 2:
            self.reply("501 syntax")
            return
        if self.logged_in:
            self.reply("502 already logged in")
            return
        if not self.secure and self.scenario.get("auth_needs_tls", True):
            self.reply("483 encryption required")
            return
        kind = args[0].upper()
        if kind == "USER":
            self.user = args[1]
            self.reply("381 password required")
        elif kind == "PASS":
            if self.user is None:
                self.reply("482 USER first")
            elif (self.user == self.scenario.get("user")
                  and args[1] == self.scenario.get("password")):
                self.logged_in = True
                self.reply("281 authentication accepted")
            else:
                self.user = None
                self.reply("481 authentication failed")
        else:
            self.reply("501 unknown AUTHINFO")

    def do_group(self, args):
        if self.needs_login():
            return
        if not args:
            self.reply("501 syntax")
            return
        groups = self.scenario.get("groups", {})
        name = args[0]
        if name not in groups:
            self.reply("411 no such group")
            return
        self.group = name
        base = os.path.dirname(os.path.abspath(self.shared.args.scenario_file or "."))
        if not self.shared.args.scenario_file:
            base = os.getcwd()
        self.articles = load_group(name, groups[name], base)
        spec = groups[name]
        if "reply_211" in spec:
            self.reply(spec["reply_211"])
        elif self.articles:
            numbers = list(self.articles)
            self.reply("211 %d %d %d %s" % (len(numbers), numbers[0], numbers[-1], name))
        else:
            low = int(spec.get("low", 1))
            self.reply("211 0 %d %d %s" % (low, low - 1, name))

    def overview(self, args, enabled):
        if not enabled:
            self.reply("500 unknown command")
            return
        if self.needs_login():
            return
        if self.group is None:
            self.reply("412 no group selected")
            return
        first, last = parse_range(args[0], self.articles) if args else (1, 0)
        chosen = [a for n, a in self.articles.items() if first <= n <= last]
        if not chosen:
            self.reply("423 no articles in that range")
            return
        self.reply("224 overview follows")
        lines = []
        for article in chosen:
            text = article["text"]
            size = len("".join(l + "\r\n" for l in wire_lines(text)))
            fields = [str(article["number"])]
            fields += [header_field(text, h).replace("\t", " ")
                       for h in ("Subject", "From", "Date")]
            fields += [article["message_id"], header_field(text, "References").replace("\t", " "),
                       str(size), str(text.count("\n"))]
            lines.append("\t".join(fields))
        self.block(lines)

    def do_over(self, args):
        self.overview(args, self.scenario.get("over", True))

    def do_xover(self, args):
        self.overview(args, self.scenario.get("xover", True))

    def do_listgroup(self, args):
        if self.needs_login():
            return
        if len(args) > 1 and not self.scenario.get("listgroup_range", True):
            self.reply("501 syntax: LISTGROUP [group]")
            return
        if args:
            self.do_group(args[:1])
            if self.group != args[0]:
                return
        elif self.group is None:
            self.reply("412 no group selected")
            return
        else:
            self.do_group([self.group])
        first, last = parse_range(args[1], self.articles) if len(args) > 1 else (1, 1 << 62)
        self.block([str(n) for n in self.articles if first <= n <= last])

    def do_article(self, args):
        with self.shared.lock:
            self.shared.article_connections.add(self.number)
            self.shared.articles_asked += 1
            revoke = self.scenario.get("revoke_auth_after")
            if revoke and not self.shared.revoked and self.shared.articles_asked > revoke:
                self.shared.revoked = True
                self.logged_in = False
        if self.needs_login():
            return
        if self.group is None:
            self.reply("412 no group selected")
            return
        if not args:
            self.reply("420 no current article")
            return
        if args[0].startswith("<"):
            found = [a for a in self.articles.values() if a["message_id"] == args[0]]
            if not found or found[0].get("gone"):
                self.reply("430 no such article")
                return
            article, number = found[0], 0
        else:
            number = int(args[0]) if args[0].isdigit() else -1
            article = self.articles.get(number)
            if article is None or article.get("gone"):
                self.reply("423 no article with that number")
                return
        fault = self.shared.take_fault(
            self.scenario, lambda f: f.get("article") == article["number"])
        kind = fault["type"] if fault else None
        if kind == "stall":
            self.stall()
        if kind == "hold":
            self.hold(fault["until"])
        if kind == "wait_for_connections":
            self.wait_for_connections(int(fault["connections"]))
        reply_id = article.get("reply_id", article["message_id"])
        self.reply("220 %d %s" % (number, reply_id))
        lines = wire_lines(article["text"])
        if kind == "drop":
            data = "".join(l + "\r\n" for l in lines)
            self.send(data[: len(data) // 2])
            self.close_now()
        if kind == "bare_lf":
            self.send("".join(l + "\n" for l in lines) + ".\r\n")
        elif kind == "bare_lf_end":
            self.send("".join(l + "\r\n" for l in lines) + ".\n")
        elif kind == "unterminated":
            self.send("".join(l + "\r\n" for l in lines))
            self.close_now()
        elif kind == "nul":
            lines[len(lines) // 2] += "\0"
            self.block(lines)
        else:
            self.block(lines)


def main():
    parser = argparse.ArgumentParser(description="A scripted NNTP server for tests.")
    parser.add_argument("scenario_file", nargs="?")
    parser.add_argument("--scenario", help="the scenario as JSON text")
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    parser.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()
    if not args.scenario and not args.scenario_file:
        parser.error("a scenario file or --scenario is needed")
    shared = Shared(args)
    shared.scenario()  # a broken scenario fails here, before the port is given

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w", encoding="ascii") as f:
            f.write("%d\n" % port)
        os.replace(temporary, args.port_file)
    print("PORT %d" % port, flush=True)

    def serve(sock, number, open_at_accept):
        try:
            Connection(shared, sock, number, open_at_accept).run()
        except Exception as error:  # a scenario mistake shows on stderr
            print("connection %d: %r" % (number, error), file=sys.stderr, flush=True)
        finally:
            with shared.lock:
                shared.open_connections -= 1

    deadline = time.monotonic() + args.lifetime
    listener.settimeout(0.2)
    while time.monotonic() < deadline:
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        sock.settimeout(None)
        # A reply is sent in several writes (the status line, then the
        # block): without this, Nagle's wait on the client's delayed
        # acknowledgement costs tens of milliseconds an article.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with shared.lock:
            shared.connections += 1
            shared.open_connections += 1
            number = shared.connections
            open_at_accept = shared.open_connections
        threading.Thread(target=serve, args=(sock, number, open_at_accept), daemon=True).start()


if __name__ == "__main__":
    main()
