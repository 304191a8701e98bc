#!/usr/bin/env python3
"""A CalDAV server that answers what the test tells it to: every REPORT gets the multistatus in
ANSWER_FILE, every DELETE 204. Each request is logged to LOG_FILE as one JSON line (method, path,
If-Match, Authorization), so the test can see what reached the server.

Usage: hostile_caldav.py PORT ANSWER_FILE LOG_FILE (listens on 127.0.0.1 only)."""
import http.server
import json
import sys

port, answer_file, log_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        with open(log_file, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "if-match": self.headers.get("If-Match"),
                                  "authorization": self.headers.get("Authorization")}) + "\n")

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_REPORT(self):
        self.record()
        with open(answer_file, "rb") as f:
            self.answer(207, f.read())

    def do_DELETE(self):
        self.record()
        self.answer(204)

    def do_GET(self):
        self.record()
        self.answer(405)

    do_PUT = do_PROPFIND = do_POST = do_GET


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
