/*
 * Checks the UTF-8 test and both conversions. One test runs a table of wire lines and malformed
 * byte sequences through IsValidUtf8 and OutgoingText, which must agree on every case. The other
 * feeds ReceivedText blocks held in exact-size memory, with shortened counts, embedded NULs, a bad
 * byte and null pointers.
 */
#include "skype/SkypeText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zo {
namespace {

TEST(SkypeText, OnlyWellFormedUtf8PassesTheConversion) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"GET SKYPEVERSION", true},
        {"SET AUDIO_IN Ze Dederur Avazi Didoro 1 In", true},
        {"MESSAGE 1 BODY Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x98\xBA \xF0\x9F\x98\x80",
         true},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {"caf\xE9", false},  // Latin-1, not UTF-8
        {"\xE2\x82", false},
        {"\xE2\x82\xAC", true},  // the euro sign
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
        // None of the cases holds a NUL, so a valid text must come back whole and an invalid one
        // as the empty string.
        EXPECT_EQ(OutgoingText(c.text), c.valid ? c.text : std::string()) << c.text;
    }
    // The length-taking constructor keeps all nine bytes, so the NUL is really inside the view.
    EXPECT_EQ(OutgoingText(std::string("GET\0 tail", 9)), "GET") << "a text ends at its NUL";
}

TEST(SkypeText, ReceivedTextNeverReadsPastTheBlock) {
    // A block without a terminator, in memory of exactly its size: the
    // sanitizer stops any read beyond it.
    const std::string line = "CALL 1 STATUS INPROGRESS";
    // Exactly 24 bytes with no terminator, so only cbData can stop the read.
    auto exact = std::make_unique<char[]>(line.size());
    line.copy(exact.get(), line.size());
    COPYDATASTRUCT data;
    data.cbData = static_cast<std::uint32_t>(line.size());
    data.lpData = exact.get();
    EXPECT_EQ(ReceivedText(&data), line);

    // A count of 4 over the same 24 bytes keeps "CALL" and nothing after it.
    data.cbData = 4;
    EXPECT_EQ(ReceivedText(&data), "CALL") << "the byte count bounds the text";

    const std::string withNul("CALL 1\0garbage", 14);
    data.lpData = withNul.data();
    data.cbData = static_cast<std::uint32_t>(withNul.size());
    EXPECT_EQ(ReceivedText(&data), "CALL 1");

    const std::string invalid = "CALL 1 STATUS \xFF";
    data.lpData = invalid.c_str();
    // The count includes the terminator; the single 0xFF byte empties the whole line rather than
    // cutting it short.
    data.cbData = static_cast<std::uint32_t>(invalid.size() + 1);
    EXPECT_EQ(ReceivedText(&data), "");

    // cbData is still nonzero from the previous case, so the null pointer alone must give the
    // empty text.
    data.lpData = nullptr;
    EXPECT_EQ(ReceivedText(&data), "");
    EXPECT_EQ(ReceivedText(nullptr), "");
}

}  // namespace
}  // namespace zo
