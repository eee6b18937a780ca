/*
 * Builds the HTML export of a scene tree, with every file converted from UTF-8 to Big5.
 * WriteHtmlTree first writes a frame set. It then walks the tree depth-first through CollectTree
 * and writes a script page that rebuilds the tree with gFld and insFld calls. Last, it writes one
 * page per object reachable from the root, each built by Page from the object's own WritePage
 * tables. Every file passes through WriteFile, which converts with ToBig5 before writing, and the
 * first file that fails stops the export. All pages share the meta line that declares big5, so a
 * browser decodes the converted bytes.
 */
#include "engine/HtmlExport.h"

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "engine/Node.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// Border width handed to each object's WritePage for its tables; the tests expect BORDER="1" in
// the output.
constexpr int kTableBorder = 1;
// Every page declares big5 because WriteFile converts all text to Big5 before it reaches the disk.
constexpr char kMetaLine[] =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">";

// Bytes of the UTF-8 character at `text` that cannot be converted: the lead
// byte and the continuation bytes that belong to it; a stray byte alone.
size_t BadCharacterLength(const char* text, size_t left) {
    // The lead byte gives the length the sequence claims: F0 to F4 gives 4, E0 to EF gives 3, C2
    // to DF gives 2. Anything else counts as one byte, including a stray continuation byte and C0
    // or C1.
    auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                                                   : 1;
    // Only continuation bytes (10xxxxxx) that really follow are taken, and never more than `left`.
    // For example, E4 B8 at the end with left 2 yields 2, so the caller never steps past its
    // input.
    size_t taken = 1;
    while (taken < length && taken < left &&
           (static_cast<unsigned char>(text[taken]) & 0xC0) == 0x80) {
        ++taken;
    }
    return taken;
}

bool WriteFile(const std::string& path, const std::string& utf8) {
    std::string big5 = ToBig5(utf8);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(big5.data(), static_cast<std::streamsize>(big5.size()));
    file.close();
    // The state is checked after close, so a failure to open, to write or to flush all give false.
    if (!file) {
        Trace("engine: HTML export: cannot write " + path);
        return false;
    }
    return true;
}

const char* DisplayName(const CObject& object) {
    // Objects without a name show as NoName in headings and tree entries.
    return object.GetName() != nullptr ? object.GetName() : "NoName";
}

// A name as a double-quoted script string.
std::string ScriptString(std::string_view text) {
    // Escapes quote and backslash and turns CR and LF into escapes, so a name can neither end the
    // script string nor break the line. For example, arm "left" becomes "arm \"left\"".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string Variable(const CObject& object) {
    // The variable name comes from ObjectId, so each object has its own variable; insFld names the
    // parent's variable, which is why parents must be emitted first.
    return "Node" + std::to_string(object.ObjectId());
}

std::string TreeEntry(const CObject& object) {
    // The page name goes inside the second string argument, followed by target=mainFrame, so the
    // entry opens its page in the right-hand frame.
    return "gFld(" + ScriptString(DisplayName(object)) + ", \"" + object.PageName(false) +
           " target=mainFrame\")";
}

// The tree's objects, parents before children, each once.
void CollectTree(const CSpatial& object, const CNode* parent,
                 std::vector<std::pair<const CSpatial*, const CNode*>>& tree,
                 std::unordered_set<const CObject*>& seen) {
    // The seen set lists an object reached twice only once, under its first parent, and keeps a
    // cycle from recursing forever.
    if (!seen.insert(&object).second) {
        return;
    }
    tree.emplace_back(&object, parent);
    // Only nodes have children; any other spatial object is a leaf.
    if (!object.IsDerivedFrom(CNode::kClass)) {
        return;
    }
    const auto& node = static_cast<const CNode&>(object);
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        // Empty child slots are skipped, such as slot 1 when the children sit at 0 and 2.
        if (const CSpatial* child = node.GetChild(i)) {
            CollectTree(*child, &node, tree, seen);
        }
    }
}

