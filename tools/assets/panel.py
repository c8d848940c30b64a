"""The front panel (background), the gain-reduction meter's print and bezel, and the control map.

The panel is drawn in the editor's design coordinates (layout.py): every label, scale and
socket sits around the rectangle of its control and leaves the rectangle itself to the
control's own image.
"""

import math

import cairo
import numpy as np

import knobs
import layout
import paint
from controls import LAMP_CENTRE, ORB_CENTRE, ORB_RADIUS


def _linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *colour)
    return g


def _radial(cx, cy, r, stops, fx=0.0, fy=0.0):
    g = cairo.RadialGradient(cx + fx, cy + fy, 0, cx, cy, r)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *colour)
    return g


def _rounded(ctx, x, y, w, h, r):
    ctx.new_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


class Printer:
    """Panel print: ivory text with the faint shadow of ink standing on metal."""

    def __init__(self, ctx, face):
        self.ctx = ctx
        self.face = face

    def text(self, s, x, y, size, colour=paint.PRINT, align="centre", tracking=0.0, shadow=0.45):
        if shadow > 0:
            self.ctx.set_source_rgba(0, 0, 0, shadow)
            self.face.draw(self.ctx, s, x, y + 1.0, size, align, tracking)
        self.ctx.set_source_rgba(*colour, 1.0)
        self.face.draw(self.ctx, s, x, y, size, align, tracking)

    def centred(self, s, x, y, size, **kw):
        """Text centred on (x, y) both ways (y is the middle of the capitals)."""
        self.text(s, x, y + self.face.cap_height(size) / 2.0, size, **kw)


def _engraved_line(ctx, x0, y0, x1, y1):
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.move_to(x0, y0 + 0.5)
    ctx.line_to(x1, y1 + 0.5)
    ctx.stroke()
    ctx.set_source_rgba(1, 1, 1, 0.09)
    ctx.move_to(x0, y0 + 1.5)
    ctx.line_to(x1, y1 + 1.5)
    ctx.stroke()


def _section_title(pr, text, cx, y, x0, x1):
    size = 11.0
    w = pr.face.width(text, size, 0.28)
    pr.text(text, cx, y, size, colour=paint.PRINT_DIM, tracking=0.28)
    mid = y - pr.face.cap_height(size) / 2.0
    _engraved_line(pr.ctx, x0, mid, cx - w / 2 - 12, mid)
    _engraved_line(pr.ctx, cx + w / 2 + 12, mid, x1, mid)


