# The project's prompt font: every key name and controller button that binding texts and hint
# bars show, drawn here as strokes and shapes and compiled by FontForge into a TrueType face of
# the family "promptfont". Run by the build: fontforge -lang=py -script build_promptfont.py OUT
#
# Units are font units (1000 an em, baseline at 0, ascent 800, descent 200). Strokes are open
# polylines that FontForge widens with round caps and joins; "q" segments are quadratic curves,
# flattened here. Icons are 1000 wide and sit in the box x 60..940, y -120..760.

import math
import sys

import fontforge
import psMat

EM = 1000
ICON = 1000

# The stroke letters and digits, on a 700-unit cap height. Each entry: width, then strokes; a
# stroke is a list of points and ("q", control, end) curves.
def q(control, end):
    return ("q", control, end)


def ellipse(cx, cy, rx, ry, start=0.0, end=360.0, steps=48):
    points = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        points.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return points


LETTERS = {
    "A": (500, [[(0, 0), (250, 700), (500, 0)], [(95, 260), (405, 260)]]),
    "B": (470, [[(0, 0), (0, 700), (290, 700), q((430, 700), (430, 535)), q((430, 370), (290, 370)), (0, 370)],
                [(290, 370), q((470, 370), (470, 185)), q((470, 0), (290, 0)), (0, 0)]]),
    "C": (500, [ellipse(270, 350, 260, 350, 45, 315)]),
    "D": (480, [[(0, 0), (0, 700), (200, 700), q((480, 700), (480, 350)), q((480, 0), (200, 0)), (0, 0)]]),
    "E": (440, [[(440, 700), (0, 700), (0, 0), (440, 0)], [(0, 360), (370, 360)]]),
    "F": (430, [[(430, 700), (0, 700), (0, 0)], [(0, 360), (370, 360)]]),
    "G": (520, [ellipse(270, 350, 260, 350, 45, 360) + [(300, 350)]]),
    "H": (480, [[(0, 0), (0, 700)], [(480, 0), (480, 700)], [(0, 360), (480, 360)]]),
    "I": (300, [[(150, 0), (150, 700)], [(0, 700), (300, 700)], [(0, 0), (300, 0)]]),
    "J": (420, [[(420, 700), (420, 200), q((420, 0), (210, 0)), q((0, 0), (0, 180))]]),
    "K": (480, [[(0, 0), (0, 700)], [(460, 700), (0, 250)], [(150, 400), (480, 0)]]),
    "L": (420, [[(0, 700), (0, 0), (420, 0)]]),
    "M": (560, [[(0, 0), (0, 700), (280, 250), (560, 700), (560, 0)]]),
    "N": (480, [[(0, 0), (0, 700), (480, 0), (480, 700)]]),
    "O": (540, [ellipse(270, 350, 270, 350)]),
    "P": (460, [[(0, 0), (0, 700), (290, 700), q((460, 700), (460, 520)), q((460, 340), (290, 340)), (0, 340)]]),
    "Q": (540, [ellipse(270, 350, 270, 350), [(300, 170), (540, -40)]]),
    "R": (470, [[(0, 0), (0, 700), (290, 700), q((460, 700), (460, 520)), q((460, 340), (290, 340)), (0, 340)],
                [(250, 340), (470, 0)]]),
    "S": (460, [[(440, 600), q((400, 700), (240, 700)), q((30, 700), (30, 540)), q((30, 390), (230, 360)),
                 q((460, 320), (460, 170)), q((460, 0), (230, 0)), q((70, 0), (10, 100))]]),
    "T": (500, [[(0, 700), (500, 700)], [(250, 700), (250, 0)]]),
    "U": (480, [[(0, 700), (0, 240), q((0, 0), (240, 0)), q((480, 0), (480, 240)), (480, 700)]]),
    "V": (500, [[(0, 700), (250, 0), (500, 700)]]),
    "W": (660, [[(0, 700), (160, 0), (330, 560), (500, 0), (660, 700)]]),
    "X": (480, [[(0, 700), (480, 0)], [(0, 0), (480, 700)]]),
    "Y": (500, [[(0, 700), (250, 360), (500, 700)], [(250, 360), (250, 0)]]),
    "Z": (470, [[(20, 700), (460, 700), (0, 0), (470, 0)]]),
    "0": (460, [ellipse(230, 350, 230, 350)]),
    "1": (400, [[(60, 560), (230, 700), (230, 0)], [(60, 0), (400, 0)]]),
    "2": (450, [[(30, 560), q((70, 700), (230, 700)), q((430, 700), (430, 520)), q((430, 400), (280, 290)),
                 (10, 0), (450, 0)]]),
    "3": (450, [[(30, 640), q((110, 700), (230, 700)), q((420, 700), (420, 540)), q((420, 370), (190, 370))],
                [(190, 370), q((450, 370), (450, 185)), q((450, 0), (225, 0)), q((80, 0), (10, 80))]]),
    "4": (470, [[(340, 0), (340, 700), (0, 210), (470, 210)]]),
    "5": (450, [[(420, 700), (60, 700), (30, 390), q((110, 440), (230, 440)), q((450, 440), (450, 220)),
                 q((450, 0), (225, 0)), q((80, 0), (10, 80))]]),
    "6": (460, [[(400, 650), q((330, 700), (240, 700)), q((20, 700), (20, 300)), q((20, 0), (235, 0)),
                 q((450, 0), (450, 215)), q((450, 430), (235, 430)), q((50, 430), (20, 260))]]),
    "7": (450, [[(0, 700), (450, 700), (150, 0)]]),
    "8": (460, [ellipse(230, 535, 175, 165), ellipse(230, 185, 215, 185)]),
    "9": (460, [[(60, 50), q((130, 0), (220, 0)), q((440, 0), (440, 400)), q((440, 700), (225, 700)),
                 q((10, 700), (10, 485)), q((10, 270), (225, 270)), q((410, 270), (440, 440))]]),
}

