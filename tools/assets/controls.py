"""Switches, lamps, buttons and meters: every two-state image and the needle and orb strips.

Two-state images hold the resting (or off) state in the upper half and the pressed (or on)
state in the lower half. The needle and orb strips have 129 frames, frame 0 at the top.
"""

import math

import cairo
import numpy as np

import paint
from layout import NEEDLE_PIVOT, NEEDLE_SWEEP, NEEDLE_LENGTH, NEEDLE_HIDDEN, needle_angle


def _radial(ctx, cx, cy, r, stops, fx=0.0, fy=0.0):
    g = cairo.RadialGradient(cx + fx, cy + fy, 0, cx, cy, r)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *colour)
    return g


def _linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *colour)
    return g


def _chrome_ring(ctx, cx, cy, r_out, r_in):
    """A turned chrome bezel lit from the upper left."""
    ctx.new_path()
    ctx.arc(cx, cy, r_out, 0, 2 * math.pi)
    ctx.arc_negative(cx, cy, r_in, 2 * math.pi, 0)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.set_source(_linear(cx - r_out, cy - r_out, cx + r_out, cy + r_out,
                           [(0, (0.92, 0.93, 0.95, 1)), (0.45, (0.55, 0.57, 0.60, 1)),
                            (0.55, (0.42, 0.44, 0.47, 1)), (1, (0.78, 0.80, 0.83, 1))]))
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    # Inner lip, dark towards the light: the bezel's bore is in its own shadow there.
    ctx.new_path()
    ctx.arc(cx, cy, r_in + 0.6, 0, 2 * math.pi)
    ctx.set_line_width(1.2)
    ctx.set_source(_linear(cx - r_in, cy - r_in, cx + r_in, cy + r_in,
                           [(0, (0.12, 0.12, 0.13, 0.9)), (1, (0.85, 0.86, 0.88, 0.8))]))
    ctx.stroke()


def _with_shadow(w, h, draw, blur=2.0, dx=1.5, dy=2.5, opacity=0.6):
    top = paint.layer(w, h, draw)
    return paint.over(top, paint.shadow(top[..., 3], blur, dx, dy, opacity))


# --- machine lamp: amber jewel pilot light ------------------------------------------------

LAMP_W, LAMP_H = 100, 78
LAMP_CENTRE = (50.0, 39.0)


def _lamp(lit):
    cx, cy = LAMP_CENTRE
    r_bezel, r_glass = 21.0, 14.5

    def draw(ctx):
        _chrome_ring(ctx, cx, cy, r_bezel, r_glass)
        if lit:
            glass = [(0, (1.0, 0.97, 0.80, 1)), (0.35, (1.0, 0.80, 0.35, 1)),
                     (0.8, (0.95, 0.52, 0.10, 1)), (1, (0.62, 0.28, 0.03, 1))]
        else:
            glass = [(0, (0.42, 0.26, 0.09, 1)), (0.6, (0.24, 0.14, 0.05, 1)), (1, (0.10, 0.06, 0.02, 1))]
        ctx.new_path()
        ctx.arc(cx, cy, r_glass, 0, 2 * math.pi)
        ctx.set_source(_radial(ctx, cx, cy, r_glass, glass, 1.5, 2.0))
        ctx.fill()
        # Jewel facets: a ring of faint radial cuts.
        for i in range(12):
            a = i * math.pi / 6
            ctx.move_to(cx + 5.0 * math.cos(a), cy + 5.0 * math.sin(a))
            ctx.line_to(cx + (r_glass - 1.5) * math.cos(a), cy + (r_glass - 1.5) * math.sin(a))
        ctx.set_line_width(0.8)
        ctx.set_source_rgba(1, 1, 1, 0.04 if not lit else 0.10)
        ctx.stroke()
        # Window reflection, upper left.
        ctx.new_path()
        ctx.save()
        ctx.translate(cx - 5.0, cy - 6.0)
        ctx.scale(6.5, 3.8)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source_rgba(1, 1, 1, 0.55 if not lit else 0.75)
        ctx.fill()

    top = _with_shadow(LAMP_W, LAMP_H, draw)
    if lit:
        def glow(ctx):
            ctx.arc(cx, cy, 36.0, 0, 2 * math.pi)
            ctx.set_source(_radial(ctx, cx, cy, 36.0, [(0, (1.0, 0.72, 0.28, 0.55)), (0.42, (1.0, 0.62, 0.18, 0.30)),
                                                       (0.75, (1.0, 0.55, 0.10, 0.08)), (1, (1.0, 0.5, 0.1, 0.0))]))
            ctx.fill()
        top = paint.over(top, paint.layer(LAMP_W, LAMP_H, glow))
    return top


