// pellux-tool: looks into object streams of the scene engine.
//   pellux-tool dump FILE             prints every record as an indented tree,
//                                     each with its fields (matrices, counts, links)
//   pellux-tool export-html FILE DIR  writes the HTML tree export of the root
//   pellux-tool roundtrip IN OUT      reads a stream and writes it again
//   pellux-tool animate FILE TIME...  updates the scene at each time and prints
//                                     every spatial object's world matrix and
//                                     the first 16 world vertices of geometry
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "platform/shell/Folders.h"

namespace {

using zo::ObjectStreamContents;
using zo::StreamRecordInfo;

int Usage() {
    std::fprintf(stderr,
                 "usage: pellux-tool dump FILE\n"
                 "       pellux-tool export-html FILE DIR\n"
                 "       pellux-tool roundtrip IN OUT\n"
                 "       pellux-tool animate FILE TIME...\n");
    return 2;
}

bool Load(const std::string& path, ObjectStreamContents& contents) {
    zo::StreamResult result = zo::ReadObjectStreamFile(path, contents);
    if (!result) {
        std::fprintf(stderr, "pellux-tool: cannot read %s\n", result.error.c_str());
    }
    return result.ok;
}

class Dumper {
public:
    explicit Dumper(const ObjectStreamContents& contents) : m_contents(contents) {
        for (size_t i = 0; i < contents.records.size(); ++i) {
            m_byId.emplace(contents.records[i].ownId, i);  // the first record of an ID counts
        }
    }

    void Print() {
        std::printf("object stream version %u.%02u, %zu records\n", m_contents.majorVersion,
                    m_contents.minorVersion, m_contents.records.size());
        const char* roles[] = {"root", "thumbnail"};
        for (size_t i = 0; i < m_contents.topLevelIds.size(); ++i) {
            std::printf("%s:\n", i < 2 ? roles[i] : "top-level object");
            PrintId(m_contents.topLevelIds[i], 1);
        }
        bool header = false;
        for (size_t i = 0; i < m_contents.records.size(); ++i) {
            if (m_printed.count(i) == 0) {
                if (!header) {
                    std::printf("records that no top-level object reaches:\n");
                    header = true;
                }
                Walk({m_contents.records[i].ownId, 1, i});
            }
        }
    }

private:
    struct Visit {
        uint32_t id;
        size_t depth;
        size_t index = SIZE_MAX;  // a record to print as it is, found by position
    };

    // Depth first, each record before what it links to, in link order. The
    // walk keeps its own list of what is left, so a chain of any length is
    // shown without a call per link; beyond kMaxIndent levels lines stop
    // moving right and say their depth instead.
    static constexpr size_t kMaxIndent = 32;

    static std::string Indent(size_t depth) {
        std::string indent(std::min(depth, kMaxIndent) * 2, ' ');
        if (depth > kMaxIndent) {
            indent += "[depth " + std::to_string(depth) + "] ";
        }
        return indent;
    }

    void PrintId(uint32_t id, size_t depth) { Walk({id, depth}); }

    void Walk(Visit first) {
        std::vector<Visit> left{first};
        while (!left.empty()) {
            const Visit visit = left.back();
            left.pop_back();
            if (visit.index != SIZE_MAX) {
                PushLinks(PrintRecord(visit.index, visit.depth), visit.depth, left);
                continue;
            }
            auto found = m_byId.find(visit.id);
            const std::string indent = Indent(visit.depth);
            if (found == m_byId.end()) {
                std::printf("%s#%u (no such record)\n", indent.c_str(), visit.id);
                continue;
            }
            if (m_printed.count(found->second) != 0) {
                std::printf("%s-> #%u %s (shown above)\n", indent.c_str(), visit.id,
                            m_contents.records[found->second].className.c_str());
                continue;
            }
            PushLinks(PrintRecord(found->second, visit.depth), visit.depth, left);
        }
    }

    // The links go on in reverse, so the first is taken next.
    static void PushLinks(const std::vector<uint32_t>& links, size_t depth,
                          std::vector<Visit>& left) {
        for (auto link = links.rbegin(); link != links.rend(); ++link) {
            if (*link != 0) {
                left.push_back({*link, depth + 1});
            }
        }
    }

