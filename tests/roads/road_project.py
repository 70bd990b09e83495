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
    """The accessible names of the clips on a track, left to right."""
    track = studio.track(road, track_name)
    clips = [n for n in track.find_all() if n.name and n.name != track_name]
    return [n.name for n in sorted(clips, key=lambda n: n.extents[0])]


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
            title = kr.wait_until(lambda: names_on(road, "Text track"), 10, what="a title on the text track")
            road.screenshot("filled")

            shown = {"slots": len(studio.slots(road)), "music": names_on(road, "Music track"),
                     "titles": names_on(road, "Text track")}
            self.assertEqual(shown["slots"], 5)
            self.assertEqual(len(shown["music"]), 2)
            self.assertEqual(len(title), 1)

            # Closed as a user closes it: the window manager's close (Alt+F4).
            road.key("alt+F4")
            self.assertEqual(road.wait_exit(60), 0)
            project_folders = os.listdir(os.path.join(road.data_folder(), "ProjectInfo"))
            self.assertTrue(project_folders)

            road.start()
            studio.media_tab(road, "Projects")
            road.screenshot("projects-tab")
            kr.wait_until(lambda: len(studio.slots(road)) == shown["slots"], 60, what="the reopened project's slots")
            again = {"slots": len(studio.slots(road)), "music": names_on(road, "Music track"),
                     "titles": names_on(road, "Text track")}
            road.screenshot("reopened")
            self.assertEqual(again, shown)


if __name__ == "__main__":
    kr.main()
