"""The user-road harness: runs the built program as its own process and uses it as a person does.

Each road gets a private X server (Xvfb) with a window manager (openbox), a private session bus
with the accessibility bus, and a private HOME. Controls are found by role and name in the
program's accessibility tree (pyatspi); every action goes through the X server (xdotool, which
uses XTest) at the control's place on the screen; results are judged from screenshots, X window
geometry, the accessibility tree and the files the program writes. Nothing here calls into the
program.

Sound goes to the sound server of the environment (PULSE_SERVER), into a null sink of the road's
own when one can be loaded, so a road hears only its own program.

Run with Debian's python3 (the one python3-pyatspi installs into). A road exits 77 (skipped
under ctest) when a tool it needs is missing.
"""

import contextlib
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

SKIP = 77
TOOLS = ["Xvfb", "openbox", "dbus-daemon", "xdotool", "xprop", "ffmpeg", "ffprobe"]
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def missing_tools():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if not os.path.exists(BUS_LAUNCHER):
        missing.append(BUS_LAUNCHER)
    try:
        import gi  # noqa: F401  (pyatspi needs the GObject bindings of Debian's python)
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        missing.append("python3-pyatspi (run with /usr/bin/python3)")
    return missing


def build_bin():
    """The folder holding the built program and the test tools."""
    folder = os.environ.get("KORVANE_BUILD_BIN")
    if not folder:
        folder = os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin")
    return os.path.abspath(folder)


def artifact_dir(road):
    base = os.environ.get("KORVANE_ROAD_ARTIFACTS") or os.path.join(build_bin(), "..", "road-artifacts")
    folder = os.path.abspath(os.path.join(base, road))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    return folder


