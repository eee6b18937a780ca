/*
 * Animates scene objects from stored keys and data: keyframed local transforms, morph
 * displacements, two forms of skin deformation, welded normals, joined seams, animated image
 * frames and light colours. Each animating method fetches its target through TargetAs and stops
 * early when the target is missing or of the wrong class. Loading reads a record and checks that
 * its lists agree; links are resolved in a later pass. WriteRecord writes the same layout, and
 * RecordSize counts its bytes. The controllers that hold a data object share the CDataControl
 * template, which also forwards copying, saving, searching and reference visits to that object.
 */
#include "engine/Controllers.h"

#include "engine/Geometry.h"
#include "engine/Light.h"
#include "engine/Node.h"
#include "engine/StreamArrays.h"
#include "picture/PictureRoutines.h"

namespace zo {

ZO_DEFINE_CLASS(CKeyframeControl, CControl)
ZO_DEFINE_COPY(CKeyframeControl)
ZO_DEFINE_PAGE(CKeyframeControl, CControl)
ZO_DEFINE_CLASS(CMorphControl, CControl)
ZO_DEFINE_COPY(CMorphControl)
ZO_DEFINE_PAGE(CMorphControl, CControl)
ZO_DEFINE_CLASS(CBoneSkinControl, CControl)
ZO_DEFINE_COPY(CBoneSkinControl)
ZO_DEFINE_PAGE(CBoneSkinControl, CControl)
ZO_DEFINE_CLASS(CSkinBoneControl, CControl)
ZO_DEFINE_COPY(CSkinBoneControl)
ZO_DEFINE_PAGE(CSkinBoneControl, CControl)
ZO_DEFINE_CLASS(CMeshSelControl, CControl)
ZO_DEFINE_COPY(CMeshSelControl)
ZO_DEFINE_PAGE(CMeshSelControl, CControl)
ZO_DEFINE_CLASS(CEditNormalControl, CControl)
ZO_DEFINE_COPY(CEditNormalControl)
ZO_DEFINE_PAGE(CEditNormalControl, CControl)
ZO_DEFINE_CLASS(CConnectControl, CControl)
ZO_DEFINE_COPY(CConnectControl)
ZO_DEFINE_PAGE(CConnectControl, CControl)
ZO_DEFINE_CLASS(CAnmImageControl, CControl)
ZO_DEFINE_COPY(CAnmImageControl)
ZO_DEFINE_PAGE(CAnmImageControl, CControl)
ZO_DEFINE_CLASS(CLightControl, CControl)
ZO_DEFINE_COPY(CLightControl)
ZO_DEFINE_PAGE(CLightControl, CControl)

namespace {

template <class T>
T* TargetAs(CObject* target) {
    // Returns null for a missing target and for one whose class is neither T nor derived from it,
    // so callers need only a single null test.
    return target != nullptr && target->IsDerivedFrom(T::kClass) ? static_cast<T*>(target)
                                                                 : nullptr;
}

// A key list is played only when it matches its times one to one.
template <class T>
bool Playable(const std::vector<T>& keys, const std::vector<float>& times) {
    // Example: three keys with three times play; zero keys, or three keys with four times, do not.
    return !keys.empty() && keys.size() == times.size();
}

// A key list read from a stream must be empty or match its times.
template <class T>
bool KeysMatch(const std::vector<T>& keys, const std::vector<float>& times) {
    // Unlike Playable, an empty key list passes here; Evaluate then leaves that kind at its
    // default.
    return keys.empty() || keys.size() == times.size();
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}

std::string Count(size_t n) {
    return std::to_string(n);
}

// The scratch arrays of the two skinning controllers, one each per thread:
// scenes on different threads deform at the same time, and a deformation
// swaps the array with its mesh's positions, so a shared one would be torn.
std::vector<Vector3>& BoneSkinScratch() {
    thread_local std::vector<Vector3> scratch;
    return scratch;
}
std::vector<Vector3>& SkinBoneScratch() {
    thread_local std::vector<Vector3> scratch;
    return scratch;
}

}  // namespace

// --- CKeyframeControl ---

void CKeyframeControl::Evaluate(float time, Quaternion& rotation, Vector3& translation,
                                Vector3& scale) {
    // Identity defaults: any kind without playable keys keeps these values.
    rotation = Quaternion{};
    translation = Vector3{};
    scale = Vector3{1, 1, 1};
    // Keys are searched at ControlTime(time), not at the raw scene time.
    const float u = ControlTime(time);
    // play interpolates one kind against its own time list and cache slot, and leaves out
    // untouched when the keys and times do not match.
    auto play = [u](const std::vector<float>& times, int32_t& cache, auto& keys, auto& out,
                    auto blend) {
        if (Playable(keys, times)) {
            KeyPosition k = SearchKeys(times, cache, u);
            out = blend(keys[k.k0], keys[k.k1], k.fraction);
        }
    };
    auto slerp = [](const Quaternion& a, const Quaternion& b, float t) {
        return Quaternion::Slerp(a, b, t);
    };
    // A non-empty shared time list takes precedence. The per-kind time lists are then ignored and
    // only cache slot 0 is used; otherwise slots 1 to 3 serve rotation, translation and scale.
    if (!m_afTime.empty()) {
        // One search serves all three kinds.
        KeyPosition k = SearchKeys(m_afTime, m_aiCache[0], u);
        if (Playable(m_akRotation, m_afTime)) {
            rotation = Quaternion::Slerp(m_akRotation[k.k0], m_akRotation[k.k1], k.fraction);
        }
        if (Playable(m_akTranslation, m_afTime)) {
            translation = Lerp(m_akTranslation[k.k0], m_akTranslation[k.k1], k.fraction);
        }
        if (Playable(m_akScale, m_afTime)) {
            scale = Lerp(m_akScale[k.k0], m_akScale[k.k1], k.fraction);
        }
        return;
    }
    play(m_afRotationTime, m_aiCache[1], m_akRotation, rotation, slerp);
    play(m_afTranslationTime, m_aiCache[2], m_akTranslation, translation, Lerp);
    play(m_afScaleTime, m_aiCache[3], m_akScale, scale, Lerp);
}

bool CKeyframeControl::Update(float time) {
    auto* target = TargetAs<CSpatial>(GetTarget());
    if (target == nullptr) {
        return false;
    }
    // An inactive controller applies the stored rest matrix if the rest flag is set, and otherwise
    // leaves the target's matrix as it is.
    if (!m_bActive) {
        if (!m_bRestPose) {
            return false;
        }
        target->SetLocalMatrix(m_kRestMatrix);
        target->AddChange();
        return true;
    }
    Quaternion rotation;
    Vector3 translation, scale;
    Evaluate(time, rotation, translation, scale);
    // Scale first, then rotate: the rotation's rows times the scale.
    Matrix4 local = rotation.ToMatrix();
    const float factors[3] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            local.m[row][col] *= factors[row];
        }
    }
    CNode* parent = target->GetParent();
    CKeyframeControl* parentKeys = nullptr;
    // A zero mask cancels nothing, so the parent search is skipped. The parent's keyframe
    // controller is looked up through the parent's controller with FindObject, matching derived
    // classes too.
    if (m_uiInheritMask != 0 && parent != nullptr && parent->GetController() != nullptr) {
        parentKeys = static_cast<CKeyframeControl*>(
            parent->GetController()->FindObject(nullptr, &CKeyframeControl::kClass, true));
    }
    // The case where the search returns this same controller is skipped, so the controller never
    // cancels its own animation.
    if (parentKeys != nullptr && parentKeys != this) {
        Quaternion pr;
        Vector3 pt, ps;
        parentKeys->Evaluate(time, pr, pt, ps);
        // The parent's rotation is split into Euler angles so that single axes can be cancelled
        // independently.
        Vector3 euler = EulerFromMatrix(pr.ToMatrix());
        const uint32_t mask = m_uiInheritMask;
        // A clear bit keeps that component of the parent's animation.
        if ((mask & 1u) == 0)
            pt.x = 0;
        if ((mask & 2u) == 0)
            pt.y = 0;
        if ((mask & 4u) == 0)
            pt.z = 0;
        if ((mask & 8u) == 0)
            euler.x = 0;
        if ((mask & 16u) == 0)
            euler.y = 0;
        if ((mask & 32u) == 0)
            euler.z = 0;
        if ((mask & 64u) == 0)
            ps.x = 1;
        if ((mask & 128u) == 0)
            ps.y = 1;
        if ((mask & 256u) == 0)
            ps.z = 1;
        // The parent components that were not zeroed are rebuilt into a matrix, scaled row by row
        // like the local matrix, and inverted; multiplying by the inverse undoes them in the
        // child. Example: mask 1 with parent translation (3,4,5) gives an identity cancel matrix
        // and a translation of (-3,0,0), to which the keyed translation is then added.
        Matrix4 cancelled = EulerToMatrix(euler);
        const float parentFactors[3] = {ps.x, ps.y, ps.z};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                cancelled.m[row][col] *= parentFactors[row];
            }
        }
        Matrix4 inverse = cancelled.Inverse();
        local = local * inverse;
        local.SetTranslation(inverse.TransformDirection(-pt));
    }
    local.SetTranslation(local.Translation() + translation);
    target->SetLocalMatrix(local);
    target->AddChange();
    return true;
}