def lamp():
    return paint.stack([_lamp(False), _lamp(True)])


# --- bat-handle toggle switch ------------------------------------------------------------

SWITCH_W, SWITCH_H = 49, 52


def _switch(on):
    cx, cy = SWITCH_W / 2.0, SWITCH_H / 2.0
    sign = -1.0 if on else 1.0          # the bat points up when on, down when off
    length, base_w, tip_w = 19.0, 2.6, 4.4

    def bat(ctx, ox, oy):
        tip_y = cy + sign * length + oy
        ctx.new_path()
        ctx.move_to(cx - base_w + ox, cy + oy)
        ctx.line_to(cx - tip_w + ox, tip_y)
        ctx.curve_to(cx - tip_w + ox, tip_y + sign * 5.5, cx + tip_w + ox, tip_y + sign * 5.5, cx + tip_w + ox, tip_y)
        ctx.line_to(cx + base_w + ox, cy + oy)
        ctx.close_path()

    def draw_nut(ctx):
        # Hex nut on the panel, the threaded bushing inside it.
        ctx.new_path()
        for i in range(6):
            a = math.pi / 6 + i * math.pi / 3
            ctx.line_to(cx + 12.0 * math.cos(a), cy + 12.0 * math.sin(a))
        ctx.close_path()
        ctx.set_source(_linear(cx - 12, cy - 12, cx + 12, cy + 12,
                               [(0, (0.90, 0.91, 0.93, 1)), (0.5, (0.55, 0.57, 0.60, 1)), (1, (0.30, 0.31, 0.33, 1))]))
        ctx.fill()
        _chrome_ring(ctx, cx, cy, 8.0, 5.2)
        ctx.new_path()
        ctx.arc(cx, cy, 5.2, 0, 2 * math.pi)
        ctx.set_source_rgba(0.04, 0.04, 0.045, 1)
        ctx.fill()

    def draw_bat_shadow(ctx):
        bat(ctx, 3.0, 3.5)
        ctx.set_source_rgba(0, 0, 0, 1)
        ctx.fill()

    def draw_bat(ctx):
        bat(ctx, 0, 0)
        ctx.set_source(_linear(cx - tip_w, 0, cx + tip_w, 0,
                               [(0, (0.45, 0.47, 0.50, 1)), (0.28, (0.98, 0.98, 0.99, 1)),
                                (0.55, (0.72, 0.74, 0.77, 1)), (1, (0.30, 0.31, 0.33, 1))]))
        ctx.fill()
        # Seen end-on, the rounded end of the bat is a lit cap.
        tip_y = cy + sign * (length + 1.2)
        ctx.new_path()
        ctx.save()
        ctx.translate(cx, tip_y)
        ctx.scale(tip_w, 3.0)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source(_radial(ctx, cx - 1.2, tip_y - 0.8, 4.6, [(0, (1, 1, 1, 1)), (1, (0.50, 0.52, 0.55, 1))]))
        ctx.fill()

    nut = paint.layer(SWITCH_W, SWITCH_H, draw_nut)
    nut = paint.over(nut, paint.shadow(nut[..., 3], 1.5, 1.5, 2.0, 0.6))
    bat_shadow = paint.shadow(paint.layer(SWITCH_W, SWITCH_H, draw_bat_shadow)[..., 3], 1.4, 0, 0, 0.55)
    return paint.over(paint.layer(SWITCH_W, SWITCH_H, draw_bat), paint.over(bat_shadow, nut))


