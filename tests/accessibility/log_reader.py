#!/usr/bin/env python3
"""Reads both programs' logs as a screen reader does, over the accessibility bus (AT-SPI).

Starts, in a private network namespace with a D-Bus session bus and an Xvfb of its own, the
real TolloS and Tollo (each from a copy in a scratch folder), chats through them with a raw
peer over loopback, and checks what the bus says of each log: a read-only multi-line text
named by its label, its text, caret, selection and colours, and every new line announced.

Usage: log_reader.py TOLLOS TOLLO
"""
import ctypes
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

PORT = 4080
PASSWORD = "secret"
GREEN, NAVY, MAROON = "0,128,0", "0,0,128", "128,0,0"
failures = []
passes = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what, flush=True)
    (passes if condition else failures).append(what)
    return condition


def wait_for(condition, seconds=30.0, pump=None):
    until = time.monotonic() + seconds
    while True:
        if pump:
            pump()
        value = condition()
        if value or time.monotonic() > until:
            return value
        time.sleep(0.02)


def enter_private_network():
    """Port 4080 of our own: a network namespace with its loopback up."""
    libc = ctypes.CDLL(None, use_errno=True)
    clone_newnet, clone_newuser = 0x40000000, 0x10000000
    if libc.unshare(clone_newnet) != 0:
        uid, gid = os.getuid(), os.getgid()
        if libc.unshare(clone_newuser | clone_newnet) != 0:
            sys.exit("cannot enter a private network namespace")
        with open("/proc/self/setgroups", "w") as f:
            f.write("deny")
        with open("/proc/self/uid_map", "w") as f:
            f.write(f"0 {uid} 1")
        with open("/proc/self/gid_map", "w") as f:
            f.write(f"0 {gid} 1")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