bool CKeyframeControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CControl::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadMatrix(m_kRestMatrix);
    stream.ReadBool(m_bRestPose);
    ReadCountedList(stream, m_akRotation);
    ReadCountedList(stream, m_akTranslation);
    ReadCountedList(stream, m_akScale);
    ReadCountedList(stream, m_afTime);
    ReadCountedList(stream, m_afRotationTime);
    ReadCountedList(stream, m_afTranslationTime);
    ReadCountedList(stream, m_afScaleTime);
    stream.ReadU32(m_uiInheritMask);
    if (stream.Failed()) {
        return false;
    }
    // With a shared time list every kind is checked against it; otherwise each kind is checked
    // against its own list. Empty key lists pass either way.
    bool matching = m_afTime.empty() ? KeysMatch(m_akRotation, m_afRotationTime) &&
                                           KeysMatch(m_akTranslation, m_afTranslationTime) &&
                                           KeysMatch(m_akScale, m_afScaleTime)
                                     : KeysMatch(m_akRotation, m_afTime) &&
                                           KeysMatch(m_akTranslation, m_afTime) &&
                                           KeysMatch(m_akScale, m_afTime);
    return matching || stream.Fail(
                           "a keyframe controller has key and time lists of different "
                           "lengths");
}

void CKeyframeControl::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    stream.WriteMatrix(m_kRestMatrix);
    stream.WriteBool(m_bRestPose);
    WriteCountedList(stream, m_akRotation);
    WriteCountedList(stream, m_akTranslation);
    WriteCountedList(stream, m_akScale);
    WriteCountedList(stream, m_afTime);
    WriteCountedList(stream, m_afRotationTime);
    WriteCountedList(stream, m_afTranslationTime);
    WriteCountedList(stream, m_afScaleTime);
    stream.WriteU32(m_uiInheritMask);
}

