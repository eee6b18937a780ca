/*
 * Converts between the in-memory key tree and the line-based hive text, and implements
 * RegistryNode's case-insensitive lookups. ParseHive splits the text into lines and requires the
 * signature first. It builds keys from "[path]" lines through SplitKeyPath and AddChild, and
 * attaches each value line to the key named last. SerializeHive writes the signature and walks the
 * tree with SerializeNode, writing each value through SerializeValue. AppendQuoted and ReadQuoted
 * are exact inverses, so any byte string survives quoting and never puts a raw line break into the
 * text.
 */
#include "platform/registry/HiveTree.h"

#include <algorithm>
#include <cstdio>

namespace zo {
namespace {

// After any trailing \r is dropped, the first line must equal this exactly; any other first line
// makes the whole file unreadable.
constexpr std::string_view kSignature = "; VX4Skype registry hive 1";

// The size check is a cheap early exit; LowerAscii keeps the length, so the check does not change
// the result.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

// Returns 0-15 for a hex digit in either case, or -1, which every caller treats as a syntax error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Backslash, quote and the three named controls get two-character escapes. Other control bytes and
// 0x7F become \xHH with upper-case digits, so byte 0x01 is written as \x01. Every other byte,
// including bytes at or above 0x80, passes through unchanged.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[5];
                    // Five bytes hold the four characters of \xHH plus the terminator.
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Reads a quoted string at the start of `text`, leaving `text` after the closing quote.
std::optional<std::string> ReadQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') {
        return std::nullopt;
    }
    std::string result;
    size_t i = 1;
    // The loop stops at the first unescaped quote; an escaped quote is consumed inside the loop
    // and never ends the string.
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') {
            result += text[i];
            continue;
        }
        // A backslash as the last character has nothing to escape and fails the read.
        if (++i >= text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                result += '\\';
                break;
            case '"':
                result += '"';
                break;
            case 'n':
                result += '\n';
                break;
            case 'r':
                result += '\r';
                break;
            case 't':
                result += '\t';
                break;
            case 'x': {
                // \x needs two more characters after the x. For the text "\x4 the check i + 2 >=
                // size is 4 >= 4, so the read fails.
                if (i + 2 >= text.size()) {
                    return std::nullopt;
                }
                int high = HexDigit(text[i + 1]);
                int low = HexDigit(text[i + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                result += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            // Any other escape letter fails the read.
            default:
                return std::nullopt;
        }
    }
    // Reaching the end without a closing quote fails. Otherwise text is moved past that quote, so
    // the caller can parse what follows.
    if (i >= text.size()) {
        return std::nullopt;
    }
    text.remove_prefix(i + 1);
    return result;
}

// An empty list gives zero bytes. Otherwise the input must be pairs of hex digits separated by
// single commas, with no trailing comma: "02,00" gives two bytes, while "02," and "2,00" both
// fail.
std::optional<std::string> ReadHexBytes(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(HexDigit(text[0]) * 16 + HexDigit(text[1]));
        text.remove_prefix(2);
        if (!text.empty()) {
            if (text.front() != ',' || text.size() == 1) {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
    }
    return bytes;
}

// The caller passes a non-empty line; ParseHive skips empty ones. The name is @ for the default
// value or a quoted string, followed by '=' and one of three data forms chosen by prefix.
std::optional<RegistryValue> ParseValueLine(std::string_view line) {
    RegistryValue value;
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (std::optional<std::string> name = ReadQuoted(line)) {
        value.name = std::move(*name);
    } else {
        return std::nullopt;
    }
    if (line.empty() || line.front() != '=') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    constexpr std::string_view kDword = "dword:";
    constexpr std::string_view kHex = "hex:";
    // A dword takes exactly eight hex digits and nothing after them. "dword:00200000" gives
    // 0x00200000, stored lowest byte first as 00 00 20 00.
    if (line.substr(0, kDword.size()) == kDword) {
        std::string_view digits = line.substr(kDword.size());
        if (digits.size() != 8 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; })) {
            return std::nullopt;
        }
        uint32_t number = 0;
        for (char c : digits) {
            number = number * 16 + static_cast<uint32_t>(HexDigit(c));
        }
        value.type = RegType::Dword;
        for (int shift = 0; shift < 32; shift += 8) {
            value.data += static_cast<char>((number >> shift) & 0xFF);
        }
        return value;
    }
    // The whole rest of the line must be the byte list.
    if (line.substr(0, kHex.size()) == kHex) {
        std::optional<std::string> bytes = ReadHexBytes(line.substr(kHex.size()));
        if (!bytes) {
            return std::nullopt;
        }
        value.type = RegType::Binary;
        value.data = std::move(*bytes);
        return value;
    }
    // Anything else must be a single quoted string with nothing after its closing quote.
    std::optional<std::string> text = ReadQuoted(line);
    if (!text || !line.empty()) {
        return std::nullopt;
    }
    value.type = RegType::String;
    value.data = std::move(*text);
    return value;
}

