#include "components/faceplayer/FaceRig.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "components/facemodel/FaceModelRecords.h"
#include "components/faceplayer/FaceFeatures.h"
#include "components/faceplayer/FacePackage.h"
#include "components/faceplayer/Rasterizer.h"
#include "engine/Controllers.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "picture/FrameSize.h"
#include "picture/PictureRoutines.h"

namespace zo {

namespace {

using Point = FaceRig::Point;
using Handles = FaceRig::Handles;
namespace fm = facemodel;

constexpr int kTargetCount = kMouthShapeCount + kExpressionMorphCount;
// The corners of each eye: its first point and its fourth (the left eye is
// listed from its outer corner, the right eye from its inner one).
constexpr int kLeftEyeOuterCorner = fm::kLeftEyeFirst;
constexpr int kLeftEyeInnerCorner = fm::kLeftEyeFirst + 3;
constexpr int kRightEyeInnerCorner = fm::kRightEyeFirst;
constexpr int kRightEyeOuterCorner = fm::kRightEyeFirst + 3;

// Takes the face picture's alpha from the mask (its first channel), turning
// the picture into format 0 when it has no alpha of its own.
bool ApplyMask(const FacePackage& package, const FacePackage::Entry& entry, ImageContext* face) {
    ImageContext mask{};
    bool applied = package.ReadPicture(entry, &mask) && mask.width == face->width &&
                   mask.height == face->height;
    if (applied && face->format != kFormatBgra32) {
        applied = pictureConvert(face, kFormatBgra32, nullptr);
    }
    if (applied) {
        for (int y = 0; y < face->height; ++y) {
            uint8_t* out = face->pixels + static_cast<std::ptrdiff_t>(y) * face->stride;
            const uint8_t* in = mask.pixels + static_cast<std::ptrdiff_t>(y) * mask.stride;
            for (int x = 0; x < face->width; ++x) {
                out[x * 4 + 3] = in[x * mask.bytesPerPixel];
            }
        }
    }
    pictureFree(&mask);
    return applied;
}

// The transform that turns the face about the neck (`pivot`) by yaw, then
// pitch, then roll, on its depth profile, and places it in the frame.
Matrix4 HeadMatrix(float yaw, float pitch, float roll, Point pivot, float faceDepth, Point offset) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    // Row vectors: a point (dx, dy, depth) from the neck becomes its row times this.
    Matrix4 turn = Matrix4::Identity();
    turn.m[0][0] = cr * cy + sr * sp * sy;
    turn.m[0][1] = sr * cy - cr * sp * sy;
    turn.m[0][2] = -cp * sy;
    turn.m[1][0] = -sr * cp;
    turn.m[1][1] = cr * cp;
    turn.m[1][2] = -sp;
    turn.m[2][0] = cr * sy - sr * sp * cy;
    turn.m[2][1] = sr * sy + cr * sp * cy;
    turn.m[2][2] = cp * cy;
    Matrix4 toNeck = Matrix4::Identity();
    toNeck.SetTranslation({-pivot.x, -pivot.y, 0.0f});
    // The face plane's own depth moves it a little as it turns; remove that
    // so a turn does not shift the whole face sideways.
    const float shiftX = faceDepth * 0.5f * sy;
    const float shiftY = faceDepth * 0.5f * sp * cy;
    Matrix4 back = Matrix4::Identity();
    back.SetTranslation({pivot.x - shiftX * cr + shiftY * sr + offset.x,
                         pivot.y - shiftX * sr - shiftY * cr + offset.y, 0.0f});
    return toNeck * turn * back;
}

// A morph controller whose single key holds the weight a frame gives it.
CMorphControl* NewMorph(const std::vector<Vector3>& delta) {
    CMorphControl* morph = NewObject<CMorphControl>();
    if (morph != nullptr) {
        morph->SetDeltas(delta);
        morph->SetWeights({0.0f});
        morph->SetTimes({0.0f});
        morph->SetActive(false);
    }
    return morph;
}

// The image of the scene that holds a copy of `picture`, made on first use.
// Kept whole, alpha and all, when the scene is written to a stream.
CImage* ImageOf(const ImageContext* picture, const std::string& name,
                std::vector<std::pair<const ImageContext*, CountedRef<CImage>>>& images) {
    for (auto& [source, image] : images) {
        if (source == picture) {
            return image.Get();
        }
    }
    CountedRef<CImage> image(NewObject<CImage>());
    if (!image || !image->Create(picture->width, picture->height, picture->format) ||
        !pictureCopyRect(&image->Picture(), 0, 0, picture, 0, 0, picture->width, picture->height)) {
        return nullptr;
    }
    image->SetStoreCompressed(false);
    image->SetName(name);
    images.emplace_back(picture, image);
    return image.Get();
}

// Gives a mesh a material whose diffuse texture is `image`, placed by the
// mesh's first texture-coordinate channel.
bool DressWith(CTriMesh& mesh, CImage* image) {
    CountedRef<CStandardMaterial> material(NewObject<CStandardMaterial>());
    CountedRef<CTextureMap> texture(NewObject<CTextureMap>());
    if (!material || !texture) {
        return false;
    }
    texture->SetImage(image);
    material->SetDiffuse({1.0f, 1.0f, 1.0f});
    material->SetTexture(TT_Diffuse, texture.Get());
    mesh.SetMaterial(material.Get());
    return true;
}

// The control points of a package: the converted ones ("ctf") before the
// authored ones ("ctr"); nothing when neither is a record of the current version.
std::optional<fm::ControlPointRecord> ControlPointsOf(const FacePackage& package) {
    const FacePackage::Entry* points = package.Find("ctf");
    if (points == nullptr) {
        points = package.Find("ctr");
    }
    if (points == nullptr) {
        return std::nullopt;
    }
    auto record = fm::ReadControlPoints(package.Data(*points));
    if (!record || record->Version() < fm::kControlPointVersion) {
        return std::nullopt;
    }
    return record;
}

// Where the face picture sits in the frame: where its placement record puts
// it when that was made for this frame size, else in the middle.
Point PlacementOf(const FacePackage& package, float width, float height) {
    if (const FacePackage::Entry* entry = package.Find("psc")) {
        if (auto placement = fm::ReadPlacement(package.Data(*entry))) {
            if (placement->frameWidth == kFrameWidth && placement->frameHeight == kFrameHeight) {
                return {static_cast<float>(placement->frameLeft),
                        static_cast<float>(placement->frameTop)};
            }
        }
    }
    return {std::floor((kFrameWidth - width) / 2), std::floor((kFrameHeight - height) / 2)};
}

// The first byte of the picture's pixel under a point, clamped to the picture.
const uint8_t* TexelAt(const ImageContext& picture, Point p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, picture.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, picture.height - 1);
    return picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.stride +
           x * picture.bytesPerPixel;
}

