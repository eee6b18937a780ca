/*
 * Holds the two word tables and maps between indices and words. CommandName and PropertyName
 * bound-check an index, and CommandIndexOf and PropertyIndexOf scan for the first exact match.
 * Each table's length is fixed by kCommandNameCount or kPropertyNameCount. Adding a word therefore
 * means raising the count in the header while every index in the enums stays in place.
 */
#include "skype/SkypeNames.h"

#include <array>

namespace zo {

namespace {

// Indices 12 to 18 and 22 to 39 are vocabulary only: lines that begin with
// them are recognised and ignored, and no command is made from them.
constexpr std::array<std::string_view, kCommandNameCount> kCommandNames = {
    "USER",
    "CALL",
    "MESSAGE",
    "CHATMESSAGE",
    "CHAT",
    "USERSTATUS",
    "CONNSTATUS",
    "CURRENTUSERHANDLE",
    "USERS",
    "CALLS",
    "MESSAGES",
    "SKYPEVERSION",
    "CREATE APPLICATION %s",
    "ALTER APPLICATION %s CONNECT %s",
    "DELETE APPLICATION %s",
    "ALTER APPLICATION %s WRITE %s %s",
    "ALTER APPLICATION %s READ %s",
    "ALTER APPLICATION %s DATAGRAM %s %s",
    "ALTER APPLICATION %s DISCONNECT %s",
    "AUDIO_IN",
    "AUDIO_OUT",
    "VIDEO_IN",
    "_CMD_VXMCHANGE_",
    "_CMD_VXSCHANGED_",
    "_CMD_REQUESTVXM_",
    "_CMD_REQUESTVXM2_",
    "_CMD_HASNOVXM_",
    "_CMD_STREAMDATAIN_",
    "_CMD_BEGINSTREAM_",
    "_CMD_ENDSTREAM_",
    "",
    "_CMD_APTOAPERROR_",
    "_CMD_USERSTREAMID_",
    "_CMD_ACK",
    "_CMD_BUSY_",
    "_CMD_AVAILABLE",
    "_CMD_AVAILABLE2",
    "_CMD_REFUSEDCON",
    "_CMD_CANCELCONNECT",
    "_CMD_DISCONNECT",
};

// "STATUS" and "TYPE" appear twice; lookups always find the first.
constexpr std::array<std::string_view, kPropertyNameCount> kPropertyNames = {
    "BODY",
    "STATUS",
    "TIMESTAMP",
    "PARTNER_HANDLE",
    "PARTNER_DISPNAME",
    "TYPE",
    "FAILUREREASON",
    "STATUS",
    "DURATION",
    "TYPE",
    "AUDIO_IN",
    "AUDIO_OUT",
    "HANDLE",
    "FULLNAME",
    "BIRTHDAY",
    "SEX",
    "LANGUAGE",
    "COUNTRY",
    "PROVINCE",
    "CITY",
    "PHONE_HOME",
    "PHONE_OFFICE",
    "PHONE_MOBILE",
    "HOMEPAGE",
    "ABOUT",
    "HASCALLEQUIPMENT",
    "BUDDYSTATUS",
    "ISAUTHORIZED",
    "ISBLOCKED",
    "DISPLAYNAME",
    "ONLINESTATUS",
    "LASTONLINETIMESTAMP",
    "STREAMS",
};

// A linear scan from index 0, so duplicates resolve to the lowest index and later copies are
// reachable only by index. Comparison is byte-exact, so "audio_in" gives -1.
template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& table, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == word) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

std::string_view CommandName(int index) {
    // Both ends are checked, so -1 and 40 give an empty view, equal in value to the stored empty
    // word at index 30.
    return index >= 0 && index < kCommandNameCount ? kCommandNames[index] : std::string_view();
}

std::string_view PropertyName(int index) {
    return index >= 0 && index < kPropertyNameCount ? kPropertyNames[index] : std::string_view();
}

int CommandIndexOf(std::string_view word) {
    return IndexOf(kCommandNames, word);
}

int PropertyIndexOf(std::string_view word) {
    return IndexOf(kPropertyNames, word);
}

}  // namespace zo
