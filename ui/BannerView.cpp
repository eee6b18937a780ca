#include "ui/BannerView.h"

#include <QDesktopServices>
#include <QFileInfo>

#include "components/skin/SkinContent.h"
#include "components/skin/SkinStyle.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

bool IsWebAddress(const QUrl& url) {
    return url.isValid() && !url.isLocalFile() && !url.scheme().isEmpty() &&
           url.scheme().size() > 1;  // "c:" style drive letters are no scheme
}

}  // namespace

BannerView::BannerView(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setFocusPolicy(Qt::NoFocus);
    // A light strip in the skin's colours, so a page without colours of its
    // own and a bare link both sit well on the panel.
    const SkinPalette& skin = DefaultPalette();
    QPalette colours = palette();
    colours.setColor(QPalette::Base, skin.chipHover);
    colours.setColor(QPalette::Text, skin.ink);
    colours.setColor(QPalette::Link, skin.accentDark);
    setPalette(colours);
    document()->setDocumentMargin(2);
    // Every link leaves the program: the browser never follows one itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    opener_ = [](const QUrl& link) {
        if (!QDesktopServices::openUrl(link)) {
            Trace("banner: the link " + link.toString().toStdString() + " cannot be opened");
        }
    };
    connect(this, &QTextBrowser::anchorClicked, this, &BannerView::Clicked);
}

bool BannerView::ShowAddress(const std::string& address) {
    clear();
    base_ = QUrl();
    setSearchPaths({});
    if (address.empty()) {
        return true;
    }
    const QString text = QString::fromStdString(address);
    const QUrl url(text);
    if (address.find("://") != std::string::npos && IsWebAddress(url)) {
        // Shown, never fetched: the user decides whether to follow it.
        const QString shown = text.toHtmlEscaped();
        setHtml("<p style=\"margin:3px 8px\"><a href=\"" + shown + "\">" + shown + "</a></p>");
        base_ = url;
        return true;
    }
    const QString path = url.isLocalFile() ? url.toLocalFile() : text;
    const std::optional<std::string> page = ReadSkinFile(path.toStdString());
    if (!page) {
        Trace("banner: the page " + address + " is missing, unreadable or too large");
        return false;
    }
    const QFileInfo file(path);
    base_ = QUrl::fromLocalFile(file.absoluteFilePath());
    // Pictures of the page load from its own folder.
    setSearchPaths({file.absolutePath()});
    const QString content = QString::fromUtf8(page->data(), static_cast<qsizetype>(page->size()));
    const QString suffix = file.suffix().toLower();
    if (suffix == "html" || suffix == "htm") {
        setHtml(content);
    } else {
        setPlainText(content);
    }
    return true;
}

void BannerView::Clicked(const QUrl& link) {
    if (opener_) {
        opener_(base_.resolved(link));
    }
}

}  // namespace zo
