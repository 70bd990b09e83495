"""Transition boxes, as a user meets them: the green slot dragged by its transition box past the
last slot moves there; a dissolve dragged from the template pane onto the box before the blue
slot becomes that slot's transition, and the exported movie dissolves from red to blue."""

import glob
import os
import unittest

import korvane_road as kr
import studio
from timeline_steps import drag_photos_along_the_row, slot_colours


class BoxesRoad(unittest.TestCase):
    def test_transition_boxes_move_slots_and_take_transitions(self):
        with kr.Road("tracks-boxes") as road:
            pictures = road.media_folder("Pictures")
            colours = ["red", "green", "blue"]
            for colour in colours:
                kr.make_photo(os.path.join(pictures, colour + ".jpg"), colour)
            road.start()
            drag_photos_along_the_row(road, [c + ".jpg" for c in colours])

            # The green slot dragged by its box past the last slot.
            box = road.find("list item", "Transition 1")
            last = studio.slots(road)[-1]
            road.drag(box.center, (last.extents[0] + last.extents[2] + 40, last.center[1]))
            kr.wait_until(lambda: slot_colours(road) == ["red", "blue", "green"], 10,
                          what="the slot dragged by its box to move (now %s)" % slot_colours(road))
            road.screenshot("moved-by-box")

            # A dissolve dropped on the box before the blue slot.
            tile = studio.template_tile(road, "Transition", "Dissolve")
            road.drag(tile.center, road.find("list item", "Transition 1").center)
            road.screenshot("dissolve-dropped")

            popup = studio.open_export_popover(road)
            road.screenshot("export-popover")
            self.assertTrue(popup)
            studio.export_row(road, "Movie...").click()
            settings = studio.export_settings(road)
            name = settings.find("text", "Name", contains=True)
            name.click()
            road.key("ctrl+a")
            road.type("Boxes")
            settings.find("push button", "Export").click()
            kr.wait_until(lambda: [w for w in road.windows() if w.find_all("progress bar")], 30,
                          what="the progress window")
            studio.wait_export_finished(road, 300)
            movies = glob.glob(os.path.join(road.home, "**", "Boxes.mov"), recursive=True)
            self.assertEqual(len(movies), 1, "no Boxes.mov under the home folder")
            self._expect_dissolve_from_red_to_blue(road, movies[0])

    def _expect_dissolve_from_red_to_blue(self, road, movie):
        """Some frame is red and blue mixed evenly over the whole picture (a dissolve), not a
        wipe that shows them side by side."""
        duration = kr.probe(movie)["duration"]
        frame_path = os.path.join(road.temp, "f.png")
        seen = []
        for i in range(int(duration * 8)):
            t = i / 8.0
            picture = kr.movie_frame(movie, t, frame_path)
            samples = [picture.pixel(int(picture.width * fx), int(picture.height * fy))
                       for fx in (0.1, 0.3, 0.7, 0.9) for fy in (0.15, 0.5, 0.85)]
            mean = [sum(s[c] for s in samples) / len(samples) for c in range(3)]
            spread = max(abs(s[c] - mean[c]) for s in samples for c in range(3))
            seen.append((round(t, 2), [int(c) for c in mean], int(spread)))
            if 50 < mean[0] < 205 and 50 < mean[2] < 205 and mean[1] < 60 and spread < 40:
                return
        self.fail("no frame of the movie dissolves from red to blue: %s" % seen)


if __name__ == "__main__":
    kr.main()
