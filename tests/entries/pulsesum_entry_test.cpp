// pulsesum's entry point through the stand-in host: its two tests in order,
// the window, the weights, and the checks that keep reads and writes inside
// the arrays.
#include <algorithm>
#include <random>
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

// Compared with the whole message, so the doubled spaces after each colon are part of what is
// pinned. Rewording the entry point's usage text means changing this string with it.
const char* const kCountMessage =
    "needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  pulsesum(spinds, "
    "h_currents, twin, weights)";
// The text that goes with the identifier pulsesum:spindsNotColumn. Capitals and both exclamation
// marks count, because the test compares for equality.
const char* const kColumnMessage = "pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!";

class PulsesumEntry : public ::testing::Test {
protected:
    // No test deletes the mxArray pointers it holds, so cleanup rests on this hook. GoogleTest
    // runs it after each body, also when a failed ASSERT has returned from that body early.
    void TearDown() override { standin::releaseAll(); }
    // Calls the entry point with the default number of requested outputs. The test of output
    // counts goes to entrycall::call directly, because it has to choose nlhs itself.
    static standin::Result pulsesum(std::vector<const mxArray*> inputs) {
        return entrycall::call(std::move(inputs));
    }
};

// Sample q of a waveform, counted from 0, lands at the truncated spike time plus q, and row 0 of
// the result is the truncated twin(1). For a spike at 8, the ramp 1, 2, 3, 4 and the window 10 to
// 14, samples 1 and 2 fall on times 8 and 9, before the window, so the column is 3, 4, 0, 0, 0.
TEST_F(PulsesumEntry, SumsOverTheWindow) {
    // One call and its complete result. The sizes are stated apart from the values because an
    // empty result still has a shape: 0 rows by 3 columns and 5 rows by 0 columns both hold no
    // values.
    struct Case {
        const char* what;
        const mxArray* spinds;
        const mxArray* h;
        const mxArray* twin;
        std::size_t rows, cols;
        // Column by column, as the host stores a matrix. In the first case the leading six values
        // are the first waveform's rows and the next six the second's.
        std::vector<double> want;
    };
    // Four distinct values, so a sum tells which samples reached a row. A waveform of equal values
    // would hide a shift by one.
    const mxArray* ramp = standin::column({1, 2, 3, 4});
    // In "non-whole times", 7.9 counts as 7 and puts its 4 on time 10, where the spike at 8 adds
    // 3, giving 7. Then 12.5 counts as 12, and its 3 meets the 1 of the spike at 14. The time 15
    // equals the last sample + 1 and stops the sum. The widest reversed window has -12 -
    // 2147483647 + 1 = -2147483658 rows, which in 32 bits would wrap to 2147483638, so the count
    // has to be formed in a wider type or the order of the bounds tested first.
    const Case cases[] = {
        {"two waveforms",
         standin::column({1, 4, 6, 9, 2}),
         standin::real(3, 2, {1, 2, 3, 10, 20, 30}),
         standin::row({3, 8}),
         6,
         2,
         {3, 1, 2, 4, 2, 3, 30, 10, 20, 40, 20, 30}},
        {"non-whole times",
         standin::column({2, 7.9, 8, 12.5, 14, 15}),
         ramp,
         standin::row({10, 14}),
         5,
         1,
         {7, 4, 1, 2, 4}},
        {"1 x 1 spinds is one spike",
         standin::real(1, 1, {8}),
         ramp,
         standin::row({10, 14}),
         5,
         1,
         {3, 4, 0, 0, 0}},
        {"0 x 0 spinds",
         standin::real(0, 0, {}),
         ramp,
         standin::row({10, 14}),
         5,
         1,
         {0, 0, 0, 0, 0}},
        {"rows without a column hold no spikes",
         standin::hollow(4, 0),
         ramp,
         standin::row({10, 14}),
         5,
         1,
         {0, 0, 0, 0, 0}},
        {"no waveform columns",
         standin::column({11}),
         standin::real(4, 0, {}),
         standin::row({10, 14}),
         5,
         0,
         {}},
        {"non-whole bounds truncate",
         standin::column({3}),
         standin::column({1, 1, 1, 1}),
         standin::row({2.7, 5.9}),
         4,
         1,
         {0, 1, 1, 1}},
        {"bounds truncate toward zero",
         standin::column({-1}),
         standin::column({1, 2, 3}),
         standin::row({-1.5, 1.2}),
         3,
         1,
         {1, 2, 3}},
        {"2 x 2 twin uses its first column",
         standin::column({1}),
         standin::column({1, 2}),
         standin::real(2, 2, {1, 5, 100, -100}),
         5,
         1,
         {1, 2, 0, 0, 0}},
        {"empty window",
         standin::column({5}),
         standin::real(1, 3, {1, 2, 3}),
         standin::row({5, 4}),
         0,
         3,
         {}},
        {"reversed window gives 0 rows",
         standin::column({5}),
         standin::real(1, 3, {1, 2, 3}),
         standin::row({5, 1}),
         0,
         3,
         {}},
        {"widest reversed window gives 0 rows, not a wrapped count",
         standin::column({5}),
         standin::real(4, 3, std::vector<double>(12, 1.0)),
         standin::row({2147483647.5, -12}),
         0,
         3,
         {}},
        {"reversed window across the whole range",
         standin::column({}),
         standin::real(1, 2, {1, 2}),
         standin::row({2147483647, -2147483648.0}),
         0,
         2,
         {}},
        {"complex inputs are read by their real parts",
         standin::complex(1, 1, {11}, {5}),
         standin::complex(2, 1, {1, 2}, {9, 9}),
         standin::complex(1, 2, {10, 12}, {1, 1}),
         3,
         1,
         {0, 1, 2}},
        {"a third and later twin elements are ignored",
         standin::column({10}),
         standin::column({1}),
         standin::row({10, 10, kNaN}),
         1,
         1,
         {1}},
        {"widest window",
         standin::column({}),
         standin::real(1, 0, {}),
         standin::row({-2147483648.0, -2.0}),
         2147483647,
         0,
         {}},
    };
    for (const Case& c : cases) {
        const standin::Result r = pulsesum({c.spinds, c.h, c.twin});
        // An ASSERT, as a refused call has no result to compare. It ends the whole test, so the
        // cases after a refused one do not run.
        ASSERT_FALSE(r.failed) << c.what << ": " << r.message;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        EXPECT_EQ(r.cols, c.cols) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
    }
}