LETTER_STROKE = 90


def flatten(stroke, steps=10):
    """A stroke's points with its curves sampled."""
    points = []
    for item in stroke:
        if isinstance(item, tuple) and len(item) == 3 and item[0] == "q":
            _, (cx, cy), (ex, ey) = item
            sx, sy = points[-1]
            for i in range(1, steps + 1):
                t = i / steps
                points.append(((1 - t) ** 2 * sx + 2 * (1 - t) * t * cx + t * t * ex,
                               (1 - t) ** 2 * sy + 2 * (1 - t) * t * cy + t * t * ey))
        else:
            points.append(item)
    return points


def signed_area(contour):
    """Positive for a counter-clockwise contour, by its on-curve points."""
    points = [(p.x, p.y) for p in contour if p.on_curve]
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def area_of(contour):
    x0, y0, x1, y1 = contour.boundingBox()
    return (x1 - x0) * (y1 - y0)


class Glyph:
    """One glyph drawn as a union of stroked polylines and filled shapes."""

    def __init__(self, font, code, width):
        self.font = font
        self.glyph = font.createChar(code, "uni%04X" % code if code > 0x7F else fontforge.nameFromUnicode(code))
        self.glyph.width = width
        self.scratch = font.createChar(-1, "scratch")

    def stroke(self, polylines, width, closed=False):
        self.scratch.clear()
        pen = self.scratch.glyphPen()
        for line in polylines:
            points = flatten(line)
            pen.moveTo(points[0])
            for point in points[1:]:
                pen.lineTo(point)
            if closed:
                pen.closePath()
            else:
                pen.endPath()
        pen = None
        self.scratch.stroke("circular", width, "round", "round", removeoverlap="none")
        # Strokes that overlap must wind alike, or the overlap cancels out: an open stroke's
        # outline runs clockwise, a closed stroke's ring clockwise outside and back inside.
        contours = list(self.scratch.foreground)
        for contour in contours:
            if closed and contour is not max(contours, key=area_of):
                wanted = False
            else:
                wanted = True
            if signed_area(contour) > 0 if wanted else signed_area(contour) < 0:
                contour.reverseDirection()
            layer = fontforge.layer()
            layer += contour
            self.glyph.foreground = self.glyph.foreground + layer

    def fill(self, polygon):
        pen = self.glyph.glyphPen(replace=False)
        points = flatten(polygon)
        # Clockwise, as TrueType's filled contours run (and as FontForge's strokes come out).
        area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
        if area > 0:
            points.reverse()
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
        pen = None

    # The parts stay overlapping contours of one direction (TrueType fills their union); merging
    # them, or letting FontForge guess directions, is slow and trips over the widened curves.
    def finish(self):
        self.glyph.round()


def transform(polylines, scale, dx, dy):
    return [[(x * scale + dx, y * scale + dy) for (x, y) in flatten(line)] for line in polylines]


