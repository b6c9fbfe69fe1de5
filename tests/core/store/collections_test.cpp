/*
 * Checks how lists of records pass between a key-value store and memory, together with the codes,
 * ids and timestamps given to records and the replay of a half-done group of writes. The store
 * tests put raw text under a key, run a reader or writer, then compare the returned list or the
 * text left behind. Refused writes are simulated with fail_writes_of and lifted with
 * clear_write_failures. Reopening the store shows that a result is in the file and not just in
 * memory.
 */
#include "core/store/collections.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/store/json_codec.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempStore;

namespace {
constexpr const char* K = "zekora-mar-test-v1";

// One stored text and what three readers make of it: the sizes returned by read_collection,
// read_collection_with_status and read_collection_plain, in that order, and the erreur flag that
// comes with the second.
struct ReaderCase {
  const char* name;
  std::optional<std::string> stored;  // nullopt: absent key
  size_t strict, with_status, plain;
  bool erreur;
};

class Readers : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Readers, ReadEachStoredTextAsTheirRulesSay) {
  const auto& c = GetParam();
  TempStore s;
  // A nullopt leaves the key unset, so an absent key and an empty stored text run as two separate
  // cases; both must give empty lists without an error.
  if (c.stored) {
    ASSERT_TRUE(s.kv->set(K, *c.stored));
  }
  EXPECT_EQ(read_collection(*s.kv, K).size(), c.strict);
  auto ws = read_collection_with_status(*s.kv, K);
  EXPECT_EQ(ws.lignes.size(), c.with_status);
  EXPECT_EQ(ws.erreur, c.erreur);
  EXPECT_EQ(read_collection_plain(*s.kv, K).size(), c.plain);
}