// Processing stops at the first time not below t1 + 1; the caller is warned
// when a later spike would still have added to the window, and the result
// stays the one defined.
TEST_F(PulsesumEntry, WarnsWhenAStopLeavesOutSpikesOfTheWindow) {
    // spinds and twin are plain vectors here because the waveform is the same ramp for every case.
    // The loop builds the arrays from them.
    struct Case {
        const char* what;
        std::vector<double> spinds;
        std::vector<double> twin;
        // Holds only what was added before the stop. For 12, 9, 20, 11 the spike at 12 gives 1, 2,
        // 3 from time 12 on and the one at 9 gives 2, 3, 4 from time 10 on, together 2, 3, 5, 2,
        // 3. The 11 adds nothing.
        std::vector<double> want;
        long long at, leftOut;  // the warning's numbers; leftOut 0 for none
    };
    // A later spike counts as left out only if one of its samples would land in the window. After
    // the stop at 20, 14.5 counts since it truncates to 14, and 7 counts since its fourth sample
    // lands on 10. Times such as 2, 15, 30, NaN and -Inf do not count: with four samples, 2 ends
    // at 5, and 15 is already past the end.
    const Case cases[] = {
        {"sorted", {2, 7.9, 8, 12.5, 14}, {10, 14}, {7, 4, 1, 2, 4}, 0, 0},
        {"unsorted: 11 lost after 20", {12, 9, 20, 11}, {10, 14}, {2, 3, 5, 2, 3}, 3, 1},
        {"two trains concatenated", {10, 12, 30, 11, 13}, {10, 14}, {1, 2, 4, 6, 3}, 3, 2},
        {"NaN before a spike of the window", {11, kNaN, 12}, {10, 14}, {0, 1, 2, 3, 4}, 2, 1},
        {"the stop is the last spike", {11, 20}, {10, 14}, {0, 1, 2, 3, 4}, 0, 0},
        {"later spikes all miss the window",
         {11, 20, 30, kNaN, -kInf, 2, 15},
         {10, 14},
         {0, 1, 2, 3, 4},
         0,
         0},
        {"a later time just inside the end", {20, 14.5}, {10, 14}, {0, 0, 0, 0, 0}, 1, 1},
        {"a later time reaching in from before", {20, 7}, {10, 14}, {0, 0, 0, 0, 0}, 1, 1},
        {"a leading NaN", {kNaN, 12}, {10, 14}, {0, 0, 0, 0, 0}, 1, 1},
        {"a reversed window", {20, 11}, {10, 9}, {}, 0, 0},
        {"the window ends at 2^31 - 1",
         {2147483646, kNaN, 2147483645},
         {2147483643, 2147483647},
         {0, 0, 0, 1, 2},
         2,
         1},
    };
    for (const Case& c : cases) {
        const standin::Result r = pulsesum(
            {standin::column(c.spinds), standin::column({1, 2, 3, 4}), standin::row(c.twin)});
        ASSERT_FALSE(r.failed) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
        // The order matters as well as the text: a warning has to be raised before the output is
        // made, and the log line "warning after output" would show the reverse.
        for (const std::string& line : r.log) EXPECT_NE(line, "warning after output") << c.what;
        // With nothing left out there is to be no warning at all, even if a stop occurred, and the
        // case's position number is not looked at.
        if (c.leftOut == 0) {
            EXPECT_TRUE(r.warnings.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(r.warnings.size(), 1u) << c.what;
        EXPECT_EQ(r.warnings[0].id, "pulsesum:stoppedEarly") << c.what;
        // The position is 1-based, as the caller indexes spinds. The closing bracket belongs to
        // the prefix, so spinds(1) cannot match spinds(12).
        const std::string start = "processing stopped at spinds(" + std::to_string(c.at) + ")";
        // The leading "; " keeps a count of 1 from matching the end of 11. Ending at "spike" lets
        // the same pattern fit both "1 later spike" and "2 later spikes".
        const std::string count = "; " + std::to_string(c.leftOut) + " later spike";
        // rfind with position 0 can match only at the start of the string, so this tests for a
        // prefix.
        EXPECT_EQ(r.warnings[0].message.rfind(start, 0), 0u) << r.warnings[0].message;
        EXPECT_NE(r.warnings[0].message.find(count), std::string::npos) << r.warnings[0].message;
    }
    // The loop checks fragments; this call pins the full sentence in its singular form. The limit
    // 15 is the last sample 14 plus 1, and the time shown is the spike's own value.
    const standin::Result r = pulsesum(
        {standin::column({12, 9, 20, 11}), standin::column({1, 2, 3, 4}), standin::row({10, 14})});
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].message,
              "processing stopped at spinds(3) = 20, which is not below the window's last "
              "sample + 1 (15); 1 later spike that would have added to the window was left out. "
              "Spike times must ascend: pass sort(spinds(~isnan(spinds)))");
    // The stopping time as the text shows it: %.17g up to the largest
    // double, Inf and NaN by name.
    const struct {
        // The stopping time goes first in spinds and is followed by 11, which would reach the
        // window 10 to 14, so each entry yields exactly one left-out spike and therefore a message
        // to read.
        double time;
        // The last entry, 15, equals the limit. It shows that a time stops the sum by not being
        // below the limit, not only by exceeding it.
        const char* shown;
    } stops[] = {{1.7976931348623157e308, "1.7976931348623157e+308"},
                 {kInf, "Inf"},
                 {kNaN, "NaN"},
                 {15, "15"}};
    for (const auto& stop : stops) {
        const standin::Result shown =
            pulsesum({standin::column({stop.time, 11}), standin::column({1, 2, 3, 4}),
                      standin::row({10, 14})});
        ASSERT_EQ(shown.warnings.size(), 1u) << stop.shown;
        EXPECT_EQ(shown.warnings[0].message,
                  std::string("processing stopped at spinds(1) = ") + stop.shown +
                      ", which is not below the window's last sample + 1 (15); 1 later spike "
                      "that would have added to the window was left out. Spike times must "
                      "ascend: pass sort(spinds(~isnan(spinds)))");
    }
    // Nothing would be added without waveform rows or columns.
    for (const mxArray* h : {standin::real(0, 2, {}), standin::real(4, 0, {})}) {
        // The spike at 11 follows the stop at 20 and would count as left out for a waveform with
        // samples. The missing rows or columns are thus the only reason for silence.
        const standin::Result none =
            pulsesum({standin::column({12, 20, 11}), h, standin::row({10, 14})});
        EXPECT_TRUE(none.warnings.empty());
    }
}