def text_strokes(text, scale, cx, cy, gap=110):
    """The letters of `text` scaled and centred on (cx, cy), as polylines."""
    width = sum(LETTERS[c][0] for c in text) + gap * (len(text) - 1)
    x = cx - width * scale / 2
    y = cy - 350 * scale
    out = []
    for c in text:
        w, strokes = LETTERS[c]
        out += transform(strokes, scale, x, y)
        x += (w + gap) * scale
    return out


def text_scale(text, room, largest):
    width = sum(LETTERS[c][0] for c in text) + 110 * (len(text) - 1)
    return min(largest, room / width)


def rounded_rect(x0, y0, x1, y1, r, steps=8):
    points = []
    for (cx, cy, a0) in ((x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180), (x1 - r, y0 + r, 270)):
        for i in range(steps + 1):
            a = math.radians(a0 + 90 * i / steps)
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r, 0, 360, 48)[:-1]


def closed(points):
    return points + [points[0]]


def triangle(cx, cy, size, direction):
    """A filled arrowhead pointing up, right, down or left."""
    h = size
    base = {"up": [(-h, -h * 0.6), (h, -h * 0.6), (0, h * 0.9)],
            "down": [(-h, h * 0.6), (h, h * 0.6), (0, -h * 0.9)],
            "right": [(-h * 0.6, -h), (-h * 0.6, h), (h * 0.9, 0)],
            "left": [(h * 0.6, -h), (h * 0.6, h), (-h * 0.9, 0)]}[direction]
    return [(cx + x, cy + y) for (x, y) in base]


# Keyboard keys ---------------------------------------------------------------------------------

KEY_OUTLINE = 70
KEY_BOX = (70, -110, 930, 750)
KEY_CENTRE = (500, 320)


def keycap(g):
    x0, y0, x1, y1 = KEY_BOX
    g.stroke([closed(rounded_rect(x0, y0, x1, y1, 130))], KEY_OUTLINE)


def key_with_text(font, code, text, largest=0.62):
    g = Glyph(font, code, ICON)
    keycap(g)
    scale = text_scale(text, 640, largest)
    g.stroke(text_strokes(text, scale, *KEY_CENTRE), max(40, LETTER_STROKE * scale * 1.1))
    g.finish()


def key_with(font, code, draw):
    g = Glyph(font, code, ICON)
    keycap(g)
    draw(g)
    g.finish()


def arrow_line(g, points, head_direction, width=60):
    g.stroke([points], width)
    x, y = points[-1]
    g.fill(triangle(x, y, 90, head_direction))


def build_keys(font):
    for i, c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ"):
        key_with_text(font, 0xFF21 + i, c)
    for d in range(10):
        key_with_text(font, 0xFF10 + d, str(d))
    for n in range(1, 13):
        key_with_text(font, 0x2460 + n - 1, "F%d" % n, 0.5)
    for code, text in ((0x242C, "CAPS"), (0x242F, "ESC"), (0x2430, "PRT"), (0x2431, "SCR"), (0x2433, "NUM"),
                       (0x2434, "INS"), (0x2435, "HOME"), (0x2437, "DEL"), (0x2438, "END")):
        key_with_text(font, code, text, 0.5)
    cx, cy = KEY_CENTRE
    # Tab: an arrow to a bar.
    key_with(font, 0x242B, lambda g: (arrow_line(g, [(230, cy), (680, cy)], "right"),
                                     g.stroke([[(780, cy - 150), (780, cy + 150)]], 60)))
    # Backspace: an arrow to the left.
    key_with(font, 0x242D, lambda g: arrow_line(g, [(760, cy), (300, cy)], "left"))
    # Return: down, then to the left.
    key_with(font, 0x242E, lambda g: arrow_line(g, [(740, 560), (740, 200), (330, 200)], "left"))
    # Pause: two bars.
    key_with(font, 0x2432, lambda g: (g.fill(rounded_rect(350, 110, 450, 530, 20)),
                                     g.fill(rounded_rect(550, 110, 650, 530, 20))))
    # Page up and down: "PG" over an arrow.
    for code, direction in ((0x2436, "up"), (0x2439, "down")):
        def page(g, direction=direction):
            g.stroke(text_strokes("PG", 0.36, cx, 470), 42)
            g.fill(triangle(cx, 130, 110, direction))
        key_with(font, code, page)
    # Space: a bracket open at the top.
    key_with(font, 0x243A, lambda g: g.stroke([[(230, 330), (230, 170), (770, 170), (770, 330)]], 60))
    # Shift: an outlined arrow up.
    key_with(font, 0x2429, lambda g: g.stroke([closed([(500, 620), (760, 340), (620, 340), (620, 60), (380, 60),
                                                        (380, 340), (240, 340)])], 50))
    # The arrow keys.
    for code, direction in ((0x23F4, "left"), (0x23F5, "right"), (0x23F6, "up"), (0x23F7, "down")):
        key_with(font, code, lambda g, direction=direction: g.fill(triangle(cx, cy, 190, direction)))


