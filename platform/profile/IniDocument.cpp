/*
 * Parse splits the text into Line records, each keeping its exact bytes and its own ending, and
 * Classify marks each line as a section header, an entry or other. Reads and edits first build a
 * per-line mask with LinesInSection, so repeated sections of one name are handled together, and
 * edits only change, insert or erase lines in lines_. Serialize joins text and ending again, so an
 * unmodified document comes back byte for byte. SeenNames removes duplicates from the name lists
 * using the same case folding that SameProfileName uses for comparison.
 */
#include "platform/profile/IniDocument.h"

#include <algorithm>
#include <unordered_set>

namespace zo {
namespace {

// This prefix is skipped only when a line is classified; line.text keeps it, so Serialize writes
// it back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char LowerAscii(char c) {
    // Only ASCII letters are folded; every other byte, including those of 0x80 and above, must
    // match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// "\"a\"" gives a; a lone "\"" (size 1) is kept as it is; "\"\"inner\"\"" loses only its outer
// pair and gives "\"inner\"".
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Names already listed, compared as SameProfileName does, in constant time per
// name so that listing a large file stays linear.
class SeenNames {
public:
    // Returns true only the first time a name is seen; "A" after "a" returns false, because both
    // fold to the same string.
    bool Add(std::string_view name) {
        std::string folded(name);
        std::transform(folded.begin(), folded.end(), folded.begin(), LowerAscii);
        return seen_.insert(std::move(folded)).second;
    }

private:
    std::unordered_set<std::string> seen_;
};

}  // namespace

bool SameProfileName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

IniDocument::Line IniDocument::Classify(std::string text, std::string ending, bool inSection) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    std::string_view content = line.text;
    if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        content.remove_prefix(kByteOrderMark.size());
    }
    std::string_view trimmed = TrimBlanks(content);
    // Blank lines and comment lines stay Kind::Other, and their text is kept unchanged.
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return line;
    }
    if (trimmed.front() == '[') {
        // "[a] tail" names section "a"; "[]" opens a section with an empty name, which still sets
        // inSection in Parse.
        size_t close = trimmed.find(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = TrimBlanks(trimmed.substr(1, close - 1));
        }
        return line;
    }
    // '=' is searched in the full text, including any leading prefix, so that valueStart indexes
    // line.text directly.
    size_t equals = line.text.find('=');
    // A "key=value" line before the first header stays Other and is never read.
    if (!inSection || equals == std::string::npos) {
        return line;
    }
    std::string_view key = TrimBlanks(std::string_view(line.text).substr(0, equals));
    // The key is cut from line.text, not from the stripped content, so a prefix at the start of
    // the first line has to be removed here as well.
    if (key.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        key = TrimBlanks(key.substr(kByteOrderMark.size()));
    }
    if (key.empty()) {
        return line;
    }
    line.kind = Kind::Entry;
    line.name = key;
    // For "k = v", equals is 2 and valueStart is 4. Trailing blanks stay in the text; Value trims
    // them when reading.
    line.valueStart = equals + 1;
    while (line.valueStart < line.text.size() && IsBlank(line.text[line.valueStart])) {
        ++line.valueStart;
    }
    return line;
}

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument document;
    bool inSection = false;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view body = text.substr(0, newline);
        // The ending is taken from the text itself rather than assigned from literals:
        // the line keeps exactly the bytes it had.
        std::string_view ending;
        if (newline == std::string_view::npos) {
            text = {};
        } else {
            // For "a\r\nb", newline is 2, bodyLength is 1 and the ending is "\r\n". The final "b"
            // has no newline and gets an empty ending. A lone '\r' in the middle of a line stays
            // in the body.
            size_t bodyLength = newline > 0 && text[newline - 1] == '\r' ? newline - 1 : newline;
            body = text.substr(0, bodyLength);
            ending = text.substr(bodyLength, newline + 1 - bodyLength);
            text.remove_prefix(newline + 1);
        }
        Line line = Classify(std::string(body), std::string(ending), inSection);
        // Once any header has been seen, every later line may be an entry, whichever section it
        // belongs to.
        inSection = inSection || line.kind == Kind::Section;
        document.lines_.push_back(std::move(line));
    }
    return document;
}