// At the top of the 32-bit range the window's last sample + 1 is 2^31,
// which the text states as it is: one row at 2^31 - 1 with a stopping time
// beyond it, and a NaN stop before two spikes of a window ending there.
TEST_F(PulsesumEntry, TheStopAtTheTopOfTheRangeStatesItsLimitWhole) {
    // Carries the complete message, since the point is how the limit is printed. The last sample
    // 2147483647 plus 1 does not fit a signed 32-bit integer, so the sum has to be formed in a
    // wider type to read 2147483648.
    struct Case {
        const char* what;
        std::vector<double> spinds;
        std::vector<double> twin;
        std::vector<double> want;
        const char* message;
    };
    // In the second case the spike at 2147483646 puts 1 and 2 on the last two rows, and its other
    // samples fall beyond 2^31 - 1, so positions past the end must not wrap back into the window.
    // The two spikes after the NaN would both have added, which gives the plural wording. In the
    // third case 2147483644 starts one before the window and still counts through its second
    // sample.
    const Case cases[] = {
        {"one row at 2^31 - 1, stopped by 2^31 + 0.5",
         {2147483648.5, 2147483647},
         {2147483647, 2147483647},
         {0},
         "processing stopped at spinds(1) = 2147483648.5, which is not below the window's last "
         "sample + 1 (2147483648); 1 later spike that would have added to the window was left "
         "out. Spike times must ascend: pass sort(spinds(~isnan(spinds)))"},
        {"a window ending at 2^31 - 1, stopped by NaN",
         {2147483646, kNaN, 2147483645, 2147483647},
         {2147483643, 2147483647},
         {0, 0, 0, 1, 2},
         "processing stopped at spinds(2) = NaN, which is not below the window's last sample + 1 "
         "(2147483648); 2 later spikes that would have added to the window were left out. Spike "
         "times must ascend: pass sort(spinds(~isnan(spinds)))"},
        {"a window ending at 2^31 - 1, stopped by 2^31",
         {2147483648.0, 2147483644},
         {2147483645, 2147483647},
         {0, 0, 0},
         "processing stopped at spinds(1) = 2147483648, which is not below the window's last "
         "sample + 1 (2147483648); 1 later spike that would have added to the window was left "
         "out. Spike times must ascend: pass sort(spinds(~isnan(spinds)))"},
    };
    for (const Case& c : cases) {
        const standin::Result r = pulsesum(
            {standin::column(c.spinds), standin::column({1, 2, 3, 4}), standin::row(c.twin)});
        ASSERT_FALSE(r.failed) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
        ASSERT_EQ(r.warnings.size(), 1u) << c.what;
        EXPECT_EQ(r.warnings[0].id, "pulsesum:stoppedEarly") << c.what;
        EXPECT_EQ(r.warnings[0].message, c.message) << c.what;
    }
}

