"""Edit on a photo, as a user edits it: the photo chosen on the track, Edit, the brightness
changed in the filter panel by dragging its slider, the preview brighter after Done."""

import os
import unittest

import korvane_road as kr
import studio


def brightness(picture):
    return sum(picture.mean()) / 3


class EditPhotoRoad(unittest.TestCase):
    def test_brightness_from_the_filter_panel(self):
        with kr.Road("edit-photo") as road:
            kr.make_photo(os.path.join(road.media_folder("Pictures"), "grey.jpg"), "0x606060")
            road.start()
            studio.drag_photos_to_track(road, ["grey.jpg"])
            preview = studio.preview(road)
            before = brightness(road.grab(preview))

            studio.edit_slot(road, 0)
            slider = road.find("slider", "Brightness")
            field = road.find("text", "Brightness")
            shown = field.text()
            road.screenshot("editing")
            # The slider's knob sits at the middle for 100 %; dragged three quarters of the way.
            road.drag(slider.point(0.5, 0.5), slider.point(0.85, 0.5), steps=10, hold=0.1)
            kr.wait_until(lambda: field.text() != shown, 5, what="the brightness field to follow the slider")
            road.screenshot("brighter", keep="photo-filter-brighter")
            road.find("push button", "Done").click()
            kr.wait_until(lambda: road.find_all("push button", "Edit"), 10, what="the editors to close")
            after = kr.wait_until(lambda: brightness(road.grab(studio.preview(road))) > before + 20 and
                                  brightness(road.grab(studio.preview(road))), 10, what="a brighter preview")
            road.screenshot("done")
            self.assertGreater(after, before + 20, "brightness %s, then %s" % (before, after))


if __name__ == "__main__":
    kr.main()