// The skin (0xFFRRGGBB): from the attributes, else the picture's own colour on
// the cheek.
uint32_t SkinColour(const std::optional<fm::AttributeRecord>& attributes, const ImageContext& face,
                    const Handles& rest) {
    if (attributes && attributes->skinColour != 0) {
        return attributes->skinColour;
    }
    const uint8_t* p = TexelAt(face, Mix(rest[fm::kLeftEyeLast], rest[fm::kLeftMouthCorner], 0.5f));
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | 0xFF000000u;
}

// How much each vertex of the face mesh lies on skin: the best match to the
// skin colour of the opaque texels around it, so brows, lashes and lip lines
// inside the face do not leave holes in a tint of the skin.
// Colours are compared by their mix of blue, green and red, so shading
// does not matter, and fair hair close to the skin's colour still differs.
std::vector<float> SkinShares(const FeatureMesh& faceMesh, const ImageContext& face,
                              uint32_t skin) {
    auto mixOf = [](float blue, float green, float red) {
        const float sum = std::max(blue + green + red, 1.0f);
        return std::array<float, 3>{blue / sum, green / sum, red / sum};
    };
    const auto skinMix =
        mixOf(static_cast<float>(skin & 0xFF), static_cast<float>((skin >> 8) & 0xFF),
              static_cast<float>((skin >> 16) & 0xFF));
    auto skinLikeness = [&](Point p) {
        const uint8_t* t = TexelAt(face, p);
        const auto mix = mixOf(t[0], t[1], t[2]);
        const float distance = std::abs(mix[0] - skinMix[0]) + std::abs(mix[1] - skinMix[1]) +
                               std::abs(mix[2] - skinMix[2]);
        const float opaque = face.format == kFormatBgra32 ? t[3] / 255.0f : 1.0f;
        const float lit = std::clamp((t[0] + t[1] + t[2]) / 60.0f, 0.0f, 1.0f);  // not black
        return std::clamp(2.0f - distance / 0.06f, 0.0f, 1.0f) * opaque * lit;
    };
    std::vector<float> shares;
    for (const Point& p : faceMesh.rest) {
        float share = 0.0f;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                share = std::max(share, skinLikeness({p.x + dx * 3.0f, p.y + dy * 3.0f}));
            }
        }
        shares.push_back(share);
    }
    return shares;
}