class Peer:
    """A chat user speaking the wire protocol itself."""

    def __init__(self, name):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        self.buffer = b""
        assert self.line() == "OK!"
        self.send_line(name)
        assert self.line() == "OK!"
        self.send_line(PASSWORD)
        assert self.line() == "OK!"
        self.send_line("OK!")

    def send_line(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\r\n")

    def line(self):
        while b"\n" not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")

    def post(self, text):
        data = text.encode("latin-1")
        self.sock.sendall(b"MSG\r\n" + struct.pack(">i", len(data)) + data)

    def close(self):
        self.sock.close()


def port_open():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
        return True
    except OSError:
        return False


class Program:
    """A copy of a program in a folder of its own, with its settings file beside it."""

    def __init__(self, binary, name, settings, display, scratch):
        folder = os.path.join(scratch, name)
        os.makedirs(folder)
        self.path = os.path.join(folder, name)
        shutil.copy(binary, self.path)
        os.chmod(self.path, 0o755)
        with open(os.path.join(folder, name + ".INI"), "w") as f:
            f.write(settings)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.process = subprocess.Popen([self.path, "/ENGLISH"], env=env, cwd=folder)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main(tollos, tollo):
    import pyatspi
    from gi.repository import GLib

    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass

    desktop = pyatspi.Registry.getDesktop(0)

    def application_of(pid):
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        return None

    def find(root, predicate):
        def safe(a):
            try:
                return predicate(a)
            except Exception:  # an object that went away while looked at
                return False
        return pyatspi.findDescendant(root, safe, True)

    def by_role_and_name(role, name):
        return lambda a: a is not None and a.getRole() == role and a.name == name

    inserted = []

    def on_insert(event):
        inserted.append((event.source, event.detail1, event.any_data))

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")

    def text_of(log):
        t = log.queryText()
        return t.getText(0, -1)

    def colour_at(log, offset):
        attrs, start, end = log.queryText().getAttributeRun(offset, False)
        for pair in attrs:
            name, _, value = pair.partition(":")
            if name == "fg-color":
                return value
        return None

    def line_start(text, needle):
        at = text.find(needle)
        return text.rfind("\n", 0, at) + 1 if at >= 0 else -1

    def check_log(who, log, lines):
        """The log as a read-only multi-line text that holds Lines, each in its colour."""
        check(log is not None, f"{who}: the log is a text named by its label 'Messages:'")
        if log is None:
            return
        check(log.getRoleName() == "text", f"{who}: role text")
        states = log.getState()
        check(states.contains(pyatspi.STATE_READ_ONLY), f"{who}: state read-only")
        check(states.contains(pyatspi.STATE_MULTI_LINE), f"{who}: state multi-line")
        check(not states.contains(pyatspi.STATE_EDITABLE), f"{who}: not editable")
        text = log.queryText()
        whole = text.getText(0, -1)
        check(text.characterCount == len(whole),
              f"{who}: the character count is the text's ({text.characterCount}, {len(whole)})")
        check(text.caretOffset == len(whole),
              f"{who}: the caret at the end after a line ({text.caretOffset})")
        check(text.getNSelections() == 0, f"{who}: nothing selected")
        for needle, colour in lines:
            at = line_start(whole, needle)
            if not check(at >= 0, f"{who}: the text holds {needle!r}"):
                continue
            got = colour_at(log, at)
            check(got == colour, f"{who}: {needle!r} in {colour} (got {got}, "
                  f"{log.queryText().getAttributeRun(at, False)})")

    def check_announced(who, log, needle):
        got = wait_for(lambda: any(src == log and needle in data for src, _, data in inserted),
                       20, pump)
        check(got, f"{who}: the new line {needle!r} was announced (text-changed:insert)")
        if got:
            source, position, data = next(e for e in inserted if e[0] == log and needle in e[2])
            check(text_of(log)[position:position + len(data)] == data,
                  f"{who}: the announced text stands where the event says")

    scratch = tempfile.mkdtemp(prefix="log-reader-")
    display_fds = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_fds[1]), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=[display_fds[1]])
    os.close(display_fds[1])
    display = ":" + os.read(display_fds[0], 16).decode().strip()
    programs = []
    peers = []
    try:
        server = Program(tollos, "TolloS", f"[Main]\nPassword={PASSWORD}\nState=Normal\n",
                         display, scratch)
        programs.append(server)
        if not check(wait_for(port_open, 30), "server listens"):
            ended = server.process.poll()
            print("server: " + ("ended with " + str(ended) if ended is not None else "still running"),
                  flush=True)

        # The server's log.
        app = wait_for(lambda: application_of(server.process.pid), 30, pump)
        check(app is not None, "server: on the accessibility bus")
        log = wait_for(lambda: app and find(app, by_role_and_name(pyatspi.ROLE_TEXT, "Messages:")),
                       30, pump)
        ann = Peer("ann")
        peers.append(ann)
        check(wait_for(lambda: log is not None and 'User "ann"' in text_of(log), 20, pump),
              "server: the log-in line arrives")
        inserted.clear()
        ann.post("hello from ann")
        check_announced("server", log, "<ann> hello from ann")
        check_log("server", log, [('User "ann"', GREEN), ("<ann> hello from ann", NAVY)])
        # A screen reader may select, and reads the selection back.
        if log is not None:
            text = log.queryText()
            text.setSelection(0, 0, 4)
            check(wait_for(lambda: text.getNSelections() == 1 and text.getSelection(0) == (0, 4),
                           10, pump), "server: a selection set is read back")

        # The client's log: log in with its button, as a screen reader user does.
        client = Program(tollo, "Tollo",
                         f"[Main]\nRemoteHost=127.0.0.1\nUserName=bob\nPassword={PASSWORD}\n"
                         "State=Normal\n", display, scratch)
        programs.append(client)
        capp = wait_for(lambda: application_of(client.process.pid), 30, pump)
        check(capp is not None, "client: on the accessibility bus")
        login = wait_for(lambda: capp and find(capp, by_role_and_name(pyatspi.ROLE_PUSH_BUTTON,
                                                                      "Log In!")), 30, pump)
        check(login is not None, "client: the log-in button")
        clog = capp and find(capp, by_role_and_name(pyatspi.ROLE_TEXT, "Messages:"))
        if login is not None:
            login.queryAction().doAction(0)
        check(wait_for(lambda: clog is not None and "Welcome" in text_of(clog), 20, pump),
              "client: the welcome line arrives")
        inserted.clear()
        ann.post("hi bob")
        check_announced("client", clog, "<ann> hi bob")
        # Its own message: typed into the message box and sent with the send button.
        box = capp and find(capp, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT
                            and a.name != "Messages:"
                            and a.getState().contains(pyatspi.STATE_EDITABLE))
        send = capp and find(capp, by_role_and_name(pyatspi.ROLE_PUSH_BUTTON, "Send!"))
        if check(box is not None and send is not None, "client: the message box and Send!"):
            box.queryEditableText().insertText(0, "mine", 4)
            wait_for(lambda: box.queryText().getText(0, -1) == "mine", 10, pump)
            send.queryAction().doAction(0)
            check_announced("client", clog, "<bob> mine")
        check_log("client", clog, [("Welcome", GREEN), ("<ann> hi bob", NAVY),
                                   ("<bob> mine", MAROON)])
    finally:
        for peer in peers:
            peer.close()
        for program in reversed(programs):
            program.stop()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(main(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    enter_private_network()
    # A session bus of our own, inside the namespace: the accessibility bus starts from it.
    # pyatspi comes with the system's Python, whichever Python runs this.
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    # A runtime folder of our own too: the accessibility bus puts its socket there (else in
    # ~/.cache/at-spi, which runs side by side would share and take from each other).
    runtime = tempfile.mkdtemp(prefix="log-reader-runtime-")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    try:
        status = subprocess.call(["dbus-run-session", "--", python, __file__, "--inside",
                                  os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])],
                                 env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)
