#!/usr/bin/env python3
"""Writes small stored messages, database headers, configuration texts and
program sources into a folder as seeds for the identify fuzz target: a
plain message, a MIME message with parts, a signed one with its protocol,
one with a uuencoded attachment, a UTF-16LE message, a mailbox whose
X-Mailer names a client, a saved web page; dBASE III, dBASE II and Visual
FoxPro tables; a setup information text, a registry import file in UTF-16
and assembly source, so that the fuzzer starts inside every search and
count of the mail, database, configuration and source interpreters.

    make_mail_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/mail-* were written by it.
"""
import os
import struct
import sys


def message(*lines, body=b"body\n"):
    return b"".join(line.encode() + b"\n" for line in lines) + b"\n" + body


def dbase3(version, records, fields, record_length, trailer=b"\x1a", link=b""):
    header = 32 + 32 * fields + 1 + len(link)
    out = struct.pack("<BBBBIHH", version, 124, 7, 6, records, header, record_length)
    out = out.ljust(32, b"\0")
    for i in range(fields):
        out += (b"F%d" % i).ljust(11, b"\0") + b"C" + b"\0" * 4 + bytes([record_length - 1]) + b"\0" * 15
    out += b"\r" + link
    return out + b" " * (records * record_length) + trailer


def wide(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def main(folder):
    head = ("From: Alice <alice@example.org>", "To: bob@example.org", "Date: Tue, 14 Nov 2023 22:13:20 +0000",
            "Subject: Lunch")
    seeds = {
        "mail-plain.eml": message(*head),
        "mail-mime.eml": message(*head, "MIME-Version: 1.0", 'Content-Type: multipart/alternative; boundary="b"',
                                 body=b"--b\nContent-Type: text/plain\n\nhi\n--b\nContent-Type: text/html\n\n<p>hi\n--b--\n"),
        "mail-signed.eml": message("MIME-Version: 1.0", *head,
                                   'Content-Type: multipart/signed; protocol="application/x-pkcs7-signature"; '
                                   'micalg="sha-256"; boundary="s"',
                                   body=b"--s\nContent-Type: text/plain\n\nsigned\n--s\n"
                                        b"Content-Type: application/x-pkcs7-signature\n\nMIIB\n--s--\n"),
        "mail-uuencoded.eml": message(*head, body=b"begin 644 a.txt\n#86)C\n`\nend\n"),
        "mail-utf16.eml": wide("From: Alice <a@x.org>\r\nTo: b@x.org\r\nDate: Mon, 6 Sep 2010\r\n\r\nbody\r\n"),
        "mail-mailbox.mbox": message("From alice@example.org Sat Dec 12 09:28:09 2026", "X-Mailer: The Bat! (v3.0)",
                                     "User-Agent: Mutt/2.2.9", "Message-ID: <Pine.LNX.4.44@host>", *head),
        "mail-webpage.mht": message("From: <Saved by Blink>", "MIME-Version: 1.0",
                                    'Content-Type: multipart/related; type="text/html"; boundary="b"',
                                    body=b"--b\nContent-Type: text/html\n\n<html xmlns:w=\"urn:schemas-microsoft-com:"
                                         b"office:word\"></html>\n--b--\n"),
        "mail-dbase3.dbf": dbase3(3, 3, 2, 12),
        "mail-foxpro.dbf": dbase3(0x30, 2, 1, 10, trailer=b"", link=b"\0" * 263),
        "mail-dbase2.dbf": struct.pack("<BHBBBH", 2, 3, 12, 31, 99, 20).ljust(520, b"\0") + b" " * 60 + b"\x1a",
        "mail-setup.inf": b"[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n\r\n[Strings]\r\nA=\"b\"\r\n",
        "mail-registry.reg": wide("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                  "\"B\"=dword:00000001\r\n"),
        "mail-assembly.asm": b"start:\tmov ax, 1\r\n\tcmp ax, 2\r\n\tjmp start\r\nvar equ 3\r\n",
    }
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_mail_seeds.py FOLDER")
    main(sys.argv[1])