// Text that is not JSON and JSON that is not an array set erreur. In the mixed row five elements
// are stored: two are objects and one of those has a text id, which gives 5 for plain, 2 with
// status and 1 for strict, and the dropped elements are no error.
INSTANTIATE_TEST_SUITE_P(
    StoredTexts, Readers,
    ::testing::Values(ReaderCase{"absent", std::nullopt, 0, 0, 0, false}, ReaderCase{"empty", "", 0, 0, 0, false},
                      ReaderCase{"emptyArray", "[]", 0, 0, 0, false}, ReaderCase{"object", "{}", 0, 0, 0, true},
                      ReaderCase{"notJson", "{oops", 0, 0, 0, true}, ReaderCase{"number", "42", 0, 0, 0, true},
                      ReaderCase{"mixed", R"([1,null,[],{"id":5},{"id":"a"}])", 1, 2, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Readers, StrictReaderKeepsOrderAndFields) {
  TempStore s;
  s.kv->set(K, R"([{"id":"b","nom":"Zé"},{"x":1},{"id":"a","n":2.5}])");
  auto list = read_collection(*s.kv, K);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["nom"], "Zé");
  EXPECT_EQ(list[1]["id"], "a");
}

TEST(Writers, CompactUtf8TextThatReadsBack) {
  TempStore s;
  Collection list = {Record{{"id", "x"}, {"nom", "Aïssa Maïga"}, {"surface", 200.0}, {"ratio", 0.8}, {"n", nullptr}}};
  ASSERT_TRUE(write_collection(*s.kv, K, list));
  EXPECT_EQ(*s.kv->get(K), R"([{"id":"x","nom":"Aïssa Maïga","surface":200,"ratio":0.8,"n":null}])");
  // The surface comes back from the text 200 and was given as 200.0; the lists are still equal
  // because numbers compare by value.
  EXPECT_EQ(read_collection(*s.kv, K), list);
}

TEST(Writers, RefusedWriteKeepsThePreviousValue) {
  TempStore s;
  s.kv->set(K, R"([{"id":"old"}])");
  s.kv->fail_writes_of(K);
  EXPECT_FALSE(write_collection(*s.kv, K, {Record{{"id", "new"}}}));
  EXPECT_EQ(*s.kv->get(K), R"([{"id":"old"}])");
  EXPECT_EQ(read_collection(*s.kv, K)[0]["id"], "old");
}

TEST(Writers, GroupWriteWhoseThirdKeyFailsRestoresEveryKey) {
  TempStore s;
  s.kv->set("zekora-mar-a", R"([{"id":"a1"}])");
  // zekora-mar-b is absent and must stay absent.
  s.kv->set("zekora-mar-c", R"([{"id":"c1"}])");
  // The failing key comes last in the group, so the writes before it must leave no trace: a keeps
  // its old text and b stays absent.
  s.kv->fail_writes_of("zekora-mar-c");
  Collection a = {Record{{"id", "a2"}}}, b = {Record{{"id", "b2"}}}, c = {Record{{"id", "c2"}}};
  EXPECT_FALSE(write_collections_together(*s.kv, {{"zekora-mar-a", &a}, {"zekora-mar-b", &b}, {"zekora-mar-c", &c}}));
  EXPECT_EQ(*s.kv->get("zekora-mar-a"), R"([{"id":"a1"}])");
  EXPECT_FALSE(s.kv->get("zekora-mar-b").has_value());
  EXPECT_EQ(*s.kv->get("zekora-mar-c"), R"([{"id":"c1"}])");
  // And it survives a reopening of the file.
  s.reopen();
  EXPECT_FALSE(s.kv->get("zekora-mar-b").has_value());

  s.kv->clear_write_failures();
  EXPECT_TRUE(write_collections_together(*s.kv, {{"zekora-mar-a", &a}, {"zekora-mar-b", &b}, {"zekora-mar-c", &c}}));
  EXPECT_EQ(read_collection(*s.kv, "zekora-mar-b")[0]["id"], "b2");
}

TEST(Store, EmptyTextIsDistinctFromAbsentKeyAndSurvivesRestart) {
  TempStore s;
  s.kv->set("zekora-mar-vide", "");
  s.reopen();
  ASSERT_TRUE(s.kv->get("zekora-mar-vide").has_value());
  EXPECT_EQ(*s.kv->get("zekora-mar-vide"), "");
  EXPECT_FALSE(s.kv->get("zekora-mar-absent").has_value());
  EXPECT_EQ(s.kv->keys(), std::vector<std::string>{"zekora-mar-vide"});
}

TEST(Store, FileThatIsNotADatabaseIsRefusedAndLeftUntouched) {
  jardinor::testing::TempDir dir;
  auto path = (dir.path / kStoreFileName).string();
  { std::ofstream(path) << "ceci n'est pas une base de données, mais un texte assez long"; }
  std::string error;
  auto kv = KvStore::open(path, &error);
  EXPECT_EQ(kv, nullptr);
  EXPECT_NE(error.find("n'est pas une base de données"), std::string::npos);
  // Opening must fail without altering anything, so the content is read back from the file itself.
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "ceci n'est pas une base de données, mais un texte assez long");
}

TEST(Codes, NextCodeRules) {
  // Takes Record values, so a code may be text, null, a boolean or a number; the records share one
  // id, which has no bearing on the next code.
  auto recs = [](std::vector<Record> codes) {
    Collection c;
    for (auto& code : codes) c.push_back(Record{{"id", "x"}, {"code", code}});
    return c;
  };
  EXPECT_EQ(next_code({}, "CLI"), "CLI-0001");
  EXPECT_EQ(next_code(recs({"MAR-0009", "MAR-0010"}), "MAR"), "MAR-0011");
  // The highest number plus one is taken, so the gap between 9 and 12 is not filled.
  EXPECT_EQ(next_code(recs({"MAR-0009", "MAR-0012"}), "MAR"), "MAR-0013");
  // Four digits is a minimum width, not a limit.
  EXPECT_EQ(next_code(recs({"MAR-9999"}), "MAR"), "MAR-10000");
  EXPECT_EQ(next_code(recs({"sans chiffres", nullptr, true}), "PAR"), "PAR-0001");
  // A code stored as a number is read as its text: 12 is "12".
  EXPECT_EQ(next_code(recs({"MAR-0003", 12}), "MAR"), "MAR-0013");
  EXPECT_EQ(next_code(recs({12.0, "MAR-0004"}), "MAR"), "MAR-0013");
  // The sign is not part of the number: -7 counts as 7, so 8 follows.
  EXPECT_EQ(next_code(recs({-7}), "MAR"), "MAR-0008");
  Collection c = recs({"CUL-0001", "CUL-0002", "CUL-0003"});
  c.pop_back();  // the highest code is deleted: its number comes back
  EXPECT_EQ(next_code(c, "CUL"), "CUL-0003");
}

