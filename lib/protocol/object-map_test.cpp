#include "lib/protocol/object-map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/protocol/object.h"

namespace {

std::string Keys(const PObjectMap& map) {
  std::string keys;
  for (const auto& [key, value] : map) {
    if (!keys.empty()) keys += ",";
    keys += key.str();
  }
  return keys;
}

// Random insertions, lookups and erasures against std::map as the model:
// the same members in the same (byte) order, the same answers.
TEST(PObjectMapTest, BehavesLikeStdMap) {
  std::mt19937 random(20261215);
  PObjectMap map;
  std::map<std::string, uint64_t> model;
  const std::vector<std::string> kKeys = {"", "a", "B", "_a", "ab", "b", "\xc3\xa9", "zz", "a_longer_key_than_most",
                                          "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10"};
  for (int step = 0; step < 4000; ++step) {
    const std::string& key = kKeys[random() % kKeys.size()];
    const uint64_t value = random();
    switch (random() % 6) {
      case 0:
        map[ustring(key)] = value;
        model[key] = value;
        break;
      case 1: {
        const bool inserted = map.emplace(ustring(key), PObject(value)).second;
        EXPECT_EQ(inserted, model.emplace(key, value).second);
        break;
      }
      case 2: {
        const auto [it, inserted] = map.try_emplace(ustring(key));
        if (inserted) it->second = value;
        if (model.try_emplace(key, value).second != inserted) ADD_FAILURE() << "try_emplace of " << key;
        break;
      }
      case 3:
        EXPECT_EQ(map.erase(key.c_str()), model.erase(key));
        break;
      case 4: {
        const auto it = map.find(ustring(key));
        if (it != map.end()) {
          const auto next = map.erase(it);
          auto model_next = model.erase(model.find(key));
          EXPECT_EQ(next == map.end(), model_next == model.end());
          if (next != map.end()) {
            EXPECT_EQ(next->first.str(), model_next->first);
          }
        }
        break;
      }
      default: {
        const PObject* found = map.find_value(key);
        const auto model_found = model.find(key);
        ASSERT_EQ(found != nullptr, model_found != model.end()) << key;
        if (found != nullptr) {
          EXPECT_EQ(found->asUInt64(), model_found->second);
        }
        EXPECT_EQ(map.count(ustring(key)), model.count(key));
        break;
      }
    }
    ASSERT_EQ(map.size(), model.size());
  }
  auto it = map.begin();
  for (const auto& [key, value] : model) {
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->first.str(), key);
    EXPECT_EQ(it->second.asUInt64(), value);
    ++it;
  }
  EXPECT_EQ(it, map.end());
}

TEST(PObjectMapTest, MembersStayInPlaceWhileOthersComeAndGo) {
  // References to members survive insertions and erasures of others, as
  // they do in std::map: requests are built holding one member while
  // adding its siblings, and a = b between two members of one map is safe.
  PObjectMap map;
  PObject& first = map[ustring("m")];
  first = "held";
  std::vector<std::pair<PObject*, std::string>> held;
  for (int i = 0; i < 200; ++i) {
    // Keys before and after "m", so the index moves around the held ones.
    const std::string key = (i % 2 ? "a" : "z") + std::to_string(i * 7919 % 200);
    PObject& member = map[ustring(key)];
    member = ustring(key);
    held.emplace_back(&member, key);
    if (i % 3 == 0) {
      map.erase(held[i / 2].second.c_str());
      held[i / 2].first = nullptr;
    }
  }
  EXPECT_EQ(first.asString(), ustring("held"));
  for (const auto& [member, key] : held) {
    if (member != nullptr) {
      EXPECT_EQ(member->asString(), ustring(key));
    }
  }
  map[ustring("n")] = map[ustring("m")];  // the source is found first, then the target inserted
  EXPECT_EQ(map[ustring("n")].asString(), ustring("held"));
}

TEST(PObjectMapTest, CopiesAreDeepAndAssignmentFromInsideIsSafe) {
  PObjectMap map;
  map[ustring("inner")][ustring("x")] = "one";
  map[ustring("a_key_longer_than_sixteen_bytes")] = static_cast<uint64_t>(2);
  PObjectMap copy(map);
  map[ustring("inner")][ustring("x")] = "changed";
  map.erase("a_key_longer_than_sixteen_bytes");
  EXPECT_EQ(Keys(copy), "a_key_longer_than_sixteen_bytes,inner");
  EXPECT_EQ(copy[ustring("inner")][ustring("x")].asString(), ustring("one"));

  // A copy's members take new ones afterwards like any map.
  for (int i = 0; i < 20; ++i) copy[ustring("k" + std::to_string(i))] = static_cast<uint64_t>(i);
  EXPECT_EQ(copy.size(), 22u);
  EXPECT_EQ(copy.find("k7")->second.asUInt64(), 7u);

  // Assigning a map one of its own members, by copy and by move.
  PObjectMap nested;
  nested[ustring("child")][ustring("leaf")] = "kept";
  nested = nested[ustring("child")].asMap();
  EXPECT_EQ(Keys(nested), "leaf");
  PObjectMap moved;
  moved[ustring("child")][ustring("leaf")] = "moved";
  moved = std::move(moved[ustring("child")].asMap());
  EXPECT_EQ(Keys(moved), "leaf");
  EXPECT_EQ(moved.find("leaf")->second.asString(), ustring("moved"));
  PObjectMap& self = copy;
  copy = self;
  EXPECT_EQ(copy.size(), 22u);
}

TEST(PObjectMapTest, AssignSortedBuildsTheWholeMapAtOnce) {
  // Keys and values as a reader has them: the keys' bytes in one buffer,
  // each with its NUL, in any order there.
  std::string bytes = std::string("b") + '\0' + "a" + '\0' + "c" + '\0';
  const std::vector<std::string_view> keys = {std::string_view(bytes.data() + 2, 1),
                                              std::string_view(bytes.data(), 1),
                                              std::string_view(bytes.data() + 4, 1)};
  std::vector<PObject> values = {PObject("first"), PObject("second"), PObject("third")};
  PObjectMap map;
  map.assign_sorted(
      3, std::string_view(bytes), [&](size_t i) { return keys[i]; }, [&](size_t i) -> PObject& { return values[i]; });
  EXPECT_EQ(Keys(map), "a,b,c");
  EXPECT_EQ(map.begin()[1].second.asString(), ustring("second"));
  EXPECT_TRUE(values[0].isNull()) << "values are moved in";
  // The keys are the map's own: the buffer may go.
  std::string().swap(bytes);
  map[ustring("d")] = "fourth";
  map.erase("a");
  EXPECT_EQ(Keys(map), "b,c,d");
}

}  // namespace
