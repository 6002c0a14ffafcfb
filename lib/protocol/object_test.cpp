/*
 * Checks the value model by exact results: narrowing reads, truth and emptiness per type, const
 * against converting access, deep copies, buffer block reuse and text forms. The table-driven
 * tests name each row and print that name through SCOPED_TRACE, so a failure in a shared loop
 * points at its case. Many reads go through a const reference on purpose, because the non-const
 * overloads may convert the value or insert a member and so change what is being checked. Each
 * test builds its own values and needs no order; what they share is the static empty values,
 * compared by address.
 */
#include "lib/protocol/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Copies the bytes into a std::string, so EXPECT_EQ against a literal compares contents rather
// than pointers and the result outlives a temporary ustring.
std::string Text(const ustring& s) { return s.c_str_utf8(); }

// PObject has no constructor from a binary_type, so the region is assigned to a null value.
PObject Binary(const char* path, uint64_t offset, uint64_t length) {
  PObject::binary_type b;
  b.path = path;
  b.offset = offset;
  b.length = length;
  PObject v;
  v = b;
  return v;
}

TEST(PObjectTest, IntegerAssignmentsAndNarrowReads) {
  PObject minus_one;
  minus_one = static_cast<int32_t>(-1);
  EXPECT_EQ(minus_one.asUInt64(), UINT64_MAX);
  EXPECT_EQ(minus_one.asInt32(), -1);
  // The low 16 bits of the all-ones integer give 65535. The asString() check below sees the low 32
  // bits, hence 4294967295 and not the full 64-bit number.
  EXPECT_EQ(minus_one.asUInt16(), 65535);
  EXPECT_EQ(minus_one.asInt64(), -1);
  EXPECT_EQ(Text(minus_one.asString()), "4294967295");

  PObject big;
  big = static_cast<uint64_t>(1) << 32;
  // 2^32 has only bit 32 set: asString() reads the low 32 bits and prints 0, while toString()
  // prints all 64.
  EXPECT_EQ(Text(big.asString()), "0");
  EXPECT_EQ(Text(big.toString()), "4294967296");

  PObject u32;
  // Unsigned 32-bit input is zero-extended, unlike the int32_t -1 above, although both have the
  // same low 32 bits.
  u32 = static_cast<uint32_t>(0xFFFFFFFFu);
  EXPECT_EQ(u32.asUInt64(), 0xFFFFFFFFull);
  PObject flag;
  flag = true;
  EXPECT_EQ(flag.asUInt64(), 1u);
  flag = false;
  EXPECT_TRUE(flag.isInteger());
  EXPECT_EQ(flag.asUInt64(), 0u);

  PObject text("12");
  EXPECT_EQ(text.asUInt64(), 0u) << "nothing is converted from text";
  EXPECT_EQ(text.asInt8(), 0);
}

TEST(PObjectTest, BoolAndEmptyByType) {
  // A bare map_type, so that the row using it goes through the assignment from a map rather than
  // from another PObject.
  PObject::map_type one_member;
  one_member[ustring("k")] = PObject("v");
  struct Case { const char* name; PObject value; bool want_bool; bool want_empty; };
  // Integer 0 is the one row where both answers are false: asBool() looks at the number, while
  // isEmpty() is never true for an integer. For a file region the path alone decides, so length 0
  // with a path is not empty and length 5 without one is.
  const Case kCases[] = {
      {"null", PObject(), false, true},
      {"empty text", PObject(""), false, true},
      {"text 0 is true", PObject("0"), true, false},
      {"integer 0 is false but not empty", PObject(static_cast<uint64_t>(0)), false, false},
      {"integer 7", PObject(static_cast<uint64_t>(7)), true, false},
      {"empty map", [] { PObject v; v.asMap(); return v; }(), false, true},
      {"map with a member", [&] { PObject v; v = one_member; return v; }(), true, false},
      {"empty array", [] { PObject v; v.asArray(); return v; }(), false, true},
      {"binary with a path and length 0", Binary("/x", 0, 0), true, false},
      {"binary without a path", Binary("", 5, 5), false, true},
      {"empty buffer", [] { PObject v; v.asBuffer(); return v; }(), false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.asBool(), c.want_bool);
    EXPECT_EQ(c.value.isEmpty(), c.want_empty);
  }
}