// The face's layers, back to front: the eyes behind the face when they show
// through its holes, the mouth's inside, teeth and tongue, the face itself,
// lids drawn over painted eyes, and in front the tongue tip and the blush.
std::vector<FeatureMesh> FaceLayers(const FaceMeasures& measures, FeatureMesh faceMesh,
                                    bool eyesBehind, const ImageContext* iris,
                                    const ImageContext* teeth, const ImageContext* tongue) {
    std::vector<FeatureMesh> layers;
    if (eyesBehind) {
        for (int eye = 0; eye < 2; ++eye) {
            layers.push_back(EyeWhite(measures, eye));
            layers.push_back(Iris(measures, eye, iris));
            layers.push_back(Lid(measures, eye, true));
            layers.push_back(Lash(measures, eye, true));
        }
    }
    layers.push_back(MouthInside(measures));
    layers.push_back(LowerTeeth(measures));
    layers.push_back(UpperTeeth(measures, teeth));
    layers.push_back(Tongue(measures, tongue));
    layers.push_back(std::move(faceMesh));
    if (!eyesBehind) {
        for (int eye = 0; eye < 2; ++eye) {
            layers.push_back(Lid(measures, eye, false));
            layers.push_back(Lash(measures, eye, false));
        }
    }
    layers.push_back(TongueTip(measures, tongue));
    layers.push_back(Blush(measures, 0));
    layers.push_back(Blush(measures, 1));
    return layers;
}

// The background picture stretched over the whole frame, fixed to the skull.
FeatureMesh Backdrop(const ImageContext& background) {
    FeatureMesh back;
    back.name = "background";
    back.follows = LayerFollows::kSkull;
    back.texture = &background;
    const Point at[4] = {{0, 0}, {kFrameWidth, 0}, {kFrameWidth, kFrameHeight}, {0, kFrameHeight}};
    const float w = static_cast<float>(background.width);
    const float h = static_cast<float>(background.height);
    const Point uv[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        back.AddVertex(at[i], {1, 1, 1});
        back.uv.push_back(uv[i]);
    }
    back.triangles = {0, 1, 2, 0, 2, 3};
    return back;
}

// What one frame asks of the face, worked out before the scene is posed.
struct Pose {
    float yaw = 0, pitch = 0, roll = 0;  // radians
    // The morph weights: the mouth shapes (the rest shape moves nothing), then
    // the expressions.
    std::array<float, kTargetCount> weights{};
    float blinks[2] = {};  // per eye, 0 open .. 1 shut
    float gazeX[2] = {};
    float gazeY[2] = {};
    float poke = 0;  // the tongue out
    float blush = 0;
    float pale = 0;
};

Pose PoseOf(const FaceFrame& frame) {
    const ExpressionWeights& x = frame.expressions;
    Pose pose;
    const float deg = 3.14159265f / 180.0f;
    pose.yaw = (frame.motion.yaw + x[kExprHeadYaw]) * deg;
    pose.pitch = (frame.motion.pitch + x[kExprHeadPitch]) * deg;
    pose.roll = (frame.motion.roll + x[kExprHeadRoll]) * deg;
    for (int shape = 1; shape < kMouthShapeCount; ++shape) {
        pose.weights[static_cast<std::size_t>(shape)] =
            frame.mouth[static_cast<std::size_t>(shape)];
    }
    for (int e = 0; e < kExpressionMorphCount; ++e) {
        pose.weights[static_cast<std::size_t>(kMouthShapeCount + e)] =
            std::clamp(x[static_cast<std::size_t>(e)], 0.0f, 1.5f);
    }
    const float blinkBoth = std::clamp(frame.motion.blink + x[kExprEyesClosed], 0.0f, 1.0f);
    pose.blinks[0] = std::clamp(blinkBoth + x[kExprWinkLeft], 0.0f, 1.0f);
    pose.blinks[1] = std::clamp(blinkBoth + x[kExprWinkRight], 0.0f, 1.0f);
    pose.gazeX[0] = frame.motion.leftEyeX + x[kExprGazeX];
    pose.gazeX[1] = frame.motion.rightEyeX + x[kExprGazeX];
    pose.gazeY[0] = frame.motion.leftEyeY + x[kExprGazeY];
    pose.gazeY[1] = frame.motion.rightEyeY + x[kExprGazeY];
    pose.poke = std::clamp(x[kExprTongueOut], 0.0f, 1.0f);
    pose.blush = std::clamp(x[kExprBlush], 0.0f, 1.0f);
    pose.pale = std::clamp(x[kExprPale], 0.0f, 1.0f);
    return pose;
}