uint32_t CKeyframeControl::RecordSize() const {
    // 65 is the 64-byte rest matrix plus the one-byte rest flag. 7 * 4 covers the seven list
    // counts, and the final 4 is the inheritance mask.
    return CControl::RecordSize() + 65 + 7 * 4 + ArrayBytes(m_akRotation) +
           ArrayBytes(m_akTranslation) + ArrayBytes(m_akScale) + ArrayBytes(m_afTime) +
           ArrayBytes(m_afRotationTime) + ArrayBytes(m_afTranslationTime) +
           ArrayBytes(m_afScaleTime) + 4;
}

void CKeyframeControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("rest pose", m_bRestPose ? "true" : "false");
    fields.Add("rest matrix", FormatMatrix(m_kRestMatrix));
    fields.Add("keys", Count(m_akRotation.size()) + " rotation, " + Count(m_akTranslation.size()) +
                           " translation, " + Count(m_akScale.size()) + " scale");
    fields.Add("times", Count(m_afTime.size()) + " shared, " + Count(m_afRotationTime.size()) +
                            " rotation, " + Count(m_afTranslationTime.size()) + " translation, " +
                            Count(m_afScaleTime.size()) + " scale");
    fields.Add("inheritance mask", std::to_string(m_uiInheritMask));
}

