#!/usr/bin/python3
"""Makes every embedded asset of the plug-in from code, into resources/.

    /usr/bin/python3 tools/assets/make_assets.py [--only NAME ...] [--out DIR]

Needs Debian's python3-numpy, python3-scipy, python3-pil, python3-cairo, python3-fonttools
and fonts-dejavu-core (tools/install-deps.sh installs them). The output is the same on
every run; the generated files are committed so that a build never needs this script.

The list below is the index order of the embedded resources: resources/CMakeLists.txt
names the same files in the same order.
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
sys.path.insert(0, HERE)

import archive      # noqa: E402
import controls     # noqa: E402
import impulses     # noqa: E402
import knobs        # noqa: E402
import paint        # noqa: E402
import panel        # noqa: E402
import vogie        # noqa: E402
import wavfile      # noqa: E402

RESOURCES = [
    "VINYL2.wav",
    "KITE11.wav",
    "KITE12.wav",
    "KITE10.wav",
    "KITE3.wav",
    "NEVE_1084.wav",
    "hysteresis.py",
    "studer 0_dc.wav",
    "studer 9_dc.wav",
    "Studer A80 IR 7 5_96.wav",
    "Studer A80 IR 15a_96.wav",
    "telefunken_m10 4_dc_4411.wav",
    "telefunken_m10 7_dc_4411.wav",
    "typeA_15_ir.wav",
    "typeA_75_ir.wav",
    "typeB_15_ir.wav",
    "typeB_75_ir.wav",
    "typeC_15_ir.wav",
    "typeC_75_ir.wav",
    "typeD_15_ir.wav",
    "typeD_75_ir.wav",
    "Vinyl ir_dc 3_411.wav",
    "Vinyl ir_dc 6_411.wav",
    "BACK_21x21png",
    "DEL_21x21.png",
    "FWD_21x21.png",
    "SAVE_21x21.png",
    "Vogie-SemiBoldExpanded.ttf",
    "Vorlund_BG_1100x790px.png",
    "Vorlund_lamp_100x78.png",
    "Vorlund_main_knob_167x167_6_frames.png",
    "Vorlund_main_knob_167x167_129_frames.png",
    "Vorlund_pixel_map.png",
    "Vorlund_power_96x98.png",
    "Vorlund_secondary_knob_100x100_5_frames.png",
    "Vorlund_secondary_knob_100x100_129_frames.png",
    "Vorlund_switch_49x52.png",
    "Vorlund_VU_needle_294x307_129_frames.png",
    "Vorlund_VU_print.png",
    "Vorlund_VU_top_294x307.png",
    "green_orb_55x110_129_framesL.png",
    "green_orb_55x110_129_framesR.png",
    "libAAXLibrary_libcpp.a",
]

FONT = "Vogie-SemiBoldExpanded.ttf"
FONT_LICENCE = "Vogie-SemiBoldExpanded-LICENSE.txt"
FONT_LICENCE_SOURCE = "/usr/share/doc/fonts-dejavu-core/copyright"

_face = None


def face():
    """The panel print's typeface, made once from the same bytes as the embedded font."""
    global _face
    if _face is None:
        _face = vogie.Face(vogie.build())
    return _face


IMAGES = {
    "BACK_21x21png": lambda: controls.preset_button("previous"),
    "DEL_21x21.png": lambda: controls.preset_button("delete"),
    "FWD_21x21.png": lambda: controls.preset_button("next"),
    "SAVE_21x21.png": lambda: controls.preset_button("save"),
    "Vorlund_BG_1100x790px.png": lambda: panel.background(face()),
    "Vorlund_lamp_100x78.png": controls.lamp,
    "Vorlund_main_knob_167x167_6_frames.png": lambda: knobs.strip(167, 6, stepped=True),
    "Vorlund_main_knob_167x167_129_frames.png": lambda: knobs.strip(167, 129, stepped=False),
    "Vorlund_pixel_map.png": lambda: panel.pixel_map(face()),
    "Vorlund_power_96x98.png": controls.power,
    "Vorlund_secondary_knob_100x100_5_frames.png": lambda: knobs.strip(100, 5, stepped=True),
    "Vorlund_secondary_knob_100x100_129_frames.png": lambda: knobs.strip(100, 129, stepped=False),
    "Vorlund_switch_49x52.png": controls.switch,
    "Vorlund_VU_needle_294x307_129_frames.png": controls.needle_strip,
    "Vorlund_VU_print.png": lambda: panel.vu_print(face()),
    "Vorlund_VU_top_294x307.png": lambda: panel.vu_top(face()),
    "green_orb_55x110_129_framesL.png": lambda: controls.orb_strip("L"),
    "green_orb_55x110_129_framesR.png": lambda: controls.orb_strip("R"),
}


def make(name, out):
    path = os.path.join(out, name)
    if name in impulses.MACHINES:
        samples, rate, bits, extensible = impulses.render(name)
        wavfile.write(path, samples, rate, bits, extensible)
    elif name in IMAGES:
        paint.save_png(IMAGES[name](), path)
    elif name == FONT:
        with open(path, "wb") as f:
            f.write(vogie.build())
        shutil.copyfile(FONT_LICENCE_SOURCE, os.path.join(out, FONT_LICENCE))
    elif name == "hysteresis.py":
        # Written by hand: the one in resources/ is the original, copied only when the assets
        # are made somewhere else.
        if not os.path.samefile(os.path.dirname(path), RESOURCES_DIR):
            shutil.copyfile(os.path.join(RESOURCES_DIR, "hysteresis.py"), path)
    elif name == "libAAXLibrary_libcpp.a":
        with open(path, "wb") as f:
            f.write(archive.build())
    else:
        raise KeyError(name)


def main():
    parser = argparse.ArgumentParser(description="Make the plug-in's embedded assets.")
    parser.add_argument("--out", default=RESOURCES_DIR)
    parser.add_argument("--only", nargs="*", help="make only these files")
    args = parser.parse_args()
    names = args.only or RESOURCES
    for name in names:
        if name not in RESOURCES:
            parser.error("not an asset: %s" % name)
    os.makedirs(args.out, exist_ok=True)
    for name in names:
        make(name, args.out)
        print("%9d  %s" % (os.path.getsize(os.path.join(args.out, name)), name))


if __name__ == "__main__":
    main()
