#!/usr/bin/env python3
"""One NNTP conversation, for the news tests: prints the greeting's status
line, then for each command its status line and, for a multi-line reply,
its data lines. A command may hold {password}, taken from the environment
variable NNTP_PASSWORD so that the password is never on a command line.

Usage: nntp_talk.py [--tls CAFILE HOSTNAME] HOST PORT COMMAND...
--tls verifies the server's certificate against CAFILE for HOSTNAME from
the first byte (implicit TLS); the command STARTTLS upgrades a plain
connection the same way after a 382."""
import os
import socket
import ssl
import sys

MULTI_LINE = {"100", "101", "215", "220", "221", "222", "224", "225", "230", "231"}


def main():
    args = sys.argv[1:]
    tls = None
    if args[:1] == ["--tls"]:
        tls = (args[1], args[2])
        args = args[3:]
    host, port, commands = args[0], int(args[1]), args[2:]
    context = None
    if tls:
        context = ssl.create_default_context(cafile=tls[0])
    sock = socket.create_connection((host, port), timeout=10)
    starttls_host = tls[1] if tls else "localhost"
    if tls:
        sock = context.wrap_socket(sock, server_hostname=tls[1])
    reader = sock.makefile("rb")

    def reply(command):
        line = reader.readline().decode("latin-1").rstrip("\r\n")
        print(line)
        if line[:3] in MULTI_LINE:
            while True:
                data = reader.readline().decode("latin-1").rstrip("\r\n")
                if data == ".":
                    break
                print("  " + data)
        return line

    reply("")
    for command in commands:
        sent = command.replace("{password}", os.environ.get("NNTP_PASSWORD", ""))
        sock.sendall(sent.encode("latin-1") + b"\r\n")
        line = reply(command)
        if command.upper() == "STARTTLS" and line.startswith("382"):
            ca = os.environ.get("NNTP_CA")
            context = ssl.create_default_context(cafile=ca)
            sock = context.wrap_socket(sock, server_hostname=os.environ.get("NNTP_HOSTNAME", starttls_host))
            reader = sock.makefile("rb")
    sock.close()


if __name__ == "__main__":
    main()
