// slidedot's entry point through the stand-in host: the order of its host
// calls, the shapes it returns and the inputs it refuses.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin/standin.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/entry_call.hpp"

using testbits::kInf;
using testbits::sameBits;

namespace {

class SlidedotEntry : public ::testing::Test {
protected:
    // The tests hold raw mxArray pointers and free none themselves, so this one call ends the life
    // of every array a case table made.
    void TearDown() override { standin::releaseAll(); }
    // Passes no output count, so the helper's default applies; the test of output counts calls
    // entrycall::call directly for that reason.
    static standin::Result slidedot(std::vector<const mxArray*> inputs) {
        return entrycall::call(std::move(inputs));
    }
};

// The result has the signal's rows and columns, but the signal's length is its column count alone.
// When there are several rows, the elements past that length come out as 0.
TEST_F(SlidedotEntry, ReturnsTheSignalsShape) {
    struct Case {
        const char* what;
        const mxArray* signal;
        const mxArray* kernel;
        std::size_t rows, cols;
        std::vector<double> want;
    };
    // For the first case, element 0 is 1*1 + 2*10 + 3*100 = 321 and element 3 has two samples
    // left, 4*1 + 5*10 = 54. The 2 x 3 signal has length 3, so its samples are 1, 4, 2 in storage
    // order, giving 1 + 4*10 = 41, 4 + 2*10 = 24 and 2. In the last case the infinite weight lies
    // past the signal's end and must meet no sample: multiplying it by a padded zero would give
    // NaN.
    const Case cases[] = {
        {"row vectors",
         standin::row({1, 2, 3, 4, 5}),
         standin::row({1, 10, 100}),
         1,
         5,
         {321, 432, 543, 54, 5}},
        {"2 x 3 signal",
         standin::real(2, 3, {1, 4, 2, 5, 3, 6}),
         standin::row({1, 10}),
         2,
         3,
         {41, 24, 2, 0, 0, 0}},
        {"column signal", standin::column({1, 2, 3}), standin::row({4, 5}), 3, 1, {4, 0, 0}},
        {"empty signal", standin::real(1, 0, {}), standin::row({1}), 1, 0, {}},
        {"signal with columns but no rows", standin::hollow(0, 4), standin::row({1, 2}), 0, 4, {}},
        {"kernel without columns",
         standin::row({1, 2, 3}),
         standin::real(1, 0, {}),
         1,
         3,
         {0, 0, 0}},
        {"kernel with columns but no rows",
         standin::row({1, 2}),
         standin::hollow(0, 3),
         1,
         2,
         {0, 0}},
        {"kernel two longer",
         standin::row({1, 2}),
         standin::row({1, 10, 100, kInf}),
         1,
         2,
         {21, 2}},
    };
    for (const Case& c : cases) {
        const standin::Result r = slidedot({c.signal, c.kernel});
        // ASSERT rather than EXPECT, since the shape and values of a failed call would only add
        // misleading failures after this one.
        ASSERT_FALSE(r.failed) << c.what << ": " << r.message;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        EXPECT_EQ(r.cols, c.cols) << c.what;
        // The bits can be compared without a tolerance because the products and sums here are
        // small integers, which a double holds exactly.
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
    }
}

// The shapes, in any letter case, and the dims: the result's counts and
// elements (hand-worked; each element the sum of the kernel's products with
// the samples it meets, l ascending).
TEST_F(SlidedotEntry, GivesEachShapeAndDim) {
    // The extra inputs are the shape and, in some cases, the dim. They follow the signal and
    // kernel in the call.
    struct Case {
        const char* what;
        std::vector<const mxArray*> extra;
        const mxArray* signal;
        std::size_t rows, cols;
        std::vector<double> want;
    };
    const mxArray* x = standin::row({1, 2, 3, 4, 5});
    const mxArray* h = standin::row({1, 10, 100});
    // Storage is column by column, so this is the rows 1 2 3 and 4 5 6; the next array has the
    // same two runs as its columns.
    const mxArray* twoRows = standin::real(2, 3, {1, 4, 2, 5, 3, 6});
    const mxArray* twoColumns = standin::real(3, 2, {1, 2, 3, 4, 5, 6});
    // Full has 5 + 3 - 1 = 7 elements and begins where the last weight meets the first sample:
    // 1*100 = 100, then 1*10 + 2*100 = 210. Same drops one element from each end of that, forward
    // starts at its third element, 321, and valid keeps the 5 - 3 + 1 = 3 sums in which the whole
    // kernel meets samples. With a dim, each column or row is its own signal: the column 4 5 6
    // under same gives 4*10 + 5*100 = 540, 654 and 65.
    const Case cases[] = {
        {"forward", {standin::text("forward")}, x, 1, 5, {321, 432, 543, 54, 5}},
        {"valid", {standin::text("valid")}, x, 1, 3, {321, 432, 543}},
        {"same", {standin::text("same")}, x, 1, 5, {210, 321, 432, 543, 54}},
        {"full", {standin::text("full")}, x, 1, 7, {100, 210, 321, 432, 543, 54, 5}},
        {"any letter case", {standin::text("FuLL")}, x, 1, 7, {100, 210, 321, 432, 543, 54, 5}},
        {"valid, kernel longer: empty", {standin::text("valid")}, standin::row({1, 2}), 1, 0, {}},
        {"two-row signal, full: its rows, zeros after",
         {standin::text("full")},
         twoRows,
         2,
         5,
         {100, 410, 241, 24, 2, 0, 0, 0, 0, 0}},
        {"dim 1: every column",
         {standin::text("same"), standin::real(1, 1, {1})},
         twoColumns,
         3,
         2,
         {210, 321, 32, 540, 654, 65}},
        {"dim 2: every row",
         {standin::text("valid"), standin::real(1, 1, {2})},
         twoRows,
         2,
         1,
         {321, 654}},
        {"dim 2 of a row",
         {standin::text("forward"), standin::real(1, 1, {2})},
         x,
         1,
         5,
         {321, 432, 543, 54, 5}},
        {"dim 1 of a row: one-sample signals",
         {standin::text("forward"), standin::real(1, 1, {1})},
         x,
         1,
         5,
         {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        // Every case uses the same three-weight kernel, so a change to h changes all the expected
        // values above.
        std::vector<const mxArray*> inputs = {c.signal, h};
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        const standin::Result r = slidedot(inputs);
        ASSERT_FALSE(r.failed) << c.what << ": " << r.message;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        EXPECT_EQ(r.cols, c.cols) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
        // An output can be created without being filled, so an element the kernel skipped would
        // hold no defined value. The count catches that even where the value happened to match.
        EXPECT_EQ(r.unwritten, 0u) << c.what;
    }
}

// A shape that is not one of the four, or not text, and a dim that is not 1
// or 2: refused with the argument named.
TEST_F(SlidedotEntry, RefusesABadShapeOrDim) {
    // A null message means that just the id is compared, for cases whose full text another row
    // already checks.
    struct Case {
        const char* what;
        std::vector<const mxArray*> extra;
        const char* id;
        const char* message;
    };
    // The 26-letter shape is quoted as its first 23 letters and three dots, which pins the cut in
    // the message. The shape samex makes sure that a match on the first letters is not enough.
    const Case cases[] = {
        {"unknown shape",
         {standin::text("middle")},
         "slidedot:badShape",
         "shape must be 'forward', 'valid', 'same' or 'full', not 'middle'"},
        {"a number as the shape",
         {standin::real(1, 1, {7})},
         "slidedot:badShape",
         "shape must be 'forward', 'valid', 'same' or 'full' (a char row)"},
        {"a long unknown shape",
         {standin::text("abcdefghijklmnopqrstuvwxyz")},
         "slidedot:badShape",
         "shape must be 'forward', 'valid', 'same' or 'full', not 'abcdefghijklmnopqrstuvw...'"},
        {"a shape with more", {standin::text("samex")}, "slidedot:badShape", nullptr},
        {"dim 3",
         {standin::text("same"), standin::real(1, 1, {3})},
         "slidedot:badDim",
         "dim must be 1 (every column a signal) or 2 (every row a signal), a real scalar"},
        {"dim 1.5",
         {standin::text("same"), standin::real(1, 1, {1.5})},
         "slidedot:badDim",
         nullptr},
        {"dim as text", {standin::text("same"), standin::text("1")}, "slidedot:badDim", nullptr},
        {"dim of two elements",
         {standin::text("same"), standin::row({1, 2})},
         "slidedot:badDim",
         nullptr},
        {"a fifth input",
         {standin::text("same"), standin::real(1, 1, {1}), standin::real(1, 1, {1})},
         "slidedot:tooManyInputs",
         "slidedot takes at most 4 input args: signal, kernel, shape, dim"},
    };
    for (const Case& c : cases) {
        std::vector<const mxArray*> inputs = {standin::row({1, 2, 3}), standin::row({1, 1})};
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        const standin::Result r = slidedot(inputs);
        ASSERT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.id, c.id) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(r.message, c.message) << c.what;
        }
        // A refusal must leave the output slot unset, so that the host never receives a half-made
        // result.
        EXPECT_FALSE(r.outputStored) << c.what;
    }
}

// A row signal fills its whole output, which starts unfilled; a taller one
// fills only the first row's worth, so its output starts as zeros.
TEST_F(SlidedotEntry, CreatesTheOutputBeforeTakingAnyData) {
    struct Case {
        const char* what;
        const mxArray* signal;
        const char* creation;
    };
    // One row of 3 means all 3 elements are computed, so unfilled memory will do. With two rows, 3
    // of the 6 elements are computed and the rest must already be 0.
    const Case cases[] = {
        {"row signal", standin::row({1, 2, 3}), "mxCreateUninitNumericMatrix(1, 3, 6, 0)"},
        {"two-row signal", standin::real(2, 3, {1, 4, 2, 5, 3, 6}),
         "mxCreateDoubleMatrix_730(2, 3, 0)"},
    };
    for (const Case& c : cases) {
        const standin::Result r = slidedot({c.signal, standin::row({1, 10})});
        std::vector<std::string> data;
        for (const std::string& line : r.log) {
            // rfind with position 0 can match just at the start of the line, so this is a prefix
            // test. It keeps the creation and data-pointer calls and drops the other log lines.
            if (line.rfind("mxGetPr", 0) == 0 || line.rfind("mxCreate", 0) == 0) {
                data.push_back(line);
            }
        }
        // The comparison is of the whole list, so an extra creation or a second fetch of a pointer
        // fails as well as a changed order. The kernel's pointer is taken before the signal's.
        EXPECT_EQ(data, (std::vector<std::string>{c.creation, "mxGetPr(out)", "mxGetPr(in1)",
                                                  "mxGetPr(in0)"}))
            << c.what;
    }
}

// The results stay those defined for any shape; a signal or a kernel of more
// than one row is said, before the output is made.
TEST_F(SlidedotEntry, WarnsOfASignalOrKernelThatIsNotARow) {
    struct Case {
        const char* what;
        const mxArray* signal;
        const mxArray* kernel;
        std::vector<double> want;
        std::vector<const char*> ids;
    };
    // An array with no columns gives no warning however many rows it has, since its length is 0.
    // When both inputs are not rows, the signal's warning comes first. Values are still checked
    // beside the warnings: the column kernel 5 6 7 has length 1, so the result is the signal times
    // 5.
    const Case cases[] = {
        {"rows", standin::row({1, 2, 3}), standin::row({1, 10}), {21, 32, 3}, {}},
        {"column signal",
         standin::column({1, 2, 3}),
         standin::row({4, 5}),
         {4, 0, 0},
         {"slidedot:signalNotRow"}},
        {"column kernel",
         standin::row({1, 2, 3}),
         standin::column({5, 6, 7}),
         {5, 10, 15},
         {"slidedot:kernelNotRow"}},
        {"both columns",
         standin::column({1, 2}),
         standin::column({3, 4}),
         {3, 0},
         {"slidedot:signalNotRow", "slidedot:kernelNotRow"}},
        {"2 x 3 signal",
         standin::real(2, 3, {1, 4, 2, 5, 3, 6}),
         standin::row({1, 10}),
         {41, 24, 2, 0, 0, 0},
         {"slidedot:signalNotRow"}},
        {"1 x 1 signal and kernel", standin::row({2}), standin::row({3}), {6}, {}},
        {"a tall signal without columns", standin::real(5, 0, {}), standin::row({1}), {}, {}},
        {"a tall kernel without columns",
         standin::row({1, 2}),
         standin::real(3, 0, {}),
         {0, 0},
         {}},
    };
    for (const Case& c : cases) {
        const standin::Result r = slidedot({c.signal, c.kernel});
        ASSERT_FALSE(r.failed) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
        // Must stop the test on a mismatch, because the loop below indexes the warnings by the
        // number of expected ids.
        ASSERT_EQ(r.warnings.size(), c.ids.size()) << c.what;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(r.warnings[i].id, c.ids[i]) << c.what;
        }
        for (const std::string& line : r.log) EXPECT_NE(line, "warning after output") << c.what;
    }
    // Lengths of 1 and 2 are chosen so that the two messages cover both wordings, "element" and
    // "elements".
    const standin::Result r =
        slidedot({standin::column({1, 2, 3}), standin::real(2, 2, {1, 3, 2, 4})});
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0].message,
              "signal is 3 by 1, not a row: its length is its column count, so only its first 1 "
              "element in storage order is the signal and the other output elements are 0; pass "
              "one signal as a row, x(:).', or signals in columns as slidedot(x, kernel, "
              "'forward', 1)");
    EXPECT_EQ(r.warnings[1].message,
              "kernel is 2 by 2, not a row: its length is its column count, so only its first 2 "
              "elements in storage order are the kernel; pass a row, h(:).'");
}

