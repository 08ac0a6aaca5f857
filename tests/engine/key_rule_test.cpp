#include "engine/key_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

struct UnitCase {
    char16_t unit;
    std::optional<char> byte;
};

class KeyRuleByUnit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(KeyRuleByUnit, GivesTheWindows1251ByteOrNone) {
    EXPECT_EQ(Windows1251ByteOf(GetParam().unit), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(
    Units, KeyRuleByUnit,
    ::testing::Values(UnitCase{u'a', 'a'}, UnitCase{0x007F, '\x7F'}, UnitCase{u'Ё', '\xA8'},
                      UnitCase{u'ж', '\xE6'}, UnitCase{u'А', '\xC0'}, UnitCase{u'я', '\xFF'},
                      UnitCase{u'€', '\x88'}, UnitCase{0x00A0, '\xA0'}, UnitCase{u'№', '\xB9'},
                      UnitCase{0x0098, '\x98'}, UnitCase{u'ä', std::nullopt},
                      UnitCase{u'中', std::nullopt}, UnitCase{0xD83D, std::nullopt},
                      UnitCase{0xFFFD, std::nullopt}));

// Two characters with one byte would make two passwords one key.
TEST(KeyRule, EveryByteBelongsToExactlyOneUnit) {
    std::set<char> bytes;
    int units = 0;
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const std::optional<char> byte = Windows1251ByteOf(static_cast<char16_t>(unit));
        if (!byte) continue;
        ++units;
        bytes.insert(*byte);
    }
    EXPECT_EQ(units, 256);
    EXPECT_EQ(bytes.size(), 256u);
}

using Problem = KeyCheck::Problem;

struct TypedCase {
    const char* name;
    std::string typed;
    Problem problem;
    std::string key;
    std::string refused;
};

// Characters, not bytes, are counted: a Cyrillic letter is two bytes of UTF-8 and one of key.
TEST(KeyRule, HoldsForAPasswordGivenAsUtf8) {
    const TypedCase cases[] = {
        {"latin", "abc", Problem::None, "abc", ""},
        {"eight cyrillic letters", "абвгдежз", Problem::None, "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7",
         ""},
        {"nine cyrillic letters", "абвгдежзи", Problem::WrongLength, "", ""},
        {"empty", "", Problem::WrongLength, "", ""},
        {"euro sign and yo", "€Ё", Problem::None, "\x88\xA8", ""},
        {"no-break space", "a\xC2\xA0", Problem::None, "a\xA0", ""},
        // No window lets anyone type these, so such a key could never be typed to decode.
        {"NUL", std::string("a\0b", 3), Problem::CharacterRefused, "", std::string(1, '\0')},
        {"start of heading", "a\x01", Problem::CharacterRefused, "", "\x01"},
        {"tab", "a\tb", Problem::CharacterRefused, "", "\t"},
        {"delete", "a\x7F", Problem::CharacterRefused, "", "\x7F"},
        {"C1 control the code page maps", "\xC2\x98", Problem::CharacterRefused, "", "\xC2\x98"},
        {"letter without a byte", "aä", Problem::CharacterRefused, "", "ä"},
        {"character beyond 16 bits", "a\xF0\x9F\x98\x80", Problem::CharacterRefused, "",
         "\xF0\x9F\x98\x80"},
        {"invalid sequence", "a\xFFz", Problem::CharacterRefused, "", "\xFF"},
        {"overlong slash", "\xC0\xAF", Problem::CharacterRefused, "", "\xC0"},
        {"cut short", "ab\xD0", Problem::CharacterRefused, "", "\xD0"},
        {"surrogate", "\xED\xA0\x80", Problem::CharacterRefused, "", "\xED"},
    };
    for (const TypedCase& test : cases) {
        const KeyCheck check = CheckKey(test.typed);
        EXPECT_EQ(check.problem, test.problem) << test.name;
        EXPECT_EQ(check.key, test.key) << test.name;
        EXPECT_EQ(check.refused, test.refused) << test.name;
    }
}

TEST(KeyRule, KeyOfATextIsItsBytesOrNothing) {
    EXPECT_EQ(KeyOf(u"пароль"), std::string("\xEF\xE0\xF0\xEE\xEB\xFC"));
    EXPECT_EQ(KeyOf(u"Ёж€ab"), std::string("\xA8\xE6\x88"
                                           "ab"));
    EXPECT_EQ(KeyOf(u""), std::string());
    EXPECT_EQ(KeyOf(u"a\U0001F600b"), std::nullopt);
    EXPECT_EQ(KeyOf(u"aäb"), std::nullopt);
    EXPECT_EQ(KeyOf(u"a\u0001"), std::nullopt);
}

}  // namespace