// How opaque a layer is drawn in a pose; 0 leaves it out.
float LayerOpacity(LayerDrive drive, int eye, const Pose& pose) {
    switch (drive) {
        case LayerDrive::kLid:
            return pose.blinks[eye] > 0.01f ? 1.0f : 0.0f;
        case LayerDrive::kLash:
            // Once the lid is mostly down its edge shows as the line of the lashes.
            return std::clamp((pose.blinks[eye] - 0.6f) / 0.3f, 0.0f, 1.0f);
        case LayerDrive::kTongueTip:
            return pose.poke > 0.02f ? 1.0f : 0.0f;
        case LayerDrive::kBlush:
            return pose.blush;
        case LayerDrive::kAlways:
        case LayerDrive::kFace:
            break;
    }
    return 1.0f;
}

}  // namespace

struct FaceRig::Scene {
    // A mesh of the scene and what drawing it needs beyond the engine's data.
    struct Layer {
        CountedRef<CTriMesh> mesh;
        CNode* gazeNode = nullptr;           // an iris's own node, under the head
        std::vector<CMorphControl*> morphs;  // per target; null where the target moves nothing
        CMorphControl* own = nullptr;
        LayerDrive drive = LayerDrive::kAlways;
        int eye = 0;
        bool pales = false;
        Point gazeReach;
        std::vector<float> alpha;
        const ImageContext* texture = nullptr;  // the picture of the mesh's material
    };
    CountedRef<CNode> root;
    CountedRef<CNode> head;
    std::vector<Layer> layers;  // back to front
};

struct FaceRig::Pictures {
    ImageContext face{};
    ImageContext background{};
    ImageContext iris{};
    ImageContext teeth{};
    ImageContext tongue{};
    ~Pictures() {
        for (ImageContext* p : {&face, &background, &iris, &teeth, &tongue}) {
            pictureFree(p);
        }
    }
};

FaceRig::FaceRig() : pictures_(std::make_unique<Pictures>()) {}

FaceRig::~FaceRig() = default;

// Engine objects are not made for several threads at once: a rig's scene is
// built on the thread that loads the face, before the rig is shared, and then
// posed under sceneLock_ by whichever thread draws. The engine's table of
// object IDs is process-wide and locked, so faces may load on several threads.
std::shared_ptr<const FaceRig> FaceRig::Load(const std::string& path, std::string* reason) {
    auto package = FacePackage::Open(path, reason);
    if (!package) {
        return nullptr;
    }
    if (package->Type() != "xm0") {
        *reason = "not a face package";
        return nullptr;
    }
    std::shared_ptr<FaceRig> rig(new FaceRig());
    if (!rig->Build(*package, reason)) {
        return nullptr;
    }
    return rig;
}