def _screw(ctx, cx, cy, angle):
    ctx.new_path()
    ctx.arc(cx + 0.8, cy + 1.2, 6.2, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill()
    ctx.new_path()
    ctx.arc(cx, cy, 5.8, 0, 2 * math.pi)
    ctx.set_source(_radial(cx, cy, 5.8, [(0, (0.80, 0.81, 0.83, 1)), (0.8, (0.52, 0.54, 0.57, 1)),
                                         (1, (0.30, 0.31, 0.33, 1))], -2.0, -2.5))
    ctx.fill()
    ux, uy = math.cos(angle), math.sin(angle)
    ctx.set_line_width(1.6)
    ctx.set_source_rgba(0.12, 0.12, 0.13, 0.9)
    ctx.move_to(cx - 4.2 * ux, cy - 4.2 * uy)
    ctx.line_to(cx + 4.2 * ux, cy + 4.2 * uy)
    ctx.stroke()


def _recess(ctx, x, y, w, h, r, fill=(0.07, 0.075, 0.08)):
    """A sunken field: dark fill, shadowed upper edge, lit lower edge."""
    _rounded(ctx, x - 1, y - 1, w + 2, h + 2, r + 1)
    ctx.set_source(_linear(0, y - 1, 0, y + h + 1, [(0, (0, 0, 0, 0.5)), (1, (1, 1, 1, 0.10))]))
    ctx.fill()
    _rounded(ctx, x, y, w, h, r)
    ctx.set_source(_linear(0, y, 0, y + h, [(0, fill + (1,)), (1, tuple(c * 1.35 for c in fill) + (1,))]))
    ctx.fill()


# --- knob scales ----------------------------------------------------------------------------

def _knob_scale(pr, rect, kind, label):
    ctx = pr.ctx
    x, y, w, h = rect[:4]
    cx, cy = x + w / 2.0, y + h / 2.0
    k = w / 167.0
    big = w > 120
    r_body = 57.0 * k
    tick_in = r_body + (5.0 if big else 4.0)
    major_out = tick_in + (7.0 if big else 5.0)
    minor_out = tick_in + (4.0 if big else 3.0)
    r_text = tick_in + (17.0 if big else 13.5)
    size = 10.0 if big else 8.6
    majors, minors, unit = layout.scale(kind)

    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    if minors:
        # Continuous knobs: a thin arc under the ticks ties the scale together.
        ctx.set_line_width(1.0)
        ctx.set_source_rgba(*paint.PRINT_DIM, 0.55)
        ctx.new_path()
        ctx.arc(cx, cy, tick_in, math.radians(-knobs.KNOB_TRAVEL / 2 - 90), math.radians(knobs.KNOB_TRAVEL / 2 - 90))
        ctx.stroke()
        for a in minors:
            t = math.radians(a)
            ctx.move_to(cx + tick_in * math.sin(t), cy - tick_in * math.cos(t))
            ctx.line_to(cx + minor_out * math.sin(t), cy - minor_out * math.cos(t))
        ctx.set_line_width(1.0)
        ctx.stroke()
        ctx.set_source_rgba(*paint.PRINT, 0.9)
        ctx.set_line_width(1.6)
        for a, _ in majors:
            t = math.radians(a)
            ctx.move_to(cx + tick_in * math.sin(t), cy - tick_in * math.cos(t))
            ctx.line_to(cx + major_out * math.sin(t), cy - major_out * math.cos(t))
        ctx.stroke()
    else:
        # Stepped knobs: one dot per detent.
        for a, _ in majors:
            t = math.radians(a)
            r_dot = tick_in + 2.5
            ctx.new_path()
            ctx.arc(cx + r_dot * math.sin(t), cy - r_dot * math.cos(t), 2.2 if big else 1.7, 0, 2 * math.pi)
            ctx.set_source_rgba(*paint.PRINT, 0.95)
            ctx.fill()

    for a, text in majors:
        t = math.radians(a)
        pr.centred(text, cx + r_text * math.sin(t), cy - r_text * math.cos(t), size,
                   colour=paint.PRINT_DIM, shadow=0.35)
    if kind == "ratio":
        # The last step also brings in the saturation stage.
        t = math.radians(majors[-1][0])
        pr.centred("SAT", cx + r_text * math.sin(t), cy - r_text * math.cos(t) + size * 1.05, size * 0.8,
                   colour=paint.AMBER, shadow=0.35)

    if unit:
        pr.centred(unit, cx, cy + r_body + (8.5 if big else 7.0), 8.0 if big else 7.0,
                   colour=paint.PRINT_DIM, shadow=0.3)
    name_y = cy + (90.0 if big else 64.0)
    pr.text(label, cx, name_y, 12.0 if big else 10.5, tracking=0.14)


# --- gain-reduction meter face --------------------------------------------------------------

def meter_face(ctx, face, pivot, rect, scale=1.0):
    """The meter print: cream face, arc, ticks, numbers, legend and pivot cover.

    pivot places the scale (the needle strip's pivot); rect is the window the face fills;
    scale enlarges the whole print about the pivot."""
    pr = Printer(ctx, face)
    x, y, w, h = rect
    px, py = pivot
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    # Backlit card: warm centre, cooler edges.
    ctx.rectangle(x, y, w, h)
    ctx.set_source_rgb(*paint.METER_FACE)
    ctx.fill()
    ctx.rectangle(x, y, w, h)
    radius = layout.METER_ARC * scale
    ctx.set_source(_radial(px, py - radius * 0.5, radius * 1.7,
                           [(0, (1.0, 0.97, 0.85, 0.55)), (0.6, (1.0, 0.95, 0.8, 0.0)), (1, (0.55, 0.45, 0.3, 0.25))]))
    ctx.fill()

    ink = paint.METER_INK
    a0 = math.radians(layout.reduction_angle(20) - 2.0)
    a1 = math.radians(layout.reduction_angle(0) + 1.0)
    arc_r = radius
    ctx.set_line_width(1.3 * scale)
    ctx.set_source_rgba(*ink, 1)
    ctx.new_path()
    ctx.arc(px, py, arc_r, a0 - math.pi / 2, a1 - math.pi / 2)
    ctx.stroke()
    # The heavy-compression zone, 6 dB and beyond, as a red band under the arc.
    ctx.set_line_width(3.5 * scale)
    ctx.set_source_rgba(*paint.RED, 0.9)
    ctx.new_path()
    ctx.arc(px, py, arc_r + 3.2 * scale, a0 - math.pi / 2, math.radians(layout.reduction_angle(6)) - math.pi / 2)
    ctx.stroke()

    for db in layout.METER_TICKS:
        t = math.radians(layout.reduction_angle(db))
        major = db in layout.METER_MARKS
        r_out = arc_r - (9.0 if major else 5.0) * scale
        ctx.set_line_width((1.6 if major else 1.0) * scale)
        ctx.set_source_rgba(*ink, 1)
        ctx.move_to(px + arc_r * math.sin(t), py - arc_r * math.cos(t))
        ctx.line_to(px + r_out * math.sin(t), py - r_out * math.cos(t))
        ctx.stroke()
    for db in layout.METER_MARKS:
        t = math.radians(layout.reduction_angle(db))
        r_num = arc_r + 12.5 * scale
        colour = paint.RED if db >= 6 else ink
        pr.centred(str(db), px + r_num * math.sin(t), py - r_num * math.cos(t), 9.5 * scale,
                   colour=colour, shadow=0.0)

    pr.text("GAIN REDUCTION", px, py - radius * 0.42, 8.0 * scale, colour=ink, tracking=0.2, shadow=0.0)
    pr.text("dB", px, py - radius * 0.42 + 11.0 * scale, 8.0 * scale, colour=ink, shadow=0.0)

    # Pivot cover: the blade leaves from under it.
    cover = layout.NEEDLE_HIDDEN * scale * 0.95
    ctx.new_path()
    ctx.arc(px, py + 2.0 * scale, cover, math.pi, 2 * math.pi)
    ctx.close_path()
    ctx.set_source(_linear(0, py - cover, 0, py, [(0, (0.22, 0.21, 0.20, 1)), (1, (0.08, 0.08, 0.08, 1))]))
    ctx.fill()
    ctx.rectangle(x, py + 2.0 * scale, w, h)
    ctx.set_source_rgba(0.08, 0.08, 0.08, 1)
    ctx.fill()
    pr.text("QUELLMARK", px, py - cover * 0.35, 5.5 * scale, colour=paint.PRINT_DIM, tracking=0.25, shadow=0.0)
    ctx.restore()


# --- the background ---------------------------------------------------------------------------

def background(face):
    W, H = layout.DESIGN_W, layout.DESIGN_H
    s, ctx = paint.surface(W, H)
    pr = Printer(ctx, face)

    # Panel: anodised graphite, lit from above.
    ctx.rectangle(0, 0, W, H)
    ctx.set_source(_linear(0, 0, 0, H, [(0, paint.PANEL_TOP + (1,)), (1, paint.PANEL_BOTTOM + (1,))]))
    ctx.fill()
    ctx.rectangle(0, 0, W, H)
    ctx.set_source(_radial(W * 0.42, H * 0.35, W * 0.75, [(0, (1, 1, 1, 0.04)), (0.7, (0, 0, 0, 0.0)),
                                                          (1, (0, 0, 0, 0.25))]))
    ctx.fill()

    # Nameplate band across the top.
    band_h = 158
    ctx.rectangle(0, 0, W, band_h)
    ctx.set_source(_linear(0, 0, 0, band_h, [(0, (0.13, 0.14, 0.155, 1)), (1, (0.17, 0.18, 0.195, 1))]))
    ctx.fill()
    _engraved_line(ctx, 0, band_h, W, band_h)
    pr.text("Vorlund", 46, 96, 52, colour=paint.PRINT, align="left", shadow=0.6)
    w_title = face.width("Vorlund", 52)
    pr.text("V2", 46 + w_title + 6, 96, 52, colour=paint.AMBER, align="left", shadow=0.6)
    pr.text("TAPE  \u00b7  CONSOLE  \u00b7  VINYL  \u00b7  BUS COMPRESSOR  \u00b7  EQUALISER", 48, 126, 10.5,
            colour=paint.PRINT_DIM, align="left", tracking=0.22)
    pr.text("QUELLMARK", 1054, 86, 22, colour=paint.PRINT, align="right", tracking=0.32, shadow=0.6)
    pr.text("STUDIO  PROCESSORS", 1054, 108, 9, colour=paint.PRINT_DIM, align="right", tracking=0.3)
    ctx.rectangle(1054 - face.width("QUELLMARK", 22, 0.32), 60, face.width("QUELLMARK", 22, 0.32), 2.5)
    ctx.set_source_rgba(*paint.AMBER, 1)
    ctx.fill()

    for (sx, sy), a in (((18, 18), 0.5), ((1082, 18), 1.2), ((18, 772), 2.1), ((1082, 772), 0.2)):
        _screw(ctx, sx, sy, a)

    # Section titles.
    _section_title(pr, "COMPRESSOR", 218, 190, 30, 405)
    _section_title(pr, "EQUALISER", 885, 190, 700, 1070)
    _section_title(pr, "MACHINE", 550, 497, 455, 645)

    # Gain-reduction meter: bezel around the needle's window, the face inside it.
    nx, ny, nw, nh = layout.NEEDLE_RECT
    _rounded(ctx, nx - 14, ny - 14, nw + 28, nh + 26, 12)
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.fill()
    _rounded(ctx, nx - 12, ny - 12, nw + 24, nh + 22, 11)
    ctx.set_source(_linear(nx, ny - 12, nx + nw, ny + nh + 10,
                           [(0, (0.78, 0.80, 0.83, 1)), (0.5, (0.38, 0.40, 0.43, 1)), (1, (0.62, 0.64, 0.67, 1))]))
    ctx.fill()
    _rounded(ctx, nx - 8, ny - 8, nw + 16, nh + 14, 8)
    ctx.set_source_rgba(0.05, 0.05, 0.055, 1)
    ctx.fill()
    pivot = (nx + layout.NEEDLE_PIVOT[0], ny + layout.NEEDLE_PIVOT[1])
    meter_face(ctx, face, pivot, (nx, ny, nw, nh))

    # Output level sockets under the orbs.
    ox, oy = layout.OTHERS["outputMeter"][:2]
    for i, side in enumerate("LR"):
        cx, cy = ox + 55 * i + ORB_CENTRE[0], oy + ORB_CENTRE[1]
        ctx.new_path()
        ctx.arc(cx + 1.0, cy + 1.5, ORB_RADIUS + 6.5, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.45)
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx, cy, ORB_RADIUS + 5.5, 0, 2 * math.pi)
        ctx.set_source(_linear(cx - 25, cy - 25, cx + 25, cy + 25,
                               [(0, (0.85, 0.86, 0.88, 1)), (0.5, (0.42, 0.44, 0.47, 1)), (1, (0.70, 0.72, 0.75, 1))]))
        ctx.fill()
        ctx.new_path()
        ctx.arc(cx, cy, ORB_RADIUS + 1.5, 0, 2 * math.pi)
        ctx.set_source_rgba(0.03, 0.035, 0.03, 1)
        ctx.fill()
        lx = cx - 33 if side == "L" else cx + 33
        pr.centred(side, lx, cy, 11, colour=paint.PRINT_DIM)

    # Machine lamps: names above the jewels.
    for name, text in layout.MACHINE_LABELS.items():
        bx, by = layout.BUTTONS[name][:2]
        cx, cy = bx + LAMP_CENTRE[0], by + LAMP_CENTRE[1]
        pr.text(text, cx, cy - 28, 10, tracking=0.12)

    # Knob scales and names.
    for name, rect in layout.KNOBS.items():
        _knob_scale(pr, rect, rect[4], rect[5])

    # Compressor and EQ switches.
    for name, text in (("compButton", "COMP"), ("eqButton", "EQ")):
        bx, by, bw, bh = layout.BUTTONS[name]
        cx, cy = bx + bw / 2.0, by + bh / 2.0
        pr.text(text, cx, by - 8, 12, tracking=0.14)
        pr.centred("ON", cx + 18, cy - 16, 8, colour=paint.PRINT_DIM, align="left")
        pr.centred("OFF", cx + 18, cy + 16, 8, colour=paint.PRINT_DIM, align="left")

    # Main power.
    bx, by, bw, bh = layout.BUTTONS["powerButton"]
    pr.text("POWER", bx + bw / 2.0, by + bh + 16, 12, tracking=0.14)

    # Preset bar.
    _rounded(ctx, 14, 726, W - 28, 52, 8)
    ctx.set_source_rgba(0, 0, 0, 0.28)
    ctx.fill()
    _engraved_line(ctx, 14, 724, W - 14, 724)
    px_, py_, pw_, ph_ = layout.OTHERS["presetBox"]
    _recess(ctx, px_ - 4, py_ + 1, (layout.BUTTONS["previousPresetButton"][0] - 4) - (px_ - 4), ph_ - 2, 4)
    pr.centred("PRESET", px_ - 14, py_ + ph_ / 2.0, 10, colour=paint.PRINT_DIM, align="right", tracking=0.2)
    for name, text in (("saveButton", "SAVE"), ("deleteButton", "DELETE")):
        bx, by, bw, _ = layout.BUTTONS[name]
        pr.centred(text, bx + bw + 6, by + bw / 2.0, 9, colour=paint.PRINT_DIM, align="left", tracking=0.18)
    sx, sy, sw, sh = layout.OTHERS["oversamplingBox"]
    _recess(ctx, sx - 2, sy - 2, sw + 4, sh + 4, 4)
    pr.centred("OVERSAMPLING", sx - 10, sy + sh / 2.0, 8, colour=paint.PRINT_DIM, align="right", tracking=0.1)
    pr.centred("VorlundV2  3.3", W - 40, sy + sh / 2.0, 9, colour=paint.PRINT_DIM, align="right", tracking=0.1)

    a = paint.to_array(s)
    a[..., 3] = 1.0
    return a


