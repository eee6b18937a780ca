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

    CTriMesh* m_pkMesh[2] = {nullptr, nullptr};
    std::vector<int32_t> m_aiVertex[2];                // one per pair, per mesh
    std::vector<std::vector<int32_t>> m_aaiNormal[2];  // per pair, per mesh

private:
    float m_afTime[2] = {-1e30f, -1e30f};  // not streamed
};

// Normal welding across meshes: per mesh a set of normal indices whose
// corners are averaged with close corners of the other meshes.
class CEditNormalData : public CObject {
    ZO_DECLARE_CLASS()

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

    std::vector<Entry> m_kEntries;
    bool m_bFlag = false;  // stored and copied; not interpreted
    float m_fThreshold = 0.0f;
};

}  // namespace zo
