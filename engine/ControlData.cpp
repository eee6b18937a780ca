/*
 * Streams, copies and applies two mesh-linking data objects: a seam that pulls vertex pairs of two
 * triangle meshes together, and a normal welder that averages selected normals across several
 * meshes. Loading runs ReadRecord first, which reads the links and lists and checks their lengths.
 * ResolveLinks then turns the links into mesh pointers in the order they were read. WriteRecord
 * writes the same layout, and RecordSize must count it byte for byte. At run time the seam is fed
 * by StoreTime for each mesh and then Join, while Weld reads every mesh's current normals before
 * writing any of them.
 */
#include "engine/ControlData.h"

#include <algorithm>
#include <set>

#include "engine/Geometry.h"
#include "engine/StreamArrays.h"

namespace zo {

ZO_DEFINE_CLASS(CConnectData, CObject)
ZO_DEFINE_COPY(CConnectData)
ZO_DEFINE_PAGE(CConnectData, CObject)
ZO_DEFINE_CLASS(CEditNormalData, CObject)
ZO_DEFINE_COPY(CEditNormalData)
ZO_DEFINE_PAGE(CEditNormalData, CObject)

namespace {

// True only for an index in [0, count): a negative value fails before the cast, so -1 can never
// wrap to a huge unsigned index.
bool Below(int32_t index, size_t count) {
    return index >= 0 && static_cast<size_t>(index) < count;
}

}  // namespace

// Reads the bit count, then the word count, then lets ReadOptionalArray read the presence word and
// that many words. Write emits the same order, taking the word count from words.size().
bool BitSet::Read(CStream& stream) {
    int32_t wordCount = 0;
    stream.ReadU32(bitCount);
    stream.ReadCount(wordCount, 0);
    return ReadOptionalArray(stream, wordCount, words);
}

void BitSet::Write(CStream& stream) const {
    stream.WriteU32(bitCount);
    stream.WriteU32(static_cast<uint32_t>(words.size()));
    WriteOptionalArray(stream, words);
}

// --- CConnectData ---

// The second mesh is usually copied after the seam, so the meshes are
// re-pointed once the whole copy is made.
ZO_DEFINE_SHARED_CLONE(CConnectData, CObject)

void CConnectData::RelinkCopy(const CopyLinks& links) {
    CObject::RelinkCopy(links);
    for (CTriMesh*& mesh : m_pkMesh) {
        mesh = links.Resolve(mesh);
    }
}

bool CConnectData::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    // The links are read for mesh 0 and then mesh 1, and ResolveLinks resolves them in that order,
    // so swapping these two reads would swap the sides.
    stream.ReadLink(record);
    stream.ReadLink(record);
    ReadCountedList(stream, m_aiVertex[0]);
    ReadCountedList(stream, m_aiVertex[1]);
    // Each side's normals come as an outer pair count followed by one counted index list per pair,
    // the same shape WriteRecord emits.
    for (auto& lists : m_aaiNormal) {
        int32_t pairs = 0;
        stream.ReadCount(pairs, 4);
        lists.assign(static_cast<size_t>(pairs), {});
        for (auto& list : lists) {
            ReadCountedList(stream, list);
        }
    }
    if (stream.Failed()) {
        return false;
    }
    // All four lists need one entry per pair. For three pairs, both vertex lists and both outer
    // normal lists must have length 3, or the record is rejected.
    if (m_aiVertex[0].size() != m_aiVertex[1].size() ||
        m_aaiNormal[0].size() != m_aiVertex[0].size() ||
        m_aaiNormal[1].size() != m_aiVertex[0].size()) {
        return stream.Fail("a seam whose vertex and normal lists differ in length");
    }
    return true;
}

bool CConnectData::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    for (int side = 0; side < 2; ++side) {
        m_pkMesh[side] = stream.ResolveLinkAs<CTriMesh>(record);
        const CTriMesh* mesh = m_pkMesh[side];
        // A missing mesh gives zero sizes, so every index looks out of range, but the failure
        // below is raised only when the mesh exists. A null side therefore loads without any index
        // check.
        size_t vertices = mesh != nullptr ? mesh->m_akXYZ.size() : 0;
        size_t normals = mesh != nullptr ? mesh->m_akNormal.size() : 0;
        for (size_t i = 0; i < m_aiVertex[side].size(); ++i) {
            // Example: a mesh with 10 vertices and 12 normals accepts vertex 9 and normal 11, but
            // rejects vertex 10 or normal -1.
            bool ok = Below(m_aiVertex[side][i], vertices);
            for (int32_t n : m_aaiNormal[side][i]) {
                ok = ok && Below(n, normals);
            }
            if (!ok && mesh != nullptr) {
                return stream.Fail("a seam names a vertex or normal its mesh does not have");
            }
        }
    }
    return true;
}

bool CConnectData::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    // Each non-null mesh is registered here as well, so the mesh links that WriteRecord emits are
    // saved with this object.
    for (CTriMesh* mesh : m_pkMesh) {
        if (mesh != nullptr) {
            mesh->RegisterForSave(stream);
        }
    }
    return true;
}

