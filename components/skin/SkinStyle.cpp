/*
 * Draws the skin's vector look with QPainter: a fixed table of named glyphs, the window panel with
 * its optional title band, and child widgets in each of their states. Each glyph is a lambda that
 * strokes inside a 24-unit design box. DrawGlyph looks a name up, maps that box onto the largest
 * square centred in the target rectangle, sets a round-capped pen with no fill and runs the
 * lambda. DrawPanel, DrawChild and DrawHeaderChild take their colours from the one shared default
 * palette and reach glyphs only through DrawGlyph. Each function that draws wraps its work in save
 * and restore, so the caller's painter is left as it was.
 */
#include "components/skin/SkinStyle.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>
#include <functional>
#include <map>

namespace zo {

namespace {

// Glyphs are drawn in a 24 x 24 design box.
using GlyphPainter = std::function<void(QPainter&)>;

// Closed lip outline: two upper curves meet in a dip at (12, 8.5), and one lower curve runs from
// the right corner back to the left corner at (3, 12).
QPainterPath Lips() {
    QPainterPath path;
    path.moveTo(3, 12);
    path.cubicTo(6, 7, 9, 6.5, 12, 8.5);
    path.cubicTo(15, 6.5, 18, 7, 21, 12);
    path.cubicTo(17, 18, 7, 18, 3, 12);
    path.closeSubpath();
    return path;
}

// Closed speaker outline on the left half of the box: a box from x 3 to 7, then a cone widening
// out to x 12. Both "sound" and "sound-off" draw it first.
void Speaker(QPainter& p) {
    QPainterPath body;
    body.moveTo(3, 9.5);
    body.lineTo(7, 9.5);
    body.lineTo(12, 5);
    body.lineTo(12, 19);
    body.lineTo(7, 14.5);
    body.lineTo(3, 14.5);
    body.closeSubpath();
    p.drawPath(body);
}

// The table is a function-local static, built on the first call and shared by every later one.
// Lookups need the exact key string.
const std::map<QString, GlyphPainter>& Glyphs() {
    static const std::map<QString, GlyphPainter> glyphs = {
        {"mouth",
         [](QPainter& p) {
             p.drawPath(Lips());
             p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
         }},
        {"sound",
         [](QPainter& p) {
             Speaker(p);
             // Qt angles are in sixteenths of a degree, with 0 at three o'clock. Starting at -60°
             // and spanning 120° gives an arc facing right, which the speaker points toward. The
             // second, larger rectangle draws the outer wave.
             p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
             p.drawArc(QRectF(9, 5, 11, 14), -60 * 16, 120 * 16);
         }},
        {"sound-off",
         [](QPainter& p) {
             Speaker(p);
             // Two crossing diagonals in a 6 x 6 square to the right of the speaker.
             p.drawLine(QPointF(15, 9), QPointF(21, 15));
             p.drawLine(QPointF(21, 9), QPointF(15, 15));
         }},
        {"preview",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 2, 2);
             p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
             QPainterPath play;
             play.moveTo(10, 7.5);
             play.lineTo(15.5, 10.5);
             play.lineTo(10, 13.5);
             play.closeSubpath();
             p.drawPath(play);
         }},
        {"camera",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2.5, 7, 13, 10), 2, 2);
             QPainterPath lens;
             lens.moveTo(15.5, 10.5);
             lens.lineTo(21.5, 7.5);
             lens.lineTo(21.5, 16.5);
             lens.lineTo(15.5, 13.5);
             // The lens path is left open, so its left side is the body's right edge at x 15.5 and
             // is not stroked twice.
             p.drawPath(lens);
         }},
        {"eye",
         [](QPainter& p) {
             QPainterPath lid;
             lid.moveTo(2, 12);
             // Two quadratic curves with controls above and below the centre form the eye's
             // outline. The pupil is a circle of radius 3.2 at the centre.
             lid.quadTo(12, 2, 22, 12);
             lid.quadTo(12, 22, 2, 12);
             p.drawPath(lid);
             p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
         }},
        {"hide",
         [](QPainter& p) {
             // Down into the tray: a chevron over the bar the window goes to.
             p.drawLine(QPointF(7.5, 8), QPointF(12, 12.5));
             p.drawLine(QPointF(16.5, 8), QPointF(12, 12.5));
             p.drawLine(QPointF(5, 17.5), QPointF(19, 17.5));
         }},
        {"keyboard",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
             for (int row = 0; row < 2; ++row) {
                 for (int col = 0; col < 5; ++col) {
                     // Two rows of five dots: x runs 5.5, 8.75, 12, 15.25, 18.5 and y is 9.5 or
                     // 12.5. Under the round-capped pen, each point shows as a round dot as wide
                     // as the pen.
                     p.drawPoint(QPointF(5.5 + col * 3.25, 9.5 + row * 3));
                 }
             }
             p.drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
         }},
        {"faces",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2.5, 5, 19, 15), 2, 2);
             p.drawLine(QPointF(2.5, 8), QPointF(9, 8));
             p.drawEllipse(QPointF(12, 12.5), 2.6, 2.6);
             // The arc starts at 20° and spans 140° of an ellipse centred at (12, 18.7), so only
             // its upper part shows as shoulders under the head circle.
             p.drawArc(QRectF(7.5, 15.2, 9, 7), 20 * 16, 140 * 16);
         }},
        {"gear",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 3, 3);
             QPainterPath ring;
             // Eight teeth, 45° apart. Each tooth adds two outer points at ±12° on radius 9.5 and
             // then a valley point 22.5° on, at radius 7. For i = 0 these are about (21.3, 10.0),
             // (21.3, 14.0) and (18.5, 14.7); y grows downward, so positive angles turn clockwise
             // on screen.
             for (int i = 0; i < 8; ++i) {
                 const double a0 = (i * 45 - 12) * M_PI / 180;
                 const double a1 = (i * 45 + 12) * M_PI / 180;
                 const double a2 = (i * 45 + 22.5) * M_PI / 180;
                 const QPointF outer0(12 + 9.5 * std::cos(a0), 12 + 9.5 * std::sin(a0));
                 const QPointF outer1(12 + 9.5 * std::cos(a1), 12 + 9.5 * std::sin(a1));
                 const QPointF inner(12 + 7 * std::cos(a2), 12 + 7 * std::sin(a2));
                 // Only the first point starts the path; every later tooth continues it, and
                 // closeSubpath joins the last valley back to the first tooth.
                 if (i == 0) {
                     ring.moveTo(outer0);
                 } else {
                     ring.lineTo(outer0);
                 }
                 ring.lineTo(outer1);
                 ring.lineTo(inner);
             }
             ring.closeSubpath();
             p.drawPath(ring);
         }},
        {"plus",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
             p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
         }},
        {"pencil",
         [](QPainter& p) {
             QPainterPath pencil;
             pencil.moveTo(15.5, 4.5);
             pencil.lineTo(19.5, 8.5);
             pencil.lineTo(8.5, 19.5);
             pencil.lineTo(3.8, 20.2);
             pencil.lineTo(4.5, 15.5);
             pencil.closeSubpath();
             p.drawPath(pencil);
             p.drawLine(QPointF(13, 7), QPointF(17, 11));
         }},
        {"trash",
         [](QPainter& p) {
             p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
             p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.8));
             p.drawLine(QPointF(10, 3.8), QPointF(14, 3.8));
             p.drawLine(QPointF(14, 3.8), QPointF(14.5, 6.5));
             QPainterPath bin;
             bin.moveTo(6, 6.5);
             bin.lineTo(7.3, 20.5);
             bin.lineTo(16.7, 20.5);
             bin.lineTo(18, 6.5);
             // The bin is an open path with no top side; the lid line at y 6.5 closes it visually.
             p.drawPath(bin);
             p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
             p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
         }},
        {"help",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             QPainterPath hook;
             hook.moveTo(9.2, 9.5);
             hook.cubicTo(9.2, 5.8, 14.8, 5.8, 14.8, 9.3);
             hook.cubicTo(14.8, 11.5, 12, 11.6, 12, 14);
             p.drawPath(hook);
             // The dot of the question mark, made round by the pen's round cap.
             p.drawPoint(QPointF(12, 17.3));
         }},
        {"close",
         [](QPainter& p) {
             p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
             p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
         }},
        {"check",
         [](QPainter& p) {
             p.drawLine(QPointF(5, 12.5), QPointF(10, 17.5));
             p.drawLine(QPointF(10, 17.5), QPointF(19.5, 7));
         }},
        {"smile",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             p.drawPoint(QPointF(9, 10));
             p.drawPoint(QPointF(15, 10));
             // Starting at 200° and spanning 140° draws the lower part of the ellipse, a smiling
             // mouth below the eyes at y 10.
             p.drawArc(QRectF(7.5, 9, 9, 7.5), 200 * 16, 140 * 16);
         }},
        {"person",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 8.5), 4, 4);
             // Only the upper half of the 15 x 12 ellipse is drawn, from 0° to 180°, so the
             // shoulders end at (4.5, 20) and (19.5, 20) and stay inside the box.
             p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
         }},
        {"sliders",
         [](QPainter& p) {
             for (int i = 0; i < 3; ++i) {
                 const double x = 6 + i * 6;
                 p.drawLine(QPointF(x, 4), QPointF(x, 20));
                 // The three knobs sit at different heights: the first slider at y 14, the second
                 // at 8, the third at 11. The sliders stand at x 6, 12 and 18.
                 const double knob = i == 1 ? 8 : (i == 0 ? 14 : 11);
                 p.drawLine(QPointF(x - 2.5, knob), QPointF(x + 2.5, knob));
             }
         }},
        {"play",
         [](QPainter& p) {
             QPainterPath play;
             play.moveTo(8, 5);
             play.lineTo(19, 12);
             play.lineTo(8, 19);
             play.closeSubpath();
             p.drawPath(play);
         }},
        {"warning",
         [](QPainter& p) {
             QPainterPath sign;
             sign.moveTo(12, 3);
             sign.lineTo(22, 20.5);
             sign.lineTo(2, 20.5);
             sign.closeSubpath();
             p.drawPath(sign);
             p.drawLine(QPointF(12, 9), QPointF(12, 14));
             p.drawPoint(QPointF(12, 17.3));
         }},
        {"info",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             p.drawLine(QPointF(12, 11), QPointF(12, 17));
             p.drawPoint(QPointF(12, 7.5));
         }},
        {"error",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
             p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
         }},
    };
    return glyphs;
}

}  // namespace