TEST(Ids, VersionFourUuidsInLowerCase) {
  std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::string a = new_record_id(), b = new_record_id();
  EXPECT_TRUE(std::regex_match(a, uuid)) << a;
  EXPECT_NE(a, b);
  std::regex ts("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$");
  EXPECT_TRUE(std::regex_match(now_timestamp(), ts));
}

TEST(Journal, ReplayAfterAnInterruptionAddsOnlyWhatIsMissing) {
  TempStore s;
  const char* J = "zekora-mar-journal-test";
  Record line{{"id", "stk-1"}, {"code", "STK-0001"}};
  Record move{{"id", "mvt-1"}, {"type", "Entrée"}};
  Record posting{{"productionId", "rec-1"}, {"stockId", "stk-1"}};
  // Each part names a collection, the record it must contain and the field that identifies it; the
  // posting has no id, so productionId is used.
  std::vector<JournalPart> parts = {{"zekora-mar-s", line, "id"},
                                    {"zekora-mar-m", move, "id"},
                                    {"zekora-mar-p", posting, "productionId"}};
  // Interrupted after the journal and the first collection were written.
  s.kv->set(J, dump_json(Record{{"stock", line}}));
  // stk-1 is already here, so the replay must recognise it by id and leave two records, not three.
  write_collection(*s.kv, "zekora-mar-s", {line, Record{{"id", "stk-0"}}});
  s.kv->fail_writes_of("zekora-mar-p");
  EXPECT_EQ(replay_journal(*s.kv, J, parts), ReplayOutcome::WriteFailed);
  EXPECT_TRUE(s.kv->get(J).has_value());  // the journal stays for the next attempt
  s.kv->clear_write_failures();
  s.reopen();
  EXPECT_EQ(replay_journal(*s.kv, J, parts), ReplayOutcome::Completed);
  EXPECT_FALSE(s.kv->get(J).has_value());
  EXPECT_EQ(read_collection_plain(*s.kv, "zekora-mar-s").size(), 2u);
  EXPECT_EQ(read_collection_plain(*s.kv, "zekora-mar-m").size(), 1u);
  EXPECT_EQ(read_collection_plain(*s.kv, "zekora-mar-p")[0]["productionId"], "rec-1");
  EXPECT_EQ(replay_journal(*s.kv, J, parts), ReplayOutcome::NoJournal);
}

TEST(Codec, ParsesAndWritesLargeNumbersAndEscapes) {
  auto v = parse_json(R"({"a":"ligne\nsuivante \"x\"","b":-0.5,"c":12345678901234,"d":[true,false]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(dump_json(*v), R"({"a":"ligne\nsuivante \"x\"","b":-0.5,"c":12345678901234,"d":[true,false]})");
  EXPECT_FALSE(parse_json("[1,2] trailing"));
  // Deep nesting is refused, never a stack overflow; repeated keys keep the last value.
  EXPECT_FALSE(parse_json(std::string(200000, '[') + std::string(200000, ']')));
  EXPECT_TRUE(parse_json(std::string(100, '[') + std::string(100, ']')));
  std::string big = "{";
  // Keys k0 to k49999 are followed by a second k7: the size stays 50000 and k7 holds the later
  // text.
  for (int i = 0; i < 50000; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  big += "\"k7\":\"dernier\"}";
  auto many = parse_json(big);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 50000u);
  EXPECT_EQ((*many)["k7"], "dernier");
  EXPECT_FALSE(parse_json(""));
}

}  // namespace