std::string Page(const CObject& object) {
    std::string page = "<html>\n<head>\n";
    page += kMetaLine;
    // The name is HTML-escaped, so quotes in a name cannot break the markup.
    page += "\n</head>\n<body bgcolor=\"#FFFFFF\">\n<H1>" + HtmlText(DisplayName(object)) +
            "</H1>\n<HR>\n";
    object.WritePage(page, kTableBorder);
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace

std::string ToBig5(std::string_view utf8) {
    // When no Big5 converter is available, the text is returned unchanged rather than failing the
    // whole export.
    iconv_t converter = iconv_open("BIG5", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        Trace("engine: HTML export: no Big5 converter; the text stays as it is");
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    // iconv takes a non-const input pointer, so the text is copied into a writable buffer.
    std::vector<char> input(utf8.begin(), utf8.end());
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    // Converts into 4096-byte chunks and appends what each call produced. E2BIG only means the
    // chunk filled, so the loop simply calls again with the input pointer already advanced.
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (done != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL: the character has no Big5 form or is not UTF-8.
        size_t skip = BadCharacterLength(in, inLeft);
        // One ? replaces the whole bad character; for example, the four bytes F0 9F 98 80 become a
        // single ?.
        out += '?';
        in += skip;
        inLeft -= skip;
        // Resets the converter's shift state so that conversion restarts cleanly after the skipped
        // bytes.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return out;
}

bool WriteHtmlTree(const CNode& root, const std::string& folder) {
    // Adds a slash unless the folder is empty or already ends in one; an empty folder writes into
    // the current directory.
    std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";

    std::string index = "<html>\n<head>\n<title>ZoPellux TreeView</title>\n";
    index += kMetaLine;
    index += "\n</head>\n";
    index +=
        "<frameset cols=\"300,*\" frameborder=\"YES\" border=\"1\" framespacing=\"0\" "
        "rows=\"*\">\n";
    index += "<frame name=\"leftFrame\" scrolling=\"auto\" src=\"TreeView.htm\">\n";
    // The root's page fills mainFrame at first, and the tree entries later load their pages into
    // that frame.
    index += "<frame name=\"mainFrame\" src=\"" + root.PageName(false) + "\">\n";
    index += "</frameset>\n<noframes>\n<body bgcolor=\"#FFFFFF\">\n</body>\n</noframes>\n</html>\n";

    std::vector<std::pair<const CSpatial*, const CNode*>> tree;
    std::unordered_set<const CObject*> inTree;
    // The order is depth-first, parents before children, so each insFld names a variable that is
    // already assigned.
    CollectTree(root, nullptr, tree, inTree);

    std::string treeView = "<html>\n<head>\n<title>內容</title>\n";
    treeView += kMetaLine;
    treeView += "\n<script language=\"JavaScript\" src=\"TreeView.js\">\n</script>\n</head>\n";
    treeView += "<body bgcolor=\"#FFFFFF\">\n<script language=\"JavaScript\">\n<!--\n";
    for (const auto& [object, parent] : tree) {
        treeView += Variable(*object) + " = ";
        // The root gets a bare gFld, and every other object is inserted under its parent's folder.
        treeView += parent == nullptr
                        ? TreeEntry(*object)
                        : "insFld(" + Variable(*parent) + ", " + TreeEntry(*object) + ")";
        treeView += "\n";
    }
    treeView += "initializeDocument(" + Variable(root) + ")\n-->\n</script>\n</body>\n</html>\n";

    // The || short-circuits: when Index.htm fails, TreeView.htm is not attempted.
    if (!WriteFile(prefix + "Index.htm", index) || !WriteFile(prefix + "TreeView.htm", treeView)) {
        return false;
    }
    // A page for every object that the tree's pages link to.
    for (const CObject* object : ReachableObjects(const_cast<CNode&>(root))) {
        if (!WriteFile(prefix + object->PageName(false), Page(*object))) {
            return false;
        }
    }
    return true;
}

}  // namespace zo
