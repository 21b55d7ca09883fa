#!/usr/bin/env python3
"""A loopback HTTPS update service for the updater's tests.

It makes a test certificate authority and a certificate for 127.0.0.1 in
FOLDER (ca.pem, server.pem, server.key) with the openssl tool, serves HTTPS on
127.0.0.1, prints its port on the first line of standard output and then
serves until it is stopped. Clients trust it through SSL_CERT_FILE=FOLDER/ca.pem.

What it answers is read from FOLDER/routes.json on every request, so a test
changes it by rewriting that file:

  {"/path": [answer, answer, ...], ...}

The answers of a path are given in turn, the last one again and again. An
answer is {"status": 200, "body": "text"} or {"status": 200, "file": "name"}
(a file in FOLDER, sent as it is); a path with no route answers 404. Each
request is appended to FOLDER/requests.jsonl as {"path", "accept",
"user_agent"}.

Usage: update_service.py FOLDER
"""
import json
import os
import ssl
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    if os.path.exists(os.path.join(folder, "server.pem")):
        return
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Zarnu test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


def make_handler(folder):
    lock = threading.Lock()
    served = {}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # keep test output quiet
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            with lock:
                with open(os.path.join(folder, "requests.jsonl"), "a") as log:
                    log.write(json.dumps({"path": path, "accept": self.headers.get("Accept"),
                                          "user_agent": self.headers.get("User-Agent")}) + "\n")
                try:
                    with open(os.path.join(folder, "routes.json")) as f:
                        routes = json.load(f)
                except (OSError, ValueError):
                    routes = {}
                answers = routes.get(path) or [{"status": 404, "body": "not found"}]
                turn = served.get(path, 0)
                served[path] = turn + 1
                answer = answers[min(turn, len(answers) - 1)]
            if "file" in answer:
                with open(os.path.join(folder, answer["file"]), "rb") as f:
                    body = f.read()
            else:
                body = answer.get("body", "").encode("utf-8")
            self.send_response(answer["status"])
            if answer["status"] != 204:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if answer["status"] != 204:
                self.wfile.write(body)

    return Handler


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = os.path.abspath(sys.argv[1])
    make_certificates(folder)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(folder))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