bool FaceRig::Build(const FacePackage& package, std::string* reason) {
    // The face picture, made transparent where a converted face's grey mask
    // picture says.
    const FacePackage::Entry* face = package.Find("for");
    if (face == nullptr || !package.ReadPicture(*face, &pictures_->face)) {
        *reason = "no readable face picture";
        return false;
    }
    if (const FacePackage::Entry* mask = package.Find("msk")) {
        if (!ApplyMask(package, *mask, &pictures_->face)) {
            *reason = "the mask does not fit the face picture";
            return false;
        }
    }

    // The control points at rest, and the measures of the face they give.
    const std::optional<fm::ControlPointRecord> record = ControlPointsOf(package);
    if (!record) {
        *reason = "no control points";
        return false;
    }
    const float width = static_cast<float>(pictures_->face.width);
    const float height = static_cast<float>(pictures_->face.height);
    pictureWidth_ = width;
    pictureHeight_ = height;
    for (int i = 0; i < fm::kControlPointCount; ++i) {
        const fm::FixedPoint p = record->Point(i);
        rest_[static_cast<std::size_t>(i)] = {static_cast<float>(fm::FromFixed(p.x)),
                                              static_cast<float>(fm::FromFixed(p.y))};
        const Point& q = rest_[static_cast<std::size_t>(i)];
        if (q.x < 0 || q.y < 0 || q.x > width || q.y > height) {
            *reason = "a control point lies outside the face picture";
            return false;
        }
    }
    const Point lipLine = Mix(rest_[fm::kUpperLipCentre], rest_[fm::kLowerLipCentre], 0.5f);
    rest_[kUpperInner] = lipLine;
    rest_[kLowerInner] = lipLine;
    mouthWidth_ = Distance(rest_[fm::kLeftMouthCorner], rest_[fm::kRightMouthCorner]);
    eyeWidth_ = 0.5f * (Distance(rest_[kLeftEyeOuterCorner], rest_[kLeftEyeInnerCorner]) +
                        Distance(rest_[kRightEyeInnerCorner], rest_[kRightEyeOuterCorner]));
    const Point browTop = Mean(rest_, fm::kLeftBrowFirst, fm::kRightBrowLast);
    faceHeight_ = rest_[fm::kChin].y - browTop.y;
    if (mouthWidth_ < 4.0f || eyeWidth_ < 3.0f || faceHeight_ < 10.0f ||
        rest_[fm::kLowerLipCentre].y <= rest_[fm::kUpperLipCentre].y) {
        *reason = "the control points do not describe a face";
        return false;
    }

    // The optional pictures and records.
    auto readOptional = [&](const char* tag, ImageContext* picture) {
        if (const FacePackage::Entry* entry = package.Find(tag)) {
            package.ReadPicture(*entry, picture);
        }
    };
    readOptional("bak", &pictures_->background);
    readOptional("eye", &pictures_->iris);
    readOptional("tee", &pictures_->teeth);
    readOptional("ton", &pictures_->tongue);
    std::optional<fm::AttributeRecord> attributes;
    if (const FacePackage::Entry* entry = package.Find("att")) {
        attributes = fm::ReadAttributes(package.Data(*entry));
    }
    offset_ = PlacementOf(package, width, height);

    // Skin and eyes. Eyes show through holes in the face picture; a face
    // without them keeps its own painted eyes, and only the lids are drawn,
    // over them.
    const ImageContext& f = pictures_->face;
    skin_ = SkinColour(attributes, f, rest_);
    eyesBehind_ = f.format == kFormatBgra32 &&
                  TexelAt(f, Mean(rest_, fm::kLeftEyeFirst, fm::kLeftEyeLast))[3] < 128 &&
                  TexelAt(f, Mean(rest_, fm::kRightEyeFirst, fm::kRightEyeLast))[3] < 128;

    // The rounded depth profile that the head turns on, and the neck it turns about.
    const Point centre = Mean(rest_, fm::kOutlineFirst, fm::kOutlineLast);
    const float halfWidth = 0.5f * Distance(rest_[fm::kOutlineFirst], rest_[fm::kOutlineLast]);
    faceDepth_ = halfWidth * 0.9f;
    pivot_ = {centre.x, rest_[fm::kChin].y};
    if (attributes && (attributes->flags & fm::kAttributeHasHead) != 0) {
        pivot_ = {static_cast<float>(fm::FromFixed(attributes->headPivot.x)),
                  static_cast<float>(fm::FromFixed(attributes->headPivot.y))};
    }
    depthReach_ = {std::max(halfWidth * 1.15f, 1.0f), std::max(faceHeight_ * 0.75f, 1.0f)};
    depthCentre_ = {centre.x, browTop.y + faceHeight_ * 0.45f};
    depthMargin_ = std::max(8.0f, 0.08f * std::min(width, height));

    // The meshes, and the scene made of them.
    FeatureMesh faceMesh = FaceMesh(&pictures_->face);
    skinShare_ = SkinShares(faceMesh, f, skin_);
    const FaceMeasures measures{rest_, mouthWidth_, eyeWidth_, skin_};
    std::vector<FeatureMesh> layers =
        FaceLayers(measures, std::move(faceMesh), eyesBehind_, &pictures_->iris, &pictures_->teeth,
                   &pictures_->tongue);
    std::vector<FeatureMesh> fixed;
    if (pictureHasPixels(&pictures_->background)) {
        fixed.push_back(Backdrop(pictures_->background));
    }
    if (!BuildScene(std::move(layers), std::move(fixed))) {
        *reason = "out of engine objects";
        return false;
    }
    pictures_.reset();  // the scene's images hold the pictures now
    return true;
}

// Builds the scene in stages: first, without any engine object, the handles
// of every morph target and each mesh's vertices and targets (the costly part
// of loading); then the scene's nodes, and each mesh with its picture, its
// morphs and its place under the head or the frame.
class FaceRig::SceneBuilder {
public:
    explicit SceneBuilder(const FaceRig& rig) : rig_(rig) {}

