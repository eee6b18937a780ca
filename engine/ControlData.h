#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Object.h"

namespace zo {

class CTriMesh;

// A set of element indices: index i is in the set when bit (i mod 32) of
// word (i div 32) is 1, bit 0 being the value 1.
struct BitSet {
    uint32_t bitCount = 0;
    std::vector<uint32_t> words;

    bool Contains(int64_t index) const {
        return index >= 0 && static_cast<uint64_t>(index) / 32 < words.size() &&
               (words[static_cast<size_t>(index / 32)] >> (index % 32) & 1u) != 0;
    }
    void Insert(uint32_t index) {
        if (index / 32 >= words.size()) {
            words.resize(index / 32 + 1, 0);
        }
        words[index / 32] |= 1u << (index % 32);
        bitCount = std::max(bitCount, index + 1);
    }
    // Record: bit count, word count, presence word, the words.
    bool Read(CStream& stream);
    void Write(CStream& stream) const;
    uint32_t RecordSize() const { return 12 + 4 * static_cast<uint32_t>(words.size()); }
    bool operator==(const BitSet&) const = default;
};

// A seam between two triangle meshes: vertex pairs that are pulled together,
// and per pair the normals of both meshes that meet there. The meshes are not
// counted references: they own the controllers that own this object. A deep
// copy re-points them at the copied meshes.
class CConnectData : public CObject {
    ZO_DECLARE_CLASS()

public:
    CConnectData() = default;
    CConnectData(const CConnectData&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    // Also checks every index against the meshes; one out of range fails.
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    void RelinkCopy(const CopyLinks& links) override;

    // Notes that `mesh` has been deformed for `time`.
    void StoreTime(const CObject* mesh, float time);
    // Joins the seam once both meshes have been deformed for exactly `time`:
    // each vertex pair moves to its midpoint and the normals listed for the
    // pair all become their normalised sum. Indices out of range are skipped.
    void Join(float time);

    // The two meshes (0 and 1), and per mesh one vertex index per pair and
    // the normal indices that meet at each pair.
    CTriMesh* Mesh(int side) const { return m_pkMesh[side]; }
    void SetMesh(int side, CTriMesh* mesh) { m_pkMesh[side] = mesh; }
    const std::vector<int32_t>& PairVertices(int side) const { return m_aiVertex[side]; }
    void SetPairVertices(int side, std::vector<int32_t> vertices) {
        m_aiVertex[side] = std::move(vertices);
    }
    const std::vector<std::vector<int32_t>>& PairNormals(int side) const {
        return m_aaiNormal[side];
    }
    void SetPairNormals(int side, std::vector<std::vector<int32_t>> normals) {
        m_aaiNormal[side] = std::move(normals);
    }

private:
    CTriMesh* m_pkMesh[2] = {nullptr, nullptr};
    std::vector<int32_t> m_aiVertex[2];
    std::vector<std::vector<int32_t>> m_aaiNormal[2];
    float m_afTime[2] = {-1e30f, -1e30f};  // not streamed
};

// Normal welding across meshes: per mesh a set of normal indices whose
// corners are averaged with close corners of the other meshes.
class CEditNormalData : public CObject {
    ZO_DECLARE_CLASS()

public:
    struct Entry {
        CTriMesh* m_pkMesh = nullptr;  // not counted, as in CConnectData
        BitSet m_kSelected;
    };

    CEditNormalData() = default;
    CEditNormalData(const CEditNormalData&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    void RelinkCopy(const CopyLinks& links) override;

    // Unless some listed mesh has invalid normals: every selected normal of
    // every mesh becomes the normalised sum of its own value and the normals
    // of the selected corners of the other meshes that lie closer than the
    // threshold. All sums use the old normals.
    void Weld();

    const std::vector<Entry>& Entries() const { return m_kEntries; }
    void SetEntries(std::vector<Entry> entries) { m_kEntries = std::move(entries); }
    void AddEntry(Entry entry) { m_kEntries.push_back(std::move(entry)); }
    // Stored and copied; not interpreted.
    bool Flag() const { return m_bFlag; }
    void SetFlag(bool flag) { m_bFlag = flag; }
    // Corners closer than this are welded.
    float Threshold() const { return m_fThreshold; }
    void SetThreshold(float threshold) { m_fThreshold = threshold; }

private:
    std::vector<Entry> m_kEntries;
    bool m_bFlag = false;
    float m_fThreshold = 0.0f;
};

}  // namespace zo