void CConnectData::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteLink(m_pkMesh[0]);
    stream.WriteLink(m_pkMesh[1]);
    WriteCountedList(stream, m_aiVertex[0]);
    WriteCountedList(stream, m_aiVertex[1]);
    for (const auto& lists : m_aaiNormal) {
        stream.WriteI32(static_cast<int32_t>(lists.size()));
        for (const auto& list : lists) {
            WriteCountedList(stream, list);
        }
    }
}

uint32_t CConnectData::RecordSize() const {
    // Links and counts take 4 bytes each. That gives 8 for the two mesh links, 8 for the two
    // vertex-list counts, the two vertex arrays, and 8 for the two outer normal counts. The loop
    // then adds 4 per inner list count plus that list's entries.
    uint32_t size =
        CObject::RecordSize() + 8 + 8 + ArrayBytes(m_aiVertex[0]) + ArrayBytes(m_aiVertex[1]) + 8;
    for (const auto& lists : m_aaiNormal) {
        for (const auto& list : lists) {
            size += 4 + ArrayBytes(list);
        }
    }
    return size;
}

void CConnectData::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("first mesh", LinkName(m_pkMesh[0]));
    fields.Add("second mesh", LinkName(m_pkMesh[1]));
    fields.Add("pairs", std::to_string(m_aiVertex[0].size()));
}

void CConnectData::StoreTime(const CObject* mesh, float time) {
    for (int side = 0; side < 2; ++side) {
        // Both sides are compared, so a seam whose two sides name the same mesh records the time
        // on both.
        if (m_pkMesh[side] == mesh) {
            m_afTime[side] = time;
        }
    }
}

void CConnectData::Join(float time) {
    CTriMesh* a = m_pkMesh[0];
    CTriMesh* b = m_pkMesh[1];
    // Both times start at -1e30 and change only through StoreTime. When the first mesh reports a
    // time, the other side still holds an older one, so the join runs only after both meshes have
    // reported exactly this time.
    if (a == nullptr || b == nullptr || m_afTime[0] != time || m_afTime[1] != time) {
        return;
    }
    a->AddChange();
    b->AddChange();
    std::vector<Vector3>& pa = a->WorldPositions();
    std::vector<Vector3>& pb = b->WorldPositions();
    // Pairs are handled in order and written in place, so a vertex or normal listed under two
    // pairs ends with the later pair's result. Example: positions (0,0,0) and (2,0,0) both become
    // (1,0,0).
    for (size_t i = 0; i < m_aiVertex[0].size() && i < m_aiVertex[1].size(); ++i) {
        int32_t va = m_aiVertex[0][i];
        int32_t vb = m_aiVertex[1][i];
        if (Below(va, pa.size()) && Below(vb, pb.size())) {
            Vector3 middle = (pa[static_cast<size_t>(va)] + pb[static_cast<size_t>(vb)]) * 0.5f;
            pa[static_cast<size_t>(va)] = middle;
            pb[static_cast<size_t>(vb)] = middle;
        }
        // A pair beyond the end of either normal list still has its positions joined; only the
        // normal step is skipped.
        if (i >= m_aaiNormal[0].size() || i >= m_aaiNormal[1].size()) {
            continue;
        }
        // The sum gathers every listed normal of both sides, counting a repeated index twice. It
        // is then normalised and written back to all of those normals, so the listed normals of
        // both meshes end up equal.
        Vector3 sum;
        CTriMesh* meshes[2] = {a, b};
        for (int side = 0; side < 2; ++side) {
            for (int32_t n : m_aaiNormal[side][i]) {
                if (Below(n, meshes[side]->m_akNormal.size())) {
                    sum += meshes[side]->m_akNormal[static_cast<size_t>(n)];
                }
            }
        }
        Vector3 normal = sum.Normalized();
        for (int side = 0; side < 2; ++side) {
            for (int32_t n : m_aaiNormal[side][i]) {
                if (Below(n, meshes[side]->m_akNormal.size())) {
                    meshes[side]->m_akNormal[static_cast<size_t>(n)] = normal;
                }
            }
        }
    }
}

// --- CEditNormalData ---

ZO_DEFINE_SHARED_CLONE(CEditNormalData, CObject)

void CEditNormalData::RelinkCopy(const CopyLinks& links) {
    CObject::RelinkCopy(links);
    for (Entry& entry : m_kEntries) {
        entry.m_pkMesh = links.Resolve(entry.m_pkMesh);
    }
}

bool CEditNormalData::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    int32_t count = 0;
    stream.ReadCount(count, 16);
    // Each entry is a mesh link followed by a BitSet record; the flag and the threshold follow the
    // last entry.
    m_kEntries.assign(static_cast<size_t>(count), Entry{});
    for (Entry& entry : m_kEntries) {
        stream.ReadLink(record);
        entry.m_kSelected.Read(stream);
    }
    stream.ReadBool(m_bFlag);
    stream.ReadFloat(m_fThreshold);
    // No index is checked against the meshes here; Weld range-checks every index itself.
    return !stream.Failed();
}