    // Null when the engine runs out of objects.
    std::unique_ptr<Scene> Build(std::vector<FeatureMesh> layers, std::vector<FeatureMesh> fixed) {
        const std::array<Handles, kTargetCount> handles = TargetHandles();
        std::vector<Prepared> prepared;
        for (FeatureMesh& layout : fixed) {
            prepared.push_back(PrepareFixed(std::move(layout)));
        }
        for (FeatureMesh& layout : layers) {
            prepared.push_back(PrepareLayer(std::move(layout), handles));
        }
        auto scene = std::make_unique<Scene>();
        if (!MakeNodes(*scene)) {
            return nullptr;
        }
        for (Prepared& p : prepared) {
            if (!AddLayer(*scene, p)) {
                return nullptr;
            }
        }
        if (!scene->root->AttachChild(scene->head.Get())) {
            return nullptr;
        }
        return scene;
    }

private:
    // A mesh worked out before any engine object is made.
    struct Prepared {
        FeatureMesh layout;
        std::vector<Vector3> positions;
        std::vector<std::vector<Vector3>> targets;  // per target; empty where it moves nothing
        bool fixedInFrame = false;
    };

    // Where the handles go in each mouth shape, then in each expression.
    std::array<Handles, kTargetCount> TargetHandles() const {
        std::array<Handles, kTargetCount> handles{};
        for (int shape = 0; shape < kMouthShapeCount; ++shape) {
            const MouthPose pose = PoseOfMouthShape(shape);
            handles[static_cast<std::size_t>(shape)] = rig_.HandleMorph(&pose, -1);
        }
        for (int e = 0; e < kExpressionMorphCount; ++e) {
            handles[static_cast<std::size_t>(kMouthShapeCount + e)] = rig_.HandleMorph(nullptr, e);
        }
        return handles;
    }

    // A mesh fixed in the frame (the backdrop): flat, and no target moves it.
    static Prepared PrepareFixed(FeatureMesh layout) {
        Prepared p;
        for (const Point& at : layout.rest) {
            p.positions.push_back({at.x, at.y, 0.0f});
        }
        p.targets.resize(kTargetCount);
        p.fixedInFrame = true;
        p.layout = std::move(layout);
        return p;
    }

    // A layer of the head: its vertices on the rounded depth profile, set back
    // by its recess, and per target the moves of the skin, jaw or skull it
    // follows plus the layer's own extra moves.
    Prepared PrepareLayer(FeatureMesh layout,
                          const std::array<Handles, kTargetCount>& handles) const {
        Prepared p;
        const std::size_t n = layout.rest.size();
        for (const Point& at : layout.rest) {
            p.positions.push_back({at.x, at.y, rig_.DepthAt(at) - layout.recess * rig_.faceDepth_});
        }
        for (int t = 0; t < kTargetCount; ++t) {
            const Handles& moved = handles[static_cast<std::size_t>(t)];
            std::vector<Point> moves;
            switch (layout.follows) {
                case LayerFollows::kSkin:
                    moves = rig_.FieldAt(layout.anchor.empty() ? layout.rest : layout.anchor,
                                         layout.side, moved);
                    break;
                case LayerFollows::kJaw:
                    moves.assign(n, moved[fm::kChin]);
                    break;
                case LayerFollows::kSkull:
                    moves.assign(n, Point{});
                    break;
            }
            for (const auto& [target, extra] : layout.extra) {
                if (target == t) {
                    for (std::size_t v = 0; v < n; ++v) {
                        moves[v].x += extra[v].x;
                        moves[v].y += extra[v].y;
                    }
                }
            }
            p.targets.push_back(AsTarget(moves));
        }
        p.layout = std::move(layout);
        return p;
    }

    // Moves as a morph target; empty when nothing moves.
    static std::vector<Vector3> AsTarget(const std::vector<Point>& moves) {
        std::vector<Vector3> out;
        bool any = false;
        for (const Point& p : moves) {
            out.push_back({p.x, p.y, 0.0f});
            any = any || p.x != 0.0f || p.y != 0.0f;
        }
        return any ? out : std::vector<Vector3>{};
    }

    static bool MakeNodes(Scene& scene) {
        scene.root = NewObject<CNode>();
        scene.head = NewObject<CNode>();
        if (!scene.root || !scene.head) {
            return false;
        }
        scene.root->SetName("face scene");
        scene.head->SetName("head");
        return true;
    }