// Spike times as integers and currents as singles, as acquisition and
// sorting software write them, give the bits of their doubles; a 64-bit
// time beyond the 32-bit range stops or is skipped as its double would.
TEST_F(PulsesumEntry, TakesSingleAndIntegerInputsAsTheirDoubles) {
    using standin::ArrayClass;
    // The values fit each integer class of the loop, down to UInt8, so no conversion changes them.
    // They cover a skipped spike (2), one reaching in from before the window (8), one on its last
    // sample (14) and the stop (15).
    const std::vector<double> spikes = {2, 8, 9, 12, 14, 15, 40};
    // 0.1 has no exact single or double form, and the two nearest values differ. The others are
    // exact in both.
    const std::vector<double> currents = {1.5, -2.25, 0.1, 3, 4, 5};  // 3 x 2
    // The reference call gets doubles throughout, with 0.1 first rounded to single and then
    // widened. With plain 0.1 here the bits would differ from those of the Single input.
    const standin::Result want =
        pulsesum({standin::column(spikes),
                  standin::real(3, 2, {1.5, -2.25, static_cast<double>(0.1f), 3, 4, 5}),
                  standin::row({10, 14})});
    // spinds and twin take the class under test together, while the currents stay Single, so one
    // call mixes two classes.
    for (ArrayClass cls : {ArrayClass::Int32, ArrayClass::UInt32, ArrayClass::Int64,
                           ArrayClass::UInt64, ArrayClass::Int16, ArrayClass::UInt8}) {
        const standin::Result got = pulsesum({standin::typed(cls, spikes.size(), 1, spikes),
                                              standin::typed(ArrayClass::Single, 3, 2, currents),
                                              standin::typed(cls, 1, 2, {10, 14})});
        ASSERT_FALSE(got.failed) << got.message;
        EXPECT_TRUE(sameBits(got.values, want.values)) << static_cast<int>(cls);
    }
    // 2^63 - 1 and -2^63 as int64 spike times: their doubles are 2^63 (at or
    // beyond the stop) and -2^63 (skipped).
    const std::uint64_t top = ~std::uint64_t{0} >> 1, bottom = std::uint64_t{1} << 63;
    const mxArray* ramp = standin::column({1, 2, 3, 4});
    // The very early time must be passed over, not end the sum, so the 11 after it still gives 1,
    // 2, 3, 4 from the second row on.
    const standin::Result skipped = pulsesum(
        {standin::typedBits(ArrayClass::Int64, 2, 1, {bottom, 11}), ramp, standin::row({10, 14})});
    EXPECT_TRUE(sameBits(skipped.values, {0, 1, 2, 3, 4}));
    const standin::Result stopped = pulsesum(
        {standin::typedBits(ArrayClass::Int64, 2, 1, {11, top}), ramp, standin::row({10, 14})});
    EXPECT_TRUE(sameBits(stopped.values, {0, 1, 2, 3, 4}));
    // The low 32 bits of 2^63 - 1 are all ones, which read as -1. A bound cut to 32 bits would
    // give a reversed window and an empty result, so the error shows that the full value is
    // checked.
    const standin::Result out = pulsesum(
        {standin::column({11}), ramp, standin::typedBits(ArrayClass::Int64, 1, 2, {10, top})});
    EXPECT_EQ(out.id, "pulsesum:twinOutOfRange");
}

// Tries 0, 1, 2 and 5 inputs, which includes both neighbours of the accepted 3 and 4.
TEST_F(PulsesumEntry, RefusesAnyInputCountButThreeOrFourBeforeReadingAnything) {
    const mxArray* a = standin::column({1});
    // Naming the type of the first element fixes the element type of the list. The braced entries
    // after it then convert to vectors.
    for (const std::vector<const mxArray*>& inputs :
         {std::vector<const mxArray*>{}, {a}, {a, a}, {a, a, a, a, a}}) {
        const standin::Result r = pulsesum(inputs);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.message, kCountMessage);
        EXPECT_EQ(r.id, "pulsesum:nargin");
        // The whole log is compared: a single entry, the error call, means that no input was asked
        // for its class, size or data.
        EXPECT_EQ(r.log, std::vector<std::string>{"mexErrMsgIdAndTxt"});
    }
}

// One result: asked for none or one, it is made; asked for more, the call
// is refused before anything is read or made, as densify refuses a third.
TEST_F(PulsesumEntry, RefusesMoreThanOneOutputBeforeReadingAnything) {
    const std::vector<const mxArray*> inputs = {standin::column({8}), standin::column({1, 2, 3, 4}),
                                                standin::row({10, 14})};
    // A call that asks for no output still has to store one, since the host can take that first
    // result as its ans.
    for (int nlhs : {0, 1}) {
        const standin::Result r = entrycall::call(inputs, nlhs);
        ASSERT_FALSE(r.failed) << nlhs << ": " << r.message;
        ASSERT_EQ(r.outputs.size(), 1u) << nlhs;
        EXPECT_TRUE(sameBits(r.values, {3, 4, 0, 0, 0})) << nlhs;
    }
    for (int nlhs : {2, 3, 4}) {
        // The inputs are the valid ones of the loop above, so the number of outputs is the only
        // thing left to refuse.
        const standin::Result r = entrycall::call(inputs, nlhs);
        EXPECT_TRUE(r.failed) << nlhs;
        EXPECT_EQ(r.id, "pulsesum:nargout") << nlhs;
        EXPECT_EQ(r.message, "pulsesum returns at most 1 output: y") << nlhs;
        EXPECT_EQ(r.log, std::vector<std::string>{"mexErrMsgIdAndTxt"}) << nlhs;
    }
}

