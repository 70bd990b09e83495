"""The program on a small screen (1024 x 768), as a user with a small laptop meets it: the main
window, title bar included, lies on the screen; with photos and a song on the tracks every control
lies inside the panel that holds it and on the screen; the voice-over button at the play strip's
right end opens the record window."""

import os
import unittest

import korvane_road as kr
import studio
from studio import clips_on

SCREEN = (1024, 768)
SLACK = 2  # the window manager's one-pixel frame border on either side


def within(inner, outer, slack=SLACK):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox - slack <= x and oy - slack <= y and x + w <= ox + ow + slack and y + h <= oy + oh + slack


def misplaced(window):
    """Every showing control of the window that leaves its parent or the screen, as text."""
    found = []

    def visit(node, parent):
        extents = node.extents
        sized = extents[2] > 0 and extents[3] > 0
        if sized and node.showing:
            if parent and not within(extents, parent):
                found.append("%s %r %r outside its parent %r" % (node.role, node.name, extents, parent))
            elif not within(extents, (0, 0) + SCREEN):
                found.append("%s %r %r off the screen" % (node.role, node.name, extents))
        if node.role == "combo box":
            return  # its closed pop-up's items report places of their own
        for child in node.children():
            visit(child, extents if sized else parent)
    visit(window, None)
    return found


class SmallScreenRoad(unittest.TestCase):
    def test_everything_on_a_small_screen(self):
        with kr.Road("small-screen", screen=SCREEN) as road:
            pictures = road.media_folder("Pictures")
            for colour in ("red", "green", "blue"):
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            kr.make_song(os.path.join(road.media_folder("Music"), "tune.wav"), 20.0)
            window = road.start()
            frames = [w for w in road.x_windows() if w["title"].endswith("Korvane Studio")]
            self.assertEqual(len(frames), 1)
            x, y, w, h = (frames[0][k] for k in ("x", "y", "width", "height"))
            self.assertGreaterEqual(y, 10, "no room is left for the window's title bar")
            self.assertTrue(within((x, y, w, h), (0, 0) + SCREEN), "the window %r leaves the screen" % ((x, y, w, h),))

            studio.drag_photos_to_track(road, ["red.jpg", "green.jpg", "blue.jpg"])
            studio.media_tab(road, "Media", "Music")
            studio.drag_media_to(road, "tune.wav", studio.track(road, "Music track").point(0.02, 0.5))
            kr.wait_until(lambda: clips_on(road, "Music track"), 30, what="the song on the music track")
            road.screenshot("filled", keep="small-screen")
            found = misplaced(window)
            self.assertFalse(found, "controls out of place:\n" + "\n".join(found))

            road.find("push button", "Record Voice-over").click()
            dialog = road.find("dialog", "Record Voice-over", timeout=20)
            road.screenshot("record-window")
            dialog.find("push button", "Cancel").click()


if __name__ == "__main__":
    kr.main()
