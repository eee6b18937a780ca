#pragma once

#include <cstddef>
#include <string>

#include "app/controller/ControllerParts.h"

namespace zo {

// The start-up web notice: one short question to the notice service, whose
// answer may ask the user to open an address.

// The most of an answer that is read.
inline constexpr std::size_t kNoticeReadLimit = 5120;
// How long start-up waits for the answer, connection included.
inline constexpr long kNoticeTimeoutMs = 3000;

// base + "?poid=" + oem + "&ppid=35&plid=" + language + "&pvid=" + build. The
// three values are percent-encoded where they hold anything but letters,
// digits and "-._~", so a value cannot add parameters of its own.
std::string BuildNoticeQuery(const std::string& base, const std::string& oem,
                             const std::string& language, const std::string& build);

// An answer asks when it splits on "\r\n" (at most twice) into exactly three
// lines and the first is "1"; the third is then the address to offer. Only
// web addresses (http, https) are offered: anything else would open a local
// file or program on the word of a server.
bool NoticeAsks(const std::string& answer, std::string& address);

// Reads over HTTP(S) with libcurl: a fresh connection, nothing cached, at most
// the limit, within kNoticeTimeoutMs (or the time-out given); only a 200
// answer counts.
class CurlNoticeFetcher final : public NoticeFetcher {
public:
    explicit CurlNoticeFetcher(long timeoutMs = kNoticeTimeoutMs) : timeoutMs_(timeoutMs) {}
    bool Fetch(const std::string& address, const std::string& agent, std::size_t limit,
               std::string& body) override;

private:
    long timeoutMs_;
};

}  // namespace zo