// The fourth input weighs each spike: weights(i) (N x 1) or weights(i, j)
// (N x K) times h_currents(q, j), the product rounded, then added, in the
// order of the unweighted call. Elements no spike reads are NaN here (a
// skipped, stopping, lost or -Inf spike's weight): they never show.
TEST_F(PulsesumEntry, WeighsEachSpike) {
    using standin::ArrayClass;
    // As for the unweighted sums, with the weights added. want is again column by column, and so
    // are weights with one column per waveform.
    struct Case {
        const char* what;
        const mxArray* spinds;
        const mxArray* h;
        const mxArray* twin;
        // NaN marks the elements that must stay unread. If one were used, its NaN would spread to
        // each row it reached and the comparison would fail, even for a sample of 0.
        const mxArray* weights;
        std::size_t rows, cols;
        std::vector<double> want;
    };
    const mxArray* ramp = standin::column({1, 2, 3, 4});
    const mxArray* window = standin::row({10, 14});
    // First case: 7.9 with weight 0.5 puts 4 * 0.5 = 2 on time 10, and 8 with weight 2 adds 3 * 2
    // = 6 there and 4 * 2 = 8 on time 11. 12.5 with weight -1 gives -1, -2, -3, and 14 with weight
    // 10 turns the last row into 7. In the second case the weights of spike 1 are 2 and 0.5, so
    // the first row holds 3 * 2 = 6 and 30 * 0.5 = 15. In the Inf case, the sample 0 times Inf
    // already makes a NaN.
    const Case cases[] = {
        {"one weight per spike, skipped and stopping ones unread",
         standin::column({2, 7.9, 8, 12.5, 14, 15}),
         ramp,
         window,
         standin::column({kNaN, 0.5, 2, -1, 10, kNaN}),
         5,
         1,
         {8, 8, -1, -2, 7}},
        {"a weight per spike and column, a lost spike unread",
         standin::column({1, 4, 6, 9, 2}),
         standin::real(3, 2, {1, 2, 3, 10, 20, 30}),
         standin::row({3, 8}),
         standin::real(5, 2, {2, 3, -1, kNaN, kNaN, 0.5, 0, 1, kNaN, kNaN}),
         6,
         2,
         {6, 3, 6, 8, -2, -3, 15, 0, 0, 10, 20, 30}},
        {"one weight for every column",
         standin::column({4, 5}),
         standin::real(2, 2, {1, 2, 10, 20}),
         standin::row({3, 7}),
         standin::column({3, -2}),
         5,
         2,
         {0, 3, 4, -4, 0, 0, 30, 40, -40, 0}},
        {"-Inf time and NaN stop: their weights and later ones unread",
         standin::column({11, -kInf, 12, kNaN, 13}),
         ramp,
         window,
         standin::column({1, kNaN, 2, kNaN, kNaN}),
         5,
         1,
         {0, 1, 4, 7, 10}},
        {"NaN and Inf weights propagate",
         standin::column({11, 12}),
         standin::column({1, 0, -1, 2}),
         window,
         standin::column({kInf, kNaN}),
         5,
         1,
         {0, kInf, kNaN, kNaN, kNaN}},
        {"single and integer weights as their doubles",
         standin::typed(ArrayClass::Int32, 2, 1, {11, 12}),
         ramp,
         window,
         standin::typed(ArrayClass::Single, 2, 1, {0.5, -3}),
         5,
         1,
         {0, 0.5, -2, -4.5, -7}},
        {"integer weights, a 1 x 1 for one spike",
         standin::real(1, 1, {11}),
         standin::real(2, 2, {1, 2, 3, 4}),
         window,
         standin::typed(ArrayClass::Int8, 1, 1, {-2}),
         5,
         2,
         {0, -2, -4, 0, 0, 0, -6, -8, 0, 0}},
        {"no spikes, 0 x 1 weights",
         standin::real(0, 0, {}),
         ramp,
         window,
         standin::real(0, 1, {}),
         5,
         1,
         {0, 0, 0, 0, 0}},
        {"rows without a column hold no spikes, 0 x K weights", standin::hollow(4, 0),
         standin::real(4, 2, std::vector<double>(8, 1.0)), window, standin::real(0, 2, {}), 5, 2,
         std::vector<double>(10, 0.0)},
        {"reversed window",
         standin::column({5}),
         standin::real(1, 3, {1, 2, 3}),
         standin::row({5, 1}),
         standin::column({kNaN}),
         0,
         3,
         {}},
    };
    for (const Case& c : cases) {
        // Only the sums are compared here. The train with 13 after the NaN also leaves a spike
        // out, but the warnings of weighted calls are checked in the next test.
        const standin::Result r = pulsesum({c.spinds, c.h, c.twin, c.weights});
        ASSERT_FALSE(r.failed) << c.what << ": " << r.message;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        EXPECT_EQ(r.cols, c.cols) << c.what;
        EXPECT_TRUE(sameBits(r.values, c.want)) << c.what;
    }
}

