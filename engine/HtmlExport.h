#pragma once

#include <string>
#include <string_view>

namespace zo {

class CNode;

// Writes the HTML tree export of a node into `folder` (which must exist):
// "Index.htm" (a frame set), "TreeView.htm" (the tree as script statements
// for "TreeView.js", which the export does not write) and one page
// "PlxHTML<id>.htm" per object, all in the Big5 code page. Pages are written
// for the node's tree and for every object those pages link to, so no link
// dangles. Returns false, with a trace, when a file cannot be written.
bool WriteHtmlTree(const CNode& root, const std::string& folder);

// Converts UTF-8 text to Big5; a character that Big5 lacks, or a byte that is
// not UTF-8, becomes "?".
std::string ToBig5(std::string_view utf8);

}  // namespace zo