    // Prints one record and its fields; returns its links.
    const std::vector<uint32_t>& PrintRecord(size_t index, size_t depth) {
        m_printed.insert(index);
        const StreamRecordInfo& record = m_contents.records[index];
        std::string links;
        for (uint32_t link : record.links) {
            links += " " + std::to_string(link);
        }
        const std::string indent = Indent(depth);
        std::printf("%s%s #%u %s  links:%s\n", indent.c_str(), record.className.c_str(),
                    record.ownId, record.name ? ("\"" + *record.name + "\"").c_str() : "(no name)",
                    links.empty() ? " none" : links.c_str());
        // Each class's fields, base class first.
        for (const zo::FieldList::Group& group : record.fields.groups) {
            for (const auto& [field, value] : group.fields) {
                std::printf("%s  | %s.%s = %s\n", indent.c_str(), group.className, field.c_str(),
                            value.c_str());
            }
        }
        return record.links;
    }

    const ObjectStreamContents& m_contents;
    std::map<uint32_t, size_t> m_byId;
    std::set<size_t> m_printed;
};

int Dump(const std::string& path) {
    ObjectStreamContents contents;
    if (!Load(path, contents)) {
        return 1;
    }
    Dumper(contents).Print();
    return 0;
}

int ExportHtml(const std::string& path, const std::string& folder) {
    ObjectStreamContents contents;
    if (!Load(path, contents)) {
        return 1;
    }
    if (!contents.root->IsDerivedFrom(zo::CNode::kClass)) {
        std::fprintf(stderr, "pellux-tool: the root of %s is a %s, not a node; nothing to export\n",
                     path.c_str(), contents.root->ClassRecord().name);
        return 1;
    }
    if (!zo::CreateFolder(folder) || !contents.root->ExportTree(folder)) {
        std::fprintf(stderr, "pellux-tool: cannot write the HTML export into %s\n", folder.c_str());
        return 1;
    }
    std::printf("wrote %s/Index.htm\n", folder.c_str());
    return 0;
}

int RoundTrip(const std::string& in, const std::string& out) {
    ObjectStreamContents contents;
    if (!Load(in, contents)) {
        return 1;
    }
    zo::StreamResult result = zo::WriteObjectStreamFile(out, *contents.root, contents.thumbnail);
    if (!result) {
        std::fprintf(stderr, "pellux-tool: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}

// One line per spatial object in search order, "TIME NAME world" and the 16
// numbers of its world matrix in memory order; for geometry one more line per
// vertex (the first 16), "TIME NAME vertex I X Y Z".
int Animate(const std::string& path, const std::vector<std::string>& times) {
    std::vector<float> values;
    for (const std::string& text : times) {
        char* end = nullptr;
        float value = std::strtof(text.c_str(), &end);
        if (text.empty() || *end != '\0') {
            std::fprintf(stderr, "pellux-tool: \"%s\" is not a time\n", text.c_str());
            return 2;
        }
        values.push_back(value);
    }
    ObjectStreamContents contents;
    if (!Load(path, contents)) {
        return 1;
    }
    if (!contents.root->IsDerivedFrom(zo::CSpatial::kClass)) {
        std::fprintf(stderr, "pellux-tool: the root of %s is a %s, which has no transform\n",
                     path.c_str(), contents.root->ClassRecord().name);
        return 1;
    }
    auto* root = static_cast<zo::CSpatial*>(contents.root.Get());
    std::vector<zo::CObject*> spatials;
    root->FindAllObjects(nullptr, &zo::CSpatial::kClass, true, spatials);
    for (float time : values) {
        root->UpdateWorld(time);
        root->UpdateVertices(time);
        for (zo::CObject* object : spatials) {
            const auto* spatial = static_cast<const zo::CSpatial*>(object);
            const char* name = spatial->GetName() ? spatial->GetName() : "NoName";
            std::printf("%.6g %s world", time, name);
            for (const auto& row : spatial->WorldMatrix().m) {
                for (float element : row) {
                    std::printf(" %.6g", element);
                }
            }
            std::printf("\n");
            if (!spatial->IsDerivedFrom(zo::CGeometry::kClass)) {
                continue;
            }
            const auto& positions = static_cast<const zo::CGeometry*>(spatial)->WorldPositions();
            for (size_t i = 0; i < positions.size() && i < 16; ++i) {
                std::printf("%.6g %s vertex %zu %.6g %.6g %.6g\n", time, name, i, positions[i].x,
                            positions[i].y, positions[i].z);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "dump") {
        return Dump(args[1]);
    }
    if (args.size() == 3 && args[0] == "export-html") {
        return ExportHtml(args[1], args[2]);
    }
    if (args.size() >= 3 && args[0] == "animate") {
        return Animate(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args.size() == 3 && args[0] == "roundtrip") {
        return RoundTrip(args[1], args[2]);
    }
    return Usage();
}
