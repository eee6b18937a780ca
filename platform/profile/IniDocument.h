#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

// The text of an INI profile file, held line by line so that a change rewrites only
// the line it concerns and every other line (comments, blank lines, lines that are not
// understood, the file's line endings) comes back byte for byte.
//
// How lines are understood:
// - "[name]" opens a section; blanks around the name are dropped and text after the
//   closing bracket is ignored. A line starting with "[" without a closing "]" is not
//   understood.
// - "key=value" inside a section is an entry. Blanks (spaces and tabs) around the key
//   and around the value are dropped; then, when the value is at least two characters
//   long and starts and ends with the same quote character (' or "), that one pair of
//   quotes is dropped as well. Everything else in the value is kept as it stands:
//   there is no escape syntax and no comment after a value.
// - Lines starting with ";" or "#", blank lines, entries before the first section,
//   lines without "=" and lines with an empty key are kept but otherwise ignored.
// - Section and key names are compared without regard to ASCII letter case.
// - A section name may appear more than once; its sections then act as one, in file
//   order: a key is read from, and written to, its first occurrence, and a new key
//   goes into the first section of that name.
class IniDocument {
public:
    static IniDocument Parse(std::string_view text);
    std::string Serialize() const;

    // Every section name once, in the order of first appearance.
    std::vector<std::string> SectionNames() const;
    // Every key of the named section once, in file order.
    std::vector<std::string> KeyNames(std::string_view section) const;
    // The value as read (trimmed, one pair of surrounding quotes dropped), or nothing
    // when the section or key does not exist.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the value of the first entry with that key, keeping the text before the
    // value as it was, or adds "key=value" at the end of the section's entries, or adds
    // the section at the end of the file. The value is stored exactly as given.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Remove every entry of the key, or every section of that name with all its lines;
    // return whether anything was removed.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        std::string text;    // without the line ending
        std::string ending;  // "\n", "\r\n" or "" for a last line without one
        Kind kind = Kind::Other;
        std::string name;       // section name or key, trimmed
        size_t valueStart = 0;  // for entries: where the value text begins
    };

    static Line Classify(std::string text, std::string ending, bool inSection);
    // Whether line `index` lies in a section with this name.
    std::vector<bool> LinesInSection(std::string_view section) const;
    std::string NewLineEnding() const;
    void InsertLine(size_t position, std::string text);

    std::vector<Line> lines_;
};

// Equality of section and key names: ASCII letters without regard to case, every
// other byte exactly.
bool SameProfileName(std::string_view a, std::string_view b);

// Drops spaces and tabs at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace zo
