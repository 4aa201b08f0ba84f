// The test JSON reader: what it accepts, what it refuses, and how values
// compare.
#include "Support/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::Json;
using test_support::JsonValue;
using test_support::ParseJson;

TEST(JsonReader, ReadsEveryKindOfValue) {
    std::string error;
    const std::optional<JsonValue> doc =
        ParseJson(" {\"n\": -12.5e1, \"i\": 0, \"t\": true, \"f\": false,\n"
                  "\t\"z\": null, \"s\": \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83c\\udfb5\","
                  " \"a\": [1, [], {}], \"o\": {\"k\": \"\xc3\xa9\"}}\r\n",
                  error);
    ASSERT_TRUE(doc) << error;
    const JsonValue& r = *doc;
    EXPECT_EQ(r["n"].AsNumber(), -125.0);
    EXPECT_EQ(r["i"].AsNumber(), 0.0);
    EXPECT_TRUE(r["t"].IsTrue());
    EXPECT_TRUE(r["f"].IsFalse());
    EXPECT_TRUE(r.Has("z") && r["z"].IsNull());
    EXPECT_EQ(r["s"].AsString(), "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x8e\xb5");
    EXPECT_EQ(r["a"].Size(), 3u);
    EXPECT_EQ(r["a"][0].AsNumber(), 1.0);
    EXPECT_EQ(r["o"]["k"].AsString(), "\xc3\xa9");
    // Missing members and elements read as null and compare unequal.
    EXPECT_FALSE(r.Has("missing"));
    // A missing member reads as the shared null, and indexing that null again yields the same
    // null, so the chain ends in null without crashing.
    EXPECT_TRUE(r["missing"]["deeper"][3].IsNull());
    // A string asked for a number gives NaN, and a number asked for text gives nullopt.
    EXPECT_TRUE(std::isnan(r["s"].AsNumber()));
    EXPECT_FALSE(r["n"].AsString());
}

// Each expected offset is where the cursor stood at the first failure; the duplicate name and the
// out-of-range number are rewound to the start of the offending token.
TEST(JsonReader, RefusesWhatIsNotJson) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "expected a value at byte 0"},
        {"{\"a\": 1,}", "expected a member name at byte 8"},
        {"[1, 2,]", "expected a value at byte 6"},
        {"[1 2]", "expected ',' or ']' at byte 3"},
        {"{\"a\" 1}", "expected ':' at byte 5"},
        {"{\"a\": 1, \"a\": 2}", "duplicate member name at byte 9"},
        {"{a: 1}", "expected a member name at byte 1"},
        {"1 2", "text after the value at byte 2"},
        {"// note\n1", "expected a value at byte 0"},
        {"NaN", "expected a value at byte 0"},
        {"-Infinity", "expected digits at byte 1"},
        {"012", "leading zero in a number at byte 1"},
        {"+1", "expected a value at byte 0"},
        {"1.", "expected digits after '.' at byte 2"},
        {"1e", "expected digits in the exponent at byte 2"},
        {"1e999", "number out of range at byte 0"},
        {"tru", "expected a value at byte 0"},
        {"'single'", "expected a value at byte 0"},
        {"\"open", "unterminated string at byte 5"},
        {"\"tab\there\"", "control character in a string at byte 4"},
        {"\"\\x\"", "unknown escape in a string at byte 3"},
        {"\"\\u12g4\"", "bad \\u escape at byte 3"},
        {"\"\\ud83c\"", "unpaired surrogate in a \\u escape at byte 7"},
        {"\"\\udfb5\"", "unpaired surrogate in a \\u escape at byte 7"},
        {"\"\xc3\"", "invalid UTF-8 in a string at byte 1"},
        {"\"\xc0\xaf\"", "invalid UTF-8 in a string at byte 1"},         // overlong '/'
        {"\"\xed\xa0\x80\"", "invalid UTF-8 in a string at byte 1"},     // an encoded surrogate
        {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 in a string at byte 1"}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseJson(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Json turns a parse failure into std::invalid_argument.
    EXPECT_THROW(Json("[1,"), std::invalid_argument);
}

TEST(JsonReader, DepthIsLimited) {
    std::string error;
    // 64 nested arrays are accepted; in the next line the 65th '[' sits at byte 64, where the
    // depth check fails.
    EXPECT_TRUE(ParseJson(std::string(64, '[') + std::string(64, ']'), error)) << error;
    EXPECT_FALSE(ParseJson(std::string(65, '[') + std::string(65, ']'), error));
    EXPECT_EQ(error, "nested too deeply at byte 64");
    // Far deeper than any stack would allow unchecked.
    EXPECT_FALSE(ParseJson(std::string(1000000, '['), error));
}

// Objects match by name whatever the member order, and numbers by value, so 1 and 1.0, or 1e2 and
// 100, are equal; arrays keep their order and differing kinds never match.
TEST(JsonReader, ValuesCompareByContent) {
    EXPECT_EQ(Json(R"({"a": 1, "b": [true, null]})"), Json(R"({"b": [true, null], "a": 1.0})"));
    EXPECT_EQ(Json("1e2"), Json("100"));
    EXPECT_NE(Json(R"({"a": 1})"), Json(R"({"a": 1, "b": 2})"));
    // Same member count, but a name missing from the other object still makes them differ.
    EXPECT_NE(Json(R"({"a": 1, "b": 2})"), Json(R"({"a": 1, "c": 2})"));
    EXPECT_NE(Json("[1, 2]"), Json("[2, 1]"));
    EXPECT_NE(Json("true"), Json("1"));
    EXPECT_NE(Json("null"), Json("false"));
    EXPECT_NE(Json(R"("1")"), Json("1"));
    // Output has no spaces and escapes only the quote and the backslash.
    EXPECT_EQ(Json(R"({"s": "q\"b\\"})").ToString(), R"({"s":"q\"b\\"})");
}

} // namespace