# Controller buttons ----------------------------------------------------------------------------

PAD_CENTRE = (500, 320)
OUTLINE = 70


def icon(font, code, draw):
    g = Glyph(font, code, ICON)
    draw(g)
    g.finish()
    # At text sizes the shapes read best as large as the box allows: each is scaled about its
    # middle to fill the keycaps' box, the same for all so that none is taller than the keys.
    x0, y0, x1, y1 = g.glyph.boundingBox()
    scale = min(1.3, (KEY_BOX[2] - KEY_BOX[0]) / (x1 - x0), (KEY_BOX[3] - KEY_BOX[1]) / (y1 - y0))
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    g.glyph.transform(psMat.compose(psMat.translate(-cx, -cy),
                                    psMat.compose(psMat.scale(scale), psMat.translate(500, KEY_CENTRE[1]))))
    g.glyph.round()


def face_buttons(g, lit):
    cx, cy = PAD_CENTRE
    for name, (dx, dy) in (("north", (0, 260)), ("east", (260, 0)), ("south", (0, -260)), ("west", (-260, 0))):
        if name == lit:
            g.fill(circle(cx + dx, cy + dy, 150))
        else:
            g.stroke([closed(circle(cx + dx, cy + dy, 125))], OUTLINE)


def dpad(g, lit):
    cx, cy = PAD_CENTRE
    a, r = 130, 380  # half the arm's width, the arm's reach
    outline = [(cx - a, cy + r), (cx + a, cy + r), (cx + a, cy + a), (cx + r, cy + a), (cx + r, cy - a),
               (cx + a, cy - a), (cx + a, cy - r), (cx - a, cy - r), (cx - a, cy - a), (cx - r, cy - a),
               (cx - r, cy + a), (cx - a, cy + a)]
    g.stroke([closed(outline)], OUTLINE)
    inner = 60
    arm = {"up": [(cx - a + inner, cy + a + 20), (cx + a - inner, cy + a + 20), (cx + a - inner, cy + r - inner),
                  (cx - a + inner, cy + r - inner)],
           "down": [(cx - a + inner, cy - a - 20), (cx + a - inner, cy - a - 20), (cx + a - inner, cy - r + inner),
                    (cx - a + inner, cy - r + inner)],
           "right": [(cx + a + 20, cy - a + inner), (cx + a + 20, cy + a - inner), (cx + r - inner, cy + a - inner),
                     (cx + r - inner, cy - a + inner)],
           "left": [(cx - a - 20, cy - a + inner), (cx - a - 20, cy + a - inner), (cx - r + inner, cy + a - inner),
                    (cx - r + inner, cy - a + inner)]}[lit]
    g.fill(arm)


def stick(g, side, direction=None, pressed=False):
    cx, cy = PAD_CENTRE
    r = 230 if direction else 320
    g.stroke([closed(circle(cx, cy, r))], OUTLINE)
    if pressed:
        g.stroke([closed(circle(cx, cy, r - 100))], 30)
    g.stroke(text_strokes(side, 0.42, cx, cy), 48)
    if direction:
        reach = r + 150
        offset = {"up": (0, reach), "down": (0, -reach), "right": (reach, 0), "left": (-reach, 0)}[direction]
        g.fill(triangle(cx + offset[0], cy + offset[1], 110, direction))


def shoulder(g, side):
    # A bumper: a bar with a rounded top edge.
    top = [(170, 250), (170, 420)] + ellipse(500, 420, 330, 150, 180, 0, 24)[1:] + [(830, 250)]
    g.stroke([closed(top)], OUTLINE)
    g.stroke(text_strokes(side + "B", 0.34, 500, 380), 40)


def trigger(g, side, negative):
    shape = [(280, -60), (280, 430)] + ellipse(500, 430, 220, 300, 180, 0, 24)[1:] + [(720, -60)]
    g.stroke([closed(shape)], OUTLINE)
    g.stroke(text_strokes(side + "T", 0.3, 500, 330), 38)
    if negative:
        g.stroke([[(380, 60), (620, 60)]], 50)


