#include "core/model/record_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../temp_store.h"
#include "core/demo/demo.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"

using namespace jardinor;
using jardinor::testing::TempStore;

namespace {

Record read(std::string_view text) {
  auto r = store::parse_json(text);
  EXPECT_TRUE(r.has_value()) << text;
  return r ? *r : Record();
}

// What is read is written back as it was: field order, numbers, texts long
// and short, nesting, escapes. A repeated name keeps its first place and
// takes its last value.
TEST(RecordText, ReadsAndWritesBackByteForByte) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"z":1,"a":"x","m":[1,2.5,-3],"o":{"k":null,"b":true}})", ""},
      {R"([{"id":"00000000-1c2d-4e5f-8a9b-000000000000","nom":"Culture Tomate 0"},"une très longue valeur seule",[]])", ""},
      {R"({"texte":"ligne\nsuivante \"citée\" \\ fin","vide":"","quinze-octets!!":"abcdefghijklmno","seize":"abcdefghijklmnop"})", ""},
      {R"({"a":1,"b":2,"a":"dernière valeur, assez longue"})", R"({"a":"dernière valeur, assez longue","b":2})"},
      {R"({"n":18446744073709551615,"i":-9223372036854775808,"d":0.1,"e":1e300,"z":0e999})",
       R"({"n":18446744073709551615,"i":-9223372036854775808,"d":0.1,"e":1e300,"z":0})"},
      {R"("une valeur seule, longue de plus de quinze octets")", ""},
      {"{}", ""},
      {"[]", ""},
  };
  for (const auto& [text, expected] : cases) {
    const Record r = read(text);
    EXPECT_EQ(store::dump_json(r), expected.empty() ? text : expected) << text;
    EXPECT_EQ(store::dump_json(Record(r)), store::dump_json(r)) << "copy of " << text;
  }
}

// Longer texts of a record read from a text live in its object's block; a
// value taken out of it, a copy, a grown or shrunk record never point into
// a block they do not live in (the sanitizer build would see it).
TEST(RecordText, TextsKeptInABlockOutliveTheirMoves) {
  const std::string id = "00000000-1c2d-4e5f-8a9b-000000000001";
  const std::string note = "Paillage, tuteurage et arrosage du soir";
  Record moved, copied, swapped("court");
  {
    Record r = read(R"({"id":")" + id + R"(","note":")" + note + R"(","n":3})");
    moved = std::move(r["id"]);
    copied = r["note"];
    swap(swapped, r["note"]);
    EXPECT_EQ(r["note"], "court");
    for (int i = 0; i < 20; ++i) r["champ" + std::to_string(i)] = "valeur numéro " + std::to_string(i) + " du champ";
    EXPECT_TRUE(r["id"].is_null());
    EXPECT_EQ(r["champ19"], "valeur numéro 19 du champ");
    EXPECT_EQ(r.erase("n"), 1u);
    Record grown = r;
    r = Record();
    EXPECT_EQ(grown["champ0"], "valeur numéro 0 du champ");
  }
  EXPECT_EQ(moved, id);
  EXPECT_EQ(copied, note);
  EXPECT_EQ(swapped, note);

  Record list = read(R"(["premier texte assez long","second texte assez long"])");
  Record first = std::move(list[0]);
  list.push_back(list[1]);  // an item of the list itself, read before it grows
  list = Record();
  EXPECT_EQ(first, "premier texte assez long");
}

// Records built in code behave as the general JSON values they replace.
TEST(RecordValue, BuildsComparesAndReadsLikeAJsonValue) {
  const Record r = {{"nom", "Awa"}, {"surface", 120.5}, {"plants", 300}, {"lignes", {1, 2}}};
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(store::dump_json(r), R"({"nom":"Awa","surface":120.5,"plants":300,"lignes":[1,2]})");
  EXPECT_TRUE(Record({"nom", 1}).is_array());
  EXPECT_EQ(r["plants"], 300.0);  // numbers compare across kinds
  EXPECT_EQ(r.value("nom", std::string("?")), "Awa");
  EXPECT_EQ(r.value("surface", std::string("?")), "?");  // not a text: the default
  EXPECT_EQ(r.value("absent", 7), 7);
  EXPECT_TRUE(r["absent"].is_null());
  EXPECT_FALSE(r.contains("absent"));
  EXPECT_THROW(r["nom"].get<double>(), Record::type_error);
  EXPECT_EQ(Record(3.0).dump(), "3.0");
  EXPECT_EQ(Record(1e20).dump(), "1e+20");
  EXPECT_EQ(Record(0.0001).dump(), "0.0001");
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.emplace_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"nom", "surface", "plants", "lignes"}));
  Record other = r;
  other["plants"] = 301;
  EXPECT_NE(other, r);
  EXPECT_TRUE(store::parse_json_items("").has_value());
  EXPECT_FALSE(store::parse_json_items("1,").has_value());
  EXPECT_FALSE(store::parse_json_items("1 2").has_value());
}

// Every collection of the demo stores, read the way the window reads it
// (whole, in parts, through the held collections), is written back byte for
// byte: the stored texts and the backup's integrity hash depend on it.
TEST(RecordText, DemoStoresReadAndWrittenBackByteForByte) {
  for (int scale : {1, 2}) {
    TempStore s;
    ASSERT_TRUE(demo::generate_demo(*s.kv, scale, "2025-03-15"));
    store::Collections data(*s.kv);
    std::size_t lists = 0;
    for (const auto& [key, text] : s.kv->snapshot()) {
      const auto whole = store::parse_json(text);
      ASSERT_TRUE(whole) << key;
      EXPECT_EQ(store::dump_json(*whole), text) << key;
      if (!whole->is_array()) continue;
      ++lists;
      const auto items = store::parse_json_items(std::string_view(text).substr(1, text.size() - 2));
      ASSERT_TRUE(items) << key;
      EXPECT_EQ(store::dump_json_list(*items), text) << key;
      EXPECT_EQ(store::dump_json_list(*data.get(key)), text) << key;
    }
    EXPECT_GT(lists, 20u);
  }
}

}  // namespace