def switch():
    return paint.stack([_switch(False), _switch(True)])


# --- power push button --------------------------------------------------------------------

POWER_W, POWER_H = 96, 98


def _power(on):
    cx, cy = POWER_W / 2.0, POWER_H / 2.0 - 1.0
    r_bezel, r_cap = 38.0, 29.0
    press = 0.8 if on else 0.0

    def draw(ctx):
        _chrome_ring(ctx, cx, cy, r_bezel, r_cap + 3.0)
        # The well around the cap, with the lit ring of the on state.
        ctx.new_path()
        ctx.arc(cx, cy, r_cap + 3.0, 0, 2 * math.pi)
        ctx.set_source_rgba(0.03, 0.03, 0.035, 1)
        ctx.fill()
        if on:
            ctx.new_path()
            ctx.arc(cx, cy, r_cap + 1.6, 0, 2 * math.pi)
            ctx.set_line_width(2.6)
            ctx.set_source_rgba(*paint.RED, 1)
            ctx.stroke()
        # Cap: soft-touch black dome, lit from the upper left; pressed sits a little lower.
        ccx, ccy = cx + press * 0.4, cy + press
        ctx.new_path()
        ctx.arc(ccx, ccy, r_cap, 0, 2 * math.pi)
        ctx.set_source(_radial(ctx, ccx, ccy, r_cap,
                               [(0, (0.26, 0.27, 0.29, 1)), (0.7, (0.13, 0.135, 0.145, 1)),
                                (1, (0.06, 0.06, 0.065, 1))], -9.0, -11.0))
        ctx.fill()
        ctx.new_path()
        ctx.arc(ccx, ccy, r_cap - 0.7, math.pi * 1.05, math.pi * 1.6)
        ctx.set_line_width(1.2)
        ctx.set_source_rgba(1, 1, 1, 0.22)
        ctx.stroke()
        # Power symbol.
        colour = (1.0, 0.40, 0.26, 1) if on else paint.rgba(paint.PRINT_DIM, 0.9)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_width(3.4)
        ctx.new_path()
        ctx.arc(ccx, ccy + 1.0, 11.0, -math.pi / 2 + 0.62, 1.5 * math.pi - 0.62)
        ctx.set_source_rgba(*colour)
        ctx.stroke()
        ctx.move_to(ccx, ccy - 13.0)
        ctx.line_to(ccx, ccy - 1.5)
        ctx.stroke()

    top = _with_shadow(POWER_W, POWER_H, draw, blur=3.0, dx=2.0, dy=3.5, opacity=0.65)
    if on:
        def glow(ctx):
            ctx.arc(cx, cy + press, 17.0, 0, 2 * math.pi)
            ctx.set_source(_radial(ctx, cx, cy + press, 17.0, [(0, (1.0, 0.35, 0.2, 0.22)), (1, (1.0, 0.3, 0.2, 0.0))]))
            ctx.fill()
        top = paint.over(paint.layer(POWER_W, POWER_H, glow), top)
    return top


def power():
    return paint.stack([_power(False), _power(True)])


# --- preset buttons (28 x 28 states, shown at 21 x 21) ------------------------------------

BUTTON = 28