TEST_F(SlidedotEntry, TakesSingleAndIntegerInputsAsTheirDoubles) {
    using standin::ArrayClass;
    // Whole numbers from -5 to 9 are exact in each class tried below, int8 included, so the
    // signal's class cannot change the expected result.
    const std::vector<double> x = {3, -1, 4, 1, -5, 9, 2, 6};
    const std::vector<double> h = {0.1, -0.7, 0.3};
    std::vector<double> hSingle;
    // 0.1, -0.7 and 0.3 are not exact in single. Rounding them to float and widening back gives
    // the doubles that a single kernel really holds; comparing with h itself would fail on the
    // bits.
    for (double v : h) hSingle.push_back(static_cast<float>(v));
    const standin::Result want = slidedot({standin::row(x), standin::row(hSingle)});
    for (ArrayClass cls : {ArrayClass::Int8, ArrayClass::Int16, ArrayClass::Int32,
                           ArrayClass::Int64, ArrayClass::Single}) {
        // The signal's class varies while the kernel stays single, so the integer cases also cover
        // inputs of two different classes.
        const standin::Result got = slidedot(
            {standin::typed(cls, 1, x.size(), x), standin::typed(ArrayClass::Single, 1, 3, h)});
        ASSERT_FALSE(got.failed) << got.message;
        EXPECT_TRUE(sameBits(got.values, want.values)) << static_cast<int>(cls);
    }
}

