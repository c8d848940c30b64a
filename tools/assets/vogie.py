"""The "Vogie" typeface: Debian's DejaVu Sans Bold, cut to the Latin range, widened by a
tenth and renamed.

DejaVu comes under the Bitstream Vera licence (DejaVu's own changes are public domain),
which allows modified copies as long as they carry another name without "Bitstream" or
"Vera"; the licence travels beside the font in resources/. Hinting is dropped because
the widening would invalidate its instructions; kerning is kept and widened with the
outlines.

Also draws text with the same outlines into a cairo context, so the panel's print is
set in the plug-in's own face and does not depend on the fonts a machine happens to
have installed.
"""

import io

from fontTools import subset
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
WIDEN = 1.1

UNICODES = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x180))
            + [0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022, 0x2026,
               0x2030, 0x2039, 0x203A, 0x20AC, 0x2122, 0x2190, 0x2191, 0x2192, 0x2193, 0x2212,
               0x221E, 0x25B2, 0x25B6, 0x25BC, 0x25C0])

NAMES = {
    0: "Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. DejaVu changes are in "
       "public domain. Vogie is DejaVu Sans Bold, widened and renamed by Quellmark.",
    1: "Vogie SemBd Exp",
    2: "Regular",
    3: "Quellmark: Vogie SemiBold Expanded: 1.000",
    4: "Vogie SemiBold Expanded",
    5: "Version 1.000",
    6: "Vogie-SemiBoldExpanded",
    13: "Bitstream Vera licence, see Vogie-SemiBoldExpanded-LICENSE.txt",
    16: "Vogie",
    17: "SemiBold Expanded",
}

# 2021-01-01 in seconds since 1904: a fixed date keeps the file byte-for-byte repeatable.
FIXED_TIMESTAMP = 3692217600


def _widen_kerning(font, factor):
    if "GPOS" not in font:
        return
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            if lookup.LookupType == 9:
                table = table.ExtSubTable
            if getattr(table, "LookupType", 2) != 2 and lookup.LookupType != 9:
                continue
            records = []
            if table.Format == 1:
                for pair_set in table.PairSet:
                    records += [(r.Value1, r.Value2) for r in pair_set.PairValueRecord]
            elif table.Format == 2:
                for class1 in table.Class1Record:
                    records += [(r.Value1, r.Value2) for r in class1.Class2Record]
            for values in records:
                for value in values:
                    for attr in ("XAdvance", "XPlacement"):
                        if value is not None and hasattr(value, attr):
                            setattr(value, attr, int(round(getattr(value, attr) * factor)))


def build():
    """The font file's bytes."""
    font = TTFont(SOURCE, recalcTimestamp=False)
    options = subset.Options()
    options.hinting = False
    options.layout_features = ["kern"]
    options.name_IDs = []
    options.notdef_outline = True
    options.glyph_names = True
    options.drop_tables += ["FFTM", "kern"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)

    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    widened = {}
    for name in font.getGlyphOrder():
        recording = DecomposingRecordingPen(glyph_set)
        glyph_set[name].draw(recording)
        pen = TTGlyphPen(None)
        recording.replay(TransformPen(pen, (WIDEN, 0, 0, 1, 0, 0)))
        widened[name] = pen.glyph()
    for name, glyph in widened.items():
        glyf[name] = glyph
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[name]
        hmtx[name] = (int(round(advance * WIDEN)), getattr(glyph, "xMin", 0))
    _widen_kerning(font, WIDEN)

    os2 = font["OS/2"]
    os2.usWeightClass = 600
    os2.usWidthClass = 7
    os2.xAvgCharWidth = int(round(os2.xAvgCharWidth * WIDEN))
    os2.achVendID = "QLMK"
    head = font["head"]
    head.created = head.modified = FIXED_TIMESTAMP
    head.fontRevision = 1.0

    name_table = font["name"]
    name_table.names = []
    for name_id, text in NAMES.items():
        name_table.setName(text, name_id, 3, 1, 0x409)
        name_table.setName(text, name_id, 1, 0, 0)

    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


class Face:
    """Sets text in the Vogie outlines with a cairo context."""

    def __init__(self, data):
        self.font = TTFont(io.BytesIO(data))
        self.units = self.font["head"].unitsPerEm
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()
        self.hmtx = self.font["hmtx"]
        self.ascent = self.font["glyf"]["H"].yMax
        self._paths = {}

    def _glyph(self, ch):
        return self.cmap.get(ord(ch), ".notdef")

    def width(self, text, size, tracking=0.0):
        """Advance width of text at size (pixels per em), tracking in em."""
        total = sum(self.hmtx[self._glyph(ch)][0] for ch in text) * size / self.units
        return total + tracking * size * max(0, len(text) - 1)

    def cap_height(self, size):
        return self.ascent * size / self.units

    def _recording(self, name):
        if name not in self._paths:
            pen = DecomposingRecordingPen(self.glyphs)
            self.glyphs[name].draw(pen)
            self._paths[name] = pen.value
        return self._paths[name]

    def path(self, ctx, text, x, y, size, tracking=0.0):
        """Adds text's outlines to ctx's path with the baseline's left end at (x, y)."""
        scale = size / self.units
        for ch in text:
            name = self._glyph(ch)
            ox = x
            current = None
            for op, args in self._recording(name):
                pts = [None if a is None else (ox + a[0] * scale, y - a[1] * scale) for a in args]
                if op == "moveTo":
                    ctx.move_to(*pts[0])
                    current = pts[0]
                elif op == "lineTo":
                    ctx.line_to(*pts[0])
                    current = pts[0]
                elif op == "curveTo":
                    ctx.curve_to(*pts[0], *pts[1], *pts[2])
                    current = pts[2]
                elif op == "qCurveTo":
                    current = self._quadratic(ctx, current, pts)
                elif op in ("closePath", "endPath"):
                    ctx.close_path()
            x += self.hmtx[name][0] * scale + tracking * size

    @staticmethod
    def _quadratic(ctx, start, pts):
        # TrueType quadratic splines: implied on-curve points between off-curve pairs.
        if pts[-1] is None:
            # A contour of off-curve points only: it starts and ends between the last and the first.
            off = pts[:-1]
            start = ((off[-1][0] + off[0][0]) / 2, (off[-1][1] + off[0][1]) / 2)
            ctx.move_to(*start)
            pts = off + [start]
        off, end = pts[:-1], pts[-1]
        for i, control in enumerate(off):
            target = end if i == len(off) - 1 else ((control[0] + off[i + 1][0]) / 2,
                                                    (control[1] + off[i + 1][1]) / 2)
            c1 = (start[0] + 2.0 / 3.0 * (control[0] - start[0]), start[1] + 2.0 / 3.0 * (control[1] - start[1]))
            c2 = (target[0] + 2.0 / 3.0 * (control[0] - target[0]), target[1] + 2.0 / 3.0 * (control[1] - target[1]))
            ctx.curve_to(*c1, *c2, *target)
            start = target
        if not off:
            ctx.line_to(*end)
            start = end
        return start

    def draw(self, ctx, text, x, y, size, align="centre", tracking=0.0):
        """Fills text in the current source; align is left, centre or right of x."""
        w = self.width(text, size, tracking)
        if align == "centre":
            x -= w / 2.0
        elif align == "right":
            x -= w
        ctx.new_path()
        self.path(ctx, text, x, y, size, tracking)
        ctx.fill()
