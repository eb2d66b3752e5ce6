/*
 * Runs each case through the UTF-8 and local conversions in both directions, expecting the two
 * pairs to agree, so local text is taken as UTF-8 here.
 */
#include "pipeline/widetext.h"

#include <gtest/gtest.h>

TEST(WideText, ConversionsKeepEveryCharacterAndRepairBadBytes)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
        std::string back;  // what the wide text converts back to
    };
    // The third case needs a wchar_t that holds 0x1F4C4 in one unit. In the last, the byte FF
    // becomes U+FFFD, which goes back as EF BF BD, so back differs from utf8.
    std::vector<Case> cases = {
        {"ASCII", "exam_id=345", L"exam_id=345", "exam_id=345"},
        {"Chinese", "\xE8\xAF\xAD\xE6\x96\x87", L"\u8bed\u6587", "\xE8\xAF\xAD\xE6\x96\x87"},
        {"beyond 16 bits", "a\xF0\x9F\x93\x84z", std::wstring(L"a") + wchar_t(0x1F4C4) + L"z", "a\xF0\x9F\x93\x84z"},
        {"broken byte", "a\xFFz", L"a\uFFFDz", "a\xEF\xBF\xBDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(localToWide(c.utf8), c.wide);
        EXPECT_EQ(wideToUtf8(c.wide), c.back);
        EXPECT_EQ(wideToLocal(c.wide), c.back);
    }
    // A lone surrogate or a value beyond Unicode cannot leave as text.
    EXPECT_EQ(wideToUtf8(std::wstring(1, wchar_t(0xD800)) + wchar_t(0x110000)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}
