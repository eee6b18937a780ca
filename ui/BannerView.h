#pragma once

// The main window's one-line banner: a page beside the program shown
// read-only, or a web address shown as its link. The program itself never
// fetches anything from the network: a web page, and every link the user
// clicks, opens in the desktop's browser.

#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <string>

namespace zo {

class BannerView : public QTextBrowser {
public:
    // Opens a clicked link; by default the desktop's handler.
    using LinkOpener = std::function<void(const QUrl&)>;

    explicit BannerView(QWidget* parent = nullptr);

    // Shows the page at `address`: a local file (a path or a file: address),
    // read whole when it is at most the skin's file limit, or a web address,
    // shown as a link to it. A missing or unreadable page leaves the banner
    // empty; false then (an empty address is no error and clears it too).
    bool ShowAddress(const std::string& address);
    void SetLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }

private:
    void Clicked(const QUrl& link);

    LinkOpener opener_;
    QUrl base_;  // where the shown page's relative links point from
};

}  // namespace zo