# --- the meter as a separate print and bezel ----------------------------------------------------

VU_W, VU_H = 294, 307
VU_WINDOW = (22, 40, 250, 150)       # the face's visible window inside the bezel
VU_SCALE = 1.15


def vu_print(face):
    s, ctx = paint.surface(VU_W, VU_H)
    x, y, w, h = VU_WINDOW
    meter_face(ctx, face, (x + w / 2.0, y + h - 10.0), VU_WINDOW, VU_SCALE)
    return paint.to_array(s)


def vu_top(face):
    s, ctx = paint.surface(VU_W, VU_H)
    pr = Printer(ctx, face)
    x, y, w, h = VU_WINDOW
    # Bezel: a chrome-edged black frame with the window cut out.
    _rounded(ctx, 4, 4, VU_W - 8, VU_H - 8, 16)
    _rounded_path = ctx.copy_path()
    ctx.set_source_rgba(0, 0, 0, 0.5)
    ctx.fill()
    _rounded(ctx, 2, 2, VU_W - 8, VU_H - 8, 16)
    ctx.set_source(_linear(0, 0, VU_W, VU_H, [(0, (0.82, 0.84, 0.86, 1)), (0.5, (0.36, 0.38, 0.41, 1)),
                                              (1, (0.66, 0.68, 0.71, 1))]))
    ctx.fill()
    _rounded(ctx, 8, 8, VU_W - 20, VU_H - 20, 12)
    ctx.set_source(_linear(0, 8, 0, VU_H - 12, [(0, (0.10, 0.105, 0.11, 1)), (1, (0.05, 0.05, 0.055, 1))]))
    ctx.fill()
    ctx.set_operator(cairo.OPERATOR_CLEAR)
    _rounded(ctx, x, y, w, h, 6)
    ctx.fill()
    ctx.set_operator(cairo.OPERATOR_OVER)
    # Glass: a soft diagonal reflection across the window.
    ctx.save()
    _rounded(ctx, x, y, w, h, 6)
    ctx.clip()
    ctx.new_path()
    ctx.move_to(x, y)
    ctx.line_to(x + w * 0.8, y)
    ctx.line_to(x + w * 0.5, y + h)
    ctx.line_to(x, y + h)
    ctx.close_path()
    ctx.set_source(_linear(x, y, x + w * 0.45, y + h * 0.9, [(0, (1, 1, 1, 0.16)), (1, (1, 1, 1, 0.0))]))
    ctx.fill()
    ctx.restore()
    # Inner shadow of the frame on the glass.
    ctx.set_line_width(3.0)
    _rounded(ctx, x + 1.5, y + 1.5, w - 3, h - 3, 5)
    ctx.set_source(_linear(0, y, 0, y + h, [(0, (0, 0, 0, 0.55)), (1, (0, 0, 0, 0.1))]))
    ctx.stroke()
    for sx, sy in ((22, 22), (VU_W - 22, 22), (22, VU_H - 22), (VU_W - 22, VU_H - 22)):
        _screw(ctx, sx, sy, 0.7)
    pr.text("GAIN  REDUCTION", VU_W / 2.0, y + h + 36, 12, tracking=0.2)
    pr.text("QUELLMARK  VorlundV2", VU_W / 2.0, y + h + 58, 8.5, colour=paint.PRINT_DIM, tracking=0.22)
    return paint.to_array(s)


