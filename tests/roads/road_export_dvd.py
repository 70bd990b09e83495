"""Export → DVD, as a user does it: a DVD with a menu, PAL and 16:9, written as an ISO image and
read back with libdvdread; then the same project burnt to a disc in a pseudo-drive (a file the
program lists as a drive), read back the same way."""

import json
import os
import subprocess
import unittest

import korvane_road as kr
import studio


def read_dvd(path):
    out = subprocess.run([os.path.join(kr.build_bin(), "dvd-probe"), path], capture_output=True, text=True,
                         timeout=60)
    return json.loads(out.stdout or "{}")


class ExportDvdRoad(unittest.TestCase):
    def test_iso_image_then_a_burn(self):
        with kr.Road("export-dvd") as road:
            self.road = road
            drive = os.path.join(road.temp, "disc.img")
            open(drive, "wb").close()  # an empty file is a blank disc
            for colour in ("red", "green", "blue"):
                kr.make_photo(os.path.join(road.media_folder("Pictures"), colour + ".jpg"), colour)
            road.start(extra_env={"KORVANE_DISC_DEVICES": "stdio:" + drive})
            studio.drag_photos_to_track(road, ["red.jpg", "green.jpg", "blue.jpg"])
            self.iso_image_with_a_menu()
            self.burn_to_a_pseudo_drive(drive)

    def dvd_settings(self, name, output):
        road = self.road
        studio.open_export_popover(road)
        studio.export_row(road, "DVD...").click()
        settings = studio.export_settings(road)
        field = settings.find("text", "DVD name")
        field.click()
        road.key("ctrl+a")
        road.type(name)
        outputs = ("Burn to disc", "VIDEO_TS folder", "DVD package (.dvdmedia)", "ISO image")
        studio.choose(road, [c for c in settings.find_all("combo box") if c.name in outputs][0], output)
        settings.find("radio button", "PAL").click()
        settings.find("radio button", "16:9").click()
        menu = settings.find("check box", "DVD with a menu")
        if "checked" not in menu.states():
            menu.click()
        settings.find("list item", "Stars").click()
        return settings

    def start_export(self, settings, label):
        road = self.road
        road.screenshot(label + "-settings", keep="export-dvd-" + label)
        settings.find("push button", "Export").click()
        progress = kr.wait_until(lambda: [w for w in road.windows() if w.find_all("progress bar")], 60,
                                 what="the progress window")[0]
        road.screenshot(label + "-progress")
        return progress

    def run_export(self, settings, label):
        self.start_export(settings, label)
        studio.wait_export_finished(self.road, 600)

    def iso_image_with_a_menu(self):
        road = self.road
        settings = self.dvd_settings("Holiday", "ISO image")
        self.run_export(settings, "iso")
        road.screenshot("iso-finished")
        images = [os.path.join(folder, f) for folder, _, files in os.walk(road.home) for f in files
                  if f.endswith(".iso")]
        self.assertEqual(len(images), 1, "one ISO image under the home folder")
        dvd = read_dvd(images[0])
        length = studio.project_length(road)
        self.assertTrue(dvd.get("opened"), dvd)
        self.assertEqual(dvd["titles"], 1)
        self.assertTrue(dvd["menuVideo"])
        self.assertEqual((dvd.get("menuFormat"), dvd.get("menuAspect")), ("PAL", "16:9"), dvd)
        self.assertEqual((dvd.get("titleFormat"), dvd.get("titleAspect")), ("PAL", "16:9"), dvd)
        self.assertLessEqual(abs(dvd["firstTitleSeconds"] - length), 1.0, dvd)

    def burn_to_a_pseudo_drive(self, drive):
        road = self.road
        settings = self.dvd_settings("Holiday", "Burn to disc")
        kr.wait_until(lambda: settings.find_all("label", "Ready to burn", contains=True), 30,
                      what="the disc line to say it is ready")
        progress = self.start_export(settings, "burn")
        # The burn ends with its message over the progress window.
        alert = kr.wait_until(lambda: [w for w in road.windows() if w.find_all(None, "DVD Burn Success", contains=True)],
                              600, interval=1, what="the burn's success message")[0]
        road.screenshot("burnt", keep="dvd-burn-success")
        alert.find("push button", "OK").click()
        kr.wait_until(lambda: not progress.showing, 30, what="the progress window to close")
        dvd = read_dvd(drive)
        self.assertTrue(dvd.get("opened"), dvd)
        self.assertEqual(dvd["titles"], 1)
        self.assertTrue(dvd["menuVideo"])
        self.assertEqual(dvd.get("volumeId"), "Holiday")


if __name__ == "__main__":
    kr.main()