// --- CMorphControl ---

bool CMorphControl::Deform(float time) {
    auto* target = TargetAs<CGeometry>(GetTarget());
    if (target == nullptr || !m_bActive) {
        return false;
    }
    // With no keys the call succeeds without touching the positions.
    if (m_afTime.empty()) {
        return true;
    }
    if (!Playable(m_afWeight, m_afTime)) {
        return false;
    }
    KeyPosition k = SearchKeys(m_afTime, m_iCache, ControlTime(time));
    // The weight is interpolated linearly: keys 0.0 and 1.0 at fraction 0.25 give 0.25.
    const float weight = m_afWeight[k.k0] + (m_afWeight[k.k1] - m_afWeight[k.k0]) * k.fraction;
    const Matrix4& world = target->WorldMatrix();
    std::vector<Vector3>& positions = target->WorldPositions();
    // Deltas apply only to as many positions as both lists cover; extra deltas or extra vertices
    // are left alone.
    const size_t count = std::min(m_akDelta.size(), positions.size());
    for (size_t i = 0; i < count; ++i) {
        // Each delta passes through the world matrix as a direction, without translation, is
        // scaled by the weight, and is added to the world-space position.
        positions[i] += world.TransformDirection(m_akDelta[i]) * weight;
    }
    target->AddChange();
    return true;
}

bool CMorphControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CControl::ReadRecord(stream, record)) {
        return false;
    }
    int32_t count = 0;
    // The displacement count is read on its own, followed by a plain array of that many vectors.
    stream.ReadCount(count, 12);
    ReadPlainArray(stream, count, m_akDelta);
    ReadCountedList(stream, m_afWeight);
    ReadCountedList(stream, m_afTime);
    if (stream.Failed()) {
        return false;
    }
    // Weights and times must have equal length. Both empty is allowed and makes Deform return
    // without changes.
    return m_afWeight.size() == m_afTime.size() ||
           stream.Fail("a morph controller has weight and time lists of different lengths");
}

void CMorphControl::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    stream.WriteI32(static_cast<int32_t>(m_akDelta.size()));
    WritePlainArray(stream, m_akDelta);
    WriteCountedList(stream, m_afWeight);
    WriteCountedList(stream, m_afTime);
}

uint32_t CMorphControl::RecordSize() const {
    // 12 covers the displacement count and the two list counts.
    return CControl::RecordSize() + 12 + ArrayBytes(m_akDelta) + ArrayBytes(m_afWeight) +
           ArrayBytes(m_afTime);
}

void CMorphControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("displacements", Count(m_akDelta.size()));
    std::string keys;
    for (size_t i = 0; i < m_afTime.size() && i < m_afWeight.size(); ++i) {
        keys += (i == 0 ? "" : ", ") + std::to_string(m_afTime[i]) + ": " +
                std::to_string(m_afWeight[i]);
    }
    fields.Add("weights", Count(m_afWeight.size()) + (keys.empty() ? "" : " (" + keys + ")"));
}

// --- CBoneSkinControl ---