// One result: asked for none or one, it is made; asked for more, the call
// is refused before anything is read or made, as densify refuses a third.
TEST_F(SlidedotEntry, RefusesMoreThanOneOutputBeforeReadingAnything) {
    const std::vector<const mxArray*> inputs = {standin::row({1, 2, 3}), standin::row({1, 10})};
    // A MEX call made with no output requested may still return one value, which the host shows as
    // ans, so 0 has to behave like 1.
    for (int nlhs : {0, 1}) {
        const standin::Result r = entrycall::call(inputs, nlhs);
        ASSERT_FALSE(r.failed) << nlhs << ": " << r.message;
        ASSERT_EQ(r.outputs.size(), 1u) << nlhs;
        EXPECT_TRUE(sameBits(r.values, {21, 32, 3})) << nlhs;
    }
    for (int nlhs : {2, 3, 4}) {
        const standin::Result r = entrycall::call(inputs, nlhs);
        EXPECT_TRUE(r.failed) << nlhs;
        EXPECT_EQ(r.id, "slidedot:nargout") << nlhs;
        EXPECT_EQ(r.message, "slidedot returns at most 1 output: y") << nlhs;
        // The error call must be the whole log: any query of an input or any creation before the
        // refusal would add a line.
        EXPECT_EQ(r.log, std::vector<std::string>{"mexErrMsgIdAndTxt"}) << nlhs;
    }
}

