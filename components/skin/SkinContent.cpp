/*
 * Turns a content file's text into a SkinContent and adds the rectangles from one layout section.
 * Parse reads the INI document through IniDocument, fills the [window] fields, then builds one
 * SkinChildContent per other section. ApplyLayout must run after Parse, since it only places
 * children Parse already created, matching entry keys to child names with SameProfileName.
 * ParseSkinNumbers checks every numeric value and Cut bounds every text, so values taken from a
 * file stay within the limits declared in SkinContent. ReadSkinFile supplies the text for either
 * step.
 */
#include "components/skin/SkinContent.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "platform/profile/IniDocument.h"

namespace zo {

namespace {

// Counts bytes, not characters: a 5000-byte text comes back with exactly kMaxTextBytes (1024)
// bytes.
std::string Cut(std::string text) {
    if (text.size() > SkinContent::kMaxTextBytes) {
        text.resize(SkinContent::kMaxTextBytes);
    }
    return text;
}

// Compares the kind word as INI names are compared, so "TOGGLE" also matches. An empty or unknown
// word gives nothing, and the caller then falls back to the name's prefix.
std::optional<SkinChildKind> KindFromWord(std::string_view word) {
    static constexpr std::pair<std::string_view, SkinChildKind> kKinds[] = {
        {"button", SkinChildKind::Button}, {"toggle", SkinChildKind::Toggle},
        {"tab", SkinChildKind::Tab},       {"check", SkinChildKind::Check},
        {"text", SkinChildKind::Text},     {"area", SkinChildKind::Area},
    };
    for (const auto& [text, kind] : kKinds) {
        if (SameProfileName(text, word)) {
            return kind;
        }
    }
    return std::nullopt;
}

// Keys read for each child's pictures. A key that is absent or empty adds no entry, so the
// pictures map holds only states that name a file.
constexpr std::pair<std::string_view, SkinState> kPictureKeys[] = {
    {"picture", SkinState::Normal},
    {"picture.hover", SkinState::Hover},
    {"picture.pressed", SkinState::Pressed},
    {"picture.selected", SkinState::Selected},
    {"picture.disabled", SkinState::Disabled},
};

}  // namespace

// Only the first character decides, so "#1" is a text and "x#" a button. Toggle never comes from a
// name, only from a kind word, and an empty name gives a button.
SkinChildKind KindFromName(std::string_view name) {
    if (name.empty()) {
        return SkinChildKind::Button;
    }
    switch (name.front()) {
        case '^':
            return SkinChildKind::Area;
        case '#':
            return SkinChildKind::Text;
        case '@':
            return SkinChildKind::Tab;
        case '%':
            return SkinChildKind::Check;
        default:
            return SkinChildKind::Button;
    }
}

std::optional<std::vector<int>> ParseSkinNumbers(std::string_view text, std::size_t count) {
    std::vector<int> numbers;
    // Each round reads one integer, then expects either the end of the text or a comma followed by
    // another integer. Traced: " 1 , 2 " with count 2 reads 1, skips the comma, reads 2 and ends.
    // "1,2," fails because the empty rest holds no integer, and "1 2" fails because "2" is not a
    // comma.
    while (true) {
        text = TrimBlanks(text);
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Checking the count before pushing rejects surplus numbers: with "1,2,3" and count 2, the
        // third read already sees two numbers. A value outside int range fails here too rather
        // than being clamped.
        if (error != std::errc{} || numbers.size() == count) {
            return std::nullopt;
        }
        // Negative values become 0 and large ones kMaxCoordinate; for example, -5 gives 0 and
        // 20000 gives 8192.
        numbers.push_back(std::clamp(value, 0, SkinContent::kMaxCoordinate));
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        text = TrimBlanks(text);
        if (text.empty()) {
            break;
        }
        if (text.front() != ',') {
            return std::nullopt;
        }
        text.remove_prefix(1);
    }
    if (numbers.size() != count) {
        return std::nullopt;
    }
    return numbers;
}

SkinContent SkinContent::Parse(std::string_view text) {
    SkinContent content;
    const auto document = IniDocument::Parse(text);
    auto value = [&](std::string_view section, std::string_view key) {
        return Cut(document.Value(section, key).value_or(""));
    };
    // The title is taken whenever the key exists, even with an empty value. The background keeps
    // "panel" when its key is missing or empty.
    if (document.Value("window", "title")) {
        content.title = value("window", "title");
    }
    if (auto background = document.Value("window", "background");
        background && !background->empty()) {
        content.background = Cut(*background);
    }
    // The header is clamped to [0, kMaxCoordinate] by ParseSkinNumbers and then capped at 400. An
    // unparsable value keeps the default of 40.
    if (auto header = document.Value("window", "header")) {
        if (auto numbers = ParseSkinNumbers(*header, 1)) {
            content.header = std::min((*numbers)[0], 400);
        }
    }
    // Missing keys leave empty names, which match no child, since sections with empty names are
    // skipped below.
    content.escape = value("window", "escape");
    content.drag = value("window", "drag");

    // Children keep the order SectionNames gives. [window], in any letter case, and an empty
    // section name are not children.
    for (const auto& section : document.SectionNames()) {
        if (SameProfileName(section, "window") || section.empty()) {
            continue;
        }
        // Stops rather than skips, so once kMaxChildren children exist, later sections are never
        // read, even valid ones.
        if (content.children.size() == kMaxChildren) {
            break;
        }
        SkinChildContent child;
        child.name = Cut(section);
        // An explicit kind word wins. For example, [odd] with "kind = nonsense" falls back to its
        // name and becomes a button.
        child.kind = KindFromWord(value(section, "kind")).value_or(KindFromName(child.name));
        child.icon = value(section, "icon");
        child.label = value(section, "label");
        child.tip = value(section, "tip");
        child.key = value(section, "key");
        child.align = value(section, "align");
        for (const auto& [key, state] : kPictureKeys) {
            if (auto file = value(section, key); !file.empty()) {
                child.pictures[state] = file;
            }
        }
        content.children.push_back(std::move(child));
    }
    return content;
}

namespace {

// The entries of one section of a layout file. Layout keys are child names,
// and text children's names begin with "#", so only ";" starts a comment
// here; otherwise the rules of IniDocument hold (blanks, case of section
// names, the first of repeated keys wins).
std::vector<std::pair<std::string, std::string>> LayoutEntries(std::string_view text,
                                                               std::string_view section) {
    std::vector<std::pair<std::string, std::string>> entries;
    bool inSection = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Removing the trailing '\r' after trimming makes CRLF files read like LF ones.
        if (!line.empty() && line.back() == '\r') {
            line = TrimBlanks(line.substr(0, line.size() - 1));
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        // A "[" line without "]" leaves the current section unchanged. A repeated header for the
        // wanted section turns reading back on, so its entries append to the earlier ones.
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close != std::string_view::npos) {
                inSection = SameProfileName(TrimBlanks(line.substr(1, close - 1)), section);
            }
            continue;
        }
        // Lines outside the wanted section and lines without '=' are dropped, as are lines whose
        // key is empty.
        const auto equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) {
            continue;
        }
        auto key = TrimBlanks(line.substr(0, equals));
        if (!key.empty()) {
            entries.emplace_back(std::string(key),
                                 std::string(TrimBlanks(line.substr(equals + 1))));
        }
    }
    return entries;
}

}  // namespace

