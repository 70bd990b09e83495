"""Templates from the template pane, dragged as a user drags them: a transition onto the
transition box between two slots, a motion onto a photo, and a slideshow made by dragging a
slideshow template across slots. Each is then seen where a user looks for it: the chosen slot's
editors show the template's name."""

import os
import unittest

import korvane_road as kr
import studio

COLOURS = ["red", "green", "blue", "yellow", "magenta"]


class TemplateRoad(unittest.TestCase):
    def test_transition_motion_and_slideshow_from_the_pane(self):
        with kr.Road("templates") as road:
            for colour in COLOURS:
                kr.make_photo(os.path.join(road.media_folder("Pictures"), colour + ".jpg"), colour)
            road.start()
            studio.drag_photos_to_track(road, [c + ".jpg" for c in COLOURS])

            tile = studio.template_tile(road, "Transition", "Wipe")
            road.drag(tile.center, road.find(None, "Transition 1").center)
            road.screenshot("transition-dropped")

            tile = studio.template_tile(road, "Motion Themes", "Pan Left")
            road.drag(tile.center, studio.slots(road)[0].find_all("list item")[0].center)
            road.screenshot("motion-dropped")

            studio.edit_slot(road, 1)
            road.screenshot("second-slot-edited", keep="slot-editors")
            self.assertEqual(studio.choice_under(road, "Transition:"), "Wipe")
            road.find("push button", "Stop Edit").click()
            studio.edit_slot(road, 0)
            self.assertEqual(studio.choice_under(road, "Motion:"), "Pan Left")
            road.find("push button", "Stop Edit").click()

            # A slideshow template dragged into the third slot from below (a way in from the pane
            # over the fifth and fourth slot would start there), then across the fourth and fifth.
            tile = studio.template_tile(road, "Slideshow Themes", "Photo Stack")
            third, fourth, fifth = studio.slots(road)[2:5]
            below = studio.track(road, "Text track").center[1]
            road.drag_along([tile.center, (tile.center[0], below), (third.center[0], below), third.center,
                             fourth.center, fifth.center])
            merged = studio.wait_slots(road, 3)
            road.screenshot("slideshow-made", keep="template-pane-slideshow")
            self.assertEqual([item.name for item in merged[2].find_all("list item")],
                             ["blue.jpg", "yellow.jpg", "magenta.jpg"])
            studio.edit_slot(road, 2)
            road.screenshot("slideshow-edited")
            self.assertEqual(studio.choice_under(road, "Slideshow:"), "Photo Stack")


if __name__ == "__main__":
    kr.main()
