#pragma once

// The skin's own look: the palette, the window panel and a set of vector
// glyphs, all drawn with QPainter so they stay sharp at any scale. Content
// files name glyphs with "icon = NAME"; skins made of pictures do not need
// any of this.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "components/skin/SkinContent.h"

namespace zo {

struct SkinPalette {
    QColor ink{0x2B, 0x3A, 0x55};
    QColor inkSoft{0x5D, 0x6B, 0x82};
    QColor inkDisabled{0xA9, 0xB1, 0xBD};
    QColor accent{0x2F, 0x6F, 0xD6};
    QColor accentDark{0x24, 0x57, 0xAD};
    QColor panelTop{0xF8, 0xFA, 0xFD};
    QColor panelBottom{0xE4, 0xEA, 0xF4};
    QColor border{0xB8, 0xC4, 0xD6};
    QColor chip{0xFF, 0xFF, 0xFF};
    QColor chipHover{0xEC, 0xF3, 0xFF};
    QColor chipPressed{0xD6, 0xE4, 0xFA};
    QColor chipDisabled{0xF1, 0xF3, 0xF6};
    QColor chipBorder{0xC9, 0xD3, 0xE3};
    QColor focus{0xF2, 0xA9, 0x00};
    QColor area{0x1E, 0x25, 0x33};
};

const SkinPalette& DefaultPalette();

// Whether `name` is a glyph of the set.
bool HasGlyph(const QString& name);

// Draws glyph `name` fitted into `box` (kept square, centred) in `ink`.
// Unknown names draw nothing.
void DrawGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& ink);

// The window panel: rounded, softly shaded, with a title band of `header`
// pixels carrying `title` (none when header is 0).
void DrawPanel(QPainter& painter, const QRectF& rect, int header, const QString& title,
               double radius = 0);

// A child drawn as vectors in a state: buttons and toggles as rounded chips
// with their glyph (and label beneath when there is room), tabs as pills,
// checks as a box with a label.
void DrawChild(QPainter& painter, const QRectF& rect, SkinChildKind kind, SkinState state,
               bool focused, const QString& icon, const QString& label);

// A button that sits on the title band: flat, white, lit when hovered.
void DrawHeaderChild(QPainter& painter, const QRectF& rect, SkinState state, bool focused,
                     const QString& icon);

}  // namespace zo
