/*
 * Checks the locale queries against controlled environments. LocaleId must follow LC_ALL, then
 * LC_MESSAGES, then LANG. ThousandSeparator must follow LC_ALL, then LC_NUMERIC, then LANG, and
 * decode the separator from the locale's own codeset. UsableThousandSeparator must reduce a
 * decoded separator to one code unit, to none, or to a comma. Each case installs its variables
 * through a ScopedLocaleEnvironment that lives for that one loop iteration. The last test shows
 * that both values are cached until RefreshLocaleSettings is called, so a setenv alone changes
 * neither.
 */
#include "system/Locale.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ScopedLocaleEnvironment.h"

namespace {

using Environment = std::map<std::string, std::string>;

// Builds a one-line label for SCOPED_TRACE so that a failing case names its variables. std::map
// orders them by name, so {LC_ALL="", LANG="sv_SE"} gives "LANG=sv_SE LC_ALL= " with a trailing
// space. An empty map gives "(nothing set)".
std::string Describe(const Environment& environment) {
  std::string text;
  for (const auto& [name, value] : environment) text += name + "=" + value + " ";
  return text.empty() ? "(nothing set)" : text;
}

}  // namespace

TEST(LocaleTest, LocaleIdFollowsTheMessagesLocaleOfTheEnvironment) {
  struct Case {
    Environment environment;
    uint32_t expected;
  };
  // Only sv_SE and sv_FI give ids of their own, and a codeset or @modifier suffix does not change
  // the result. A bare "sv", an extra letter ("sv_SEX") or a leading letter ("xsv_SE") falls back
  // to 1033, the same value as an empty environment.
  const Case cases[] = {
      {{}, 1033},
      {{{"LANG", "sv_SE.UTF-8"}}, 1053},
      {{{"LANG", "sv_SE"}}, 1053},
      {{{"LANG", "sv_SE.iso885915"}}, 1053},
      {{{"LANG", "sv_SE@euro"}}, 1053},
      {{{"LANG", "sv_SE.UTF-8@euro"}}, 1053},
      {{{"LANG", "sv_FI.UTF-8"}}, 2077},
      {{{"LANG", "en_US.UTF-8"}}, 1033},
      {{{"LANG", "C"}}, 1033},
      {{{"LANG", "C.UTF-8"}}, 1033},
      {{{"LANG", "POSIX"}}, 1033},
      {{{"LANG", "de_DE.UTF-8"}}, 1033},
      {{{"LANG", "sv"}}, 1033},
      {{{"LANG", "sv_SEX"}}, 1033},
      {{{"LANG", "xsv_SE"}}, 1033},
      // LC_MESSAGES before LANG, LC_ALL before both; an empty variable counts as unset.
      {{{"LANG", "sv_SE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, 1033},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "sv_SE.UTF-8"}}, 1053},
      {{{"LC_ALL", "sv_SE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "en_US.UTF-8"}}, 1053},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "sv_SE.UTF-8"}, {"LANG", "sv_SE.UTF-8"}}, 1033},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "sv_SE.UTF-8"}}, 1053},
      // The numeric locale does not decide the language.
      {{{"LC_NUMERIC", "sv_SE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, 1033},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.environment));
    // Constructed inside the loop body so that its variables hold for exactly one case.
    ScopedLocaleEnvironment environment(c.environment);
    EXPECT_EQ(LocaleId(), c.expected);
  }
}

TEST(LocaleTest, ThousandSeparatorComesFromTheNumericLocaleInItsOwnCodeset) {
  struct Case {
    Environment environment;
    String expected;
  };
  // A locale that cannot be loaded (xx_YY) yields a comma, not the C locale's empty string, so "no
  // grouping" and "unreadable" give different results.
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, u","},
      {{{"LANG", "de_DE.UTF-8"}}, u"."},
      // Three bytes in UTF-8, one code unit.
      {{{"LANG", "sv_SE.UTF-8"}}, u"\u202f"},
      // One byte in Latin-1 and in KOI8-R, each its own character.
      {{{"LANG", "sv_SE"}}, u"\u00a0"},
      {{{"LANG", "ru_RU.KOI8-R"}}, u"\u00a0"},
      // The C locale has none: no grouping.
      {{}, u""},
      {{{"LANG", "C"}}, u""},
      // A locale that is not there cannot be read.
      {{{"LANG", "xx_YY.UTF-8"}}, u","},
      // LC_NUMERIC before LANG, LC_ALL before both; LC_MESSAGES plays no part.
      {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, u"."},
      {{{"LC_ALL", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, u","},
      {{{"LC_ALL", ""}, {"LC_NUMERIC", ""}, {"LANG", "de_DE.UTF-8"}}, u"."},
      {{{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, u","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.environment));
    ScopedLocaleEnvironment environment(c.environment);
    EXPECT_EQ(ThousandSeparator(), c.expected);
  }
}

TEST(LocaleTest, UsableSeparatorIsOneCodeUnitNoneOrComma) {
  struct Case {
    const char* name;
    std::optional<String> decoded;
    String expected;
  };
  // decoded is the separator after conversion to UTF-16, and nullopt marks one that could not be
  // converted. Anything longer than one UTF-16 code unit becomes a comma, even a single character
  // outside the BMP, because it takes two units.
  const Case cases[] = {
      {"one unit", String(u"."), u"."},
      {"space", String(u" "), u" "},
      {"empty means no grouping", String(), u""},
      {"two units", String(u"''"), u","},
      {"a pair of surrogates is two units", String(u"\U0001F600"), u","},
      {"unreadable", std::nullopt, u","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsableThousandSeparator(c.decoded), c.expected);
  }
}

TEST(LocaleTest, SettingsKeepTheirValueUntilRefreshed) {
  ScopedLocaleEnvironment swedish("LANG", "sv_SE.UTF-8");
  // Asserted first so that the checks below test the cache and not a failed setup.
  ASSERT_EQ(LocaleId(), 1053u);
  // Changes LANG directly, which is the change the cached values must not yet see.
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(LocaleId(), 1053u);
  // The separator is also still the Swedish one, so both settings share the same cache.
  EXPECT_EQ(ThousandSeparator(), u"\u202f");
  // Rereads the environment, after which both values follow the new LANG.
  RefreshLocaleSettings();
  EXPECT_EQ(LocaleId(), 1033u);
  EXPECT_EQ(ThousandSeparator(), u",");
}
