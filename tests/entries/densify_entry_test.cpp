// densify's entry point through the stand-in host: the message, the checks
// that keep reads and writes inside the arrays, and the host calls it makes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin/standin.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/entry_call.hpp"

using testbits::kInf;
using testbits::kNaN;
using testbits::sameBits;

namespace {

class DensifyEntry : public ::testing::Test {
protected:
    void TearDown() override { standin::releaseAll(); }
    static standin::Result densify(std::vector<const mxArray*> inputs) {
        return entrycall::call(std::move(inputs));
    }
};

TEST_F(DensifyEntry, FillsTheHostOutput) {
    struct Case {
        const char* what;
        const mxArray* x;
        const mxArray* nbns;
        std::size_t rows, cols;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"single column",
         standin::column({4, 8}),
         standin::real(1, 1, {4}),
         8,
         1,
         {3, 4, 5, 6, 7, 8, 6, 4}},
        {"multi column",
         standin::real(2, 2, {1, 3, 10, 30}),
         standin::real(1, 1, {2}),
         4,
         2,
         {1, 2, 3, 1.5, 10, 20, 30, 15}},
        {"only the first nbns element counts",
         standin::column({1, 3, 5}),
         standin::row({2, 7}),
         6,
         1,
         {1, 2, 3, 4, 5, 2.5}},
        {"nbns 0.5 gives 0 rows",
         standin::real(2, 3, {1, 2, 3, 4, 5, 6}),
         standin::real(1, 1, {0.5}),
         0,
         3,
         {}},
        {"negative rows reach the host as 0",
         standin::real(2, 3, {1, 2, 3, 4, 5, 6}),
         standin::real(1, 1, {-2}),
         0,
         3,
         {}},
        {"NaN nbns with odd M",
         standin::real(3, 2, {1, 2, 3, 4, 5, 6}),
         standin::real(1, 1, {kNaN}),
         0,
         2,
         {}},
        {"infinite nbns", standin::column({1, 2}), standin::real(1, 1, {kInf}), 0, 1, {}},
        {"huge nbns", standin::column({1}), standin::real(1, 1, {1e10}), 0, 1, {}},
        {"no columns", standin::real(3, 0, {}), standin::real(1, 1, {2}), 6, 0, {}},
        {"nothing at all", standin::real(0, 0, {}), standin::real(1, 1, {2}), 0, 0, {}},
        {"no rows and no factor", standin::real(0, 4, {}), standin::real(1, 1, {0}), 0, 4, {}},
    };
    for (const Case& c : cases) {
        const standin::Result r = densify({c.x, c.nbns});
        ASSERT_FALSE(r.failed) << c.what << ": " << r.message;
        ASSERT_TRUE(r.outputStored) << c.what;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        EXPECT_EQ(r.cols, c.cols) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
    }
}

TEST_F(DensifyEntry, RefusesAnyInputCountButTwo) {
    const mxArray* x = standin::column({1, 2});
    const mxArray* nbns = standin::real(1, 1, {2});
    for (const std::vector<const mxArray*>& inputs :
         {std::vector<const mxArray*>{}, {x}, {x, nbns, nbns}}) {
        const standin::Result r = densify(inputs);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "");
        EXPECT_EQ(r.message, "densify needs 2 input args: x, nbns");
        EXPECT_FALSE(r.outputStored);
        EXPECT_EQ(r.log, std::vector<std::string>{"mexErrMsgTxt"}) << "nothing is read first";
    }
}

TEST_F(DensifyEntry, RefusesInputsOutsideTheLimits) {
    using standin::ArrayClass;
    const mxArray* two = standin::real(1, 1, {2});
    const mxArray* col = standin::column({1, 2});
    struct Case {
        const mxArray* x;
        const mxArray* nbns;
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {standin::complex(1, 1, {1}, {1}), two, "densify:xNotRealDouble",
         "x must be a real, full (non-sparse) double array"},
        {standin::sparse(3, 3, {1}), two, "densify:xNotRealDouble",
         "x must be a real, full (non-sparse) double array"},
        {standin::ofClass(ArrayClass::Single, 2, 1), two, "densify:xNotRealDouble",
         "x must be a real, full (non-sparse) double array"},
        {col, standin::ofClass(ArrayClass::Char, 1, 1), "densify:nbnsNotRealDouble",
         "nbns must be a real, full (non-sparse) double array"},
        {col, standin::complex(1, 1, {2}, {0}), "densify:nbnsNotRealDouble",
         "nbns must be a real, full (non-sparse) double array"},
        {col, standin::sparse(1, 1, {2}), "densify:nbnsNotRealDouble",
         "nbns must be a real, full (non-sparse) double array"},
        {col, standin::real(0, 0, {}), "densify:nbnsEmpty", "nbns must hold at least one element"},
        {col, standin::real(1, 0, {}), "densify:nbnsEmpty", "nbns must hold at least one element"},
        {standin::real(0, 3, {}), two, "densify:xNoRows",
         "x must have at least one row when it has columns and nbns >= 1"},
        {standin::hollow(std::size_t{1} << 31, 1), two, "densify:xTooLarge",
         "x must have at most 2^31 - 1 rows, columns and elements"},
        {standin::hollow(std::size_t{1} << 16, std::size_t{1} << 15), two, "densify:xTooLarge",
         "x must have at most 2^31 - 1 rows, columns and elements"},
        {standin::hollow((std::size_t{1} << 32) + 2, 1), two, "densify:xTooLarge",
         "x must have at most 2^31 - 1 rows, columns and elements"},
        {standin::hollow(std::size_t{1} << 30, 1), two, "densify:outputTooLarge",
         "nbns * rows(x) rows by columns(x) must stay within 2^31 - 1 elements"},
        {standin::hollow(std::size_t{1} << 20, std::size_t{1} << 10), two, "densify:outputTooLarge",
         "nbns * rows(x) rows by columns(x) must stay within 2^31 - 1 elements"},
        {standin::hollow(3, 1), standin::real(1, 1, {1431655766}), "densify:outputTooLarge",
         "nbns * rows(x) rows by columns(x) must stay within 2^31 - 1 elements"},
    };
    for (const Case& c : cases) {
        const standin::Result r = densify({c.x, c.nbns});
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.outputStored) << c.id;
        EXPECT_FALSE(r.errorAfterOutput) << c.id;
    }
}

// The kernel writes every element, so the output is created without a zero
// fill (the stand-in fills it with a marker that no element may keep).
TEST_F(DensifyEntry, TakesTheOutputDataOnlyAfterStoringIt) {
    const standin::Result r = densify({standin::column({4, 8}), standin::real(1, 1, {4})});
    ASSERT_TRUE(r.outputStored);
    std::vector<std::string> data;
    for (const std::string& line : r.log) {
        if (line.rfind("mxGetPr", 0) == 0 || line.rfind("mxCreate", 0) == 0) data.push_back(line);
    }
    EXPECT_EQ(data, (std::vector<std::string>{"mxGetPr(in0)", "mxGetPr(in1)",
                                              "mxCreateUninitNumericMatrix(8, 1, 6, 0)",
                                              "mxGetPr(out)"}));
    EXPECT_TRUE(r.uninitialised);
}

}  // namespace
