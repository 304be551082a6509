"""What the window tests share: the program under a real X server with the
accessibility bus, its top-level windows, AT-SPI look-ups by page and
control number, and clicks and window closes sent through the X server.

Run the tests inside `xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session --`
(tests/e2e/run-in-x.sh does that)."""

import collections
import os
import subprocess
import time

import Xlib.X
import Xlib.XK
import Xlib.display
import Xlib.ext.xtest
import Xlib.protocol.event


def wait_for(condition, timeout, what):
    """Polls `condition` until it returns a true value; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.02)


class AccessibilityBus:
    """Starts the accessibility bus of this D-Bus session; stops it by its pid."""

    def __init__(self):
        launcher = "/usr/libexec/at-spi-bus-launcher"
        self.process = subprocess.Popen([launcher, "--launch-immediately"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)


class Program:
    """The real executable, started with accessibility on, on the xcb platform."""

    def __init__(self, executable, extra_env=None):
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1"})
        env.update(extra_env or {})
        self.process = subprocess.Popen([executable], env=env)
        self.display = Xlib.display.Display()

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self.display.close()

    def windows(self):
        """The program's mapped top-level windows: (window, title, geometry)."""
        found = []
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        for window in self.display.screen().root.query_tree().children:
            try:
                attributes = window.get_attributes()
                pid = window.get_full_property(pid_atom, Xlib.X.AnyPropertyType)
                if attributes.map_state != Xlib.X.IsViewable or not pid or pid.value[0] != self.pid:
                    continue
                geometry = window.get_geometry()
                title = window.get_wm_name() or ""
                found.append((window, title, (geometry.x, geometry.y, geometry.width,
                                              geometry.height)))
            except Exception:  # a window that went away while we looked
                continue
        return found

    def close_window(self, window):
        """Asks the window to close, as a window manager does (WM_DELETE_WINDOW)."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = Xlib.protocol.event.ClientMessage(window=window, client_type=protocols,
                                                  data=(32, [delete, Xlib.X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.display.flush()

    def click_at(self, x, y):
        """A left click at screen position (x, y), through the X server."""
        root = self.display.screen().root
        root.warp_pointer(x, y)
        self.display.sync()
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.ButtonPress, 1)
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.ButtonRelease, 1)
        self.display.sync()

    def type_key(self, keysym_name):
        keycode = self.display.keysym_to_keycode(Xlib.XK.string_to_keysym(keysym_name))
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.KeyPress, keycode)
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.KeyRelease, keycode)
        self.display.sync()


def atspi_application(pid, timeout=10):
    """The program's accessible application object."""
    import pyatspi

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    return wait_for(find, timeout, "the program on the accessibility bus")


def find_all(root, predicate):
    """Every accessible below `root` (itself included) that satisfies `predicate`,
    in breadth-first order."""
    found = []
    queue = collections.deque([root])
    while queue:
        node = queue.popleft()
        if node is None:
            continue
        try:
            if predicate(node):
                found.append(node)
            queue.extend(node[i] for i in range(node.childCount))
        except Exception:
            continue
    return found
