"""What the window tests share: the program under a real X server with the
accessibility bus, its top-level windows, AT-SPI look-ups by page and
control number, and clicks and window closes sent through the X server.

Run the tests inside `xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session --`
(tests/e2e/run-in-x.sh does that)."""

import collections
import os
import subprocess
import threading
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
    """The real executable, started with accessibility on, on the xcb platform,
    with `arguments` and its standard error to `stderr` (a file) if given."""

    def __init__(self, executable, extra_env=None, arguments=(), stderr=None):
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1"})
        env.update(extra_env or {})
        self.process = subprocess.Popen([executable, *arguments], env=env, stderr=stderr)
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
        return self._windows_among(self.display.screen().root.query_tree().children)

    def screen_windows(self):
        """The program's mapped windows as they lie on the screen, with or
        without a window manager (its frames hold them): (window, title,
        geometry on the screen)."""
        frames = [window for window in self.display.screen().root.query_tree().children
                  if not self._windows_among([window])]
        held = []
        for frame in frames:
            try:
                if frame.get_attributes().map_state == Xlib.X.IsViewable:
                    held.extend(frame.query_tree().children)
            except Exception:  # a window that went away while we looked
                continue
        return self.windows() + self._windows_among(held)

    def _windows_among(self, candidates):
        found = []
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        root = self.display.screen().root
        for window in candidates:
            try:
                attributes = window.get_attributes()
                pid = window.get_full_property(pid_atom, Xlib.X.AnyPropertyType)
                if attributes.map_state != Xlib.X.IsViewable or not pid or pid.value[0] != self.pid:
                    continue
                geometry = window.get_geometry()
                origin = root.translate_coords(window, 0, 0)
                title = window.get_wm_name() or ""
                found.append((window, title, (origin.x, origin.y, geometry.width,
                                              geometry.height)))
            except Exception:  # a window that went away while we looked
                continue
        return found

    def close_window(self, window):
        """Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
        `window` may come from another connection: the request goes on this one."""
        window = self.display.create_resource_object("window", window.id)
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = Xlib.protocol.event.ClientMessage(window=window, client_type=protocols,
                                                  data=(32, [delete, Xlib.X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.display.flush()

    def close_and_wait(self, window, timeout=5):
        """Closes `window` and waits for the program to end: its exit code and
        the seconds it took after the close request."""
        self.close_window(window)
        started = time.monotonic()
        code = self.process.wait(timeout=timeout)
        return code, time.monotonic() - started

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


def find_all(root, predicate, prune=None):
    """Every accessible below `root` (itself included) that satisfies `predicate`,
    in breadth-first order, not looking below nodes that satisfy `prune`."""
    found = []
    queue = collections.deque([root])
    while queue:
        node = queue.popleft()
        if node is None:
            continue
        try:
            if predicate(node):
                found.append(node)
            if prune is None or not prune(node):
                queue.extend(node[i] for i in range(node.childCount))
        except Exception:
            continue
    return found


def initial_block(number):
    """A block of 4 bytes as the emulator's tags start: every byte holds its own address."""
    return "".join(f"{4 * number + i:02X}" for i in range(4))


class Emulator:
    """The reader emulator on a pseudo-terminal linked at `link`; the lines it
    prints are collected as they come. With `controlled`, control commands go
    to its standard input (`command`). Stopped by its pid."""

    def __init__(self, executable, link, timeout=20, arguments=(), controlled=False):
        self.timeout = timeout
        self.process = subprocess.Popen([executable, "--link", link, *arguments],
                                        stdin=subprocess.PIPE if controlled else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=self._collect, daemon=True).start()
        try:
            # The first line is the device, printed once the link is in place.
            wait_for(lambda: self.lines, timeout, "the emulator's device")
        except AssertionError:
            self.stop()
            raise

    def _collect(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def frames_received(self):
        """The whole frames the emulator received so far, as bytes; it prints
        them when it runs with --trace."""
        return [bytes.fromhex(line[3:]) for line in list(self.lines)
                if line.startswith("rx ") and " " not in line[3:]]

    def wait_for_line(self, line, timeout):
        wait_for(lambda: line in self.lines, timeout, f"the emulator to print {line!r}")

    def command(self, line):
        """Sends a control command; returns its acknowledgement ("ok ..." or
        "error ..."), the first such line after those printed before."""
        start = len(self.lines)
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

        def acknowledgement():
            return next((printed for printed in self.lines[start:]
                         if printed.startswith(("ok ", "error "))), None)

        return wait_for(acknowledgement, self.timeout, f"the emulator to acknowledge {line!r}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        if self.process.stdin:
            self.process.stdin.close()
        self.process.stdout.close()


class Sheet:
    """The program's property sheet as assistive technology sees it: pages
    chosen by their tab, controls addressed by page title and control number,
    and the windows the program opens over it. Clicks go through the X server."""

    def __init__(self, program, timeout):
        import pyatspi

        self.pyatspi = pyatspi
        self.program = program
        self.timeout = timeout
        self.app = atspi_application(program.pid, timeout)
        self.tabs = wait_for(lambda: self._by_role(self.app, pyatspi.ROLE_PAGE_TAB), timeout,
                             "the tabs")
        self._controls = {}

    def _by_role(self, root, role):
        """The nodes with this role below `root`, not looking into lists."""
        return find_all(root, lambda node: node.getRole() == role,
                        prune=lambda node: node.getRole() == self.pyatspi.ROLE_LIST)

    def _list_of(self, combo):
        children = (combo[i] for i in range(combo.childCount))
        return next(child for child in children if child.getRole() == self.pyatspi.ROLE_LIST)

    # Pages and controls

    def choose(self, title):
        """Clicks the page's tab and waits until the page shows."""
        tab = next(tab for tab in self.tabs if tab.name == title)
        self.click(tab)
        wait_for(lambda: self._showing(self._page(title)), self.timeout, f"the page {title!r}")

    def _page(self, title):
        pages = self._by_role(self.app, self.pyatspi.ROLE_FILLER)
        return next((page for page in pages if page.name == title), None)

    def _showing(self, node):
        return node is not None and node.getState().contains(self.pyatspi.STATE_SHOWING)

    def control(self, title, number):
        """The control with this number on the page with this tab title."""
        key = (title, number)
        if key not in self._controls:
            page = wait_for(lambda: self._page(title), self.timeout, f"the page {title!r}")
            found = find_all(page, lambda node: node.description == str(number),
                             prune=lambda node: node.getRole() == self.pyatspi.ROLE_LIST)
            if not found:
                raise AssertionError(f"no control {number} on the page {title!r}")
            self._controls[key] = found[0]
        return self._controls[key]

    def text(self, title, number):
        """What the user reads in an edit box, a combo box's edit field or on a button."""
        return text_of(self.control(title, number))

    def enabled(self, title, number):
        return self.control(title, number).getState().contains(self.pyatspi.STATE_ENABLED)

    def items(self, title, number):
        """The texts of a combo box's list items."""
        item_list = self._list_of(self.control(title, number))
        return [item_list[i].name for i in range(item_list.childCount)]

    def press(self, title, number):
        self.click(self.control(title, number))

    def set_text(self, title, number, text):
        """Replaces the text of an edit box or a combo box's edit field, as
        assistive technology does."""
        edit_field(self.control(title, number)).queryEditableText().setTextContents(text)
        wait_for(lambda: self.text(title, number) == text, self.timeout,
                 f"{text!r} in control {number} on {title!r}")

    def choose_item(self, title, number, item):
        """Opens a combo box's drop-down list and clicks the item."""
        combo = self.control(title, number)
        x, y, width, height = extents(combo)
        self.program.click_at(x + width - height // 2, y + height // 2)  # the arrow button

        def shown_item():
            item_list = self._list_of(combo)
            for i in range(item_list.childCount):
                node = item_list[i]
                if node.name == item and self._showing(node) and extents(node)[2] > 0:
                    return node
            return None

        self.click(wait_for(shown_item, self.timeout, f"the item {item!r} of {number}"))
        wait_for(lambda: self.text(title, number) == item, self.timeout,
                 f"{item!r} chosen in {number} on {title!r}")

    def click(self, node):
        """Clicks the middle of `node` once a window of the program shows it."""

        def target():
            x, y, width, height = extents(node)
            middle = (x + width // 2, y + height // 2)
            shown = width > 0 and any(wx <= middle[0] < wx + ww and wy <= middle[1] < wy + wh
                                      for _, _, (wx, wy, ww, wh) in self.program.screen_windows())
            return middle if shown else None

        self.program.click_at(*wait_for(target, self.timeout, f"{node.name!r} on the screen"))

    # Top-level windows over the sheet

    def window(self, title, number=None, roles=None):
        """Waits for a top-level window of the program with this title (and one
        of these roles), shown on the X server and on the accessibility bus.
        Returns the X window and its accessible, or the accessible of its
        control with `number`."""

        def find():
            for i in range(self.app.childCount):
                node = self.app[i]
                if node.name != title or not self._showing(node):
                    continue
                if roles is not None and node.getRole() not in roles:
                    continue
                window = self._x_window(title, node)
                if window is None:
                    continue
                if number is None:
                    return window, node
                found = find_all(node, lambda n: n.description == str(number))
                if found:
                    return window, found[0]
            return None

        return wait_for(find, self.timeout, f"the window {title!r}")

    def _x_window(self, title, node):
        """The program's mapped X window with this title where `node` lies,
        framed by a window manager or not."""
        where = extents(node)
        return next((window for window, name, geometry in self.program.screen_windows()
                     if name == title and geometry == where), None)

    def wait_closed(self, window):
        wait_for(lambda: all(w.id != window.id for w, _, _ in self.program.screen_windows()),
                 self.timeout, "the window to close")

    def expect_message(self, text, title="Ondrik", button="OK", key=None):
        """Waits for a message box, checks its text, and answers it with a
        click on its button, or with the key named `key` ("Return", "Escape")."""
        window, box = self.window(title, roles=(self.pyatspi.ROLE_ALERT, self.pyatspi.ROLE_DIALOG))
        shown = wait_for(lambda: [label.name for label in self._by_role(box, self.pyatspi.ROLE_LABEL)
                                  if label.name], self.timeout, f"the text of the box {title!r}")
        if shown != [text]:
            raise AssertionError(f"the box {title!r} says {shown!r}, expected {text!r}")
        if key is None:
            pressed = next(node for node in self._by_role(box, self.pyatspi.ROLE_PUSH_BUTTON)
                           if node.name == button)
            self.click(pressed)
        else:
            wait_for(lambda: box.getState().contains(self.pyatspi.STATE_ACTIVE), self.timeout,
                     f"the box {title!r} to have the keyboard")
            self.program.type_key(key)
        self.wait_closed(window)


def extents(node):
    """A node's rectangle on the screen: x, y, width, height."""
    import pyatspi

    rect = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return rect.x, rect.y, rect.width, rect.height


def edit_field(node):
    """A combo box's edit field; any other node itself."""
    import pyatspi

    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        return find_all(node, lambda n: n.getRole() == pyatspi.ROLE_TEXT)[0]
    return node


def text_of(node):
    """The text a node shows: an editable text's content, a combo box's edit
    field, otherwise its name (a button's caption)."""
    try:
        return edit_field(node).queryText().getText(0, -1)
    except NotImplementedError:
        return node.name


class WindowManager:
    """Debian's openbox managing this display: started by the test, stopped by
    its pid. The program's windows are then the clients it lists."""

    def __init__(self, timeout=10):
        self.display = Xlib.display.Display()
        self.root = self.display.screen().root
        self.timeout = timeout
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for(self._check_window, timeout, "the window manager")

    def _atom(self, name):
        return self.display.intern_atom(name)

    def _check_window(self):
        """The window by which a running window manager shows itself (EWMH)."""
        if self.process.poll() is not None:
            raise AssertionError(f"openbox ended with {self.process.returncode}")
        value = self.root.get_full_property(self._atom("_NET_SUPPORTING_WM_CHECK"),
                                            Xlib.X.AnyPropertyType)
        return value.value[0] if value else None

    def restart(self, pid):
        """Restarts the window manager in place (it keeps its pid), as after an
        update; returns once the new one has announced itself (openbox sets
        _OB_VERSION when it starts) and manages every window of process `pid`
        again."""
        before = [window.id for window, _, _, _ in self.clients(pid)]
        for name in ("_OB_VERSION", "_NET_CLIENT_LIST_STACKING"):
            self.root.delete_property(self._atom(name))
        self.display.sync()
        subprocess.run(["openbox", "--restart"], check=True, timeout=self.timeout,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def managed_again():
            announced = self.root.get_full_property(self._atom("_OB_VERSION"),
                                                    Xlib.X.AnyPropertyType)
            clients = self.clients(pid)
            return (announced and sorted(w.id for w, _, _, _ in clients) == sorted(before)
                    and all(viewable for _, _, _, viewable in clients))

        wait_for(managed_again, self.timeout, "the window manager to restart")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self.display.close()

    # The program's windows as the window manager manages them

    def clients(self, pid):
        """The managed windows of process `pid`, bottom to top: (window, title,
        (x, y, width, height) on the screen, viewable)."""
        stacking = self.root.get_full_property(self._atom("_NET_CLIENT_LIST_STACKING"),
                                               Xlib.X.AnyPropertyType)
        found = []
        for window_id in (stacking.value if stacking else []):
            window = self.display.create_resource_object("window", window_id)
            try:
                owner = window.get_full_property(self._atom("_NET_WM_PID"), Xlib.X.AnyPropertyType)
                if not owner or owner.value[0] != pid:
                    continue
                geometry = window.get_geometry()
                origin = self.root.translate_coords(window, 0, 0)
                viewable = window.get_attributes().map_state == Xlib.X.IsViewable
                found.append((window, window.get_wm_name() or "",
                              (origin.x, origin.y, geometry.width, geometry.height), viewable))
            except Exception:  # a window that went away while we looked
                continue
        return found

    def states(self, window):
        """The names of the window's _NET_WM_STATE atoms."""
        value = window.get_full_property(self._atom("_NET_WM_STATE"), Xlib.X.AnyPropertyType)
        return {self.display.get_atom_name(atom) for atom in (value.value if value else [])}

    def allowed_actions(self, window):
        """The names of what the window manager lets the user do with the
        window (_NET_WM_ALLOWED_ACTIONS)."""
        value = window.get_full_property(self._atom("_NET_WM_ALLOWED_ACTIONS"),
                                         Xlib.X.AnyPropertyType)
        return {self.display.get_atom_name(atom) for atom in (value.value if value else [])}

    def motif_hints(self, window):
        """The window's _MOTIF_WM_HINTS: flags, functions, decorations, input
        mode, status; zeros when it has none."""
        value = window.get_full_property(self._atom("_MOTIF_WM_HINTS"), Xlib.X.AnyPropertyType)
        return list(value.value) if value else [0] * 5

    def window_types(self, window):
        value = window.get_full_property(self._atom("_NET_WM_WINDOW_TYPE"),
                                         Xlib.X.AnyPropertyType)
        return [self.display.get_atom_name(atom) for atom in (value.value if value else [])]

    def icon(self, window):
        """The window's icon as the window manager reads it (_NET_WM_ICON)."""
        value = window.get_full_property(self._atom("_NET_WM_ICON"), Xlib.X.AnyPropertyType)
        return list(value.value) if value else []

    def _ask(self, window, message, data):
        """Sends a client message to the window manager about `window` (EWMH)."""
        event = Xlib.protocol.event.ClientMessage(window=window, client_type=self._atom(message),
                                                  data=(32, (data + [0] * 5)[:5]))
        self.root.send_event(event, event_mask=Xlib.X.SubstructureRedirectMask |
                             Xlib.X.SubstructureNotifyMask)
        self.display.flush()

    def active(self):
        """The id of the window that has the focus (_NET_ACTIVE_WINDOW)."""
        value = self.root.get_full_property(self._atom("_NET_ACTIVE_WINDOW"),
                                            Xlib.X.AnyPropertyType)
        return value.value[0] if value else None

    def activate(self, window):
        """Raises and focuses `window` as a task bar or pager does; restores it
        when it is minimised."""
        self._ask(window, "_NET_ACTIVE_WINDOW", [2, Xlib.X.CurrentTime, 0])

    def minimise(self, window):
        self._ask(window, "WM_CHANGE_STATE", [3])  # IconicState

    def drag_title_bar(self, window, dx, dy):
        """Drags the window by its title bar with the pointer, through the X server."""
        extents = window.get_full_property(self._atom("_NET_FRAME_EXTENTS"),
                                           Xlib.X.AnyPropertyType)
        left, right, top, bottom = extents.value
        origin = self.root.translate_coords(window, 0, 0)
        width = window.get_geometry().width
        x, y = origin.x + width // 2, origin.y - top // 2
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.MotionNotify, x=x, y=y)
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.ButtonPress, 1)
        self.display.sync()
        steps = 10
        for step in range(1, steps + 1):
            Xlib.ext.xtest.fake_input(self.display, Xlib.X.MotionNotify,
                                      x=x + dx * step // steps, y=y + dy * step // steps)
            self.display.sync()
        Xlib.ext.xtest.fake_input(self.display, Xlib.X.ButtonRelease, 1)
        self.display.sync()