TEST(PObjectTest, TypeTests) {
  PObject ex;
  // Called for its side effect: the null value becomes an empty binary-ex.
  ex.asBinaryEx();
  struct Case { const char* name; PObject value; int type; bool container; bool primitive; };
  const Case kCases[] = {
      {"null", PObject(), PObject::TYPE_NULL, false, false},
      {"integer", PObject(static_cast<uint64_t>(1)), PObject::TYPE_INTEGER, false, true},
      {"text", PObject("a"), PObject::TYPE_STRING, false, true},
      {"binary", Binary("/a", 0, 1), PObject::TYPE_BINARY, false, true},
      {"binary-ex", ex, PObject::TYPE_BINARY_EX, true, false},
      {"buffer", [] { PObject v; v.asBuffer(); return v; }(), PObject::TYPE_BUFFER, false, true},
      {"map", [] { PObject v; v.asMap(); return v; }(), PObject::TYPE_MAP, true, false},
      {"array", [] { PObject v; v.asArray(); return v; }(), PObject::TYPE_ARRAY, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_EQ(c.value.isContainer(), c.container);
    EXPECT_EQ(c.value.isPrimitive(), c.primitive);
    EXPECT_EQ(c.value.isNull(), c.type == PObject::TYPE_NULL);
  }
  // The ids are written as literals, so renumbering the enum or mixing up two traits stops the
  // build here.
  static_assert(PObject::type_trait<PObject::integer_type>::value == 3);
  static_assert(PObject::type_trait<ustring>::value == 4);
  static_assert(PObject::type_trait<PObject::binary_type>::value == 5);
  static_assert(PObject::type_trait<PObject::binary_ex_type>::value == 6);
  static_assert(PObject::type_trait<PObject::buffer_type>::value == 7);
  static_assert(PObject::type_trait<PObject::map_type>::value == 2);
  static_assert(PObject::type_trait<PObject::array_type>::value == 1);
}

TEST(PObjectTest, KeyAccessConstAndConverting) {
  PObject text("hello");
  const PObject& ctext = text;
  EXPECT_TRUE(ctext["k"].isNull());
  // Comparing addresses proves that the shared empty value came back, not some other null.
  EXPECT_EQ(&ctext["k"], &PObject::empty_object);
  EXPECT_TRUE(text.isString()) << "the const form leaves the text alone";

  // The bare expression does the work: the non-const operator drops "hello", makes an empty map
  // and inserts ("k", null).
  text["k"];
  ASSERT_TRUE(text.isMap());
  EXPECT_EQ(text.asMap().size(), 1u);
  EXPECT_TRUE(text.hasMember(ustring("k")));
  EXPECT_TRUE(text["k"].isNull());

  PObject request;
  // Each step of the chain turns the null member it has just inserted into a map, so one statement
  // builds three levels.
  request["_agent"]["version"]["build"] = static_cast<uint64_t>(4421);
  EXPECT_EQ(static_cast<const PObject&>(request)["_agent"]["version"]["build"].asUInt64(), 4421u);
  EXPECT_FALSE(PObject("x").hasMember(ustring("x")));
}

TEST(PObjectTest, PositionalAccess) {
  PObject map;
  // Inserted as b, a but read back as a, b: positions follow key order, not insertion order.
  map["b"] = static_cast<uint64_t>(2);
  map["a"] = static_cast<uint64_t>(1);
  const PObject& cmap = map;
  EXPECT_EQ(cmap[0].asUInt64(), 1u);
  EXPECT_EQ(cmap[1].asUInt64(), 2u);
  EXPECT_TRUE(cmap[2].isNull());
  EXPECT_EQ(map[static_cast<size_t>(1)].asUInt64(), 2u);

  PObject array;
  array.asArray().push_back(PObject("first"));
  const PObject& carray = array;
  EXPECT_EQ(Text(carray[0].asString()), "first");
  EXPECT_TRUE(carray[1].isNull());

  struct Case { const char* name; PObject value; size_t index; };
  // Non-const positional access accepts only maps, so element 0 of the array throws here although
  // the const form returned it above.
  const Case kThrows[] = {
      {"array, even in range", array, 0},
      {"map past its last member", map, 2},
      {"text", PObject("t"), 0},
      {"null", PObject(), 0},
  };
  for (const Case& c : kThrows) {
    SCOPED_TRACE(c.name);
    // The table is const and would select the overload that returns empty_object; a mutable copy
    // is needed to reach the throwing one.
    PObject v = c.value;
    try {
      v[c.index];
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "out_of_range: PObject::operator[]");
    }
  }
}

TEST(PObjectTest, ConvertingAccessorsReplaceOtherTypes) {
  PObject v("text");
  v.asArray().push_back(PObject("x"));
  EXPECT_TRUE(v.isArray());
  v.asBuffer();
  EXPECT_TRUE(v.isBuffer());
  EXPECT_TRUE(v.isEmpty());
  const PObject& cv = v;
  // The value is a buffer at this point, so both const reads mismatch and must return the shared
  // empties by reference.
  EXPECT_EQ(&cv.asMap(), &PObject::empty_map);
  EXPECT_EQ(&cv.asBinary(), &PObject::empty_binary);
  EXPECT_TRUE(v.isBuffer()) << "const reads never convert";
}

