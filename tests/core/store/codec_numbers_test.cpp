// Numbers in stored texts and backup files read exactly, whatever their form.
#include <gtest/gtest.h>

#include <cmath>

#include "core/store/backup.h"
#include "core/store/json_codec.h"

using namespace jardinor;
using namespace jardinor::store;

namespace {

// A bare JSON number and the double it must read as; the text is spliced unquoted into an array
// and into an object.
struct NumberCase {
  const char* text;
  double value;
};

TEST(JsonNumbers, ReadExactlyInTheCodecAndTheBackupReader) {
  // A zero mantissa stays zero whatever its exponent, so 0E+400 is 0 and not an overflow, while
  // 1e-400 is too small for a double and also reads as 0.
  const NumberCase cases[] = {{"0e50", 0},       {"0e38", 0},         {"0E+400", 0},    {"-0e99", 0},
                              {"0.000e308", 0},  {"0.0e-400", 0},     {"1e-400", 0},    {"12", 12},
                              {"-7", -7},        {"2.5", 2.5},        {"1e2", 100},     {"0.1", 0.1},
                              {"1.7976931348623157e308", 1.7976931348623157e308},
                              {"18446744073709551615", 18446744073709551615.0},
                              {"123456789012345678901234567890", 1.2345678901234568e29}};
  for (const auto& c : cases) {
    auto v = parse_json(std::string("[") + c.text + "]");
    ASSERT_TRUE(v) << c.text;
    // The comparison is exact, without tolerance, but -0.0 equals 0, so the sign of -0e99 is not
    // checked here.
    EXPECT_EQ((*v)[0].get<double>(), c.value) << c.text;
    // The same number inside a backup file's produit member.
    std::string file = std::string(R"({"format":"zekora-sauvegarde","versionFormat":)") + c.text +
                       R"(,"produit":{"id":"jardinor"},)"
                       R"("controle":"44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a","donnees":{}})";
    auto checked = check_backup_file(file);
    ASSERT_TRUE(checked.backup) << c.text << " " << checked.error;
    EXPECT_EQ(checked.backup->sauvegarde["versionFormat"].get<double>(), c.value) << c.text;
  }
  // This is 2^53 + 1, which a double would round to 9007199254740992, so the value must be kept as
  // an integer.
  EXPECT_TRUE((*parse_json("[9007199254740993]"))[0].is_number_integer());
  EXPECT_EQ((*parse_json("[9007199254740993]"))[0].get<std::int64_t>(), 9007199254740993);
  EXPECT_EQ(dump_json(*parse_json(R"({"a":0e50,"b":-0.0,"c":1.5})")), R"({"a":0,"b":0,"c":1.5})");
}

TEST(JsonNumbers, OutOfRangeAndMalformedAreRefused) {
  // 1e400 and -1e309 are well formed but overflow a double; the others break JSON's grammar. Both
  // functions must refuse them alike.
  for (const char* text : {"[1e400]", "[-1e309]", "[01]", "[1.]", "[.5]", "[1e]", "[+1]", "[NaN]", "[0x10]"}) {
    EXPECT_FALSE(parse_json(text)) << text;
    EXPECT_FALSE(is_json(text)) << text;
  }
  for (const char* text : {"[]", "{}", "\"x\"", "[1,{\"a\":[null,true]}]", " [ 0e50 ] ", "[0e400,\"1e400\"]"})
    EXPECT_TRUE(is_json(text)) << text;
  // Only numbers are read that way: the same text inside a string stays.
  EXPECT_EQ(dump_json(*parse_json(R"(["0e999",-0.00E+999,{"k":"a\"0e999"}])")), R"(["0e999",0,{"k":"a\"0e999"}])");
  // At 600 levels only agreement between the two functions is required; 500 levels must be
  // accepted by is_json.
  std::string deep(600, '['), shallow(500, '[');
  EXPECT_EQ(is_json(deep + std::string(600, ']')), parse_json(deep + std::string(600, ']')).has_value());
  EXPECT_TRUE(is_json(shallow + std::string(500, ']')));
}

}  // namespace
