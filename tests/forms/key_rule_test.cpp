/*
 * Checks the mapping from UTF-16 units to single Windows-1251 bytes, for chosen units and then for
 * all 65536, and the key a whole text gets by it, where one unit without a byte leaves no key at
 * all.
 */
#include "forms/key_rule.h"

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
    // The counter is wider than a unit: a char16_t would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const std::optional<char> byte = Windows1251ByteOf(static_cast<char16_t>(unit));
        if (!byte) continue;
        ++units;
        bytes.insert(*byte);
    }
    EXPECT_EQ(units, 256);
    EXPECT_EQ(bytes.size(), 256u);
}

TEST(KeyRule, KeyOfATextIsItsBytesOrNothing) {
    EXPECT_EQ(KeyOf(u"пароль"), std::string("\xEF\xE0\xF0\xEE\xEB\xFC"));
    // The literal is split because the a and b after \x88 would be read as more digits of the
    // escape.
    EXPECT_EQ(KeyOf(u"Ёж€ab"), std::string("\xA8\xE6\x88"
                                           "ab"));
    EXPECT_EQ(KeyOf(u""), std::string());
    // The emoji is two units in UTF-16, the first of them 0xD83D, which has no byte.
    EXPECT_EQ(KeyOf(u"a\U0001F600b"), std::nullopt);
    EXPECT_EQ(KeyOf(u"aäb"), std::nullopt);
}

}  // namespace
