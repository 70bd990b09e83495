"""Steps of Korvane Studio that many roads share, taken through the screen as a user takes them."""

import os
import time

import korvane_road as kr

TRACKS = ("Photo track", "Text track", "Music track", "Voice-over track")


def track(road, name):
    return road.find(None, name, timeout=20)


def slots(road):
    """The photo track's slots, left to right."""
    found = [n for n in road.find_all(None, "Slot ", contains=True) if n.name.split()[-1].isdigit()]
    return sorted(found, key=lambda n: n.extents[0])


def wait_slots(road, count, timeout=60):
    return kr.wait_until(lambda: len(slots(road)) == count and slots(road), timeout,
                         what="%d slots on the photo track" % count)


def media_tab(road, tab, kind=None):
    """Shows a tab of the media panel ("Media", "Voice-over", "Video", "Projects") and, on the
    media tab, one kind ("Photos", "Videos", "Music")."""
    road.find("push button", tab).click()
    if kind:
        road.find("check box", kind).click()
    time.sleep(0.3)


def media_item(road, name):
    return road.find("list item", name, timeout=20)


def drag_media_to(road, name, target_point):
    """Drags the media panel's item of that name to a point of the screen."""
    road.drag(media_item(road, name).center, target_point)


def drag_photos_to_track(road, names):
    """Drags photos one by one from the media panel's Photos list to the end of the photo track."""
    media_tab(road, "Media", "Photos")
    for name in names:
        before = len(slots(road))
        photo_track = track(road, "Photo track")
        existing = slots(road)
        x = existing[-1].extents[0] + existing[-1].extents[2] + 30 if existing else photo_track.extents[0] + 40
        drag_media_to(road, name, (x, photo_track.center[1]))
        wait_slots(road, before + 1)


def choose_files(road, paths, title=None):
    """Answers an open dialog as a user does: the folder typed into the name field, then the
    files' names, quoted."""
    dialog = wait_dialog(road, title)
    field = dialog.find("text", "File name", contains=True, timeout=10)
    field.click()
    folder = os.path.dirname(paths[0])
    road.key("ctrl+a")
    road.type(folder + "/")
    road.key("Return")
    time.sleep(0.5)
    field.click()
    road.key("ctrl+a")
    road.type(" ".join('"%s"' % os.path.basename(p) for p in paths))
    road.key("Return")
    kr.wait_until(lambda: not dialog.showing, 15, what="the dialog to close")
    return dialog


def wait_dialog(road, title=None, timeout=20):
    """The newest shown window other than the main window (a dialog, sheet or alert)."""
    def lookup():
        for window in reversed(road.windows()):
            if "Korvane Studio" in window.name and window.name.endswith("Korvane Studio") and \
                    window.extents[2] > 1000:
                continue
            if title is None or title in window.name:
                return window
        return None
    return kr.wait_until(lookup, timeout, interval=0.2, what="a dialog %r" % (title or ""))


def import_photos(road, paths):
    before = len(slots(road))
    road.find("push button", "Import Photos").click()
    choose_files(road, paths)
    return wait_slots(road, before + len(paths), timeout=120)


def open_export_popover(road):
    """Clicks Export; returns the popover as the X server maps it and its rows."""
    road.find("push button", "Export").click()
    popup = kr.wait_until(lambda: [w for w in road.x_windows() if w["popup"] and w["width"] > 1], 10,
                          what="the export popover")[-1]
    return popup


def export_row(road, title):
    return road.find(None, title, timeout=10)


def preview(road):
    return road.find(None, "Preview", timeout=20)
