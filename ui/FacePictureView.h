#pragma once

// Shows a picture that another part of the program renders (the face
// player's picture, a camera's frame), fetched from a source on the
// user-interface thread at a steady rate and drawn fitted into the widget.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zo {

class FacePictureView : public QWidget {
public:
    // The source fills the image with the newest picture and returns true,
    // or returns false when there is none (the last one stays). It must be
    // quick: it runs on the user-interface thread at every refresh.
    using Source = std::function<bool(QImage&)>;

    explicit FacePictureView(QWidget* parent = nullptr);

    // Starts fetching every `periodMs` milliseconds (a null source stops).
    void SetSource(Source source, int periodMs = 50);
    // Shows this picture until the next fetch replaces it.
    void SetPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Source source_;
    QTimer timer_;
    QImage picture_;
};

}  // namespace zo