const SkinPalette& DefaultPalette() {
    // Built once from the member defaults of SkinPalette. Every drawing function below reads this
    // one instance.
    static const SkinPalette palette;
    return palette;
}

bool HasGlyph(const QString& name) {
    // The map holds each key once, so count is 0 or 1.
    return Glyphs().count(name) != 0;
}

void DrawGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& ink) {
    const auto found = Glyphs().find(name);
    // Returns before save, so for an unknown name or an empty box the painter is left untouched
    // and nothing is drawn.
    if (found == Glyphs().end() || box.isEmpty()) {
        return;
    }
    // For a 40 x 30 box at (0, 0), side is 30. The origin moves to (5, 0) and the scale is 1.25,
    // so the glyph fills a 30 x 30 square centred across the box.
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The pen is set after scaling, so its 1.8-unit width scales with the glyph: at a scale of
    // 1.25 the stroke is 2.25 pixels.
    QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    found->second(painter);
    painter.restore();
}

void DrawPanel(QPainter& painter, const QRectF& rect, int header, const QString& title,
               double radius) {
    const auto& palette = DefaultPalette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel border on pixel centres, so it stays crisp and
    // inside rect.
    const QRectF outline = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient shade(outline.topLeft(), outline.bottomLeft());
    shade.setColorAt(0, palette.panelTop);
    shade.setColorAt(1, palette.panelBottom);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(shade);
    painter.drawRoundedRect(outline, radius, radius);
    // The band is the rounded outline intersected with a rectangle header pixels tall. Its top
    // corners follow the panel's radius while its lower edge stays straight.
    if (header > 0) {
        QPainterPath band;
        band.addRoundedRect(outline, radius, radius);
        QPainterPath top;
        top.addRect(QRectF(outline.left(), outline.top(), outline.width(), header));
        QLinearGradient blue(outline.topLeft(), QPointF(outline.left(), outline.top() + header));
        blue.setColorAt(0, palette.accent.lighter(112));
        blue.setColorAt(1, palette.accentDark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        painter.drawPath(band.intersected(top));
        QFont font = painter.font();
        font.setBold(true);
        // The title font is two fifths of the band height, with a floor of 11: a 40-pixel band
        // gives 16, and a 20-pixel band gives 8, raised to 11.
        font.setPixelSize(std::max(11, header * 2 / 5));
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The title sits 16 pixels in from each side, is vertically centred in the band and is
        // clipped to one line of the band's height.
        painter.drawText(QRectF(outline.left() + 16, outline.top(), outline.width() - 32, header),
                         Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    painter.restore();
}

void DrawChild(QPainter& painter, const QRectF& rect, SkinChildKind kind, SkinState state,
               bool focused, const QString& icon, const QString& label) {
    const auto& palette = DefaultPalette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel inset leaves room for the focus ring, which is drawn half a pixel outside this
    // box.
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    QColor fill = palette.chip;
    QColor border = palette.chipBorder;
    QColor ink = palette.ink;
    // The state picks fill, border and ink. Normal keeps the plain chip colours set above; only
    // Selected and Disabled change the ink.
    switch (state) {
        case SkinState::Hover:
            fill = palette.chipHover;
            border = palette.accent.lighter(150);
            break;
        case SkinState::Pressed:
            fill = palette.chipPressed;
            border = palette.accent;
            break;
        case SkinState::Selected:
            fill = palette.accent;
            border = palette.accentDark;
            ink = Qt::white;
            break;
        case SkinState::Disabled:
            fill = palette.chipDisabled;
            border = palette.chipBorder.lighter(110);
            ink = palette.inkDisabled;
            break;
        case SkinState::Normal:
            break;
    }
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);

    // A check is a square of at most 18 pixels at the left, vertically centred. When Selected it
    // is filled with the accent colour and carries a white check glyph inset by 2; its label
    // starts 8 pixels after the square.
    if (kind == SkinChildKind::Check) {
        const double side = std::min(18.0, box.height());
        const QRectF tick(box.left(), box.center().y() - side / 2, side, side);
        const bool on = state == SkinState::Selected;
        painter.setPen(QPen(on ? palette.accentDark : border, 1.2));
        painter.setBrush(on ? palette.accent
                            : (state == SkinState::Disabled ? fill : palette.chip));
        painter.drawRoundedRect(tick, 4, 4);
        if (on) {
            DrawGlyph(painter, "check", tick.adjusted(2, 2, -2, -2), Qt::white);
        }
        // The label colour is chosen here rather than from ink, so a selected check keeps a dark
        // label instead of white text.
        painter.setPen(state == SkinState::Disabled ? palette.inkDisabled : palette.ink);
        painter.drawText(box.adjusted(side + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    } else {
        // A tab becomes a pill with a radius of half its height; every other kind gets a corner
        // radius of 9.
        const double radius = kind == SkinChildKind::Tab ? box.height() / 2 : 9;
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        // Three layouts follow. A label goes beside the icon when there is no icon, or when both
        // exist but the box is under 52 pixels tall. A label goes below when both exist and the
        // box is at least 52 pixels tall. The icon appears alone when there is an icon and no
        // label.
        const bool labelBelow = !icon.isEmpty() && !label.isEmpty() && box.height() >= 52;
        if (icon.isEmpty() || (!label.isEmpty() && !labelBelow)) {
            QRectF textBox = box;
            if (!icon.isEmpty()) {
                // The icon is at most 20 pixels and sits 10 pixels from the left. The text starts
                // 6 pixels after it: in a 30-pixel-tall box, side is 20 and the text begins at
                // left + 36.
                const double side = std::min(box.height() - 10, 20.0);
                DrawGlyph(painter, icon,
                          QRectF(box.left() + 10, box.center().y() - side / 2, side, side), ink);
                textBox.setLeft(box.left() + 16 + side);
            }
            painter.setPen(ink);
            painter.drawText(textBox, Qt::AlignCenter, label);
        } else if (labelBelow) {
            // In a 60 x 60 box, side is min(60, 42) × 0.58 ≈ 24.4, placed 6 pixels from the top.
            // The label takes a 15-pixel strip 18 pixels above the bottom.
            const double side = std::min(box.width(), box.height() - 18) * 0.58;
            DrawGlyph(painter, icon, QRectF(box.center().x() - side / 2, box.top() + 6, side, side),
                      ink);
            painter.setPen(ink);
            QFont small = font;
            small.setPixelSize(11);
            painter.setFont(small);
            painter.drawText(QRectF(box.left(), box.bottom() - 18, box.width(), 15),
                             Qt::AlignCenter, label);
        } else {
            // An icon alone fills 62% of the shorter side: a 48 x 48 rect gives a 46-pixel box and
            // a glyph of about 28.5 pixels.
            const double side = std::min(box.width(), box.height()) * 0.62;
            DrawGlyph(painter, icon,
                      QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                      ink);
        }
    }
    if (focused) {
        painter.setPen(QPen(palette.focus, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring uses the same radius as the chip, so it follows the chip's outline.
        const double radius = kind == SkinChildKind::Tab ? box.height() / 2 : 9;
        painter.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
    painter.restore();
}

void DrawHeaderChild(QPainter& painter, const QRectF& rect, SkinState state, bool focused,
                     const QString& icon) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    // The fill is a fully transparent white that only lights up with alpha. Focus is tested before
    // Pressed and Selected, so a focused button that is also pressed gets the lighter alpha of 46.
    QColor fill(255, 255, 255, 0);
    if (state == SkinState::Hover || focused) {
        fill.setAlpha(46);
    } else if (state == SkinState::Pressed || state == SkinState::Selected) {
        fill.setAlpha(80);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 7, 7);
    const double side = std::min(box.width(), box.height()) * 0.7;
    DrawGlyph(painter, icon,
              QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
              state == SkinState::Disabled ? QColor(255, 255, 255, 110) : QColor(Qt::white));
    painter.restore();
}

}  // namespace zo