std::string IniDocument::Serialize() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.ending;
    }
    return text;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    SeenNames seen;
    for (const Line& line : lines_) {
        if (line.kind == Kind::Section && seen.Add(line.name)) {
            names.push_back(line.name);
        }
    }
    return names;
}

// Lines before the first header are false. A matching header and the lines after it are true until
// a header with another name appears, so every repeated section of the name is marked.
std::vector<bool> IniDocument::LinesInSection(std::string_view section) const {
    std::vector<bool> inside(lines_.size(), false);
    bool current = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section) {
            current = SameProfileName(lines_[i].name, section);
        }
        inside[i] = current;
    }
    return inside;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<bool> inside = LinesInSection(section);
    std::vector<std::string> names;
    SeenNames seen;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (inside[i] && lines_[i].kind == Kind::Entry && seen.Add(lines_[i].name)) {
            names.push_back(lines_[i].name);
        }
    }
    return names;
}

// The scan goes in file order, so the first matching entry wins across repeated sections.
std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
    std::vector<bool> inside = LinesInSection(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (inside[i] && line.kind == Kind::Entry && SameProfileName(line.name, key)) {
            std::string_view value = std::string_view(line.text).substr(line.valueStart);
            return std::string(StripQuotes(TrimBlanks(value)));
        }
    }
    return std::nullopt;
}

// New lines copy the first ending in the file; a file with no ending at all, being empty or a
// single line, gets "\n".
std::string IniDocument::NewLineEnding() const {
    for (const Line& line : lines_) {
        if (!line.ending.empty()) {
            return line.ending;
        }
    }
    return "\n";
}

void IniDocument::InsertLine(size_t position, std::string text) {
    std::string ending = NewLineEnding();
    // A last line without an ending is given one first, so that the inserted line does not run
    // into it.
    if (position > 0 && lines_[position - 1].ending.empty()) {
        lines_[position - 1].ending = ending;
    }
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    // The inserted line is Kind::Other; callers set its kind, name and valueStart afterwards.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::vector<bool> inside = LinesInSection(section);
    std::optional<size_t> header;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (!inside[i]) {
            continue;
        }
        if (line.kind == Kind::Section && !header) {
            header = i;
        }
        if (line.kind == Kind::Entry && SameProfileName(line.name, key)) {
            // Cutting at valueStart keeps the key's spelling and any blanks around '=', and
            // replaces only the value text.
            line.text.resize(line.valueStart);
            line.text += value;
            return;
        }
    }

    size_t position = lines_.size();
    if (header) {
        // After the last entry of the first section of the name, so that comments and
        // blank lines that lead into the next section stay with it.
        position = *header + 1;
        // The scan stops at the next header of any name. With "[s]\na=1\n[t]", header is 0 and
        // position becomes 2. A section without entries gets its new key right after the header.
        for (size_t i = *header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i) {
            if (lines_[i].kind == Kind::Entry) {
                position = i + 1;
            }
        }
    } else {
        std::string opening;
        opening.append(1, '[').append(section).append(1, ']');
        InsertLine(position, std::move(opening));
        // Setting the kind and name keeps the document's own view consistent with the text, so
        // later calls on this document see the new section.
        lines_[position].kind = Kind::Section;
        lines_[position].name = section;
        ++position;
    }
    std::string entry;
    entry.append(key).append(1, '=').append(value);
    InsertLine(position, std::move(entry));
    Line& added = lines_[position];
    added.kind = Kind::Entry;
    added.name = key;
    // This matches the "key=" just built: the value starts right after '=', with no blanks.
    added.valueStart = key.size() + 1;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    std::vector<bool> inside = LinesInSection(section);
    size_t before = lines_.size();
    size_t index = 0;
    // index advances on each predicate call, pairing each line with its entry in the mask built
    // before anything is erased.
    std::erase_if(lines_, [&](const Line& line) {
        bool remove =
            inside[index++] && line.kind == Kind::Entry && SameProfileName(line.name, key);
        return remove;
    });
    return lines_.size() != before;
}

bool IniDocument::DeleteSection(std::string_view section) {
    std::vector<bool> inside = LinesInSection(section);
    size_t before = lines_.size();
    size_t index = 0;
    // Everything up to the next header with another name goes, including comment and blank lines
    // that sit before that header.
    std::erase_if(lines_, [&](const Line&) { return inside[index++]; });
    return lines_.size() != before;
}

}  // namespace zo
