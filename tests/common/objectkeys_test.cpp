// The one layout of the cloud object keys.
#include "objectkeys.h"

#include <gtest/gtest.h>

TEST(ObjectKeys, KeyPrefix)
{
    EXPECT_EQ(uploadKeyPrefix(kPaperKeyRoot, "E1", "S2", 7, "99"), "orvo/upload-rs/E1/S2/7/99/");
    EXPECT_EQ(uploadKeyPrefix(kErrorPaperKeyRoot, "E1", "S2", 7, "99"), "orvo/upload-error-rs/E1/S2/7/99/");
}

// Every writer's key, as the marking server reads it back: the library's
// paper images (a numeric subject), the correction's crops (the subject as
// the settings hold it), a template package.
TEST(ObjectKeys, EveryWriterUsesTheOneLayout)
{
    struct Case {
        const char* name;
        std::string key;
        const char* expected;
    } cases[] = {
        {"paper image", uploadKeyPrefix(kPaperKeyRoot, "321", "s4", 9, "st1") + "scaner_0000001.jpg",
         "orvo/upload-rs/321/s4/9/st1/scaner_0000001.jpg"},
        {"correction crop", uploadKeyPrefix(kPaperKeyRoot, "321", "s4", "9", "st1") + "23_1.jpg",
         "orvo/upload-rs/321/s4/9/st1/23_1.jpg"},
        {"error paper", uploadKeyPrefix(kErrorPaperKeyRoot, "321", "s4", 9, "st1") + "1.jpg",
         "orvo/upload-error-rs/321/s4/9/st1/1.jpg"},
        {"template", templateObjectKey("321", "t7", "9", "muban.zip"), "orvo/upload-rs/321/t7/9/muban.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, c.expected);
    }
}