// Weights of ones give the bits of the call without weights, N x 1 weights
// those of N x K equal columns, and the stopped-early warning is the same
// for any weights: its count does not depend on them.
TEST_F(PulsesumEntry, WeightsOfOnesAndRepeatedColumnsGiveTheSameBitsAndWarning) {
    // Default construction gives a fixed seed, so the data repeat from run to run. The train, the
    // waveforms and the weights all draw from it in turn; an extra draw changes everything after
    // it.
    std::mt19937_64 rng;
    std::vector<double> train;
    // Times run from 0.5 to 999.5 in random order. The window ends at 900, so the first one of 901
    // or more stops the unsorted train, wherever it stands.
    for (int i = 0; i < 300; ++i) train.push_back(static_cast<double>(rng() % 1000) + 0.5);
    std::vector<double> ascending = train;
    std::sort(ascending.begin(), ascending.end());
    std::vector<double> stopped = ascending;
    // 2000 is beyond the limit 901, so it stops the sum at position 151 unless an earlier time
    // already has. The times after it stay ascending, which makes this a single break in an
    // otherwise sorted train.
    stopped.insert(stopped.begin() + 150, 2000.0);  // stops there: later spikes are lost
    const std::int32_t L = 40, K = 3;
    // 40 rows by 3 columns. With more than one column the N x 1 and N x K forms of the weights
    // really differ.
    const mxArray* h = standin::real(L, K, floatmodes::ordinary(rng, L * K));
    const mxArray* twin = standin::row({100, 900});
    for (const std::vector<double>* spikes : {&train, &ascending, &stopped}) {
        const std::size_t n = spikes->size();
        const mxArray* s = standin::column(*spikes);
        const standin::Result plain = pulsesum({s, h, twin});
        // Multiplying by 1.0 is exact, so the weighted path can differ from the plain one only
        // through the order of its additions. Comparing bits shows that the order is the same.
        const standin::Result ones =
            pulsesum({s, h, twin, standin::column(std::vector<double>(n, 1.0))});
        const standin::Result onesK =
            pulsesum({s, h, twin, standin::real(n, K, std::vector<double>(n * K, 1.0))});
        ASSERT_FALSE(ones.failed || onesK.failed) << ones.message << onesK.message;
        EXPECT_TRUE(sameBits(ones.values, plain.values));
        EXPECT_TRUE(sameBits(onesK.values, plain.values));
        // The same warning with any weights; with weights its advice
        // reorders them too.
        EXPECT_EQ(ones.warnings, onesK.warnings);
        // Only the number of warnings is compared with the plain call, because the closing advice
        // is worded differently once weights are given.
        EXPECT_EQ(ones.warnings.size(), plain.warnings.size());
        const std::vector<double> w = floatmodes::ordinary(rng, n);
        std::vector<double> repeated;
        // Appends the same n weights K times, which in column order is a matrix with K equal
        // columns.
        for (std::int32_t j = 0; j < K; ++j) repeated.insert(repeated.end(), w.begin(), w.end());
        const standin::Result one = pulsesum({s, h, twin, standin::column(w)});
        const standin::Result each = pulsesum({s, h, twin, standin::real(n, K, repeated)});
        EXPECT_TRUE(sameBits(one.values, each.values));
        // Random weights must lead to the same warning as ones, in text and count, so the count
        // has to come from the spike times alone.
        EXPECT_EQ(one.warnings, ones.warnings);
        EXPECT_EQ(each.warnings, ones.warnings);
    }
    // Every weight is 0, so the spike at 11 could not have changed any value, yet it is still
    // reported. The message pins the advice for weighted calls in full.
    const standin::Result warned =
        pulsesum({standin::column({12, 9, 20, 11}), standin::column({1, 2, 3, 4}),
                  standin::row({10, 14}), standin::column({0, 0, 0, 0})});
    ASSERT_EQ(warned.warnings.size(), 1u);
    EXPECT_EQ(warned.warnings[0].message,
              "processing stopped at spinds(3) = 20, which is not below the window's last "
              "sample + 1 (15); 1 later spike that would have added to the window was left out. "
              "Spike times must ascend: pass them sorted and the weights in their order, keep = "
              "~isnan(spinds); [spinds, order] = sort(spinds(keep)); weights = weights(keep, :); "
              "weights = weights(order, :)");
}

// A weights of another size or class is refused before any output exists,
// and before any element of any input is read.
TEST_F(PulsesumEntry, RefusesWeightsOfAnotherSizeOrClass) {
    using standin::ArrayClass;
    const mxArray* spk = standin::column({11, 12, 13});
    const mxArray* h = standin::real(2, 2, {1, 2, 3, 4});
    const mxArray* twin = standin::row({10, 14});
    const char* const notReal =
        "weights must be a real, full (non-sparse) double, single or integer array";
    // Apart from the last two, the cases use three spikes and two waveforms, so only 3 by 1 and 3
    // by 2 weights would be accepted. The last case has 2^16 spikes and 2^15 waveforms with
    // weights of just that size: the shape fits, and its 2^31 elements, one over the limit, are
    // the only reason to refuse it.
    const struct {
        const char* what;
        std::vector<const mxArray*> inputs;
        const char* id;
        std::string message;  // "" where only the identifier is pinned
    } cases[] = {
        {"logical",
         {spk, h, twin, standin::ofClass(ArrayClass::Logical, 3, 1)},
         "pulsesum:weightsNotRealDouble",
         notReal},
        {"char",
         {spk, h, twin, standin::ofClass(ArrayClass::Char, 3, 1)},
         "pulsesum:weightsNotRealDouble",
         notReal},
        {"complex",
         {spk, h, twin, standin::complex(3, 1, {1, 2, 3}, {0, 0, 1})},
         "pulsesum:weightsNotRealDouble",
         notReal},
        {"sparse",
         {spk, h, twin, standin::sparse(3, 1, {1})},
         "pulsesum:weightsNotRealDouble",
         notReal},
        {"too few rows",
         {spk, h, twin, standin::column({1, 2})},
         "pulsesum:weightsSize",
         "weights is 2 by 1; it must be numel(spinds) by 1 (one weight per spike) or "
         "numel(spinds) by columns(h_currents) (one per spike and waveform): 3 by 1 or 3 by 2"},
        {"a row", {spk, h, twin, standin::row({1, 2, 3})}, "pulsesum:weightsSize", ""},
        {"neither 1 nor K columns",
         {spk, h, twin, standin::real(3, 3, std::vector<double>(9, 1.0))},
         "pulsesum:weightsSize",
         ""},
        {"0 x 0 for three spikes",
         {spk, h, twin, standin::real(0, 0, {})},
         "pulsesum:weightsSize",
         ""},
        {"a scalar for no spikes",
         {standin::real(0, 1, {}), h, twin, standin::real(1, 1, {2})},
         "pulsesum:weightsSize",
         ""},
        {"beyond 2^31 - 1 elements",
         {standin::hollow(std::size_t{1} << 16, 1), standin::hollow(1, std::size_t{1} << 15), twin,
          standin::hollow(std::size_t{1} << 16, std::size_t{1} << 15)},
         "pulsesum:weightsTooLarge",
         "weights must have at most 2^31 - 1 elements"},
    };
    for (const auto& c : cases) {
        const standin::Result r = pulsesum(c.inputs);
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.id, c.id) << c.what;
        // An empty message would never equal a real one, so such cases check the identifier alone.
        if (!c.message.empty()) {
            EXPECT_EQ(r.message, c.message) << c.what;
        }
        // The call must fail with no result stored, and the next flag adds that the error did not
        // come after an output was made.
        EXPECT_FALSE(r.outputStored) << c.what;
        EXPECT_FALSE(r.errorAfterOutput) << c.what;
        EXPECT_TRUE(r.warnings.empty()) << c.what;
        // npos means that the line does not begin with the name of a data accessor. This covers
        // all inputs, so weights must be refused before even the two elements of twin are read.
        for (const std::string& line : r.log) {
            EXPECT_TRUE(line.rfind("mxGetPr", 0) == std::string::npos &&
                        line.rfind("mxGetData", 0) == std::string::npos)
                << c.what << ": " << line;
        }
    }
}

