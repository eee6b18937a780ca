#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/faceplayer/FaceFrame.h"
#include "components/faceplayer/MouthShapes.h"
#include "picture/ImageContext.h"

namespace zo {

class FacePackage;
class Rasterizer;
struct FeatureMesh;

// A face made ready to animate, as a small scene of the engine built once
// when the face is loaded (from the 52 control points of its package).
//
// The scene: a background mesh fixed in the frame, and a head node whose
// local matrix turns the face on its rounded depth profile and places it in
// the frame. Under the head, each part of the face is a mesh of its own,
// drawn back to front: the eyes (white, then the iris picture "eye" on a node
// of its own that the gaze moves) and the lids that blink over them (in
// front of the face instead when its eyes are painted on); the
// inside of the mouth, the lower teeth, the upper teeth ("tee") and the
// tongue ("ton"); then the face itself, a textured mesh over the face picture
// ("for"), split along the lips so they part, and transparent where the eyes
// show through; then, in front of it, the tongue poked out and the cheeks'
// blush. The eyes and the mouth's inside sit a little behind the face and
// show only through its openings.
//
// Every mesh carries one morph controller per mouth shape and per expression
// (those that move it): the control points move, and each vertex follows the
// skin around it (the lower teeth and the tongue follow the jaw, the upper
// teeth the skull). A frame sets the morphs' weights, the gaze nodes and the
// head matrix, updates the scene and rasterises the meshes' world positions.
class FaceRig {
public:
    ~FaceRig();
    FaceRig(const FaceRig&) = delete;
    FaceRig& operator=(const FaceRig&) = delete;

    // Loads a face package ("xm0"); nothing, with the reason, when the file is
    // missing, is not a face, lacks its picture or control points, or holds
    // control points that do not describe a face inside its picture.
    static std::shared_ptr<const FaceRig> Load(const std::string& path, std::string* reason);

    // Draws the face into a 320 x 240 target. Safe to call from several
    // threads at once: each call has the rig's scene to itself.
    void Render(const FaceFrame& frame, Rasterizer& rasterizer, bool smooth) const;

    // Writes the scene, as the last picture posed it, into an object stream
    // file for the engine's tools to show; false with the reason when it cannot.
    bool SaveScene(const std::string& path, std::string* reason) const;

    // Where the face sits in the frame, for tools and tests: the centres of
    // the two eye openings and of the mouth at rest.
    struct Landmarks {
        float leftEyeX, leftEyeY, rightEyeX, rightEyeY, mouthX, mouthY, eyeWidth, mouthWidth;
    };
    Landmarks RestLandmarks() const;

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    // Handles: the 52 control points, then the inner edges of the upper and lower lip.
    static constexpr int kUpperInner = 52;
    static constexpr int kLowerInner = 53;
    static constexpr int kHandleCount = 54;
    using Handles = std::array<Point, kHandleCount>;

private:
    FaceRig();
    bool Build(const FacePackage& package, std::string* reason);
    Handles HandleMorph(const MouthPose* mouth, int expression) const;
    // The lip line at rest at x: the curve from corner to corner through the
    // lips' meeting point, level with the corners beyond them.
    float LipLineY(float x) const;
    // How far each point moves when the handles move by `displacement`. A
    // point's side of the lip line decides which lip it follows; `sides`
    // (-1 upper, 1 lower, 0 by place) can fix it for points on the line.
    std::vector<Point> FieldAt(const std::vector<Point>& points, const std::vector<int8_t>& sides,
                               const Handles& displacement) const;
    float DepthAt(Point p) const;
    // The face mesh over the face picture, split along the lips.
    FeatureMesh FaceMesh(const ImageContext* picture) const;
    // The scene of the layers' meshes (and those fixed in the frame), built
    // by SceneBuilder in named stages; false when engine objects run out.
    bool BuildScene(std::vector<FeatureMesh> layers, std::vector<FeatureMesh> fixed);
    class SceneBuilder;

    // The pictures as loaded, until the scene's images take them over.
    struct Pictures;
    std::unique_ptr<Pictures> pictures_;
    // The scene is built before the rig is shared and posed by every picture
    // drawn; one picture at a time poses it, whichever thread draws.
    struct Scene;
    std::unique_ptr<Scene> scene_;
    mutable std::mutex sceneLock_;
    Point offset_;  // of the face picture in the frame
    float pictureWidth_ = 0.0f;
    float pictureHeight_ = 0.0f;
    Handles rest_{};
    std::vector<float> skinShare_;  // per face vertex, 0 off the skin .. 1 on it
    Point pivot_;
    Point depthCentre_;  // the rounded depth profile's middle and reach
    Point depthReach_;
    float depthMargin_ = 0.0f;
    float faceDepth_ = 0.0f;
    float mouthWidth_ = 0.0f;
    float eyeWidth_ = 0.0f;
    float faceHeight_ = 0.0f;
    uint32_t skin_ = 0;  // B G R A
    bool eyesBehind_ = true;
};

}  // namespace zo