def _button(symbol, pressed):
    s = BUTTON

    def draw(ctx):
        inset = 1.5
        r = 5.0
        x0, y0, x1, y1 = inset, inset, s - inset, s - inset
        ctx.new_path()
        ctx.arc(x1 - r, y0 + r, r, -math.pi / 2, 0)
        ctx.arc(x1 - r, y1 - r, r, 0, math.pi / 2)
        ctx.arc(x0 + r, y1 - r, r, math.pi / 2, math.pi)
        ctx.arc(x0 + r, y0 + r, r, math.pi, 1.5 * math.pi)
        ctx.close_path()
        face = ([(0, (0.20, 0.21, 0.23, 1)), (1, (0.11, 0.115, 0.125, 1))] if not pressed
                else [(0, (0.07, 0.075, 0.08, 1)), (1, (0.13, 0.135, 0.145, 1))])
        ctx.set_source(_linear(0, y0, 0, y1, face))
        ctx.fill_preserve()
        ctx.set_line_width(1.0)
        ctx.set_source(_linear(0, y0, 0, y1, [(0, (1, 1, 1, 0.28 if not pressed else 0.05)),
                                              (1, (0, 0, 0, 0.6))]))
        ctx.stroke()

        colour = paint.rgba(paint.AMBER) if pressed else paint.rgba(paint.PRINT)
        ctx.set_source_rgba(*colour)
        c = s / 2.0 + (0.5 if pressed else 0.0)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        if symbol == "previous":
            ctx.move_to(c + 4.5, c - 6.5)
            ctx.line_to(c - 5.5, c)
            ctx.line_to(c + 4.5, c + 6.5)
            ctx.close_path()
            ctx.fill()
        elif symbol == "next":
            ctx.move_to(c - 4.5, c - 6.5)
            ctx.line_to(c + 5.5, c)
            ctx.line_to(c - 4.5, c + 6.5)
            ctx.close_path()
            ctx.fill()
        elif symbol == "save":
            # A diskette: body with a clipped corner, shutter at the top, label below.
            x, y, w = c - 7.5, c - 7.5, 15.0
            ctx.new_path()
            ctx.move_to(x, y)
            ctx.line_to(x + w - 3.5, y)
            ctx.line_to(x + w, y + 3.5)
            ctx.line_to(x + w, y + w)
            ctx.line_to(x, y + w)
            ctx.close_path()
            ctx.fill()
            ctx.set_source_rgba(*face[0][1]) if not pressed else ctx.set_source_rgba(0.08, 0.08, 0.09, 1)
            ctx.rectangle(x + 3.5, y + 0.8, 6.5, 4.2)
            ctx.fill()
            ctx.rectangle(x + 2.5, y + 8.2, 10.0, 5.6)
            ctx.fill()
            ctx.set_source_rgba(*colour)
            ctx.rectangle(x + 7.4, y + 1.6, 1.8, 2.6)
            ctx.fill()
        elif symbol == "delete":
            # A bin: lid with handle, tapered body with three ribs.
            ctx.set_line_width(1.8)
            ctx.move_to(c - 7.0, c - 5.0)
            ctx.line_to(c + 7.0, c - 5.0)
            ctx.stroke()
            ctx.move_to(c - 2.5, c - 5.0)
            ctx.line_to(c - 2.5, c - 7.5)
            ctx.line_to(c + 2.5, c - 7.5)
            ctx.line_to(c + 2.5, c - 5.0)
            ctx.stroke()
            ctx.move_to(c - 5.5, c - 3.0)
            ctx.line_to(c - 4.5, c + 7.5)
            ctx.line_to(c + 4.5, c + 7.5)
            ctx.line_to(c + 5.5, c - 3.0)
            ctx.close_path()
            ctx.stroke()
            ctx.set_line_width(1.3)
            for dx in (-2.2, 0.0, 2.2):
                ctx.move_to(c + dx, c - 0.8)
                ctx.line_to(c + dx * 0.9, c + 5.3)
            ctx.stroke()

    return paint.layer(s, s, draw)


def preset_button(symbol):
    return paint.stack([_button(symbol, False), _button(symbol, True)])


# --- level orbs ---------------------------------------------------------------------------

ORB_W, ORB_H = 55, 110
ORB_CENTRE = (27.5, 55.0)
ORB_RADIUS = 19.0