// Writes one line in the form ParseValueLine reads. An empty name is written as @, so an empty
// name and the default value are the same value.
void SerializeValue(const RegistryValue& value, std::string& out) {
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    switch (value.type) {
        case RegType::String:
            AppendQuoted(out, value.data);
            break;
        case RegType::Dword: {
            // The number is rebuilt from up to four little-endian bytes, and shorter data leaves
            // the high bytes zero. For example, stored bytes 00 00 20 print as 00200000.
            uint32_t number = 0;
            for (size_t i = 0; i < 4 && i < value.data.size(); ++i) {
                number |= static_cast<uint32_t>(static_cast<unsigned char>(value.data[i]))
                          << (8 * i);
            }
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08X", number);
            out += "dword:";
            out += digits;
            break;
        }
        case RegType::Binary: {
            out += "hex:";
            for (size_t i = 0; i < value.data.size(); ++i) {
                char byte[4];
                // The first byte gets no leading comma. An empty value writes just "hex:", which
                // ReadHexBytes reads back as zero bytes.
                std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : ",%02X",
                              static_cast<unsigned char>(value.data[i]));
                out += byte;
            }
            break;
        }
    }
    out += '\n';
}

// Writes a key line only for keys with values and for leaves: a key between them
// is created again by the path of any key below it. Writing every key's full path
// would make a deep chain quadratic in size. `path` is one buffer extended and cut
// back per level, so building the paths stays linear as well; the depth is bounded
// by kMaxKeyDepth.
void SerializeNode(const RegistryNode& node, std::string& path, bool isRoot, std::string& out) {
    // For root → A → B with values only on B, the output is just "[A\B]", and parsing that line
    // creates A as well. The root gets a "[]" line only when it holds values.
    if (!node.values.empty() || (!isRoot && node.children.empty())) {
        out += '[';
        out += path;
        out += "]\n";
    }
    for (const RegistryValue& value : node.values) {
        SerializeValue(value, out);
    }
    // The length is saved so each child's name can be appended and cut off again. Children are
    // written in map order, that is, by lower-case name.
    const size_t length = path.size();
    for (const auto& [lower, child] : node.children) {
        // The root's children start the path without a leading backslash.
        if (!isRoot) {
            path += '\\';
        }
        path += child->name;
        SerializeNode(*child, path, false, out);
        path.resize(length);
    }
}

}  // namespace

// Only A-Z change; all other bytes are left alone, so names that differ only in the case of
// non-ASCII letters stay distinct.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Looks a child up by its lower-case name; returns null when there is none.
RegistryNode* RegistryNode::Child(std::string_view childName) const {
    auto found = children.find(LowerAscii(childName));
    return found == children.end() ? nullptr : found->second.get();
}

// operator[] creates an empty slot when the name is new, and the null check then fills it. An
// existing key keeps the spelling it was first added with, whatever case childName uses.
RegistryNode& RegistryNode::AddChild(std::string_view childName) {
    std::unique_ptr<RegistryNode>& slot = children[LowerAscii(childName)];
    if (!slot) {
        slot = std::make_unique<RegistryNode>();
        slot->name = childName;
    }
    return *slot;
}

// Searches the values linearly in creation order, comparing names case-insensitively; returns null
// when there is no match.
RegistryValue* RegistryNode::Value(std::string_view valueName) {
    auto found = std::find_if(values.begin(), values.end(), [&](const RegistryValue& value) {
        return SameName(value.name, valueName);
    });
    return found == values.end() ? nullptr : &*found;
}

const RegistryValue* RegistryNode::Value(std::string_view valueName) const {
    return const_cast<RegistryNode*>(this)->Value(valueName);
}

// Any run of leading and trailing backslashes is stripped, so "" and "\" both give an empty list,
// which names the root.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
    while (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    std::vector<std::string> names;
    while (!path.empty()) {
        size_t slash = path.find('\\');
        std::string_view name = path.substr(0, slash);
        if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            })) {
            return std::nullopt;
        }
        // The check runs before each name is added, so the 513th name is refused and at most
        // kMaxKeyDepth names come back.
        if (names.size() == kMaxKeyDepth) {
            return std::nullopt;
        }
        names.emplace_back(name);
        // After the last name, npos leaves an empty view and the loop ends. A double backslash
        // inside the path leaves an empty name, which the check above refuses.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return names;
}

std::string SerializeHive(const RegistryNode& root) {
    std::string out(kSignature);
    out += '\n';
    std::string path;
    SerializeNode(root, path, true, out);
    return out;
}

// The whole tree is built before anything is returned, so any bad line gives nullopt and never a
// partial tree.
std::optional<RegistryNode> ParseHive(std::string_view text) {
    RegistryNode root;
    RegistryNode* current = nullptr;
    bool first = true;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Both LF and CRLF line ends are accepted, and a last line without a newline is still
        // read.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            if (line != kSignature) {
                return std::nullopt;
            }
            first = false;
            continue;
        }
        // Blank lines and comment lines are skipped only after the signature line.
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return std::nullopt;
            }
            std::optional<std::vector<std::string>> names =
                SplitKeyPath(line.substr(1, line.size() - 2));
            if (!names) {
                return std::nullopt;
            }
            // Each section line walks from the root again, so one key may appear in several
            // sections and its values merge; AddChild reuses existing keys whatever their case.
            current = &root;
            for (const std::string& name : *names) {
                current = &current->AddChild(name);
            }
            continue;
        }
        std::optional<RegistryValue> value;
        // A value line before any section has no key to belong to and makes the file unreadable.
        if (current == nullptr || !(value = ParseValueLine(line))) {
            return std::nullopt;
        }
        // A repeated value name keeps its earlier position but takes the later line's name
        // spelling, type and data.
        if (RegistryValue* existing = current->Value(value->name)) {
            *existing = std::move(*value);
        } else {
            current->values.push_back(std::move(*value));
        }
    }
    // An empty file holds nothing to lose; it reads as an empty hive.
    return root;
}

}  // namespace zo