bool CBoneSkinControl::Deform(float /*time*/) {
    auto* target = TargetAs<CGeometry>(GetTarget());
    if (target == nullptr || !m_bActive) {
        return false;
    }
    std::vector<Vector3>& positions = target->WorldPositions();
    std::vector<Vector3>& scratch = BoneSkinScratch();
    // The scratch starts at zero for every vertex. A vertex that no bone influences therefore ends
    // at the origin, and weights that do not sum to 1 scale the position.
    scratch.assign(positions.size(), Vector3{});
    const Matrix4 toModel = target->WorldMatrix().Inverse();
    const auto count = static_cast<uint32_t>(positions.size());
    for (const Bone& bone : m_kBones) {
        if (bone.m_pkBone == nullptr) {
            continue;
        }
        // Each bone's matrix combines the inverse world matrix, the bone's offset and the bone's
        // world matrix. It is built once per bone and then applied to each of that bone's
        // influences.
        const Matrix4 m = toModel * bone.m_kOffset * bone.m_pkBone->WorldMatrix();
        for (const Influence& influence : bone.m_kInfluences) {
            auto index = static_cast<uint32_t>(influence.m_iSkinID);
            // Skin IDs are non-negative after loading, so this unsigned compare only has to drop
            // indices past the last vertex.
            if (index < count) {
                scratch[index] += m.TransformPoint(positions[index]) * influence.m_fSkinWeight;
            }
        }
    }
    // The swap hands the skinned positions to the mesh and keeps the old buffer as this thread's
    // scratch for the next call.
    positions.swap(scratch);
    target->AddChange();
    return true;
}

bool CBoneSkinControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CControl::ReadRecord(stream, record)) {
        return false;
    }
    int32_t count = 0;
    stream.ReadCount(count, 72);
    m_kBones.assign(static_cast<size_t>(count), Bone{});
    for (Bone& bone : m_kBones) {
        stream.ReadLink(record);
        stream.ReadMatrix(bone.m_kOffset);
        int32_t influences = 0;
        stream.ReadCount(influences, 8);
        bone.m_kInfluences.assign(static_cast<size_t>(influences), Influence{});
        for (Influence& influence : bone.m_kInfluences) {
            stream.ReadI32(influence.m_iSkinID);
            stream.ReadFloat(influence.m_fSkinWeight);
            // A negative index stops the read at once, leaving the remaining influences and bones
            // unread.
            if (influence.m_iSkinID < 0) {
                return stream.Fail("a skin influence names a negative vertex index");
            }
        }
    }
    return !stream.Failed();
}

bool CBoneSkinControl::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CControl::ResolveLinks(stream, record)) {
        return false;
    }
    for (Bone& bone : m_kBones) {
        bone.m_pkBone = stream.ResolveLinkAs<CSpatial>(record);
    }
    return true;
}

bool CBoneSkinControl::RegisterForSave(CStream& stream) {
    if (!CControl::RegisterForSave(stream)) {
        return false;
    }
    for (const Bone& bone : m_kBones) {
        if (bone.m_pkBone != nullptr) {
            bone.m_pkBone->RegisterForSave(stream);
        }
    }
    return true;
}

void CBoneSkinControl::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    stream.WriteI32(static_cast<int32_t>(m_kBones.size()));
    for (const Bone& bone : m_kBones) {
        stream.WriteLink(bone.m_pkBone);
        stream.WriteMatrix(bone.m_kOffset);
        stream.WriteI32(static_cast<int32_t>(bone.m_kInfluences.size()));
        for (const Influence& influence : bone.m_kInfluences) {
            stream.WriteI32(influence.m_iSkinID);
            stream.WriteFloat(influence.m_fSkinWeight);
        }
    }
}

uint32_t CBoneSkinControl::RecordSize() const {
    // The 4 is the bone count. Each bone adds 72 (4 for the link, 64 for the matrix, 4 for the
    // influence count) plus 8 per influence for its index and weight.
    uint32_t size = CControl::RecordSize() + 4;
    for (const Bone& bone : m_kBones) {
        size += 72 + 8 * static_cast<uint32_t>(bone.m_kInfluences.size());
    }
    return size;
}

void CBoneSkinControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    for (size_t i = 0; i < m_kBones.size(); ++i) {
        fields.Add("bone " + std::to_string(i), LinkName(m_kBones[i].m_pkBone) + ", " +
                                                    Count(m_kBones[i].m_kInfluences.size()) +
                                                    " influences");
    }
}