    // One mesh of the scene, back to front in the order added.
    bool AddLayer(Scene& scene, Prepared& p) {
        FeatureMesh& layout = p.layout;
        Scene::Layer layer;
        layer.mesh = NewObject<CTriMesh>();
        if (!layer.mesh) {
            return false;
        }
        CTriMesh& mesh = *layer.mesh;
        mesh.SetName(layout.name);
        const int32_t count = static_cast<int32_t>(p.positions.size());
        mesh.SetVertices(std::move(p.positions));
        mesh.SetTriangles(layout.triangles);
        mesh.SetColorCount(count);
        mesh.SetColors(layout.colour);
        if (layout.texture != nullptr && !AddPicture(layout, count, layer)) {
            return false;
        }
        if (!AddMorphs(p, layer)) {
            return false;
        }
        if (!Place(scene, layout, p.fixedInFrame, layer)) {
            return false;
        }
        layer.drive = layout.drive;
        layer.eye = layout.eye;
        layer.pales = layout.pales;
        layer.gazeReach = layout.gazeReach;
        layer.alpha = std::move(layout.alpha);
        scene.layers.push_back(std::move(layer));
        return true;
    }

    // The layer's picture as the diffuse texture of its mesh, one texture
    // coordinate per vertex.
    bool AddPicture(const FeatureMesh& layout, int32_t count, Scene::Layer& layer) {
        CTriMesh& mesh = *layer.mesh;
        CountedRef<CTriMeshUVWMap> map(NewObject<CTriMeshUVWMap>());
        CImage* image = ImageOf(layout.texture, std::string(layout.name) + " picture", images_);
        if (!map || image == nullptr || !DressWith(mesh, image)) {
            return false;
        }
        layer.texture = &image->Picture();
        std::vector<Vector3> uvws;
        std::vector<int32_t> vertexMap;
        for (int32_t v = 0; v < count; ++v) {
            const Point uv = layout.uv[static_cast<std::size_t>(v)];
            uvws.push_back({uv.x, uv.y, 0.0f});
            vertexMap.push_back(v);
        }
        map->SetUVWCount(count);
        map->SetUVWs(std::move(uvws));
        map->SetVertexMapCount(count);
        map->SetVertexUVWMap(std::move(vertexMap));
        std::vector<CountedRef<CTriMeshUVWMap>> maps = mesh.UVWMaps();
        maps.push_back(map);
        mesh.SetUVWMaps(std::move(maps));
        return true;
    }

    // A morph per target that moves the mesh, and the layer's own morph (a
    // blink, the tongue's tip) when it has one.
    static bool AddMorphs(Prepared& p, Scene::Layer& layer) {
        CTriMesh& mesh = *layer.mesh;
        for (std::vector<Vector3>& target : p.targets) {
            CMorphControl* morph = nullptr;
            if (!target.empty()) {
                morph = NewMorph(std::move(target));
                if (morph == nullptr || !mesh.AttachController(morph)) {
                    delete morph;
                    return false;
                }
            }
            layer.morphs.push_back(morph);
        }
        if (!p.layout.own.empty()) {
            std::vector<Vector3> own;
            for (const Point& d : p.layout.own) {
                own.push_back({d.x, d.y, 0.0f});
            }
            layer.own = NewMorph(std::move(own));
            if (layer.own == nullptr || !mesh.AttachController(layer.own)) {
                delete layer.own;
                return false;
            }
        }
        return true;
    }

    // Under the frame's root or the head; a layer that looks about (an iris)
    // under a gaze node of its own there.
    static bool Place(Scene& scene, const FeatureMesh& layout, bool fixedInFrame,
                      Scene::Layer& layer) {
        CNode* parent = fixedInFrame ? scene.root.Get() : scene.head.Get();
        if (layout.gazeReach.x != 0.0f || layout.gazeReach.y != 0.0f) {
            CountedRef<CNode> gaze(NewObject<CNode>());
            if (!gaze || !parent->AttachChild(gaze.Get())) {
                return false;
            }
            gaze->SetName(std::string(layout.name) + " gaze");
            layer.gazeNode = gaze.Get();
            parent = gaze.Get();
        }
        return parent->AttachChild(layer.mesh.Get());
    }

    const FaceRig& rig_;
    // The pictures become images of the scene, one for every picture its meshes use.
    std::vector<std::pair<const ImageContext*, CountedRef<CImage>>> images_;
};

bool FaceRig::BuildScene(std::vector<FeatureMesh> layers, std::vector<FeatureMesh> fixed) {
    std::unique_ptr<Scene> scene = SceneBuilder(*this).Build(std::move(layers), std::move(fixed));
    if (!scene) {
        return false;
    }
    scene_ = std::move(scene);
    return true;
}

