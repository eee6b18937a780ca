#pragma once

// The preview window: what the virtual camera sends, in a small skinned
// window ("preview.cnt", layout section "edit" of "preview.ini") that the
// user drags by its title and closes with its "close" or "exit" child or the
// Escape key.
//
// Where it opens: at the place the last preview was closed (loaded through
// the placement's load), else centred on the parent. Closing stops the
// picture, saves the window's place and posts `closedMessage` to the
// controller window, which then destroys the window. The picture comes from
// a source (the display graph's frames); without one the area stays empty.
//
// Threads: the user-interface thread.

#include <QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/skin/SkinWindow.h"
#include "ui/FacePictureView.h"

namespace zo {

struct PreviewPlacement {
    std::function<std::optional<QPoint>()> load;
    std::function<void(QPoint)> save;
};

class PreviewWindow {
public:
    // Builds and shows the window; null when the skin cannot be read.
    static std::unique_ptr<PreviewWindow> Open(const std::string& skinFolder, QWidget* parent,
                                               WindowHandle controller, std::uint32_t closedMessage,
                                               PreviewPlacement placement,
                                               FacePictureView::Source source);
    ~PreviewWindow();

    SkinWindow& window() { return *window_; }
    void Show();
    // The close path; safe to call more than once (only the first acts).
    void Close();
    bool IsClosed() const { return closed_; }

private:
    PreviewWindow() = default;

    std::unique_ptr<SkinWindow> window_;
    FacePictureView* view_ = nullptr;  // owned by the window's area
    WindowHandle controller_;
    std::uint32_t closedMessage_ = 0;
    PreviewPlacement placement_;
    bool closed_ = false;
};

}  // namespace zo