void CBoneSkinControl::RelinkCopy(const CopyLinks& links) {
    CControl::RelinkCopy(links);
    for (Bone& bone : m_kBones) {
        bone.m_pkBone = links.Resolve(bone.m_pkBone);
    }
}

// --- CSkinBoneControl ---

bool CSkinBoneControl::Deform(float /*time*/) {
    auto* target = TargetAs<CGeometry>(GetTarget());
    if (target == nullptr || !m_bActive) {
        return false;
    }
    std::vector<Vector3>& positions = target->WorldPositions();
    std::vector<Vector3>& scratch = SkinBoneScratch();
    scratch.assign(positions.size(), Vector3{});
    const Matrix4 toModel = target->WorldMatrix().Inverse();
    // The map is keyed by vertex, so each vertex is visited once with all its influences; vertices
    // beyond the mesh are skipped and stay at zero.
    for (const auto& [vertex, influences] : m_kVertices) {
        if (vertex >= positions.size()) {
            continue;
        }
        // The vertex is taken back to model space once, then through each influence's offset and
        // that bone's world matrix.
        const Vector3 model = toModel.TransformPoint(positions[vertex]);
        for (const Influence& influence : influences) {
            if (influence.m_pkBone == nullptr) {
                continue;
            }
            Vector3 p = influence.m_pkBone->WorldMatrix().TransformPoint(
                influence.m_kOffset.TransformPoint(model));
            scratch[vertex] += p * influence.m_fWeight;
        }
    }
    positions.swap(scratch);
    target->AddChange();
    return true;
}

bool CSkinBoneControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CControl::ReadRecord(stream, record)) {
        return false;
    }
    int32_t count = 0;
    stream.ReadCount(count, 8);
    m_kVertices.clear();
    // The loop stops as soon as the stream fails, so a bad count cannot drive a long run of failed
    // reads.
    for (int32_t i = 0; i < count && !stream.Failed(); ++i) {
        uint32_t vertex = 0;
        int32_t influences = 0;
        stream.ReadU32(vertex);
        stream.ReadCount(influences, 72);
        // A vertex that appears twice in the stream gets its new influences appended after the
        // earlier ones.
        std::vector<Influence>& list = m_kVertices[vertex];
        size_t first = list.size();
        list.resize(first + static_cast<size_t>(influences));
        for (size_t j = first; j < list.size(); ++j) {
            stream.ReadLink(record);
            stream.ReadFloat(list[j].m_fWeight);
            stream.ReadMatrix(list[j].m_kOffset);
        }
    }
    return !stream.Failed();
}

bool CSkinBoneControl::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CControl::ResolveLinks(stream, record)) {
        return false;
    }
    for (auto& [vertex, influences] : m_kVertices) {
        for (Influence& influence : influences) {
            influence.m_pkBone = stream.ResolveLinkAs<CSpatial>(record);
        }
    }
    return true;
}

bool CSkinBoneControl::RegisterForSave(CStream& stream) {
    if (!CControl::RegisterForSave(stream)) {
        return false;
    }
    for (const auto& [vertex, influences] : m_kVertices) {
        for (const Influence& influence : influences) {
            if (influence.m_pkBone != nullptr) {
                influence.m_pkBone->RegisterForSave(stream);
            }
        }
    }
    return true;
}

void CSkinBoneControl::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    // The count written is the map's size, so a vertex that was read twice comes back as a single
    // merged entry.
    stream.WriteI32(static_cast<int32_t>(m_kVertices.size()));
    for (const auto& [vertex, influences] : m_kVertices) {
        stream.WriteU32(vertex);
        stream.WriteI32(static_cast<int32_t>(influences.size()));
        for (const Influence& influence : influences) {
            stream.WriteLink(influence.m_pkBone);
            stream.WriteFloat(influence.m_fWeight);
            stream.WriteMatrix(influence.m_kOffset);
        }
    }
}

