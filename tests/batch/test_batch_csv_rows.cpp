// The rows split by hand against libcsv's own split of the same bytes: every field, row end and open
// quote the same, whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "batch/csv_rows.h"

namespace markov::testing {
namespace {

using batch::CsvRows;

// What a reading gave, in order: "F" and a field's text, "P" where the split said it holds no line end,
// "R" and a row's terminator, and at the end whether a quote is open.
struct Recorder {
    std::vector<std::string> events;
    void field(std::string_view text) { events.push_back("F" + std::string(text)); }
    void plainField(std::string_view text) {
        EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos);
        field(text);
    }
    void row(int terminator) { events.push_back("R" + std::to_string(terminator)); }
    bool wantsMore() const { return true; }
};

std::vector<std::string> read(std::string_view bytes, char delimiter, CsvRows::Split split,
                              std::size_t piece) {
    CsvRows rows(delimiter, split);
    Recorder recorder;
    for (std::size_t begin = 0; begin < bytes.size(); begin += piece)
        rows.read(bytes.substr(begin, piece), recorder);
    recorder.events.push_back(rows.insideQuotes() ? "open" : "closed");
    rows.finish(recorder);
    return recorder.events;
}

// The split by hand in pieces of every size up to a few words, and whole, against libcsv whole.
void expectAsLibcsv(std::string_view bytes, char delimiter) {
    const auto expected = read(bytes, delimiter, CsvRows::Split::AllByLibcsv, bytes.size() + 1);
    for (std::size_t piece = 1; piece <= 20; ++piece) {
        ASSERT_EQ(read(bytes, delimiter, CsvRows::Split::PlainByHand, piece), expected)
            << "delimiter " << int(delimiter) << ", pieces of " << piece;
    }
    EXPECT_EQ(read(bytes, delimiter, CsvRows::Split::PlainByHand, bytes.size() + 1), expected);
}

struct Case {
    const char* name;
    std::string bytes;
    char delimiter = ',';
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CsvRowsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CsvRowsTest, SplitsAsLibcsvDoes) {
    expectAsLibcsv(GetParam().bytes, GetParam().delimiter);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rows, CsvRowsTest,
    ::testing::Values(Case{"Empty", ""}, Case{"LineEnds", "a,b\nc,d\r\ne,f\rg,h"},
                      Case{"EmptyAndBlankLines", "\n\n\r\n\r\r  \n\t\r\n \t \n1\n"},
                      Case{"SpacesAndTabsTrimmedOthersKept", " a , b\t,\t c d \t\n\v1\f, \x01 ,2 \x00\n"s},
                      Case{"EmptyFields", "a,,b\n,\n,,,\n , \n,x\nx,\n"},
                      Case{"RowsOfOtherWidths", "1\n1,2,3\n1,2\n\n4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"},
                      Case{"FieldsAcrossWords", "12345678901234567,123456789\n1234567,12345678,123456789,\n"},
                      Case{"LastRowWithoutLineEnd", "Date,Close\n2024-01-02,1.5\n2024-01-03, 1.75  "},
                      Case{"QuotedBetweenPlain", "a,1\n\"b, c\",2\nd,3\n\"\"\n\"\",\"\"\n"},
                      Case{"QuoteAcrossLines", "1,\"a\nb\r\nc\rd\",2\n3\n\"\n\"\n4\n"},
                      Case{"QuoteInsideAnUnquotedField", "ab\"c,1\n2,x\"\"y\n3\n"},
                      Case{"DoubledAndClosedQuotes", "\"a\"\"b\",1\n\"x\" ,\"y\" z,\"w\"\"\"\n5\n"},
                      Case{"QuoteLeftOpen", "1\n2\n\"three\n4\n"}, Case{"QuoteOpenAfterSpaces", "1\n  \"x"},
                      Case{"CrLfAroundQuotes", "a,b\r\n\"c\r\nd\",e\r\n\r\nf\r\n"},
                      Case{"Semicolons", "a;b,c; d ;\n;;\n1,5;2,5\n", ';'},
                      Case{"Tabs", "a\tb\n\t\n \t \n a \t b \n\t\t\n", '\t'},
                      Case{"Spaces", " 1  2 \n \n\t\n\t \t\nx\t y\n", ' '},
                      Case{"TheQuoteAsDelimiterGoesToLibcsv", "a\"b\n\"c\"d\n", '"'}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bytes of the characters that matter, under each delimiter the command offers and a few more.
TEST(CsvRowsRandomTest, SplitsAsLibcsvDoes) {
    const std::string alphabet = ",; \t\r\n\"a1.\0\v"s;
    std::mt19937 random(35);
    std::uniform_int_distribution<std::size_t> length(0, 48);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (int k = 0; k < 4000; ++k) {
        std::string bytes(length(random), ' ');
        for (char& c : bytes)
            c = alphabet[letter(random)];
        for (const char delimiter : {',', ';', '\t', ' ', 'a', '\0'})
            expectAsLibcsv(bytes, delimiter);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "bytes: " << ::testing::PrintToString(bytes);
            return;
        }
    }
}

}  // namespace
}  // namespace markov::testing
