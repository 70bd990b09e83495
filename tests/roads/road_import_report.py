"""Broken files imported through the Import Photos dialog: an empty JPEG, a letter named .mp4,
noise named .mov, a JPEG with its headers and none of its picture, and a JPEG cut in half beside a good
photo. The message after the import names each refused file with its reason and the one kept
only in part; the timeline holds the good photo and the half one, each drawn."""

import os
import random
import unittest

import korvane_road as kr
import studio


def scan_start(jpeg):
    """Where the coded picture of a JPEG begins: behind its start-of-scan header."""
    sos = jpeg.index(b"\xff\xda")
    return sos + 2 + int.from_bytes(jpeg[sos + 2:sos + 4], "big")


class ImportReportRoad(unittest.TestCase):
    def test_each_refused_file_is_named(self):
        with kr.Road("import-report") as road:
            folder = os.path.join(road.temp, "camera")
            os.makedirs(folder)
            good = kr.make_photo(os.path.join(folder, "good.jpg"), "green", 800, 600)
            with open(good, "rb") as file:
                data = file.read()
            broken = {
                "empty.jpg": b"",
                "letter.mp4": b"Dear all, the pictures follow in the next mail.\n",
                "noise.mov": random.Random(7).randbytes(5000),  # the same noise every run
                "header.jpg": data[:scan_start(data)],  # its headers, none of its picture
            }
            for name, content in broken.items():
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(content)
            with open(os.path.join(folder, "half.jpg"), "wb") as file:
                file.write(data[:len(data) // 2])
            road.start()

            road.find("push button", "Import Photos").click()
            studio.choose_files(road, [os.path.join(folder, n) for n in ["good.jpg", "half.jpg", *broken]])
            def the_report():  # the import's own progress sheet shows first
                for window in road.windows():
                    words = " ".join(n.name for n in window.find_all("label"))
                    if "imported" in words:
                        return window, words
                return None
            report, said = kr.wait_until(the_report, 60, interval=0.3, what="the import's report")
            road.screenshot("import-report")
            self.assertIn("4 files were not imported", said)
            refused, _, partial = said.partition("Imported, but only in part:")
            for name in broken:
                self.assertIn("• %s: " % name, refused)
            self.assertIn("• half.jpg: ", partial)
            self.assertNotIn("good.jpg", said)
            road.key("Return")
            kr.wait_until(lambda: not report.showing, 10, what="the report to close")

            slots = studio.wait_slots(road, 2)
            for slot in slots:
                picture = road.grab(slot)
                self.assertGreater(picture.mean()[1], 60, "%s shows its picture" % slot.name)


if __name__ == "__main__":
    kr.main()
