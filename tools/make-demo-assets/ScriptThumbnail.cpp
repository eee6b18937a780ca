#include "tools/make-demo-assets/ScriptThumbnail.h"

#include "picture/PictureRoutines.h"
#include "picture/resize/PictureResize.h"
#include "tools/faceplayer-render/FaceScene.h"

namespace zo::demo {

namespace {

// Eyes and head reach their rest well within this.
constexpr int64_t kSettleMs = 2000;
// The face from brows to chin in the 320 x 240 picture, in the thumbnail's
// shape.
constexpr int kCropX = 50;
constexpr int kCropY = 50;
constexpr int kCropWidth = 220;
constexpr int kCropHeight = 165;

}  // namespace

bool DrawScriptThumbnail(const std::shared_ptr<const FaceRig>& face,
                         const std::shared_ptr<const EmotionScript>& script, Picture* thumbnail) {
    if (!face || !script || thumbnail == nullptr) {
        return false;
    }
    FaceScene scene(face);
    scene.Advance(0);
    scene.Advance(kSettleMs);
    scene.Play(script, kSettleMs);
    Picture frame;
    if (!scene.Render(kSettleMs + PeakOf(*script), frame.get())) {
        return false;
    }
    Picture crop = Picture::Make(kCropWidth, kCropHeight, kFormatBgr24);
    Picture small;
    return !crop.empty() &&
           pictureCopyRect(crop.get(), 0, 0, frame.get(), kCropX, kCropY, kCropWidth,
                           kCropHeight) &&
           pictureResize(crop.get(), kScriptThumbnailWidth, kScriptThumbnailHeight, small.get()) &&
           pictureConvert(small.get(), kFormatBgra32, thumbnail->get());
}

}  // namespace zo::demo