bool CEditNormalData::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    for (Entry& entry : m_kEntries) {
        // Links are resolved in entry order, the same order ReadRecord read them.
        entry.m_pkMesh = stream.ResolveLinkAs<CTriMesh>(record);
    }
    return true;
}

bool CEditNormalData::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    for (const Entry& entry : m_kEntries) {
        if (entry.m_pkMesh != nullptr) {
            entry.m_pkMesh->RegisterForSave(stream);
        }
    }
    return true;
}

void CEditNormalData::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteI32(static_cast<int32_t>(m_kEntries.size()));
    for (const Entry& entry : m_kEntries) {
        stream.WriteLink(entry.m_pkMesh);
        entry.m_kSelected.Write(stream);
    }
    stream.WriteBool(m_bFlag);
    stream.WriteFloat(m_fThreshold);
}

uint32_t CEditNormalData::RecordSize() const {
    // The 4 is the entry count, and the 5 is the one-byte flag plus the four-byte threshold. Each
    // entry adds a 4-byte link and its BitSet record.
    uint32_t size = CObject::RecordSize() + 4 + 5;
    for (const Entry& entry : m_kEntries) {
        size += 4 + entry.m_kSelected.RecordSize();
    }
    return size;
}

void CEditNormalData::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    for (size_t i = 0; i < m_kEntries.size(); ++i) {
        fields.Add("entry " + std::to_string(i),
                   LinkName(m_kEntries[i].m_pkMesh) + ", " +
                       std::to_string(m_kEntries[i].m_kSelected.bitCount) + " bits");
    }
    fields.Add("threshold", std::to_string(m_fThreshold));
}

void CEditNormalData::Weld() {
    for (const Entry& entry : m_kEntries) {
        // If any entry lacks a mesh or has stale normals, nothing is welded, not even the meshes
        // that are ready.
        if (entry.m_pkMesh == nullptr || !entry.m_pkMesh->NormalsValid()) {
            return;
        }
    }
    // The selected corners of each mesh: (world position, normal index).
    struct Corner {
        Vector3 position;
        size_t normal;
    };
    std::vector<std::vector<Corner>> corners(m_kEntries.size());
    for (size_t e = 0; e < m_kEntries.size(); ++e) {
        const CTriMesh& mesh = *m_kEntries[e].m_pkMesh;
        const auto& world = mesh.WorldPositions();
        // Triangle corner c pairs position index m_aiXYZTriIndex[c] with normal index
        // m_aiNormalTriIndex[c], and only the length both lists share is scanned. A normal used by
        // several corners yields several Corner entries, each with its own position.
        size_t count = std::min(mesh.m_aiXYZTriIndex.size(), mesh.m_aiNormalTriIndex.size());
        for (size_t c = 0; c < count; ++c) {
            int32_t v = mesh.m_aiXYZTriIndex[c];
            int32_t n = mesh.m_aiNormalTriIndex[c];
            if (Below(v, world.size()) && Below(n, mesh.m_akNormal.size()) &&
                m_kEntries[e].m_kSelected.Contains(n)) {
                corners[e].push_back({world[static_cast<size_t>(v)], static_cast<size_t>(n)});
            }
        }
    }
    // Distances are compared squared and strictly. A threshold of 0.1 gives a limit of 0.01, so
    // corners 0.05 apart (0.0025) weld and corners exactly 0.1 apart do not. A threshold of 0
    // welds nothing and only normalises each selected normal.
    const float limit = m_fThreshold * m_fThreshold;
    struct Result {
        size_t entry;
        size_t normal;
        Vector3 value;
    };
    std::vector<Result> results;
    for (size_t e = 0; e < m_kEntries.size(); ++e) {
        const auto& normals = m_kEntries[e].m_pkMesh->m_akNormal;
        std::set<size_t> done;
        for (const Corner& corner : corners[e]) {
            // Each normal is welded once, centred on the first corner that uses it; later corners
            // sharing that normal are never used as search centres.
            if (!done.insert(corner.normal).second) {
                continue;
            }
            Vector3 sum = normals[corner.normal];
            for (size_t other = 0; other < m_kEntries.size(); ++other) {
                if (other == e) {
                    continue;
                }
                const auto& otherNormals = m_kEntries[other].m_pkMesh->m_akNormal;
                // Every near corner counts, so a normal of another mesh that is used by two near
                // corners is added twice.
                for (const Corner& near : corners[other]) {
                    Vector3 d = near.position - corner.position;
                    if (d.Dot(d) < limit) {
                        sum += otherNormals[near.normal];
                    }
                }
            }
            results.push_back({e, corner.normal, sum.Normalized()});
        }
    }
    // Writing waits until every sum is built; writing inside the loop above would let later
    // normals see values that were already welded.
    for (const Result& result : results) {
        m_kEntries[result.entry].m_pkMesh->m_akNormal[result.normal] = result.value;
    }
}

}  // namespace zo
