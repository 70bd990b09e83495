"""A new project filled as a user fills it, then kept: photos dragged from the media panel and
imported through the file dialog, a clip, music dragged and imported, a title typed; then the
program is closed, started again and the project opened from the Projects tab, with the same
slots, clips, title and music."""

import os
import time
import unittest

import korvane_road as kr
import studio


def names_on(road, track_name):
    """The names of the clips on a track, left to right."""
    return [clip.name for clip in studio.clips_on(road, track_name)]


def what_the_window_shows(road):
    """The slots' items, the titles and the songs the tracks show, each clip seen on screen."""
    for track in ("Photo track", "Text track", "Music track"):
        for clip in studio.clips_on(road, track):
            assert studio.visible(road, clip), "%s on the %s is not where it can be seen" % (clip, track)
    # A saved photo is the project's own copy under another name, so slots are told by their
    # number of items, and by how the photo track looks.
    return {"slots": [len(slot.find_all("list item")) for slot in studio.slots(road)],
            "titles": names_on(road, "Text track"), "music": len(names_on(road, "Music track"))}


class ProjectRoad(unittest.TestCase):
    def test_fill_a_new_project_quit_and_open_it_again(self):
        with kr.Road("project") as road:
            pictures, videos, music = (road.media_folder(k) for k in ("Pictures", "Videos", "Music"))
            for colour in ("red", "green"):
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            kr.make_clip(os.path.join(videos, "waves.mp4"), 3.0)
            kr.make_song(os.path.join(music, "tune.wav"), 12.0)
            elsewhere = os.path.join(road.temp, "more")
            os.makedirs(elsewhere)
            extra = [kr.make_photo(os.path.join(elsewhere, c + ".jpg"), c) for c in ("blue", "yellow")]
            song = kr.make_song(os.path.join(elsewhere, "hum.wav"), 8.0, tone=330)
            road.start()

            # A new project from the Projects tab.
            studio.media_tab(road, "Projects")
            road.find("push button", "New").click()
            time.sleep(1)
            road.screenshot("new-project")

            studio.drag_photos_to_track(road, ["red.jpg", "green.jpg"])
            studio.import_photos(road, extra)
            studio.media_tab(road, "Media", "Videos")
            before = len(studio.slots(road))
            studio.drag_media_to(road, "waves.mp4", studio.slots(road)[-1].point(1.2, 0.5))
            studio.wait_slots(road, before + 1)

            studio.media_tab(road, "Media", "Music")
            music_track = studio.track(road, "Music track")
            studio.drag_media_to(road, "tune.wav", music_track.point(0.05, 0.5))
            kr.wait_until(lambda: names_on(road, "Music track"), 30, what="the dragged song on the music track")
            road.find("push button", "Import Music").click()
            studio.choose_files(road, [song])
            kr.wait_until(lambda: len(names_on(road, "Music track")) == 2, 30, what="the imported song")

            road.find("push button", "Add Text").click()
            title = kr.wait_until(lambda: studio.clips_on(road, "Text track"), 10, what="a title on the text track")
            studio.type_title(road, title[0], "Summer by the sea")
            road.screenshot("filled", keep="main-window-filled")

            shown = what_the_window_shows(road)
            self.assertEqual(len(shown["slots"]), 5, shown)
            self.assertEqual(shown["titles"], ["Summer by the sea"])
            self.assertEqual(shown["music"], 2, shown)
            photo_track = road.grab(studio.track(road, "Photo track"))
            studio.rename_project(road, "New Project", "Holiday")

            # Another new project, so the next start does not open this one by itself; then the
            # window manager's close (Alt+F4), as a user closes the window.
            road.find("push button", "New").click()
            kr.wait_until(lambda: not studio.slots(road), 20, what="the new empty project")
            road.key("alt+F4")
            self.assertEqual(road.wait_exit(60), 0)

            road.start()
            studio.media_tab(road, "Projects")
            road.find("list item", "Holiday").click()
            road.find("push button", "Open").click()
            kr.wait_until(lambda: len(studio.slots(road)) == len(shown["slots"]), 60,
                          what="the reopened project's slots")
            road.screenshot("reopened", keep="project-reopened")
            self.assertEqual(what_the_window_shows(road), shown)
            self.assertLess(road.grab(studio.track(road, "Photo track")).difference(photo_track), 3.0,
                            "the reopened photo track looks different")


if __name__ == "__main__":
    kr.main()