uint32_t CSkinBoneControl::RecordSize() const {
    uint32_t size = CControl::RecordSize() + 4;
    for (const auto& [vertex, influences] : m_kVertices) {
        // Each vertex adds 8 for its index and influence count, plus 72 per influence (4 for the
        // link, 4 for the weight, 64 for the matrix).
        size += 8 + 72 * static_cast<uint32_t>(influences.size());
    }
    return size;
}

void CSkinBoneControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("vertices", Count(m_kVertices.size()));
}

void CSkinBoneControl::RelinkCopy(const CopyLinks& links) {
    CControl::RelinkCopy(links);
    for (auto& [vertex, influences] : m_kVertices) {
        for (Influence& influence : influences) {
            influence.m_pkBone = links.Resolve(influence.m_pkBone);
        }
    }
}

// --- CMeshSelControl ---

bool CMeshSelControl::ReadRecord(CStream& stream, LinkRecord& record) {
    // The record is the base controller record followed by one BitSet record.
    return CControl::ReadRecord(stream, record) && m_kSelection.Read(stream);
}

void CMeshSelControl::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    m_kSelection.Write(stream);
}

uint32_t CMeshSelControl::RecordSize() const {
    return CControl::RecordSize() + m_kSelection.RecordSize();
}

void CMeshSelControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("selection", std::to_string(m_kSelection.bitCount) + " bits in " +
                                Count(m_kSelection.words.size()) + " words");
}

// --- The controllers with a data object ---

template <class Data>
CObject* CDataControl<Data>::Clone(CopyMap& copyMap) const {
    // The data object is cloned through the same copy map as the controller; a controller without
    // data is copied without any.
    auto* copy = static_cast<CDataControl*>(CControl::Clone(copyMap));
    if (copy != nullptr && m_spkData) {
        copy->SetSharedData(static_cast<Data*>(m_spkData->Clone(copyMap)));
    }
    return copy;
}

template <class Data>
bool CDataControl<Data>::ReadRecord(CStream& stream, LinkRecord& record) {
    // A single data link follows the base record; ResolveLinks later turns it into the counted
    // reference.
    return CControl::ReadRecord(stream, record) && stream.ReadLink(record);
}

template <class Data>
bool CDataControl<Data>::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CControl::ResolveLinks(stream, record)) {
        return false;
    }
    m_spkData = stream.ResolveLinkAs<Data>(record);
    return true;
}

template <class Data>
bool CDataControl<Data>::RegisterForSave(CStream& stream) {
    if (!CControl::RegisterForSave(stream)) {
        return false;
    }
    if (m_spkData) {
        m_spkData->RegisterForSave(stream);
    }
    return true;
}

template <class Data>
void CDataControl<Data>::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    stream.WriteLink(m_spkData);
}

template <class Data>
uint32_t CDataControl<Data>::RecordSize() const {
    // The 4 is the single data link.
    return CControl::RecordSize() + 4;
}

template <class Data>
void CDataControl<Data>::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    CControl::ForEachReference(visit);
    // The data reference is visited after the base controller's references.
    visit(m_spkData);
}

template <class Data>
CObject* CDataControl<Data>::FindObject(const char* name, const RuntimeClass* classRecord,
                                        bool derived) const {
    // The controller's own search wins; the data object is searched only when that finds nothing.
    if (CObject* found = CControl::FindObject(name, classRecord, derived)) {
        return found;
    }
    return m_spkData ? m_spkData->FindObject(name, classRecord, derived) : nullptr;
}

template <class Data>
void CDataControl<Data>::FindAllObjects(const char* name, const RuntimeClass* classRecord,
                                        bool derived, std::vector<CObject*>& result) const {
    CControl::FindAllObjects(name, classRecord, derived, result);
    if (m_spkData) {
        m_spkData->FindAllObjects(name, classRecord, derived, result);
    }
}

// The template members are defined only here, so each data type used with CDataControl is
// instantiated explicitly.
template class CDataControl<CEditNormalData>;
template class CDataControl<CConnectData>;
template class CDataControl<CAnmImage>;