bool FaceRig::SaveScene(const std::string& path, std::string* reason) const {
    std::lock_guard lock(sceneLock_);
    const StreamResult written = WriteObjectStreamFile(path, *scene_->root, nullptr);
    scene_->root->SetName("face scene");  // writing names it as every stream's root
    if (!written) {
        *reason = written.error;
    }
    return written.ok;
}

FaceRig::Landmarks FaceRig::RestLandmarks() const {
    const Point l = Mean(rest_, fm::kLeftEyeFirst, fm::kLeftEyeLast);
    const Point r = Mean(rest_, fm::kRightEyeFirst, fm::kRightEyeLast);
    const Point m = rest_[kUpperInner];
    return {l.x + offset_.x, l.y + offset_.y, r.x + offset_.x, r.y + offset_.y,
            m.x + offset_.x, m.y + offset_.y, eyeWidth_,       mouthWidth_};
}

void FaceRig::Render(const FaceFrame& frame, Rasterizer& rasterizer, bool smooth) const {
    const Pose pose = PoseOf(frame);
    const Matrix4 headMatrix =
        HeadMatrix(pose.yaw, pose.pitch, pose.roll, pivot_, faceDepth_, offset_);

    // The scene takes the pose: morph weights, the lids' and tongue tip's own
    // morphs, the irises' gaze and the head's turn.
    std::lock_guard lock(sceneLock_);
    Scene& scene = *scene_;
    for (Scene::Layer& layer : scene.layers) {
        for (std::size_t t = 0; t < layer.morphs.size(); ++t) {
            if (CMorphControl* morph = layer.morphs[t]) {
                // Controllers at (nearly) nought weight are skipped, as they move nothing.
                morph->SetWeight(0, pose.weights[t]);
                morph->SetActive(std::fabs(pose.weights[t]) >= 1e-3f);
            }
        }
        if (layer.own != nullptr) {
            const float w =
                layer.drive == LayerDrive::kTongueTip ? 1.0f - pose.poke : pose.blinks[layer.eye];
            layer.own->SetWeight(0, w);
            layer.own->SetActive(std::fabs(w) >= 1e-3f);
        }
        if (layer.gazeNode != nullptr) {
            Matrix4 look = Matrix4::Identity();
            look.SetTranslation(
                {std::clamp(pose.gazeX[layer.eye], -1.0f, 1.0f) * layer.gazeReach.x,
                 -std::clamp(pose.gazeY[layer.eye], -1.0f, 1.0f) * layer.gazeReach.y, 0.0f});
            layer.gazeNode->SetLocalMatrix(look);
        }
    }
    scene.head->SetLocalMatrix(headMatrix);
    scene.root->UpdateWorld(0.0f);
    scene.root->UpdateVertices(0.0f);

    // Each layer drawn, back to front, from its posed vertices.
    std::vector<RasterVertex> corners;
    for (const Scene::Layer& layer : scene.layers) {
        const float opacity = LayerOpacity(layer.drive, layer.eye, pose);
        if (opacity <= 0.0f) {
            continue;
        }
        const CTriMesh& mesh = *layer.mesh;
        const std::vector<Vector3>& world = mesh.WorldPositions();
        const CTriMeshUVWMap* map =
            layer.texture != nullptr ? mesh.UVWMaps().front().Get() : nullptr;
        corners.resize(world.size());
        for (std::size_t v = 0; v < world.size(); ++v) {
            RasterVertex& out = corners[v];
            out.x = world[v].x;
            out.y = world[v].y;
            if (map != nullptr) {
                const Vector3& uv = map->UVWs()[static_cast<std::size_t>(map->VertexUVWMap()[v])];
                out.u = uv.x;
                out.v = uv.y;
            }
            // Hair and clothes keep their colour when the face turns pale.
            const float tint = layer.drive == LayerDrive::kFace ? pose.pale * skinShare_[v]
                               : layer.pales                    ? pose.pale
                                                                : 0.0f;
            const Vector3& colour = mesh.Colors()[v];
            out.red = colour.x * (1.0f - 0.3f * tint);
            out.green = colour.y * (1.0f - 0.02f * tint);
            out.blue = colour.z * (1.0f - 0.35f * tint);
            out.alpha = layer.alpha[v] * opacity;
        }
        const std::vector<int32_t>& triangles = mesh.TriangleIndices();
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            rasterizer.DrawTriangle(corners[static_cast<std::size_t>(triangles[t])],
                                    corners[static_cast<std::size_t>(triangles[t + 1])],
                                    corners[static_cast<std::size_t>(triangles[t + 2])],
                                    {layer.texture, smooth});
        }
    }
}

}  // namespace zo
