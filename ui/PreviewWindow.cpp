/*
 * Builds the skinned preview window around a picture view, sends its "close" and "exit" clicks to
 * Close, and places it at the loaded position or else centres it on the parent. Close is one-way:
 * it detaches the picture source, saves the position, hides the window and posts the closed
 * message, so the controller destroys the object later. The destructor detaches the source again
 * for a preview destroyed without Close.
 */
#include "ui/PreviewWindow.h"

#include "platform/window/WindowMessaging.h"

namespace zo {

std::unique_ptr<PreviewWindow> PreviewWindow::Open(const std::string& skinFolder, QWidget* parent,
                                                   WindowHandle controller,
                                                   std::uint32_t closedMessage,
                                                   PreviewPlacement placement,
                                                   FacePictureView::Source source) {
    auto window = SkinWindow::Create(skinFolder + "/preview.cnt", skinFolder + "/preview.ini",
                                     "edit", {}, parent);
    if (!window) {
        return nullptr;
    }
    std::unique_ptr<PreviewWindow> preview(new PreviewWindow);
    preview->window_ = std::move(window);
    preview->controller_ = controller;
    preview->closedMessage_ = closedMessage;
    preview->placement_ = std::move(placement);
    preview->view_ = new FacePictureView;
    preview->window_->SetAreaContent("^area", preview->view_);
    preview->view_->SetSource(std::move(source));
    // A raw pointer, valid as long as the preview that owns window_ lives.
    auto* self = preview.get();
    preview->window_->SetClickHandler([self](const std::string& name) {
        if (name == "close" || name == "exit") {
            self->Close();
        }
    });
    std::optional<QPoint> place;
    // A placement without a load function, or a load that returns nothing, centres the window.
    if (preview->placement_.load) {
        place = preview->placement_.load();
    }
    if (place) {
        preview->window_->move(*place);
    } else {
        preview->window_->CenterOn(parent);
    }
    preview->Show();
    return preview;
}

PreviewWindow::~PreviewWindow() {
    if (view_ != nullptr) {
        view_->SetSource({});
    }
}

void PreviewWindow::Show() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreviewWindow::Close() {
    // Second and later calls return here, so the place is saved and the message posted only once.
    if (closed_) {
        return;
    }
    closed_ = true;
    view_->SetSource({});
    if (placement_.save) {
        placement_.save(window_->pos());
    }
    window_->hide();
    // Posted: the controller destroys this window, which must not happen
    // inside the click or key handler that is running now.
    if (controller_) {
        PostMessage(controller_, closedMessage_, 0, 0);
    }
}

}  // namespace zo
