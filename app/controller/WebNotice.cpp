/*
 * Builds the start-up notice query, judges the service's answer and fetches it with libcurl.
 * BuildNoticeQuery percent-encodes each caller value into a fixed query. CurlNoticeFetcher::Fetch
 * reads the reply through Collect into a capped string, and NoticeAsks then decides whether that
 * reply names a web address to offer. Collect shares a Reading with Fetch, which is how the cap
 * given by the caller reaches the write callback.
 */
#include "app/controller/WebNotice.h"

#include <curl/curl.h>

#include <cstdio>

#include "platform/trace/Trace.h"
#include "skype/SplitString.h"

namespace zo {

namespace {

// Bytes are read as unsigned so that any byte above 127 prints as two hex digits; "a&ppid=1"
// becomes "a%26ppid%3D1".
std::string PercentEncode(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            // Room for "%", two hex digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

struct Reading {
    std::string* body;
    std::size_t limit;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const std::size_t bytes = size * count;
    // body never grows past limit, so this cannot wrap: with limit 5120 and 5000 bytes held, room
    // is 120.
    const std::size_t room = reading->limit - reading->body->size();
    reading->body->append(data, std::min(bytes, room));
    // Once the limit is reached the transfer stops: a short count ends it.
    return bytes <= room ? bytes : 0;
}

}  // namespace

std::string BuildNoticeQuery(const std::string& base, const std::string& oem,
                             const std::string& language, const std::string& build) {
    return base + "?" + "poid=" + PercentEncode(oem) + "&" + "ppid=35" + "&" +
           "plid=" + PercentEncode(language) + "&" + "pvid=" + PercentEncode(build);
}

bool NoticeAsks(const std::string& answer, std::string& address) {
    const auto lines = SplitString(answer, "\r\n", 2);
    if (lines.size() != 3 || lines[0] != "1") {
        return false;
    }
    const std::string& target = lines[2];
    // rfind at position 0 only tests whether target begins with the prefix.
    if (target.rfind("http://", 0) != 0 && target.rfind("https://", 0) != 0) {
        return false;
    }
    address = target;
    return true;
}

bool CurlNoticeFetcher::Fetch(const std::string& address, const std::string& agent,
                              std::size_t limit, std::string& body) {
    body.clear();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return false;
    }
    Reading reading{&body, limit};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // Keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reading);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // An answer cut off at the limit ends in CURLE_WRITE_ERROR from Collect, yet still counts as
    // read when the body is exactly full.
    const bool full = result == CURLE_WRITE_ERROR && body.size() == limit;
    if ((result != CURLE_OK && !full) || status != 200) {
        Trace("web notice: no answer (" + std::string(curl_easy_strerror(result)) + ", status " +
              std::to_string(status) + ")");
        body.clear();
        return false;
    }
    return true;
}

}  // namespace zo