def _orb(level, side):
    """One orb frame: dark green glass at 0, fully lit at 1. side 'L' or 'R' mirrors the
    inner caustic towards the meter's centre; the light stays upper left on both."""
    cx, cy = ORB_CENTRE
    r = ORB_RADIUS
    lit = level ** 0.75
    dark, bright = np.asarray(paint.GREEN_DARK), np.asarray(paint.GREEN)
    core = dark + (bright - dark) * lit
    rim = dark * 0.6 + (bright * 0.55 - dark * 0.6) * lit
    hot = np.clip(core + 0.55 * lit ** 2, 0, 1)

    def draw(ctx):
        if lit > 0:
            ctx.arc(cx, cy, 27.0, 0, 2 * math.pi)
            ctx.set_source(_radial(ctx, cx, cy, 27.0, [(0, tuple(bright) + (0.55 * lit,)),
                                                       (0.72, tuple(bright) + (0.16 * lit,)),
                                                       (1, tuple(bright) + (0.0,))]))
            ctx.fill()
        ctx.new_path()
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source(_radial(ctx, cx, cy, r, [(0, tuple(hot) + (1,)), (0.55, tuple(core) + (1,)),
                                                (1, tuple(rim) + (1,))], 2.0, 3.0))
        ctx.fill()
        # Caustic: light gathered by the dome on the far side from the highlight.
        shift = 3.0 if side == "L" else -3.0
        ctx.new_path()
        ctx.save()
        ctx.translate(cx + shift, cy + 10.0)
        ctx.scale(9.0, 4.5)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source(_radial(ctx, cx + shift, cy + 10.0, 9.0, [(0, (0.75, 1.0, 0.78, 0.10 + 0.35 * lit)),
                                                                   (1, (0.6, 1.0, 0.65, 0.0))]))
        ctx.fill()
        # Specular window reflection, upper left.
        ctx.new_path()
        ctx.save()
        ctx.translate(cx - 6.0, cy - 8.0)
        ctx.rotate(-0.6)
        ctx.scale(7.5, 4.2)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source(_radial(ctx, cx - 6.0, cy - 8.0, 7.5, [(0, (1, 1, 1, 0.85)), (1, (1, 1, 1, 0.05))]))
        ctx.fill()

    return paint.layer(ORB_W, ORB_H, draw)


def orb_strip(side):
    return paint.stack([_orb(i / 128.0, side) for i in range(129)])


# --- gain-reduction needle ----------------------------------------------------------------

NEEDLE_W, NEEDLE_H = 250, 126


def _needle(frame):
    px, py = NEEDLE_PIVOT
    a = math.radians(needle_angle(frame))
    ux, uy = math.sin(a), -math.cos(a)
    r0, r1 = NEEDLE_HIDDEN, NEEDLE_LENGTH

    def shape(ctx, ox, oy):
        # Tapered blade: wider at the base, hairline at the tip.
        nx, ny = -uy, ux
        bx, by = px + ux * r0 + ox, py + uy * r0 + oy
        tx, ty = px + ux * r1 + ox, py + uy * r1 + oy
        ctx.move_to(bx + nx * 1.4, by + ny * 1.4)
        ctx.line_to(tx + nx * 0.45, ty + ny * 0.45)
        ctx.line_to(tx - nx * 0.45, ty - ny * 0.45)
        ctx.line_to(bx - nx * 1.4, by - ny * 1.4)
        ctx.close_path()

    def draw_shadow(ctx):
        shape(ctx, 2.5, 3.0)
        ctx.set_source_rgba(0, 0, 0, 1)
        ctx.fill()

    def draw(ctx):
        shape(ctx, 0, 0)
        ctx.set_source_rgba(0.07, 0.06, 0.05, 1)
        ctx.fill()
        # The last stretch of the blade is red, as on the studio meters it recalls.
        ctx.new_path()
        shape(ctx, 0, 0)
        ctx.clip()
        ctx.new_path()
        ctx.arc(px, py, r1 + 2, 0, 2 * math.pi)
        ctx.arc_negative(px, py, r1 - 14, 2 * math.pi, 0)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        ctx.set_source_rgba(*paint.RED, 1)
        ctx.fill()

    shadow = paint.layer(NEEDLE_W, NEEDLE_H, draw_shadow)
    shadow = paint.shadow(shadow[..., 3], 1.2, 0, 0, 0.28)
    return paint.over(paint.layer(NEEDLE_W, NEEDLE_H, draw), shadow)


def needle_strip():
    return paint.stack([_needle(i) for i in range(129)])