TEST_F(SlidedotEntry, RefusesWhatItCannotReadSafely) {
    using standin::ArrayClass;
    // A valid partner for the bad argument, so that the refusal can come from just one of the two.
    const mxArray* sig = standin::row({1, 2});
    struct Case {
        std::vector<const mxArray*> inputs;
        const char* id;
        const char* message;
    };
    const char* const signalMessage =
        "signal must be a real, full (non-sparse) double, single or integer array";
    const char* const kernelMessage =
        "kernel must be a real, full (non-sparse) double, single or integer array";
    const char* const large =
        "signal and kernel must have at most 2^31 - 1 rows, columns and elements";
    // Logical and char arrays are refused along with complex and sparse ones. The size cases are
    // one past the limit, 2^31 columns or rows; the shift is done in size_t because 1 << 31 does
    // not fit a 32-bit int.
    const Case cases[] = {
        {{}, "slidedot:notEnoughInputs", "slidedot needs 2 input args: signal, kernel"},
        {{sig}, "slidedot:notEnoughInputs", "slidedot needs 2 input args: signal, kernel"},
        {{standin::complex(1, 2, {1, 2}, {0, 1}), sig},
         "slidedot:signalNotRealDouble",
         signalMessage},
        {{standin::sparse(1, 3, {1}), sig}, "slidedot:signalNotRealDouble", signalMessage},
        {{standin::ofClass(ArrayClass::Logical, 1, 3), sig},
         "slidedot:signalNotRealDouble",
         signalMessage},
        {{sig, standin::complex(1, 1, {1}, {1})}, "slidedot:kernelNotRealDouble", kernelMessage},
        {{sig, standin::sparse(1, 1, {1})}, "slidedot:kernelNotRealDouble", kernelMessage},
        {{sig, standin::ofClass(ArrayClass::Char, 1, 1)},
         "slidedot:kernelNotRealDouble",
         kernelMessage},
        {{standin::hollow(1, std::size_t{1} << 31), sig}, "slidedot:inputTooLarge", large},
        {{sig, standin::hollow(std::size_t{1} << 31, 1)}, "slidedot:inputTooLarge", large},
    };
    for (const Case& c : cases) {
        const standin::Result r = slidedot(c.inputs);
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.outputStored);
    }
}

