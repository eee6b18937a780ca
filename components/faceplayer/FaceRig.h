#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "components/faceplayer/FaceFrame.h"
#include "components/faceplayer/MouthShapes.h"
#include "picture/ImageContext.h"

namespace zo {

class FacePackage;
class Rasterizer;

// A face made ready to animate: its pictures, a triangle mesh laid over the
// face picture, and a morph target of that mesh for each mouth shape and each
// expression, all built once when the face is loaded (from the 52 control
// points of its package).
//
// The face lives in a small scene of the engine: a head node whose local
// matrix turns the face on its depth profile and places it in the frame, with
// two meshes under it, the textured face mesh and a mesh of the handles (the
// control points). Each mesh carries one morph controller per mouth shape and
// per expression; a frame sets their weights and updates the scene, and the
// rasterizer draws the meshes' world positions.
//
// A picture is made in layers, back to front: the background picture ("bak")
// when there is one; the eyes (white, then the iris picture "eye" moved by the
// gaze) with the lids that blink over them; the face mesh, whose picture
// ("for") is transparent where the eyes show through; then, over the face, the
// inside of the mouth with teeth ("tee") and tongue ("ton") wherever the lips
// have parted, and the cheeks' blush. Mouth shapes and expressions move the
// mesh by blending its morph targets; the head pose turns the whole face on a
// rounded depth profile.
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
    // threads at once: posing the scene is serialised, drawing is not.
    void Render(const FaceFrame& frame, Rasterizer& rasterizer, bool smooth) const;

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
    std::vector<Point> FieldOf(const Handles& displacement) const;
    bool BuildScene(const std::array<Handles, kMouthShapeCount>& mouthHandles,
                    const std::array<Handles, kExpressionMorphCount>& expressionHandles);

    struct Pictures;
    std::unique_ptr<Pictures> pictures_;
    // The engine scene; its objects are only touched under the face player's scene lock.
    struct Scene;
    std::unique_ptr<Scene> scene_;
    Point offset_;  // of the face picture in the frame
    Handles rest_{};
    std::vector<Point> restVertices_;  // mesh over the face picture, in its pixels
    int columns_ = 0;                  // of mesh cells
    int rows_ = 0;
    std::vector<float> depth_;                       // per vertex, for turning the head
    std::vector<float> skinShare_;                   // per vertex, 0 off the skin .. 1 on it
    std::array<float, kHandleCount> handleDepth_{};  // the same profile at each handle
    Point pivot_;
    float faceDepth_ = 0.0f;
    float mouthWidth_ = 0.0f;
    float eyeWidth_ = 0.0f;
    float faceHeight_ = 0.0f;
    uint32_t skin_ = 0;  // B G R A
    bool eyesBehind_ = true;
};

}  // namespace zo