// 1 x 2, 0 x 5 and 3 x 3 are refused. The 0 x 5 array shows that holding no elements does not
// excuse several columns, while 0 x 0 and 4 x 0 are accepted elsewhere as no spikes.
TEST_F(PulsesumEntry, RefusesSpikeTimesInMoreThanOneColumn) {
    const mxArray* h = standin::column({1});
    const mxArray* twin = standin::row({0, 3});
    for (const mxArray* spinds : {standin::real(1, 2, {1, 2}), standin::real(0, 5, {}),
                                  standin::real(3, 3, std::vector<double>(9, 1.0))}) {
        const standin::Result r = pulsesum({spinds, h, twin});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.message, kColumnMessage);
        EXPECT_EQ(r.id, "pulsesum:spindsNotColumn");
        // Only the class and the sizes of spinds are asked before the error.
        ASSERT_FALSE(r.log.empty());
        // The error call must be the last entry, so nothing is asked of the host after it.
        EXPECT_EQ(r.log.back(), "mexErrMsgIdAndTxt");
        // Leaves out that last entry, which names no input. Writing i + 1 < size() avoids
        // subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < r.log.size(); ++i) {
            EXPECT_NE(r.log[i].find("(in0)"), std::string::npos) << r.log[i];
            EXPECT_EQ(r.log[i].rfind("mxGetPr", 0), std::string::npos) << r.log[i];
            EXPECT_EQ(r.log[i].rfind("mxGetData", 0), std::string::npos) << r.log[i];
        }
    }
}

// Times of another class, in any shape, are refused for their class: text
// or a sparse matrix is not a column of times in the wrong shape.
TEST_F(PulsesumEntry, RefusesSpikeTimesOfAnotherClassBeforeTheirShape) {
    const mxArray* h = standin::column({1});
    const mxArray* twin = standin::row({0, 3});
    // The sparse 2 x 2 and the logical 1 x 3 also have more than one column, so the identifier
    // tells which of the two checks came first.
    for (const mxArray* spinds : {standin::text("ab"), standin::sparse(2, 2, {1}),
                                  standin::ofClass(standin::ArrayClass::Logical, 1, 3)}) {
        const standin::Result r = pulsesum({spinds, h, twin});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "pulsesum:spindsNotDouble");
        EXPECT_EQ(r.message, "spinds must be a full (non-sparse) double, single or integer array");
    }
}

TEST_F(PulsesumEntry, RefusesInputsOutsideTheLimits) {
    using standin::ArrayClass;
    const mxArray* spk = standin::column({1});
    const mxArray* h = standin::column({1, 2});
    const mxArray* twin = standin::row({0, 3});
    // Each entry spoils one thing and takes the rest from spk, h and twin above, so the expected
    // identifier has a single possible cause.
    struct Case {
        std::vector<const mxArray*> inputs;
        const char* id;
        const char* message;
    };
    // Pinned as one text for NaN, infinite and too large bounds alike. The limit applies after
    // truncation: 2147483648 is refused here, while 2147483647.5 is accepted as 2147483647 in the
    // window test.
    const char* const bounds =
        "twin must hold finite window bounds whose truncations lie in [-2^31, 2^31 - 1]";
    // The limit is on rows times columns. Bounds 0 and 1073741823 give 2^30 rows, allowed for one
    // waveform, but two waveforms make 2^31 elements, one too many.
    const char* const large =
        "the window twin(1) .. twin(2) by columns(h_currents) must stay "
        "within 2^31 - 1 elements";
    // The oversized inputs are chosen to defeat narrow arithmetic. 2^32 rows would read as 0 in 32
    // bits and pass for an empty train, and 2^31 would turn negative. The 2^16 by 2^15 waveforms
    // have small dimensions, and only their product of 2^31 goes over.
    const Case cases[] = {
        {{standin::ofClass(ArrayClass::Logical, 1, 1), h, twin},
         "pulsesum:spindsNotDouble",
         "spinds must be a full (non-sparse) double, single or integer array"},
        {{standin::sparse(3, 1, {1}), h, twin},
         "pulsesum:spindsNotDouble",
         "spinds must be a full (non-sparse) double, single or integer array"},
        {{spk, standin::ofClass(ArrayClass::Logical, 2, 1), twin},
         "pulsesum:hCurrentsNotDouble",
         "h_currents must be a full (non-sparse) double, single or integer array"},
        {{spk, standin::sparse(2, 2, {1}), twin},
         "pulsesum:hCurrentsNotDouble",
         "h_currents must be a full (non-sparse) double, single or integer array"},
        {{spk, h, standin::ofClass(ArrayClass::Char, 1, 2)},
         "pulsesum:twinNotDouble",
         "twin must be a full (non-sparse) double, single or integer array"},
        {{spk, h, standin::sparse(1, 2, {1, 2})},
         "pulsesum:twinNotDouble",
         "twin must be a full (non-sparse) double, single or integer array"},
        {{spk, h, standin::real(1, 1, {3})},
         "pulsesum:twinTooShort",
         "twin must hold at least two elements"},
        {{spk, h, standin::real(0, 0, {})},
         "pulsesum:twinTooShort",
         "twin must hold at least two elements"},
        {{spk, h, standin::row({kNaN, 3})}, "pulsesum:twinOutOfRange", bounds},
        {{spk, h, standin::row({0, kInf})}, "pulsesum:twinOutOfRange", bounds},
        {{spk, h, standin::row({-kInf, 0})}, "pulsesum:twinOutOfRange", bounds},
        {{spk, h, standin::row({0, 2147483648.0})}, "pulsesum:twinOutOfRange", bounds},
        {{spk, h, standin::row({-2147483649.0, 0})}, "pulsesum:twinOutOfRange", bounds},
        {{spk, h, standin::row({-2147483648.0, 2147483647.0})}, "pulsesum:outputTooLarge", large},
        {{spk, standin::hollow(1, 2), standin::row({0, 1073741823.0})},
         "pulsesum:outputTooLarge",
         large},
        {{standin::hollow(std::size_t{1} << 31, 1), h, twin},
         "pulsesum:inputTooLarge",
         "spinds and h_currents must have at most 2^31 - 1 rows, columns and elements"},
        {{standin::hollow(std::size_t{1} << 32, 1), h, twin},
         "pulsesum:inputTooLarge",
         "spinds and h_currents must have at most 2^31 - 1 rows, columns and elements"},
        {{spk, standin::hollow(std::size_t{1} << 16, std::size_t{1} << 15), twin},
         "pulsesum:inputTooLarge",
         "spinds and h_currents must have at most 2^31 - 1 rows, columns and elements"},
    };
    for (const Case& c : cases) {
        const standin::Result r = pulsesum(c.inputs);
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
        // Holds for each entry, the window that is too large included: the size has to be checked
        // before a result is allocated.
        EXPECT_FALSE(r.outputStored);
        EXPECT_FALSE(r.errorAfterOutput);
    }
}

