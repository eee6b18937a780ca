#pragma once

#include <map>
#include <vector>

#include "engine/Control.h"
#include "engine/ControlData.h"
#include "engine/Image.h"
#include "engine/Math.h"

namespace zo {

class CSpatial;

// The controllers that animate their targets. Keyframe controllers set a
// spatial target's local transform during UpdateWorld; the others change
// world-space data during UpdateVertices. A controller whose target is
// missing or of the wrong class does nothing and reports nothing.
//
// Key lists and their time lists must have equal lengths; readers refuse a
// record where they differ, and a list that differs in memory is not played.

// Rotation, translation and scale keys. The local matrix it builds scales,
// then rotates, then translates a point.
class CKeyframeControl : public CControl {
    ZO_DECLARE_CLASS()

    CKeyframeControl() = default;
    CKeyframeControl(const CKeyframeControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // Inactive: sets the rest matrix when the rest pose flag asks for it.
    // Active: interpolates the keys at the control time and sets the local
    // matrix, first cancelling the parts of the parent's keyframe animation
    // that the inheritance mask selects (bits 1, 2, 4: translation x, y, z;
    // 8, 16, 32: rotation about x, y, z as Euler angles, see EulerFromMatrix;
    // 64, 128, 256: scale x, y, z).
    bool Update(float time) override;

    // The keys at an application time: rotation, translation and scale.
    void Evaluate(float time, Quaternion& rotation, Vector3& translation, Vector3& scale);

    bool m_bRestPose = false;
    Matrix4 m_kRestMatrix = Matrix4::Identity();
    std::vector<Quaternion> m_akRotation;
    std::vector<Vector3> m_akTranslation;
    std::vector<Vector3> m_akScale;
    std::vector<float> m_afTime;  // shared by all three kinds when not empty
    std::vector<float> m_afRotationTime;
    std::vector<float> m_afTranslationTime;
    std::vector<float> m_afScaleTime;
    uint32_t m_uiInheritMask = 0;

private:
    int32_t m_aiCache[4] = {0, 0, 0, 0};
};

// Adds a weighted, model-space displacement to the first vertices of a mesh.
// Several morph controllers on one mesh add up.
class CMorphControl : public CControl {
    ZO_DECLARE_CLASS()

    CMorphControl() = default;
    CMorphControl(const CMorphControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // World position i += (displacement i turned and scaled by the world
    // matrix) x the weight interpolated at the control time.
    bool Deform(float time) override;

    std::vector<Vector3> m_akDelta;  // one per vertex, from vertex 0
    std::vector<float> m_afWeight;
    std::vector<float> m_afTime;

private:
    int32_t m_iCache = 0;
};

// Bone skinning organised by bone. Bones are plain pointers (written as
// links): the tree owns them. A deep copy that copies a bone re-points the
// copied skin at the bone's copy; bones outside the copy stay as they are.
class CBoneSkinControl : public CControl {
    ZO_DECLARE_CLASS()

    struct Influence {
        int32_t m_iSkinID = 0;  // vertex index
        float m_fSkinWeight = 0.0f;
    };
    struct Bone {
        CSpatial* m_pkBone = nullptr;
        Matrix4 m_kOffset = Matrix4::Identity();
        std::vector<Influence> m_kInfluences;
    };

    CBoneSkinControl() = default;
    CBoneSkinControl(const CBoneSkinControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    void RelinkCopy(const CopyLinks& links) override;

    // Every world position becomes the weighted sum, over the influences on
    // it, of the position carried from the mesh's space by the bone's offset
    // and world matrices; a vertex without influence ends at the origin.
    bool Deform(float time) override;

    // Bones in the order they were added or read.
    std::vector<Bone> m_kBones;
};

// Bone skinning organised by vertex; the same computation, and the same
// plain bone pointers, as CBoneSkinControl with a scratch array of its own.
class CSkinBoneControl : public CControl {
    ZO_DECLARE_CLASS()

    struct Influence {
        CSpatial* m_pkBone = nullptr;
        float m_fWeight = 0.0f;
        Matrix4 m_kOffset = Matrix4::Identity();
    };

    CSkinBoneControl() = default;
    CSkinBoneControl(const CSkinBoneControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    void RelinkCopy(const CopyLinks& links) override;
    bool Deform(float time) override;

    std::map<uint32_t, std::vector<Influence>> m_kVertices;
};

// A selection of a mesh's elements; it only carries the set.
class CMeshSelControl : public CControl {
    ZO_DECLARE_CLASS()

    CMeshSelControl() = default;
    CMeshSelControl(const CMeshSelControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    BitSet m_kSelection;
};

// The controllers that work through a shared data object.
template <class Data>
class CDataControl : public CControl {
public:
    CDataControl() = default;
    CDataControl(const CDataControl&) = default;

    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    uint32_t RecordSize() const override;
    void ForEachReference(const std::function<void(CountedRefBase&)>& visit) override;
    CObject* FindObject(const char* name, const RuntimeClass* classRecord,
                        bool derived) const override;
    void FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                        std::vector<CObject*>& result) const override;

    CountedRef<Data> m_spkData;
};

// Rebuilds a mesh's normals if needed, then lets its CEditNormalData weld.
class CEditNormalControl : public CDataControl<CEditNormalData> {
    ZO_DECLARE_CLASS()
    CEditNormalControl() = default;
    CEditNormalControl(const CEditNormalControl&) = default;
    CObject* CreateCopy() const override;
    void WritePage(std::string& page, int border) const override;
    void DescribeFields(FieldList& fields) const override;
    bool Deform(float time) override;
};

// Notes its mesh's deformation time in the CConnectData and lets it join
// the seam once both meshes have been deformed for the same time.
class CConnectControl : public CDataControl<CConnectData> {
    ZO_DECLARE_CLASS()
    CConnectControl() = default;
    CConnectControl(const CConnectControl&) = default;
    CObject* CreateCopy() const override;
    void WritePage(std::string& page, int border) const override;
    void DescribeFields(FieldList& fields) const override;
    bool Deform(float time) override;
};

// Lays the current frame of a CAnmImage over its target image.
class CAnmImageControl : public CDataControl<CAnmImage> {
    ZO_DECLARE_CLASS()
    CAnmImageControl() = default;
    CAnmImageControl(const CAnmImageControl&) = default;
    CObject* CreateCopy() const override;
    void WritePage(std::string& page, int border) const override;
    void DescribeFields(FieldList& fields) const override;
    // Frame i starts at the sum of 10 x delay of frames 1 to i; the frame
    // whose time has come is blended over the target at its left and top,
    // at full opacity.
    bool Deform(float time) override;

private:
    int32_t m_iCache = 0;
};

// Animates a light's colour.
class CLightControl : public CControl {
    ZO_DECLARE_CLASS()

    CLightControl() = default;
    CLightControl(const CLightControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    bool Deform(float time) override;

    std::vector<Vector3> m_akColor;
    std::vector<float> m_afTime;

private:
    int32_t m_iCache = 0;
};

}  // namespace zo
