"""The timeline's tracks span the window: eight photos dropped one by one right of the photo
track's last slot, a 60 s song dropped at x 900 of the music track and a title added with the
play-head at x 800 land there, are drawn there and the title is edited; zoomed out and in with
the zoom control's own buttons, the song keeps the time the ruler reads under its left edge. The
saved project holds the times the window showed."""

import os
import time
import unittest

import korvane_road as kr
import studio
from studio import clips_on
from timeline_steps import (EIGHT, Ruler, drag_photos_along_the_row, quit_and_save, saved_objects, saved_records,
                            slot_colours, track_left)


class FarRightRoad(unittest.TestCase):
    def test_far_right_on_every_track_and_through_zoom(self):
        with kr.Road("tracks-far-right") as road:
            pictures, music = road.media_folder("Pictures"), road.media_folder("Music")
            for colour in EIGHT:
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            kr.make_song(os.path.join(music, "long.wav"), 60.0)
            road.start()

            drag_photos_along_the_row(road, [c + ".jpg" for c in EIGHT])
            self.assertEqual(slot_colours(road), EIGHT)
            left = track_left(road)

            # A 60 s song dropped at x 900 of the music track lands there and is drawn there.
            studio.media_tab(road, "Media", "Music")
            studio.drag_media_to(road, "long.wav", (left + 900, studio.track(road, "Music track").center[1]))
            song = kr.wait_until(lambda: clips_on(road, "Music track"), 30, what="the song on the music track")[0]
            x, y, w, h = song.extents
            self.assertAlmostEqual(x - left, 900, delta=3)
            self.assertGreater(w, 30)
            _, shot = road.screenshot("song-at-900")
            r, g, b = shot.crop(x + 40, y + 4, min(w - 50, 40), h - 8).mean()
            self.assertTrue(g > 80 and g > b + 30, "the song's bar is not drawn at x 900: %s" % ((r, g, b),))

            # A title added with the play-head at x 800 is there, seen, and edited.
            ruler = Ruler(road)
            title_time = ruler.time_at(left + 800)
            road.find("push button", "Add Text").click()
            title = kr.wait_until(lambda: clips_on(road, "Text track"), 10, what="a title on the text track")[0]
            self.assertAlmostEqual(title.extents[0] - left, 800, delta=3)
            _, shot = road.screenshot("title-at-800")
            tx, ty, tw, th = title.extents
            self.assertGreater(max(shot.crop(tx + 40, ty + 4, 40, th - 8).mean()), 60, "the title is not drawn")
            studio.type_title(road, title, "Harbour at dusk")
            road.screenshot("title-edited")

            # Zoomed out and in with the control's buttons: the song keeps its time under its
            # left edge, as the ruler reads it, and stays drawn.
            song_time = ruler.time_at(song.extents[0])
            zoom = road.find(None, "Zoom")
            for button, label in (("Zoom Out", "zoomed-out"), ("Zoom In", "zoomed-in")):
                part = zoom.find(None, button)
                for _ in range(8):
                    part.click()
                time.sleep(0.5)
                moved = clips_on(road, "Music track")[0]
                road.screenshot(label)
                self.assertAlmostEqual(ruler.time_at(moved.extents[0]), song_time, delta=0.12, msg=label)
                bar = road.grab(moved).crop(40, 4, 20, moved.extents[3] - 8).mean()
                self.assertTrue(bar[1] > 80, "%s: the song's bar is not drawn: %s" % (label, bar))

            quit_and_save(road)
            songs = saved_records(road, "ItemStartTime")
            self.assertEqual(len(songs), 1)
            self.assertAlmostEqual(songs[0]["ItemStartTime"], song_time, delta=0.12)
            titles = saved_records(road, "TextItemStartTime")
            self.assertEqual(len(titles), 1)
            self.assertAlmostEqual(titles[0]["TextItemStartTime"], title_time, delta=0.12)
            self.assertIn("Harbour at dusk", saved_objects(road), "the edited text is not saved")


if __name__ == "__main__":
    kr.main()
