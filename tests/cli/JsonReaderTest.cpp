// The reader of resumen's records: what it takes, what it refuses, and what
// it reads each value to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonReader.h"
#include "Utf8Text.h"

namespace {

using vek::cli::JsonValue;
using vek::cli::ReadJson;
using Kind = JsonValue::Kind;

TEST(JsonReader, ReadsEveryKindOfValue) {
  struct Case {
    std::string text;
    Kind kind;
    std::wstring read;  // a string's characters, a number as written
  };
  const Case cases[] = {
      {"null", Kind::Null, L""},
      {" \t\r\ntrue\r\n", Kind::Boolean, L""},
      {"0", Kind::Number, L"0"},
      {"-0", Kind::Number, L"-0"},
      {"-12.50e+3", Kind::Number, L"-12.50e+3"},
      {"1E-7", Kind::Number, L"1E-7"},
      {"\"\"", Kind::String, L""},
      {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", Kind::String, L"a\"b\\c/d\b\f\n\r\t"},
      {"\"Direcci\\u00f3n \\u00AB\\u00bb\"", Kind::String, L"Dirección «»"},
      {"\"Direcci\xC3\xB3n\"", Kind::String, L"Dirección"},
      {"[]", Kind::Array, L""},
      {"{}", Kind::Object, L""},
      {"[true,false]", Kind::Array, L""},
      {"{\"a\":[1,-2,\"x\\u00e9\\n\"],\"b\":null}\r\n", Kind::Object, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = ReadJson(c.text);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind, c.kind);
    EXPECT_EQ(value->text, c.read);
  }
  EXPECT_TRUE(ReadJson("true")->boolean);
  EXPECT_FALSE(ReadJson("false")->boolean);
}

// A character beyond U+FFFF, escaped as its surrogate pair or written in
// UTF-8, reads as the same one character.
TEST(JsonReader, ReadsCharactersBeyondTheBasicPlaneEitherWay) {
  const auto escaped = ReadJson("\"\\ud83d\\ude00\"");
  const auto written = ReadJson("\"\xF0\x9F\x98\x80\"");
  ASSERT_TRUE(escaped && written);
  EXPECT_EQ(escaped->text, written->text);
  EXPECT_EQ(vektest::Utf8(escaped->text), "\xF0\x9F\x98\x80");
}

TEST(JsonReader, RefusesWhatTheGrammarDoesNotAllow) {
  const char* const cases[] = {
      "",                       // nothing
      " ",                      // white space alone
      "nul",                    // a word cut short
      "True",                   // words in lower case only
      "01",                     // no zero in front
      "-",                      // a sign alone
      "1.",                     // no digits after the point
      ".5",                     // nor none before it
      "1e",                     // nor after the exponent
      "+1",                     // no plus sign in front
      "0x10",                   // no hexadecimal
      "[1,]",                   // no comma at the end
      "[,1]",                   // nor at the start
      "{\"a\":1,}",             //
      "{\"a\" 1}",              // the colon
      "{a:1}",                  // names in quotes
      "{'a':1}",                // double ones
      "[1 2]",                  // a comma between values
      "{}{}",                   // one value only
      "[1]x",                   // and nothing after it
      "\"a",                    // a string that does not end
      "\"a\tb\"",               // a control character unescaped
      "\"\\x41\"",              // an escape JSON does not have
      "\"\\u00e\"",             // four hexadecimal digits
      "\"\\u00g0\"",            //
      "\"\\ud83d\"",            // half a surrogate pair, alone
      "\"\\ude00\\ud83d\"",     // the halves the wrong way round
      "\"\\ud83d\\u0041\"",     // a high half before no low one
      "\"\xC3\"",               // UTF-8 cut short
      "\"\xC0\xAF\"",           // an overlong form
      "\"\xED\xA0\x80\"",       // a surrogate written in UTF-8
      "\"\xFF\"",               // no UTF-8 at all
      "{\"a\":1,\"a\":2}",      // a name twice
      "\xEF\xBB\xBF{}",         // a byte order mark is not white space
      "\v[]",                   // nor is a vertical tab
  };
  for (const char* text : cases) {
    EXPECT_FALSE(ReadJson(text)) << text;
  }
  EXPECT_FALSE(ReadJson(std::string("\"a\0b\"", 5)));
}

TEST(JsonReader, KeepsAnObjectsMembersInOrderAndFindsThemByName) {
  const auto value = ReadJson("{\"computer\":\"PC001\",\"records\":[1,2],\"copy\":null,\"r\\u00e9\":true}");
  ASSERT_TRUE(value);
  ASSERT_EQ(value->names.size(), 4u);
  EXPECT_EQ(value->names[3], L"ré");
  ASSERT_TRUE(value->Member(L"computer"));
  EXPECT_EQ(value->Member(L"computer")->text, L"PC001");
  EXPECT_EQ(value->Member(L"records")->items.size(), 2u);
  EXPECT_EQ(value->Member(L"copy")->kind, Kind::Null);
  EXPECT_EQ(value->Member(L"Computer"), nullptr);  // names are exact
  EXPECT_EQ(value->Member(L"records")->Member(L"0"), nullptr);  // no members in an array
}

// A name twice is refused wherever the two are, in a wide object too (the
// names are told apart by a sort, not side by side); names that differ only
// in case, or by an escape that reads to another character, are two names.
TEST(JsonReader, RefusesANameTwiceWhereverTheTwoAre) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // the members' names as written, in order
    bool read;
  };
  std::vector<std::string> wide;
  for (int i = 0; i < 20000; ++i) wide.push_back("\"m" + std::to_string(i) + "\"");
  std::vector<std::string> firstAndLast = wide, middle = wide, escaped = wide;
  firstAndLast.push_back("\"m0\"");
  middle[12345] = "\"m6789\"";
  escaped.push_back("\"\\u006d19999\"");  // "m19999", its m escaped
  const Case cases[] = {
      {"distinct", wide, true},
      {"the first again at the end", firstAndLast, false},
      {"two in the middle", middle, false},
      {"the same by an escape", escaped, false},
      {"case", {"\"a\"", "\"A\""}, true},
      {"an escape of another character", {"\"a\"", "\"\\u0061b\""}, true},
      {"two empty names", {"\"\"", "\"x\"", "\"\""}, false},
  };
  for (const Case& c : cases) {
    std::string text = "{";
    for (std::size_t i = 0; i < c.names.size(); ++i) text += (i ? "," : "") + c.names[i] + ":[" + std::to_string(i) + "]";
    text += "}";
    const auto value = ReadJson(text);
    EXPECT_EQ(value.has_value(), c.read) << c.what;
    if (value) {
      EXPECT_EQ(value->names.size(), c.names.size()) << c.what;
    }
  }
  // In a nested object, and in two objects side by side that share names.
  EXPECT_FALSE(ReadJson("{\"a\":{\"b\":1,\"c\":2,\"b\":3}}"));
  EXPECT_TRUE(ReadJson("[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2}]"));
}

TEST(JsonReader, NestsAsDeepAsItsLimitAndNoDeeper) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(ReadJson(nested(vek::cli::kMaxJsonDepth)));
  EXPECT_FALSE(ReadJson(nested(vek::cli::kMaxJsonDepth + 1)));
  // Far deeper still is refused without exhausting the stack.
  EXPECT_FALSE(ReadJson(std::string(100000, '[')));
}

TEST(JsonReader, GivesIntegersThatFitAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> integer;
  };
  const Case cases[] = {
      {"0", 0},   {"-4", -4}, {"123456789012345678", 123456789012345678}, {"1234567890123456789", std::nullopt},
      {"1.0", std::nullopt}, {"1e2", std::nullopt}, {"\"4\"", std::nullopt}, {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto value = ReadJson(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->Integer(), c.integer) << c.text;
  }
}

}  // namespace