# --- the control map --------------------------------------------------------------------------

def pixel_map(face):
    W, H = layout.DESIGN_W, layout.DESIGN_H
    s, ctx = paint.surface(W, H)
    pr = Printer(ctx, face)
    ctx.rectangle(0, 0, W, H)
    ctx.set_source_rgb(0.09, 0.12, 0.16)
    ctx.fill()
    for gx in range(0, W + 1, 10):
        ctx.set_source_rgba(1, 1, 1, 0.10 if gx % 50 == 0 else 0.035)
        ctx.rectangle(gx, 0, 1, H)
        ctx.fill()
    for gy in range(0, H + 1, 10):
        ctx.set_source_rgba(1, 1, 1, 0.10 if gy % 50 == 0 else 0.035)
        ctx.rectangle(0, gy, W, 1)
        ctx.fill()
    for gx in range(100, W, 100):
        pr.text(str(gx), gx + 3, 12, 8, colour=paint.PRINT_DIM, align="left", shadow=0)
    for gy in range(100, H, 100):
        pr.text(str(gy), 3, gy - 3, 8, colour=paint.PRINT_DIM, align="left", shadow=0)

    kinds = {"knob": (0.95, 0.66, 0.25), "switch": (0.35, 0.80, 0.45), "lamp": (1.0, 0.45, 0.25),
             "preset": (0.70, 0.55, 0.95), "meter": (0.30, 0.80, 0.90)}
    items = []
    for name, rect in layout.KNOBS.items():
        items.append((name, rect[:4], "knob"))
    for name, rect in layout.BUTTONS.items():
        kind = "lamp" if name.startswith("type") else ("preset" if rect[2] == 21 else "switch")
        items.append((name, rect, kind))
    for name, rect in layout.OTHERS.items():
        items.append((name, rect, "meter" if name in ("vuNeedleStrip", "outputMeter") else "preset"))
    for name, (x, y, w, h), kind in items:
        colour = kinds[kind]
        ctx.rectangle(x + 0.5, y + 0.5, w - 1, h - 1)
        ctx.set_source_rgba(*colour, 0.16)
        ctx.fill_preserve()
        ctx.set_source_rgba(*colour, 0.9)
        ctx.set_line_width(1.0)
        ctx.stroke()
    short = {"previousPresetButton": ("prev", "right"), "nextPresetButton": ("next", "left"),
             "saveButton": ("save", "centre"), "deleteButton": ("delete", "centre"),
             "compButton": ("comp", "centre"), "eqButton": ("eq", "centre")}
    for name, (x, y, w, h), kind in items:
        colour = kinds[kind]
        if name in short:
            text, align = short[name]
            tx = {"left": x, "right": x + w, "centre": x + w / 2.0}[align]
            pr.text(text, tx, y - 4, 7.5, colour=colour, align=align, shadow=0.6)
            continue
        title = name + ("  " + layout.KNOBS[name][5] if name in layout.KNOBS else "")
        pr.text(title, x + 4, y + 13, 9, colour=colour, align="left", shadow=0.6)
        pr.text("%d,%d %dx%d" % (x, y, w, h), x + 4, y + 25, 7.5, colour=paint.PRINT_DIM, align="left", shadow=0.6)
    pr.text("VorlundV2  control map  1100 x 790", W / 2.0, 40, 16, tracking=0.1)
    a = paint.to_array(s)
    a[..., 3] = 1.0
    return a
