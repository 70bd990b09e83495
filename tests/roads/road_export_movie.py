"""Export → Movie, as a user does it: photos dragged from the media panel and one imported through
the file dialog; the Export button's popover with its five rows; the settings window centred over
the main window and blocking it; a name typed; the progress window; the movie read back."""

import glob
import os
import time
import unittest

import korvane_road as kr
import studio

COLOURS = ["red", "green", "blue", "yellow"]
ROWS = ["YouTube...", "Facebook...", "Movie...", "iTunes...", "DVD..."]


class ExportMovieRoad(unittest.TestCase):
    def test_export_a_movie_through_the_popover(self):
        with kr.Road("export-movie") as road:
            pictures = road.media_folder("Pictures")
            for colour in COLOURS[:3]:
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            elsewhere = os.path.join(road.temp, "more")
            os.makedirs(elsewhere)
            last = kr.make_photo(os.path.join(elsewhere, "yellow.jpg"), "yellow")
            main = road.start()

            studio.drag_photos_to_track(road, [c + ".jpg" for c in COLOURS[:3]])
            studio.import_photos(road, [last])
            road.screenshot("four-photos")

            popup = studio.open_export_popover(road)
            road.screenshot("popover", keep="export-popover")
            self.assertGreaterEqual(popup["width"], 180, popup)
            self.assertGreaterEqual(popup["height"], 200, popup)
            for title in ROWS:
                row = studio.export_row(road, title)
                x, y, w, h = row.extents
                self.assertTrue(popup["x"] <= x and x + w <= popup["x"] + popup["width"] and
                                popup["y"] <= y and y + h <= popup["y"] + popup["height"],
                                "%s lies outside the popover %s" % (row, popup))
            studio.export_row(road, "Movie...").click()

            settings = studio.export_settings(road)
            road.screenshot("settings", keep="export-movie-settings")
            self._expect_centred_over(road, settings, main)
            self._expect_blocked(road, settings)

            name = settings.find("text", "Name", contains=True)
            name.click()
            road.key("ctrl+a")
            road.type("Holiday")
            settings.find("push button", "Export").click()

            kr.wait_until(lambda: [w for w in road.windows() if "Export" in w.name and w.name != "Export"
                                   or w.find_all("progress bar")], 30, what="the progress window")
            road.screenshot("progress", keep="export-progress")
            studio.wait_export_finished(road, 300)
            road.screenshot("finished")

            movies = glob.glob(os.path.join(road.home, "**", "Holiday.mov"), recursive=True)
            self.assertEqual(len(movies), 1, "no Holiday.mov under the home folder")
            self._expect_photos_in_order(road, movies[0])
            length = studio.project_length(road)
            self.assertLessEqual(abs(kr.probe(movies[0])["duration"] - length), 1.0,
                                 "the movie's length differs from the project's %d s" % length)

    def _expect_centred_over(self, road, dialog, main):
        dx, dy, dw, dh = dialog.extents
        mx, my, mw, mh = main.extents
        self.assertLess(abs((dx + dw / 2) - (mx + mw / 2)), 60, "settings window not centred: %s over %s" % (
            dialog.extents, main.extents))
        self.assertTrue(my <= dy + dh / 2 <= my + mh)

    def _expect_blocked(self, road, dialog):
        """A click on the main window's Delete and Import Photos leaves the settings window up
        and opens nothing."""
        before = len(road.windows())
        road.find("push button", "Import Photos").click()
        time.sleep(1)
        self.assertTrue(dialog.showing)
        self.assertEqual(len(road.windows()), before, "the main window took a click under the settings window")

    def _expect_photos_in_order(self, road, movie):
        info = kr.probe(movie)
        video = [s for s in info["streams"] if s["codec_type"] == "video"]
        self.assertEqual(len(video), 1)
        self.assertEqual(video[0]["codec_name"], "h264")
        self.assertGreater(info["duration"], 8.0)
        seen = []
        samples = 24
        for i in range(samples):
            t = (i + 0.5) * info["duration"] / samples
            colour = kr.flat_colour(kr.movie_frame(movie, t, os.path.join(road.temp, "f.png")).mean())
            if colour in COLOURS and (not seen or seen[-1] != colour):
                seen.append(colour)
        self.assertEqual(seen, COLOURS, "the movie's frames show the photos in this order: %s" % seen)


if __name__ == "__main__":
    kr.main()
