#!/usr/bin/python3
# A stand-in for the tor daemon in a test build of the sidecar. It speaks the control protocol
# on the owning controller descriptor, reports a scripted bootstrap once the network is enabled,
# and serves SOCKS5 on the configured unix socket by connecting to 127.0.0.1 (names ending in
# ".test" only). FAKE_TOR_REFUSE=1 makes it refuse to enable the network; FAKE_TOR_BOOTSTRAP
# picks the bootstrap: "ok" (the default), "warn" (tor asks to tell the user of a problem, then
# recovers), "stall" (it stops short) or "garbage" (a line outside the control protocol).
import os
import socket
import sys
import threading

args = sys.argv[1:]
opts = {args[i]: args[i + 1] for i in range(len(args) - 1)}
control = socket.socket(fileno=int(opts["__OwningControllerFD"]))
sock_path = opts["SocksPort"][len('unix:"'):-1]

PROBLEM = ('650 STATUS_CLIENT WARN BOOTSTRAP PROGRESS=10 TAG=conn_done SUMMARY="Connected" '
           'WARNING="Connection refused" REASON=CONNECTREFUSED COUNT=%d RECOMMENDATION=%s '
           'HOSTID="0000" HOSTADDR="192.0.2.1:443"')
BOOTSTRAP = {
    "ok": [5, 53, 53, 100, 85, 100],
    "warn": [5, 10, PROBLEM % (1, "ignore"), PROBLEM % (10, "warn"), 100],
    "stall": [5, 53],
    "garbage": [5, "not a control line"],
}[os.environ.get("FAKE_TOR_BOOTSTRAP", "ok")]


def send(line):
    control.sendall(line.encode() + b"\r\n")


def event(step):
    if isinstance(step, str):
        send(step)
        return
    tag = "done" if step == 100 else "step"
    send('650 STATUS_CLIENT NOTICE BOOTSTRAP PROGRESS=%d TAG=%s SUMMARY="x"' % (step, tag))


def pump(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                b.shutdown(socket.SHUT_WR)
                return
            b.sendall(data)
    except OSError:
        pass


def socks_client(c):
    try:
        c.recv(3)
        c.sendall(b"\x05\x00")
        head = c.recv(5)
        name = c.recv(head[4]).decode()
        port = int.from_bytes(c.recv(2), "big")
        if not name.endswith(".test"):
            c.sendall(b"\x05\x04\x00\x01" + bytes(6))
            c.close()
            return
        up = socket.create_connection(("127.0.0.1", port))
        c.sendall(b"\x05\x00\x00\x01" + bytes(6))
        threading.Thread(target=pump, args=(c, up), daemon=True).start()
        pump(up, c)
    except OSError:
        pass


def serve_socks():
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(sock_path)
    server.listen(16)
    while True:
        c, _ = server.accept()
        threading.Thread(target=socks_client, args=(c,), daemon=True).start()


buf = b""
while True:
    data = control.recv(4096)
    if not data:
        os._exit(0)
    buf += data
    while b"\r\n" in buf:
        line, buf = buf.split(b"\r\n", 1)
        cmd = line.decode()
        if cmd == "GETINFO status/bootstrap-phase":
            send('250-status/bootstrap-phase=NOTICE BOOTSTRAP PROGRESS=0 TAG=starting SUMMARY="x"')
            send("250 OK")
        elif cmd == "SETCONF DisableNetwork=0":
            if os.environ.get("FAKE_TOR_REFUSE") == "1":
                send("552 Transition not allowed")
                continue
            send("250 OK")
            threading.Thread(target=serve_socks, daemon=True).start()
            for p in BOOTSTRAP:
                event(p)
        else:
            send("250 OK")