def pill(g):
    g.stroke([closed(rounded_rect(180, 150, 820, 490, 170))], OUTLINE)


def build_controller(font):
    for code, lit in ((0x21A7, "south"), (0x21A6, "east"), (0x21A4, "west"), (0x21A5, "north")):
        icon(font, code, lambda g, lit=lit: face_buttons(g, lit))
    for code, lit in ((0x219F, "up"), (0x21A1, "down"), (0x219E, "left"), (0x21A0, "right")):
        icon(font, code, lambda g, lit=lit: dpad(g, lit))
    # Back: a pill holding two windows; Start: a pill holding three lines; Guide: a ringed dot.
    icon(font, 0x21FA, lambda g: (pill(g), g.stroke([closed(rounded_rect(330, 250, 500, 390, 20)),
                                                     closed(rounded_rect(430, 290, 620, 420, 20))], 34)))
    icon(font, 0x21FB, lambda g: (pill(g), g.stroke([[(370, 400), (630, 400)], [(370, 320), (630, 320)],
                                                     [(370, 240), (630, 240)]], 40)))
    icon(font, 0x21F9, lambda g: (g.stroke([closed(circle(500, 320, 360))], OUTLINE), g.fill(circle(500, 320, 170))))
    icon(font, 0x21BA, lambda g: stick(g, "L", pressed=True))
    icon(font, 0x21BB, lambda g: stick(g, "R", pressed=True))
    icon(font, 0x2198, lambda g: shoulder(g, "L"))
    icon(font, 0x2199, lambda g: shoulder(g, "R"))
    # Misc 1 (share or capture): a small square holding a dot.
    icon(font, 0x21E5, lambda g: (g.stroke([closed(rounded_rect(300, 120, 700, 520, 80))], OUTLINE),
                                  g.fill(circle(500, 320, 100))))
    for n, code in enumerate((0x2276, 0x2277, 0x2278, 0x2279), start=1):
        def paddle(g, n=n):
            g.stroke([closed(rounded_rect(300, -80, 700, 720, 200))], OUTLINE)
            g.stroke(text_strokes("P%d" % n, 0.3, 500, 320), 38)
        icon(font, code, paddle)
    # Touchpad: a wide pad with a fingertip.
    icon(font, 0x21E7, lambda g: (g.stroke([closed(rounded_rect(90, 80, 910, 560, 90))], OUTLINE),
                                  g.fill(circle(500, 320, 70))))
    for side, codes in (("L", (0x21BC, 0x21BE, 0x21C0, 0x21C2)), ("R", (0x21BD, 0x21BF, 0x21C1, 0x21C3))):
        for code, direction in zip(codes, ("left", "up", "right", "down")):
            icon(font, code, lambda g, side=side, direction=direction: stick(g, side, direction))
    icon(font, 0x2196, lambda g: trigger(g, "L", False))
    icon(font, 0x2197, lambda g: trigger(g, "R", False))
    icon(font, 0x21DC, lambda g: trigger(g, "L", True))
    icon(font, 0x21DD, lambda g: trigger(g, "R", True))


# Plain letters and digits, for texts such as "F13" and "UNKNOWN" -------------------------------

def build_plain(font):
    space = font.createChar(0x20, "space")
    space.width = 300
    for c, (width, strokes) in LETTERS.items():
        g = Glyph(font, ord(c), width + 2 * 60 + LETTER_STROKE)
        g.stroke(transform(strokes, 1.0, 60 + LETTER_STROKE / 2, 0), LETTER_STROKE)
        g.finish()


def main():
    out = sys.argv[1]
    font = fontforge.font()
    font.em = EM
    font.ascent = 800
    font.descent = 200
    font.familyname = "promptfont"
    font.fontname = "promptfont"
    font.fullname = "promptfont"
    font.weight = "Regular"
    font.copyright = "Drawn for Velorix Vantorized."
    font.os2_weight = 400
    notdef = font.createChar(-1, ".notdef")
    notdef.width = 600
    build_plain(font)
    build_keys(font)
    build_controller(font)
    font.removeGlyph("scratch")
    for metric in ("os2_winascent", "os2_typoascent", "hhea_ascent"):
        setattr(font, metric, 900)
    for metric in ("os2_windescent",):
        setattr(font, metric, 300)
    font.os2_typodescent = -300
    font.hhea_descent = -300
    font.os2_typolinegap = 0
    font.hhea_linegap = 0
    font.generate(out)


main()
