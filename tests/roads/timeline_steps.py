"""Steps of the timeline roads: the ruler and the time display read together, photos dragged
along the photo row, the slots' colours, the clips of a track, and the saved project read back."""

import glob
import os
import plistlib
import re
import time

import korvane_road as kr
import studio

EIGHT = ["red", "green", "blue", "yellow", "cyan", "magenta", "white", "black"]


# -- what the screen shows ------------------------------------------------------------------------

class Ruler:
    """The ruler band, where a click puts the play-head, and the time display, which tells the
    play-head's time."""

    def __init__(self, road):
        self.road = road
        self.band = road.find(None, "Play-head bar")
        self.display = road.find(None, "Play time")

    def time(self):
        """The time display's time, in seconds."""
        shown = self.display.description
        match = re.match(r"(\d+):(\d+):(\d+)\.(\d+)", shown)
        if not match:
            raise AssertionError("the time display shows %r" % shown)
        h, m, s, cs = (int(g) for g in match.groups())
        return h * 3600 + m * 60 + s + cs / 100.0

    def time_at(self, x):
        """Puts the play-head at screen x and reads the time display."""
        self.road.click(x + 1, self.band.center[1])  # the band puts the play-head 1 px left of a click
        time.sleep(0.3)
        return self.time()

    def playhead_x(self):
        return self.band.find(None, "Play-head").extents[0]


def track_left(road, name="Photo track"):
    """The screen x of the timeline's x 0 (no sideways scroll in these roads)."""
    return studio.track(road, name).extents[0]


def slots_on(photo_track):
    """The slots of the photo track, left to right (looked for inside the track only)."""
    found = [n for n in photo_track.find_all("list item", "Slot ", contains=True) if n.name.split()[-1].isdigit()]
    return sorted(found, key=lambda n: n.extents[0])


def media_item_showing(road, media_list, name):
    """The media panel's item of that name, its list turned with the wheel until it shows."""
    found = media_list.find_all("list item", name)
    if found:
        return found[0]
    middle = media_list.center
    road.wheel(*middle, -10)  # to the top, then down a little at a time
    for _ in range(12):
        found = media_list.find_all("list item", name)
        if found:
            return found[0]
        road.wheel(*middle, 1)
    return media_list.find("list item", name)


def drag_photos_along_the_row(road, names):
    """Each photo dragged from the media panel and dropped right of the photo track's last slot."""
    studio.media_tab(road, "Media", "Photos")
    media_list = road.find("list", "Media files", timeout=20)
    photo_track = studio.track(road, "Photo track")
    for name in names:
        existing = slots_on(photo_track)
        x = existing[-1].extents[0] + existing[-1].extents[2] + 30 if existing else photo_track.extents[0] + 40
        road.drag(media_item_showing(road, media_list, name).center, (x, photo_track.center[1]))
        kr.wait_until(lambda: len(slots_on(photo_track)) == len(existing) + 1, 60,
                      what="%d slots on the photo track" % (len(existing) + 1))


def slot_colours(road):
    """The photos' colours as the slots show them, left to right, read inside the first photo
    away from the slot's frame (a chosen slot's is yellow); a slot shows white a little dimmed,
    and black as dark."""
    named = {"grey": "white", "dark": "black"}
    _, screen = road.screenshot("slots")
    colours = []
    for slot in slots_on(studio.track(road, "Photo track")):
        x, y, w, h = slot.extents
        colours.append(kr.dominant(screen.crop(x + w // 5, y + h // 3, 8, 8).mean()))
    return [named.get(c, c) for c in colours]


# -- the saved project, read back ------------------------------------------------------------------

def saved_objects(road):
    """The objects of the saved project's archive ("ProjectData", a keyed archive that plistlib
    reads)."""
    files = glob.glob(os.path.join(road.data_folder(), "ProjectInfo", "*", "ProjectData"))
    if len(files) != 1:
        raise AssertionError("expected one saved project, found %s" % files)
    with open(files[0], "rb") as file:
        return plistlib.load(file)["$objects"]


def saved_records(road, key):
    """The saved records that carry `key`, each as a dictionary of its plain values."""
    objects = saved_objects(road)

    def plain(value):
        return objects[value.data] if isinstance(value, plistlib.UID) else value
    return [{k: plain(v) for k, v in o.items()} for o in objects if isinstance(o, dict) and key in o]


def quit_and_save(road):
    road.key("alt+F4")
    if road.wait_exit(60) != 0:
        raise AssertionError("the program did not end cleanly")
