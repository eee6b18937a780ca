#pragma once

// The content of a skinned window: what it shows, read from a content file
// (".cnt"), and where each piece sits, read from a layout section of an INI
// file.
//
// Content file
// ------------
// An INI text (see platform/profile/IniDocument.h for blanks, quotes,
// comments and letter case). Section [window] describes the window itself;
// every other section is one child, named by the section:
//
//   [window]
//   title      = text of the window's title band and of its task entry
//   background = panel | a picture file (PNG, JPEG, BMP) beside the content
//                file, stretched over the window; "panel" (the default)
//                draws the skin's own vector panel
//   header     = height of the title band in pixels (0: none; default 40)
//   escape     = the child whose click the Escape key stands for
//   drag       = the child by which the user drags the window
//
//   [lip]                     ; one child
//   kind    = button | toggle | tab | check | text | area
//             (default from the name: "^x" area, "#x" text, "@x" tab,
//             "%x" check, anything else a button)
//   icon    = a glyph of the skin's vector set (SkinStyle.h)
//   label   = a text drawn on the child (buttons, tabs, checks, texts)
//   tip     = the tooltip
//   key     = a key sequence that clicks the child ("L", "Ctrl+P", "F1")
//   picture = a picture file beside the content file for the normal state;
//   picture.hover, picture.pressed, picture.selected, picture.disabled
//             replace it in those states (a missing one falls back to
//             "picture", and a child without pictures is drawn as vectors)
//   align   = left | center | right (texts)
//
// Layout section
// --------------
// In the layout INI file, the section the window is created with holds
//   size = width, height          the window's size
//   NAME = x, y, width, height    each child's rectangle
// in pixels at 100 % scale; a child without a rectangle is not shown. Since
// text children's names begin with "#", only ";" starts a comment line in a
// layout section.
//
// Limits: a content or layout file of more than kMaxFileBytes is refused, at
// most kMaxChildren children are read, names and texts are cut to
// kMaxTextBytes, and every coordinate is clamped to [0, kMaxCoordinate].

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

struct SkinRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const SkinRect&, const SkinRect&) = default;
};

enum class SkinChildKind { Button, Toggle, Tab, Check, Text, Area };

enum class SkinState { Normal, Hover, Pressed, Selected, Disabled };

struct SkinChildContent {
    std::string name;
    SkinChildKind kind = SkinChildKind::Button;
    std::string icon;
    std::string label;
    std::string tip;
    std::string key;
    std::string align;
    // Picture file names by state, as written (relative to the content file).
    std::map<SkinState, std::string> pictures;
    std::optional<SkinRect> rect;  // from the layout
};

struct SkinContent {
    static constexpr std::size_t kMaxFileBytes = 256 * 1024;
    static constexpr std::size_t kMaxChildren = 256;
    static constexpr std::size_t kMaxTextBytes = 1024;
    static constexpr int kMaxCoordinate = 8192;

    std::string title;
    std::string background = "panel";
    int header = 40;
    std::string escape;
    std::string drag;
    int width = 0;                           // from the layout
    int height = 0;                          // from the layout
    std::vector<SkinChildContent> children;  // in file order (also the Tab order)

    // Parses a content file's text. Never fails: what is not understood is
    // left out.
    static SkinContent Parse(std::string_view text);
    // Takes the size and the children's rectangles from `section` of a layout
    // file's text.
    void ApplyLayout(std::string_view layoutText, std::string_view section);

    const SkinChildContent* Find(std::string_view name) const;
};

// The kind a child has when its section says none.
SkinChildKind KindFromName(std::string_view name);

// Reads a whole file of at most SkinContent::kMaxFileBytes; nothing when it
// is missing, unreadable or larger.
std::optional<std::string> ReadSkinFile(const std::string& path);

// "x, y, w, h" (or "w, h" with `count` 2): the numbers, clamped; nothing
// when the text does not hold exactly that many integers.
std::optional<std::vector<int>> ParseSkinNumbers(std::string_view text, std::size_t count);

}  // namespace zo