// The caller's thread may be in any floating-point mode: the call's
// results, warnings and errors are the default mode's, and the mode is the
// caller's again afterwards.
TEST_F(SlidedotEntry, GivesTheDefaultModesResultsWhateverTheCallersMode) {
    // Default seeding gives the same inputs on every run. The cases draw from it in turn, so
    // adding or resizing one changes the random data of those after it.
    std::mt19937_64 rng;
    struct Case {
        const char* what;
        std::vector<const mxArray*> inputs;
    };
    // Factors near 2^-535 have products near 2^-1070, below the smallest normal double, 2^-1022,
    // so a mode that flushes subnormals would turn them into 0. In the invalid case, infinity
    // times 0 is NaN and 1e308 * 1e10 overflows. The last two cases take the warning and error
    // exits, where the caller's mode must be restored too.
    const Case cases[] = {
        {"random signal, kernel of 37",
         {standin::row(floatmodes::ordinary(rng, 5000)),
          standin::row(floatmodes::ordinary(rng, 37))}},
        {"random signal, kernel of 512",
         {standin::row(floatmodes::ordinary(rng, 2000)),
          standin::row(floatmodes::ordinary(rng, 512))}},
        {"short random signal, kernel of 3",
         {standin::row(floatmodes::ordinary(rng, 9)), standin::row(floatmodes::ordinary(rng, 3))}},
        {"subnormal products",
         {standin::row(floatmodes::withExponents(rng, 600, 1023 - 540, 1023 - 530)),
          standin::row(floatmodes::withExponents(rng, 40, 1023 - 540, 1023 - 530))}},
        {"subnormal signal",
         {standin::row(floatmodes::withExponents(rng, 300, 0, 1)),
          standin::row(floatmodes::ordinary(rng, 8))}},
        {"invalid products and overflowing sums",
         {standin::row({kInf, 1e308, -1e308, 1.0, kInf, 2.0, 1e300, 3.0}),
          standin::row({0.0, 1e10, 1e308})}},
        {"column signal, which warns",
         {standin::column(floatmodes::ordinary(rng, 30)),
          standin::row(floatmodes::ordinary(rng, 4))}},
        {"complex signal, which fails",
         {standin::complex(1, 2, {1, 2}, {3, 4}), standin::row({1})}},
    };
    for (const Case& c : cases) {
        entrycall::expectTheDefaultModesResultInEveryMode(c.what, c.inputs);
    }
}

}  // namespace
