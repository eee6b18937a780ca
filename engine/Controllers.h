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

public:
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

    // Inactive, the controller sets the rest matrix when the flag asks it to.
    bool RestPose() const { return m_bRestPose; }
    void SetRestPose(bool restPose) { m_bRestPose = restPose; }
    const Matrix4& RestMatrix() const { return m_kRestMatrix; }
    void SetRestMatrix(const Matrix4& matrix) { m_kRestMatrix = matrix; }
    const std::vector<Quaternion>& Rotations() const { return m_akRotation; }
    void SetRotations(std::vector<Quaternion> keys) { m_akRotation = std::move(keys); }
    const std::vector<Vector3>& Translations() const { return m_akTranslation; }
    void SetTranslations(std::vector<Vector3> keys) { m_akTranslation = std::move(keys); }
    const std::vector<Vector3>& Scales() const { return m_akScale; }
    void SetScales(std::vector<Vector3> keys) { m_akScale = std::move(keys); }
    // Times shared by all three kinds when not empty; otherwise each kind
    // has its own.
    const std::vector<float>& Times() const { return m_afTime; }
    void SetTimes(std::vector<float> times) { m_afTime = std::move(times); }
    const std::vector<float>& RotationTimes() const { return m_afRotationTime; }
    void SetRotationTimes(std::vector<float> times) { m_afRotationTime = std::move(times); }
    const std::vector<float>& TranslationTimes() const { return m_afTranslationTime; }
    void SetTranslationTimes(std::vector<float> times) { m_afTranslationTime = std::move(times); }
    const std::vector<float>& ScaleTimes() const { return m_afScaleTime; }
    void SetScaleTimes(std::vector<float> times) { m_afScaleTime = std::move(times); }
    uint32_t InheritMask() const { return m_uiInheritMask; }
    void SetInheritMask(uint32_t mask) { m_uiInheritMask = mask; }

private:
    bool m_bRestPose = false;
    Matrix4 m_kRestMatrix = Matrix4::Identity();
    std::vector<Quaternion> m_akRotation;
    std::vector<Vector3> m_akTranslation;
    std::vector<Vector3> m_akScale;
    std::vector<float> m_afTime;
    std::vector<float> m_afRotationTime;
    std::vector<float> m_afTranslationTime;
    std::vector<float> m_afScaleTime;
    uint32_t m_uiInheritMask = 0;
    int32_t m_aiCache[4] = {0, 0, 0, 0};
};

// Adds a weighted, model-space displacement to the first vertices of a mesh.
// Several morph controllers on one mesh add up.
class CMorphControl : public CControl {
    ZO_DECLARE_CLASS()

public:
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

    // One displacement per vertex, from vertex 0.
    const std::vector<Vector3>& Deltas() const { return m_akDelta; }
    void SetDeltas(std::vector<Vector3> deltas) { m_akDelta = std::move(deltas); }
    // The weight keys and their times.
    const std::vector<float>& Weights() const { return m_afWeight; }
    void SetWeights(std::vector<float> weights) { m_afWeight = std::move(weights); }
    // Changes one weight key: a face moves its morphs this way every frame.
    void SetWeight(size_t key, float weight) { m_afWeight[key] = weight; }
    const std::vector<float>& Times() const { return m_afTime; }
    void SetTimes(std::vector<float> times) { m_afTime = std::move(times); }

private:
    std::vector<Vector3> m_akDelta;
    std::vector<float> m_afWeight;
    std::vector<float> m_afTime;
    int32_t m_iCache = 0;
};

// Bone skinning organised by bone. Bones are plain pointers (written as
// links): the tree owns them. A deep copy that copies a bone re-points the
// copied skin at the bone's copy; bones outside the copy stay as they are.
class CBoneSkinControl : public CControl {
    ZO_DECLARE_CLASS()

public:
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
    const std::vector<Bone>& Bones() const { return m_kBones; }
    void SetBones(std::vector<Bone> bones) { m_kBones = std::move(bones); }
    void AddBone(Bone bone) { m_kBones.push_back(std::move(bone)); }

private:
    std::vector<Bone> m_kBones;
};

// Bone skinning organised by vertex; the same computation, and the same
// plain bone pointers, as CBoneSkinControl with a scratch array of its own.
class CSkinBoneControl : public CControl {
    ZO_DECLARE_CLASS()

public:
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

    // The influences on each vertex, by vertex index.
    const std::map<uint32_t, std::vector<Influence>>& VertexInfluences() const {
        return m_kVertices;
    }
    void SetVertexInfluences(std::map<uint32_t, std::vector<Influence>> influences) {
        m_kVertices = std::move(influences);
    }
    // Sets the influences on one vertex.
    void SetInfluences(uint32_t vertex, std::vector<Influence> influences) {
        m_kVertices[vertex] = std::move(influences);
    }

private:
    std::map<uint32_t, std::vector<Influence>> m_kVertices;
};

// A selection of a mesh's elements; it only carries the set.
class CMeshSelControl : public CControl {
    ZO_DECLARE_CLASS()

public:
    CMeshSelControl() = default;
    CMeshSelControl(const CMeshSelControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    const BitSet& Selection() const { return m_kSelection; }
    void SetSelection(BitSet selection) { m_kSelection = std::move(selection); }

private:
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

    // The data object, which several controllers may share.
    const CountedRef<Data>& SharedData() const { return m_spkData; }
    void SetSharedData(CountedRef<Data> data) { m_spkData = std::move(data); }

protected:
    CountedRef<Data> m_spkData;
};

// Rebuilds a mesh's normals if needed, then lets its CEditNormalData weld.
class CEditNormalControl : public CDataControl<CEditNormalData> {
    ZO_DECLARE_CLASS()
public:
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
public:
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
public:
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

public:
    CLightControl() = default;
    CLightControl(const CLightControl&) = default;

    CObject* CreateCopy() const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;
    bool Deform(float time) override;

    // The colour keys and their times.
    const std::vector<Vector3>& Colors() const { return m_akColor; }
    void SetColors(std::vector<Vector3> colors) { m_akColor = std::move(colors); }
    const std::vector<float>& Times() const { return m_afTime; }
    void SetTimes(std::vector<float> times) { m_afTime = std::move(times); }

private:
    std::vector<Vector3> m_akColor;
    std::vector<float> m_afTime;
    int32_t m_iCache = 0;
};

}  // namespace zo