TEST_F(PulsesumEntry, SpikeColumnCountIsTakenAs32Bits) {
    // 2^32 + 1 columns reads as 1 and passes the column test; the size check
    // then refuses the array before anything of it is read.
    const standin::Result r = pulsesum({standin::hollow(1, (std::size_t{1} << 32) + 1),
                                        standin::column({1}), standin::row({0, 3})});
    // The identifier tells which check refused the array. If the column count were compared at its
    // full width, this would be pulsesum:spindsNotColumn.
    EXPECT_EQ(r.id, "pulsesum:inputTooLarge");
}

// The caller's thread may be in any floating-point mode: the call's
// results, warnings and errors are the default mode's, and the mode is the
// caller's again afterwards.
TEST_F(PulsesumEntry, GivesTheDefaultModesResultsWhateverTheCallersMode) {
    // Default-seeded, so the values repeat. The draws inside the braced lists below run from left
    // to right, and a case inserted in the middle would change the data of those after it.
    std::mt19937_64 rng;
    std::vector<double> train;
    for (int i = 0; i < 400; ++i) train.push_back(static_cast<double>(rng() % 1000));
    std::vector<double> ascending = train;
    std::sort(ascending.begin(), ascending.end());
    // The smallest positive double, a subnormal. A mode that flushes subnormals to zero would lose
    // it.
    const double tiny = 0x1p-1074;
    struct Case {
        const char* what;
        std::vector<const mxArray*> inputs;
    };
    // In the second case, time 7 collects three times tiny, then -0x1.8p-1021 from the spike at 6
    // and 0x1p-1021 from the one at 7. What remains is just under 2^-1022 in size, hence
    // subnormal, and sensitive to both flushing and rounding. The weighted case gets there by
    // multiplication: factors near 2^-540 give products near 2^-1080. Its weights are 400 by 2 to
    // match the 400 spikes and two waveforms.
    const Case cases[] = {
        {"ascending train, subnormal waveforms",
         {standin::column(ascending),
          standin::real(30, 2, floatmodes::withExponents(rng, 60, 0, 1)), standin::row({0, 999})}},
        {"sums that cross into the subnormals",
         {standin::column({5, 5, 5, 6, 7}),
          standin::column({0x1p-1021, -0x1.8p-1021, tiny, -0x1p-1022, 3 * tiny}),
          standin::row({0, 20})}},
        {"unsorted train, random waveforms",
         {standin::column(train), standin::real(25, 3, floatmodes::ordinary(rng, 75)),
          standin::row({100, 900})}},
        {"ascending train, random waveforms",
         {standin::column(ascending), standin::real(64, 1, floatmodes::ordinary(rng, 64)),
          standin::row({1, 1000})}},
        {"single subnormal waveform",
         {standin::column({1, 2}),
          standin::typed(standin::ArrayClass::Single, 2, 1, {0x1p-140, 0x1p-149}),
          standin::row({1, 4})}},
        {"a stop that leaves spikes out, which warns",
         {standin::column({1, 30, 2}), standin::column(floatmodes::ordinary(rng, 4)),
          standin::row({0, 10})}},
        {"weighted, subnormal products",
         {standin::column(ascending),
          standin::real(30, 2, floatmodes::withExponents(rng, 60, 1023 - 540, 1023 - 530)),
          standin::row({0, 999}),
          standin::real(400, 2, floatmodes::withExponents(rng, 800, 1023 - 540, 1023 - 530))}},
        {"spike times in two columns, which fails",
         {standin::real(2, 2, {1, 2, 3, 4}), standin::column({1}), standin::row({0, 3})}},
    };
    for (const Case& c : cases) {
        // The last two entries leave by other paths, one through a warning and one through an
        // error, so the caller's mode has to be restored on those as well as on a plain return.
        entrycall::expectTheDefaultModesResultInEveryMode(c.what, c.inputs);
    }
}

}  // namespace