TEST(PObjectTest, SelfAndMemberAssignmentAreDeepAndSafe) {
  PObject map;
  map["inner"]["leaf"] = "value";
  map["other"] = static_cast<uint64_t>(3);
  // The source lies inside the payload being replaced. It has to be copied before the old map is
  // released; afterwards "inner" and "other" are gone and "leaf" is the only key.
  map = map["inner"];
  ASSERT_TRUE(map.isMap());
  EXPECT_EQ(map.asMap().size(), 1u);
  EXPECT_EQ(Text(map["leaf"].asString()), "value");

  PObject same;
  same["a"] = "b";
  const PObject& alias = same;
  same = alias;
  EXPECT_EQ(Text(same.toString()), "{\"a\": \"b\"}");

  PObject array;
  array.asArray().push_back(PObject("only"));
  // The cast is required: on an array the non-const positional operator throws.
  array = static_cast<const PObject&>(array)[0];
  EXPECT_EQ(Text(array.asString()), "only");

  // A map replaced by one of its own integer members, and the reverse.
  PObject holder;
  holder["n"] = uint64_t{0};
  holder["m"]["x"] = "y";
  // The integer sits in the map that this assignment destroys, so its bits must be read before the
  // release.
  holder = holder["n"];
  ASSERT_TRUE(holder.isInteger());
  EXPECT_FALSE(holder.isNull()) << "the integer 0 is a value, not null";
  EXPECT_EQ(holder.asUInt64(), 0u);
  PObject number(uint64_t{7});
  number = static_cast<const PObject&>(number);
  EXPECT_EQ(number.asUInt64(), 7u);
  PObject moved(std::move(number));
  EXPECT_EQ(moved.asUInt64(), 7u);
  EXPECT_TRUE(number.isNull());
  moved = "text";
  EXPECT_TRUE(moved.isString());
  moved = uint64_t{9};
  PObject text_copy("t");
  // Crosses payload kinds: the text in place has to be destroyed before the integer takes over its
  // storage.
  text_copy = moved;
  EXPECT_EQ(text_copy.asUInt64(), 9u);

  PObject original;
  original["k"] = "v";
  PObject copy = original;
  copy["k"] = "changed";
  EXPECT_EQ(Text(original["k"].asString()), "v") << "copies are deep";
}

TEST(PObjectTest, BufferBlockReuse) {
  char bytes[100];
  // Every byte differs from the others, so a copy from a wrong offset shows up in memcmp.
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
  PObject::buffer_type buffer;
  ASSERT_EQ(buffer.assign(bytes, 100), 0);
  EXPECT_EQ(buffer.data_cap, 100u);
  // Half of 100 is 50, so 60 bytes keep the block and the later 40 bytes shrink it to exactly 40.
  ASSERT_EQ(buffer.assign(bytes, 60), 0);
  EXPECT_EQ(buffer.data_cap, 100u) << "60 is at least half of 100";
  EXPECT_EQ(buffer.data_length, 60u);
  // Index 60 lies past data_length but inside the 100-byte block; it held 60 after the first
  // assignment.
  EXPECT_EQ(buffer.data[60], 0) << "clear zero-fills the whole block";
  ASSERT_EQ(buffer.assign(bytes, 40), 0);
  EXPECT_EQ(buffer.data_cap, 40u);
  EXPECT_EQ(std::memcmp(buffer.data, bytes, 40), 0);

  // Assigning part of its own block must copy the bytes, not zeros.
  ASSERT_EQ(buffer.assign(buffer.data + 10, 20), 0);
  EXPECT_EQ(buffer.data_length, 20u);
  EXPECT_EQ(std::memcmp(buffer.data, bytes + 10, 20), 0);

  ASSERT_EQ(buffer.assign(bytes, 0), 0);
  EXPECT_TRUE(buffer.empty());

  PObject::buffer_type empty;
  // Clearing a buffer that never had a block must neither touch memory nor allocate.
  empty.clear();
  EXPECT_EQ(empty.data, nullptr);

  PObject value(buffer);
  // Assigns the value its own payload, which is an empty buffer after the zero-length assign
  // above.
  value = value.asBuffer();
  EXPECT_TRUE(value.isBuffer());
}