void SkinContent::ApplyLayout(std::string_view layoutText, std::string_view section) {
    const auto entries = LayoutEntries(layoutText, section);
    // Returns the first entry whose key matches, so a repeated "lip" keeps its first rectangle.
    // Each lookup scans all entries.
    auto value = [&](std::string_view key) -> const std::string* {
        for (const auto& [name, text] : entries) {
            if (SameProfileName(name, key)) {
                return &text;
            }
        }
        return nullptr;
    };
    // A size or rectangle without exactly the right count of numbers leaves the earlier value, so
    // a child stays unplaced unless it has a valid entry.
    if (const auto* size = value("size")) {
        if (auto numbers = ParseSkinNumbers(*size, 2)) {
            width = (*numbers)[0];
            height = (*numbers)[1];
        }
    }
    for (auto& child : children) {
        if (const auto* place = value(child.name)) {
            if (auto numbers = ParseSkinNumbers(*place, 4)) {
                child.rect = SkinRect{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
            }
        }
    }
}

// Returns the first child whose name matches in any letter case. The pointer is valid only while
// children is not resized or reordered.
const SkinChildContent* SkinContent::Find(std::string_view name) const {
    for (const auto& child : children) {
        if (SameProfileName(child.name, name)) {
            return &child;
        }
    }
    return nullptr;
}

std::optional<std::string> ReadSkinFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Asks for one byte more than the limit, so a file of exactly kMaxFileBytes is read whole,
    // while a longer one yields a count above the limit and is refused.
    std::string text(SkinContent::kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets eof and fail but not bad, so only a real read error returns here.
    if (in.bad()) {
        return std::nullopt;
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > SkinContent::kMaxFileBytes) {
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

}  // namespace zo
