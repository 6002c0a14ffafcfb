#include "tools/engine-ctl/pobject-json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PObjectJsonTest, TextsRoundTripWithIntegersExact) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;  // the JSON line the value prints as
  };
  const Case kCases[] = {
      {"a command", R"({"action":"get_status"})", R"({"action":"get_status"})"},
      {"a negative integer is its two's complement", R"({"code":-23})", R"({"code":18446744073709551593})"},
      {"the largest unsigned", "18446744073709551615", "18446744073709551615"},
      {"the smallest signed", "-9223372036854775808", "9223372036854775808"},
      {"a port", R"({"daemon_port":1025})", R"({"daemon_port":1025})"},
      {"booleans are 1 and 0", "[true,false]", "[1,0]"},
      {"null", "null", "null"},
      {"nested values keep their shape", R"({"a":[{"b":[]},{}],"c":"x y"})", R"({"a":[{"b":[]},{}],"c":"x y"})"},
      {"keys come out in byte order", R"({"b":1,"B":2,"_":3})", R"({"B":2,"_":3,"b":1})"},
      {"UTF-8 stays as it is", "\"h\xc3\xa9llo \xe2\x82\xac\"", "\"h\xc3\xa9llo \xe2\x82\xac\""},
      {"escapes are decoded and written again", R"("a\"b\\c\n")", R"("a\"b\\c\n")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject value;
    std::string error;
    ASSERT_EQ(ParseJsonToPObject(c.in, &value, &error), 0) << error;
    EXPECT_EQ(PObjectToJsonLine(value), c.out);
  }
}

TEST(PObjectJsonTest, ValuesTheModelCannotCarryAreRefused) {
  struct Case {
    const char* name;
    const char* in;
  };
  const Case kCases[] = {
      {"a fraction", R"({"a":1.5})"},
      {"an exponent", "[1e3]"},
      {"beyond 2^64-1", "18446744073709551616"},
      {"below -2^63", "-9223372036854775809"},
      {"cut short", R"({"action":)"},
      {"text after the value", "{} x"},
      {"a key twice", R"({"a":1,"a":2})"},
      {"empty input", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject value;
    value = "left over";
    std::string error;
    EXPECT_EQ(ParseJsonToPObject(c.in, &value, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(value.isNull());
  }
}

TEST(PObjectJsonTest, SignedValuesFromTheEngineReadUnsigned) {
  PObject reply;
  reply["code"] = int32_t{-23};
  reply["ok"] = true;
  EXPECT_EQ(PObjectToJsonLine(reply), R"({"code":18446744073709551593,"ok":1})");
}

TEST(PObjectJsonTest, FileRegionsAndBuffersGetAnObjectOfTheirOwn) {
  PObject::binary_type region;
  region.path = "/a/b";
  region.offset = 5;
  region.length = 7;
  PObject::buffer_type bytes;
  ASSERT_EQ(bytes.assign("hi!", 3), 0);
  PObject value;
  value["file"] = region;
  value["bytes"] = bytes;
  EXPECT_EQ(PObjectToJsonLine(value),
            R"({"bytes":{"buffer":"aGkh"},"file":{"binary":{"length":7,"offset":5,"path":"/a/b"}}})");
}

}  // namespace