def wait_until(predicate, timeout, interval=0.1, what="condition", fail=True):
    """Polls predicate until it returns something true; after timeout seconds raises (or, with
    fail false, returns None)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the tree changes under us while the program works
            last_error = error
        if time.monotonic() > deadline:
            if not fail:
                return None
            raise AssertionError("timed out after %.0f s waiting for %s%s" % (
                timeout, what, (" (last error: %s)" % last_error) if last_error else ""))
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# Pictures: a PNG reader small enough to keep the harness free of image libraries.

class Picture:
    """An RGB picture read from a PNG file (8-bit RGB or RGBA, not interlaced)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def read(path):
        with open(path, "rb") as file:
            data = file.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("%s is not a PNG file" % path)
        offset, chunks, header = 8, [], None
        while offset < len(data):
            length, kind = struct.unpack(">I4s", data[offset:offset + 8])
            body = data[offset + 8:offset + 8 + length]
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                chunks.append(body)
            offset += 12 + length
        width, height, depth, colour, _, _, interlace = header
        channels = {2: 3, 6: 4}.get(colour)
        if depth != 8 or channels is None or interlace:
            raise ValueError("%s: only 8-bit RGB/RGBA PNG files are read" % path)
        raw = zlib.decompress(b"".join(chunks))
        stride = width * channels
        rows, previous = [], bytearray(stride)
        for y in range(height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            Picture._unfilter(kind, line, previous, channels)
            rows.append(line)
            previous = line
        if channels == 4:
            rgb = bytearray()
            for line in rows:
                for x in range(width):
                    rgb += line[x * 4:x * 4 + 3]
        else:
            rgb = b"".join(rows)
        return Picture(width, height, bytes(rgb))

    @staticmethod
    def _unfilter(kind, line, previous, bpp):
        if kind == 0:
            return
        for i in range(len(line)):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                corner = previous[i - bpp] if i >= bpp else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3] for r in range(h)]
        return Picture(w, h, b"".join(rows))

    def mean(self):
        """The mean colour, over a sample of at most about 40 000 pixels."""
        step = max(1, (self.width * self.height) // 40000)
        totals, count = [0, 0, 0], 0
        for i in range(0, self.width * self.height, step):
            r, g, b = self.rgb[i * 3:i * 3 + 3]
            totals[0] += r
            totals[1] += g
            totals[2] += b
            count += 1
        return tuple(t / max(1, count) for t in totals)

    def difference(self, other):
        """Mean absolute difference per channel (0–255) of two pictures of one size."""
        if (self.width, self.height) != (other.width, other.height):
            return 255.0
        step = max(1, len(self.rgb) // 120000) * 3
        total, count = 0, 0
        for i in range(0, len(self.rgb) - 2, step):
            total += abs(self.rgb[i] - other.rgb[i]) + abs(self.rgb[i + 1] - other.rgb[i + 1]) + \
                abs(self.rgb[i + 2] - other.rgb[i + 2])
            count += 3
        return total / max(1, count)


def dominant(colour):
    """The name of the primary or secondary colour nearest to an RGB mean, or "dark"/"grey"."""
    r, g, b = colour
    if max(colour) < 60:
        return "dark"
    names = {"red": (1, 0, 0), "green": (0, 1, 0), "blue": (0, 0, 1), "yellow": (1, 1, 0),
             "magenta": (1, 0, 1), "cyan": (0, 1, 1), "white": (1, 1, 1)}
    top = max(colour)
    norm = tuple(c / top for c in colour)
    best = min(names, key=lambda n: sum((a - b) ** 2 for a, b in zip(norm, names[n])))
    if best == "white" and top < 200:
        return "grey"
    return best


def flat_colour(colour):
    """The name of a flat primary or secondary colour (every channel near full or near none), or
    None for anything between, such as a frame in the middle of a dissolve."""
    if any(70 < c < 180 for c in colour):
        return None
    return dominant(colour)


# ---------------------------------------------------------------------------------------------
# Media fixtures, made with the ffmpeg command.

def run_quiet(args, timeout=120):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)


FLAT = {"red": "0xFF0000", "green": "0x00FF00", "blue": "0x0000FF", "yellow": "0xFFFF00",
        "magenta": "0xFF00FF", "cyan": "0x00FFFF"}


def make_photo(path, colour, width=1200, height=800):
    """A photo of one flat colour (a name of FLAT, which `flat_colour` tells apart in frames, or
    0xRRGGBB) with a small white mark in the middle."""
    colour = FLAT.get(colour, colour)
    run_quiet(["ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=%s:s=%dx%d" % (colour, width, height),
               "-vf", "drawbox=x=iw/2-20:y=ih/2-20:w=40:h=40:color=white:t=fill",
               "-frames:v", "1", "-q:v", "2", path])
    return path


def make_pattern_photo(path, width=1200, height=800):
    """A photo full of detail (ffmpeg's test pattern), so any motion over it shows."""
    run_quiet(["ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=%dx%d" % (width, height),
               "-frames:v", "1", "-q:v", "2", path])
    return path


def make_clip(path, seconds=3.0, colour="cyan", tone=660):
    run_quiet(["ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=%s:s=640x360:r=25:d=%g" % (colour, seconds),
               "-f", "lavfi", "-i", "sine=frequency=%d:duration=%g" % (tone, seconds),
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path])
    return path


def make_song(path, seconds=20.0, tone=440):
    run_quiet(["ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=%d:duration=%g" % (tone, seconds),
               "-ac", "2", "-c:a", "libmp3lame" if path.endswith(".mp3") else "pcm_s16le", path])
    return path


def probe(path):
    """ffprobe's view of a media file: {"duration": s, "streams": [...]}."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                          "format=duration:stream=codec_type,codec_name,width,height,duration",
                          "-of", "json", path], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("ffprobe cannot read %s: %s" % (path, out.stderr))
    data = json.loads(out.stdout)
    return {"duration": float(data.get("format", {}).get("duration", 0)), "streams": data.get("streams", [])}


def movie_frame(movie, seconds, path):
    run_quiet(["ffmpeg", "-nostdin", "-y", "-ss", "%.3f" % seconds, "-i", movie, "-frames:v", "1", path])
    return Picture.read(path)


# ---------------------------------------------------------------------------------------------
# The accessibility tree.

class Node:
    """A control in the program's accessibility tree, with its place on the screen."""

    def __init__(self, road, accessible):
        self.road, self.accessible = road, accessible

    @property
    def name(self):
        return self.accessible.name or ""

    @property
    def role(self):
        return self.accessible.getRoleName()

    @property
    def description(self):
        return self.accessible.description or ""

    def states(self):
        import pyatspi
        state_set = self.accessible.getState()
        return {pyatspi.stateToString(s) for s in state_set.getStates()}

    @property
    def showing(self):
        return "showing" in self.states()

    @property
    def enabled(self):
        return "enabled" in self.states() or "sensitive" in self.states()

    @property
    def extents(self):
        """(x, y, width, height) on the screen."""
        import pyatspi
        box = self.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    @property
    def center(self):
        x, y, w, h = self.extents
        return x + w // 2, y + h // 2

    def point(self, fx, fy):
        """The screen point at fractions (fx, fy) of the control's width and height."""
        x, y, w, h = self.extents
        return int(x + fx * w), int(y + fy * h)

    def children(self):
        return [Node(self.road, c) for c in self.accessible if c is not None]

    def text(self):
        try:
            text = self.accessible.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return ""

    def value(self):
        return self.accessible.queryValue().currentValue

    def find(self, role=None, name=None, timeout=10, showing=True, contains=False):
        return self.road.find(role, name, timeout=timeout, showing=showing, within=self, contains=contains)

    def find_all(self, role=None, name=None, showing=True, contains=False):
        return self.road.find_all(role, name, showing=showing, within=self, contains=contains)

    def click(self, button=1, at=None):
        x, y = self.point(*at) if at else self.center
        self.road.click(x, y, button)
        return self

    def __repr__(self):
        try:
            return "<%s %r at %s>" % (self.role, self.name, self.extents)
        except Exception:
            return "<gone>"


# ---------------------------------------------------------------------------------------------
# The road: servers, the program, the pointer and the keyboard.

class Road:
    """One user road: private servers, a private HOME and the program started in them."""

    _made = False

    def __init__(self, name, screen=(1920, 1080)):
        # pyatspi binds to the first road's buses for the life of the process.
        if Road._made:
            raise AssertionError("one road per process: put each road in a file of its own")
        Road._made = True
        self.name = name
        self.screen = screen
        self.artifacts = artifact_dir(name)
        self.shots = 0
        self.processes = []
        self.program = None
        self.program_log = None
        self.temp = tempfile.mkdtemp(prefix="korvane-road-")
        self.home = os.path.join(self.temp, "home")
        os.makedirs(self.home)
        self.env = dict(os.environ)
        self._desktop = None

    # -- servers ------------------------------------------------------------------------------
    def __enter__(self):
        try:
            self._start_x()
            self._start_buses()
            self._start_sound()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None and getattr(self, "display", None):
            # What the screen showed when the road failed, for the one reading the artefacts.
            with contextlib.suppress(Exception):
                self.screenshot("failure")
            with contextlib.suppress(Exception):
                self.dump("failure-tree.txt")
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait(10)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        if getattr(self, "sink_module", None):
            subprocess.run(["pactl", "unload-module", self.sink_module], capture_output=True, timeout=10)
        if self.program_log:
            self.program_log.close()
        shutil.rmtree(self.temp, ignore_errors=True)
        return False

    def _spawn(self, args, **kwargs):
        log = open(os.path.join(self.artifacts, os.path.basename(args[0]) + ".log"), "ab")
        process = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def _start_x(self):
        read_end, write_end = os.pipe()
        size = "%dx%dx24" % self.screen
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp",
                     "-noreset"], pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        self._spawn(["openbox", "--sm-disable"])
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True, text=True).stdout,
            10, what="the window manager")

    def _start_buses(self):
        config = subprocess.run(["dbus-daemon", "--session", "--print-address", "--fork", "--print-pid"],
                                env=self.env, capture_output=True, text=True, timeout=10)
        lines = config.stdout.split()
        if config.returncode != 0 or len(lines) < 2:
            raise AssertionError("no session bus: " + config.stderr)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = lines[0]
        self.bus_pid = int(lines[1])
        self.processes.append(_Pid(self.bus_pid))
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self._spawn([BUS_LAUNCHER, "--launch-immediately"])
        # pyatspi reads the buses when it is first imported, so it is imported only now.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.display
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

        def bus_ready():
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
                                 capture_output=True, text=True, timeout=5)
            return out.returncode == 0
        wait_until(bus_ready, 10, what="the accessibility bus")

    def _start_sound(self):
        self.sink = None
        self.sink_module = None
        if not self.env.get("PULSE_SERVER") or not shutil.which("pactl"):
            return
        sink = "road_%s_%d" % (self.name.replace("-", "_"), os.getpid())
        out = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + sink,
                              # Named after itself, so its monitor can be told from others by name.
                              "sink_properties=device.description=" + sink],
                             env=self.env, capture_output=True, text=True, timeout=10)
        if out.returncode == 0:
            self.sink, self.sink_module = sink, out.stdout.strip()
            self.env["PULSE_SINK"] = sink

    # -- the program ----------------------------------------------------------------------------
    def media_folder(self, kind):
        """The private HOME's Pictures, Videos or Music folder (what the media panel lists)."""
        folder = os.path.join(self.home, kind)
        os.makedirs(folder, exist_ok=True)
        return folder

    def data_folder(self):
        return os.path.join(self.home, "Videos", "org.korvane.studio")

    def start(self, args=(), extra_env=None, wait_window=True):
        """Starts the program in the private HOME; returns its main window's node."""
        env = dict(self.env)
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_ACCESSIBILITY": "1", "NO_AT_BRIDGE": "0"})
        env.pop("KORVANE_RESOURCE_DIR", None)
        env.update(extra_env or {})
        if self.program_log:
            self.program_log.close()
        self.program_log = open(os.path.join(self.artifacts, "program.log"), "ab")
        self.program = subprocess.Popen([os.path.join(build_bin(), "KorvaneStudio"), *args], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.program_log,
                                        stderr=subprocess.STDOUT, cwd=self.home)
        self._app = None
        if not wait_window:
            return None
        try:
            return self.main_window()
        except AssertionError:
            with contextlib.suppress(Exception):
                self.screenshot("no-main-window")
            raise

    def app(self, timeout=30):
        """The program's application node in the accessibility tree."""
        import pyatspi

        def lookup():
            if self.program.poll() is not None:
                raise AssertionError("the program ended with status %s" % self.program.returncode)
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.get_process_id() == self.program.pid:
                    return app
            return None
        if self._app is None:
            self._app = wait_until(lookup, timeout, what="the program on the accessibility bus")
        return Node(self, self._app)

    def window(self, name, timeout=30, contains=False):
        """A shown top-level window of the program, by title."""
        def lookup():
            for child in self.app().children():
                title = child.name
                if (name in title if contains else title == name) and child.showing:
                    return child
            return None
        return wait_until(lookup, timeout, interval=0.2, what="the window %r" % name)

    def windows(self):
        return [c for c in self.app().children() if c.showing]

    def main_window(self, timeout=60):
        return self.window("Korvane Studio", timeout, contains=True)

    def wait_exit(self, timeout=60):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %d s" % timeout)

    # -- finding controls -----------------------------------------------------------------------
    @staticmethod
    def _matches(node, role, name, contains):
        if role is not None and node.getRoleName() != role:
            return False
        if name is None:
            return True
        own = node.name or ""
        return name in own if contains else own == name

    def find_all(self, role=None, name=None, showing=True, within=None, contains=False):
        import pyatspi
        root = (within or self.app()).accessible
        found = []

        def walk(node, depth):
            if node is None or depth > 60:
                return
            try:
                states = node.getState()
                if showing and not states.contains(pyatspi.STATE_SHOWING) and node is not root \
                        and node.getRoleName() not in ("application",):
                    return
                if node is not root and self._matches(node, role, name, contains):
                    found.append(Node(self, node))
                for child in node:
                    walk(child, depth + 1)
            except Exception:
                return  # gone while we looked
        walk(root, 0)
        return found

    def find(self, role=None, name=None, timeout=10, showing=True, within=None, contains=False):
        def lookup():
            nodes = self.find_all(role, name, showing, within, contains)
            return nodes[0] if nodes else None
        return wait_until(lookup, timeout, interval=0.2, what="a %s named %r" % (role or "control", name))

    def dump(self, file_name="tree.txt", showing=True):
        """Writes the accessibility tree with names, roles and extents to the artefacts (only
        the shown controls, unless showing is false)."""
        lines = []

        def walk(node, depth):
            try:
                if showing and depth > 0 and not node.showing:
                    return
                try:
                    place = node.extents
                except NotImplementedError:
                    place = ""
                lines.append("%s%s %r %s %s" % ("  " * depth, node.role, node.name, place,
                                                sorted(node.states() & {"showing", "enabled", "focused",
                                                                        "checked", "selected"})))
                for child in node.children():
                    walk(child, depth + 1)
            except Exception as error:
                lines.append("%s<error %s>" % ("  " * depth, error))
        walk(self.app(), 0)
        with open(os.path.join(self.artifacts, file_name), "w") as file:
            file.write("\n".join(lines) + "\n")
        return lines

    # -- the pointer and the keyboard (XTest through xdotool) ----------------------------------
    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                             timeout=30)
        if out.returncode != 0:
            raise AssertionError("xdotool %s: %s" % (" ".join(map(str, args)), out.stderr))
        return out.stdout

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to move and, when it stands there already,
        # waits 15 s for nothing: a second click at the same place moves no pointer.
        here = dict(part.split(":") for part in self.xdotool("getmouselocation").split() if ":" in part)
        if (int(here.get("x", -1)), int(here.get("y", -1))) != (int(x), int(y)):
            self.xdotool("mousemove", "--sync", int(x), int(y))

    def click(self, x, y, button=1, count=1):
        self.move(x, y)
        time.sleep(0.05)
        self.xdotool("click", "--repeat", count, "--delay", 80, button)
        time.sleep(0.15)

    def drag(self, start, end, steps=20, hold=0.3):
        """Presses at start, moves in steps to end and lets go, as a hand does."""
        self.drag_along([start, end], steps, hold)

    def drag_along(self, points, steps=20, hold=0.3):
        """Presses at the first point, moves through the others in steps and lets go at the last."""
        self.move(*points[0])
        time.sleep(0.1)
        self.xdotool("mousedown", 1)
        time.sleep(0.1)
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            for i in range(1, steps + 1):
                self.xdotool("mousemove", int(x0 + (x1 - x0) * i / steps), int(y0 + (y1 - y0) * i / steps))
                time.sleep(0.03)
            time.sleep(hold)
        x1, y1 = points[-1]
        self.move(x1 + 1, y1)
        time.sleep(0.1)
        self.xdotool("mouseup", 1)
        time.sleep(0.3)

    def wheel(self, x, y, clicks):
        """Turns the wheel over (x, y): positive clicks scroll down, negative up."""
        self.move(x, y)
        self.xdotool("click", "--repeat", abs(clicks), "--delay", 50, 5 if clicks > 0 else 4)
        time.sleep(0.2)

    def key(self, *combos):
        for combo in combos:
            self.xdotool("key", "--delay", 60, combo)
            time.sleep(0.1)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)
        time.sleep(0.1)

    # -- what the screen shows ----------------------------------------------------------------
    def screenshot(self, label, keep=None):
        """Saves the whole screen as the road's next artefact; returns (path, Picture). With
        `keep`, the program's windows are also saved, cut out of the screen, as kept/<keep>.png
        (scripts/screenshots.sh copies those into docs/screenshots/roads)."""
        self.shots += 1
        path = os.path.join(self.artifacts, "%02d-%s.png" % (self.shots, label))
        self._xshot(path)
        if keep:
            os.makedirs(os.path.join(self.artifacts, "kept"), exist_ok=True)
            self._xshot(os.path.join(self.artifacts, "kept", keep + ".png"), *self._windows_box())
        return path, Picture.read(path)

    def _xshot(self, path, *box):
        out = subprocess.run([os.path.join(build_bin(), "xshot"), path, *map(str, box)], env=self.env,
                             capture_output=True, text=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError("xshot: " + out.stderr)

    def _windows_box(self, frame=26):
        """The box around the program's windows, their window manager's title bars included."""
        windows = [w for w in self.x_windows() if w["width"] > 1]
        left = min(w["x"] for w in windows)
        top = max(0, min(w["y"] for w in windows) - frame)
        right = max(w["x"] + w["width"] for w in windows)
        bottom = max(w["y"] + w["height"] for w in windows)
        return left, top, right - left, bottom - top

    def grab(self, node):
        """The picture of a control as the screen shows it now (not kept as an artefact)."""
        path = os.path.join(self.temp, "grab.png")
        self._xshot(path)
        x, y, w, h = node.extents
        return Picture.read(path).crop(x, y, w, h)

    def x_windows(self):
        """The program's mapped top-level windows as the X server has them, the window manager's
        frames looked through: [{"title", "x", "y", "width", "height", "popup"}]."""
        out = subprocess.run([os.path.join(build_bin(), "xshot"), "--windows"], env=self.env, capture_output=True,
                             text=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError("xshot --windows: " + out.stderr)
        windows = [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
        # Popups carry no process id; the program's own are the only ones on a private server.
        return [w for w in windows if w["pid"] == self.program.pid or (w["popup"] and w["pid"] == 0)]

    def listen(self):
        """Starts listening to the road's null sink, as speakers would; the listener's `stop()`
        gives the loudest sample heard (0–1). None without a sound server. Start it before the
        sound is due: a recorder that joins a sink while it wakes up may hear nothing at first."""
        return _Listener(self) if self.sink else None


class _Listener:
    """What the road's null sink plays, read as it comes (a stopped recorder's unread data would
    be lost)."""

    def __init__(self, road):
        self.recorder = subprocess.Popen(["parec", "-d", road.sink + ".monitor", "--raw", "--format=s16le",
                                          "--channels=1", "--rate=8000", "--latency-msec=20"], env=road.env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.peak = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            block = self.recorder.stdout.read(1600)
            if not block:
                return
            samples = struct.unpack("<%dh" % (len(block) // 2), block[:len(block) // 2 * 2])
            self.peak = max([self.peak] + [abs(s) for s in samples])

    def stop(self):
        self.recorder.terminate()
        self.recorder.wait(10)
        self.reader.join(5)
        return self.peak / 32768.0


class _Pid:
    """A process we did not start as a child (the forked bus), shaped like a Popen for cleanup."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            os.kill(self.pid, 0)
            return None
        except OSError:
            return 0

    def terminate(self):
        with contextlib.suppress(OSError):
            os.kill(self.pid, signal.SIGTERM)

    def kill(self):
        with contextlib.suppress(OSError):
            os.kill(self.pid, signal.SIGKILL)

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)


def main():
    """Runs a road file's unittest cases; exits 77 when the tools are missing."""
    missing = missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIP)
    if not os.path.exists(os.path.join(build_bin(), "KorvaneStudio")):
        print("skipped: the program is not built in " + build_bin())
        sys.exit(SKIP)
    unittest.main(verbosity=2)