TEST(PObjectTest, TextForms) {
  PObject ab;
  ab["a"] = static_cast<uint64_t>(1);
  ab["b"] = "x";
  PObject::binary_ex_type ex;
  ex.path = "/p";
  ex.offset = 1;
  ex.length = 2;
  ex.send_hash = "s";
  ex.recv_hash = "r";
  ex.hash_algorithm = "md4";
  PObject exv;
  exv = ex;
  PObject buffer;
  // toString() prints a buffer's length and none of its bytes, so "abc" must not appear in the
  // expected text.
  ASSERT_EQ(buffer.asBuffer().assign("abc", 3), 0);
  PObject nested;
  nested.asArray().push_back(PObject());
  nested.asArray().push_back(PObject("t"));
  nested.asArray().push_back(ab);

  struct Case { const char* name; PObject value; const char* want; };
  const Case kCases[] = {
      {"null", PObject(), "null"},
      {"map in key order", ab, "{\"a\": 1, \"b\": \"x\"}"},
      {"empty array", [] { PObject v; v.asArray(); return v; }(), "[]"},
      {"empty map", [] { PObject v; v.asMap(); return v; }(), "{}"},
      {"array of mixed values", nested, "[null, \"t\", {\"a\": 1, \"b\": \"x\"}]"},
      {"binary", Binary("/f", 3, 4), "{offset: 3, length: 4, path: \"/f\"}"},
      {"binary-ex", exv,
       "{offset: 1, length: 2, path: \"/p\", send_hash: \"s\", recv_hash: \"r\", hash_algo: \"md4\"}"},
      {"buffer", buffer, "{data_length: 3, }"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.value.toString()), c.want);
  }
}

TEST(PObjectTest, MapKeysAreOrderedBytewise) {
  PObject map;
  // Inserted in reverse, with each number giving the expected rank. The bytes are B 0x42, _ 0x5F,
  // a 0x61; an order that ignored case would put "a" before "B".
  map["a"] = static_cast<uint64_t>(3);
  map["_a"] = static_cast<uint64_t>(2);
  map["B"] = static_cast<uint64_t>(1);
  EXPECT_EQ(Text(map.toString()), "{\"B\": 1, \"_a\": 2, \"a\": 3}");
}

TEST(PObjectTest, ClearAndSwap) {
  PObject a("left");
  PObject b;
  b["k"] = static_cast<uint64_t>(1);
  // The two sides hold different kinds, a text and a map, both stored in place, so the swap has to
  // move each payload and not just a pointer.
  a.swap(b);
  EXPECT_TRUE(a.isMap());
  EXPECT_EQ(Text(b.asString()), "left");
  a.clear();
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(a.type(), PObject::TYPE_NULL);
}

TEST(PObjectTest, TextsSurviveMovesSwapsAndAssignmentFromInside) {
  // A map replaced by one of its own texts, by copy and by move.
  PObject by_copy;
  by_copy["t"] = "inner text";
  by_copy["n"] = uint64_t{1};
  // The casts select the const overloads, giving a reference to the text inside the map that is
  // about to be released.
  by_copy = static_cast<const PObject&>(by_copy)["t"].asStringRef();
  EXPECT_EQ(Text(by_copy.asString()), "inner text");
  PObject by_move;
  by_move["t"] = "moved text";
  // Here the text is moved, not copied: its contents must be taken out before the map holding it
  // is destroyed.
  by_move = std::move(by_move["t"].asStringRef());
  EXPECT_EQ(Text(by_move.asString()), "moved text");
  // Source and target are the same ustring, so releasing the target first would lose the text.
  by_move = std::move(by_move.asStringRef());
  EXPECT_EQ(Text(by_move.asString()), "moved text") << "moving a text into its own value keeps it";

  // Texts in an array that grows (every element moves), and swaps between
  // texts and other types.
  PObject list;
  // std::vector moves elements when it grows because PObject's move constructor is noexcept;
  // without that it would copy every one.
  for (int i = 0; i < 100; ++i) list.asArray().push_back(PObject(ustring("element " + std::to_string(i))));
  const PObject& grown = list;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Text(grown[i].asString()), "element " + std::to_string(i));
  PObject left("left"), right("right"), number(uint64_t{5});
  left.swap(right);
  EXPECT_EQ(Text(left.asString()), "right");
  EXPECT_EQ(Text(right.asString()), "left");
  left.swap(number);
  EXPECT_EQ(left.asUInt64(), 5u);
  EXPECT_EQ(Text(number.asString()), "right");
  // Swapping a value with itself must not leave it null or release its text.
  number.swap(number);
  EXPECT_EQ(Text(number.asString()), "right");
  PObject taken(std::move(number));
  EXPECT_TRUE(number.isNull());  // NOLINT: the moved-from state is documented
  EXPECT_EQ(Text(taken.asString()), "right");
  // The non-const reference is the payload itself, so appending to it changes the value.
  taken.asStringRef() += " grown";
  EXPECT_EQ(Text(taken.toString()), "\"right grown\"");
}

}  // namespace