bool CEditNormalControl::Deform(float /*time*/) {
    auto* target = TargetAs<CTriMesh>(GetTarget());
    if (target == nullptr || !m_bActive || !m_spkData) {
        return false;
    }
    // Only the target's normals are refreshed; Weld does nothing unless every mesh it lists
    // already has valid normals.
    if (!target->NormalsValid()) {
        target->UpdateNormals();
    }
    m_spkData->Weld();
    return false;
}

void CEditNormalControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("data", LinkName(m_spkData));
}

bool CConnectControl::Deform(float time) {
    auto* target = TargetAs<CTriMesh>(GetTarget());
    if (target == nullptr || !m_bActive || !m_spkData) {
        return false;
    }
    // The time is recorded first, so that Join can tell whether the other mesh has already been
    // deformed for this same time.
    m_spkData->StoreTime(target, time);
    if (!target->NormalsValid()) {
        target->UpdateNormals();
    }
    m_spkData->Join(time);
    return false;
}

void CConnectControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("data", LinkName(m_spkData));
}

bool CAnmImageControl::Deform(float time) {
    auto* target = TargetAs<CImage>(GetTarget());
    if (target == nullptr || !m_bActive || !m_spkData || m_spkData->Frames().empty()) {
        return false;
    }
    const auto& frames = m_spkData->Frames();
    // Frame starts accumulate: frame 0 starts at 0, and frame i starts at the previous start plus
    // 10 times frame i's delay. Example: delays 7, 5, 3 give starts 0, 50, 80.
    std::vector<float> starts(frames.size(), 0.0f);
    for (size_t i = 1; i < frames.size(); ++i) {
        starts[i] = starts[i - 1] + 10.0f * static_cast<float>(frames[i].m_iDelay);
    }
    // Only k0 is used, so the frame whose start has been reached is shown whole, with no blending
    // toward the next frame.
    KeyPosition k = SearchKeys(starts, m_iCache, ControlTime(time));
    const CAnmImage::Frame& frame = frames[k.k0];
    // The frame is drawn at its own left and top offset on the target picture. A frame without an
    // image or pixels draws nothing, but the target is still marked changed.
    if (frame.m_spkImage && frame.m_spkImage->HasPixels()) {
        const ImageContext& picture = frame.m_spkImage->Picture();
        pictureBlend(&target->Picture(), frame.m_iLeft, frame.m_iTop, &picture, 0, 0, picture.width,
                     picture.height, 255);
    }
    target->AddChange();
    return true;
}

void CAnmImageControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("data", LinkName(m_spkData));
}

// --- CLightControl ---

bool CLightControl::Deform(float time) {
    auto* target = TargetAs<CLight>(GetTarget());
    // Without playable colour keys the light keeps its current colour.
    if (target == nullptr || !m_bActive || !Playable(m_akColor, m_afTime)) {
        return false;
    }
    KeyPosition k = SearchKeys(m_afTime, m_iCache, ControlTime(time));
    target->SetColor(Lerp(m_akColor[k.k0], m_akColor[k.k1], k.fraction));
    target->AddChange();
    return false;
}

bool CLightControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CControl::ReadRecord(stream, record)) {
        return false;
    }
    ReadCountedList(stream, m_akColor);
    ReadCountedList(stream, m_afTime);
    if (stream.Failed()) {
        return false;
    }
    // Colours and times must match in length. Both empty loads fine but never plays.
    return m_akColor.size() == m_afTime.size() ||
           stream.Fail("a light controller has colour and time lists of different lengths");
}

void CLightControl::WriteRecord(CStream& stream) const {
    CControl::WriteRecord(stream);
    WriteCountedList(stream, m_akColor);
    WriteCountedList(stream, m_afTime);
}

uint32_t CLightControl::RecordSize() const {
    // 8 covers the two list counts.
    return CControl::RecordSize() + 8 + ArrayBytes(m_akColor) + ArrayBytes(m_afTime);
}

void CLightControl::DescribeFields(FieldList& fields) const {
    CControl::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("colour keys", Count(m_akColor.size()));
}

}  // namespace zo
