// The weighted pulse sums read the weight of a spike only when it adds a
// term: the weights of the skipped spikes (the leading run of times below
// t0 - L + 1, and the unplaced times at or below -2^31 after it), of the
// stopping spike and of the spikes after it lie here on pages that cannot
// be read, and the weights that are read on a page that can, in every
// column of an N x K weights matrix. A read of a weight that must not be
// read ends the program on SIGSEGV. The bits are compared with the plain
// loop on a copy of the weights, on every path under every strategy
// (register tiles column by column, tiles of several columns together,
// blocks, times in list order, and the automatic choice), for ascending
// trains dense and sparse and for unsorted ones.
//
// POSIX only (mmap, mprotect): on Windows the test is skipped.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "kernels/spike_currents.hpp"
#include "tests/support/bits.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/plain_loops.hpp"
#include "tests/support/spike_strategies.hpp"

namespace {

#if defined(_WIN32)

TEST(WeightReads, NeedUnreadablePages) {
    GTEST_SKIP() << "the unreadable pages are made with mmap and mprotect (POSIX)";
}

#else

using testbits::kInf;
using testbits::kNaN;
using testbits::sameBits;

// The kernel writes every element of its output, so the output starts
// holding a value that no case gives.
constexpr double kNotWritten = -12345.678;

std::int64_t pageDoubles() {
    return static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)) /
           static_cast<std::int64_t>(sizeof(double));
}

// A weights matrix of 3 pages of doubles a column (N = 3 * pageDoubles()
// rows), column-major from the start of a page: in every column the first
// and the last page cannot be read, the middle one can. Only the middle
// pages are ever written.
class GuardedWeights {
public:
    GuardedWeights(std::int64_t rows, std::int32_t cols) : rows_(rows), cols_(cols) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        bytes_ = static_cast<std::size_t>(rows * cols) * sizeof(double);
        void* at =
            mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        data_ = static_cast<double*>(at);
        for (std::int32_t c = 0; c < cols; ++c) {
            char* column = reinterpret_cast<char*>(data_ + c * rows);
            if (mprotect(column, page, PROT_NONE) != 0 ||
                mprotect(column + 2 * page, page, PROT_NONE) != 0) {
                munmap(data_, bytes_);
                data_ = nullptr;
                return;
            }
        }
    }
    ~GuardedWeights() {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    GuardedWeights(const GuardedWeights&) = delete;
    GuardedWeights& operator=(const GuardedWeights&) = delete;

    bool ready() const { return data_ != nullptr; }
    double* data() const { return data_; }
    // Copies the readable weights (rows from .. to - 1 of every column) in.
    void fill(const std::vector<double>& all, std::int64_t from, std::int64_t to) {
        for (std::int32_t c = 0; c < cols_; ++c) {
            std::copy(all.begin() + c * rows_ + from, all.begin() + c * rows_ + to,
                      data_ + c * rows_ + from);
        }
    }

private:
    std::int64_t rows_;
    std::int32_t cols_;
    double* data_ = nullptr;
    std::size_t bytes_ = 0;
};

struct Case {
    const char* what;
    std::int32_t L, K;
    bool ascending;  // the times that add ascend (else the highest first)
    std::int32_t t0;
    std::int64_t rowsPerPage;  // window rows per page of weights
    bool unplacedLead;         // unplaced times between the skipped ones and the placed ones
    bool nanStop;              // the stopping time is NaN (else t1 + 1)
    bool nonFinite;            // an infinite and a NaN weight among those read
};

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

const Case kCases[] = {
    {"dense, one column", 50, 1, true, -7, 4, false, false, false},
    {"dense, one column, an infinite and a NaN weight", 50, 1, true, 3, 4, false, true, true},
    {"dense, two columns, a waveform of several segments", 1100, 2, true, 0, 6, false, false,
     false},
    {"dense, four columns of a short waveform", 40, 4, true, 11, 4, false, true, false},
    {"dense, three columns, an infinite and a NaN weight", 47, 3, true, -20, 4, false, false, true},
    {"sparse, a long waveform, one column", 1100, 1, true, 0, 80, false, false, false},
    {"sparse, a long waveform, two columns, an infinite and a NaN weight", 1200, 2, true, -5, 80,
     false, true, true},
    {"unsorted, three columns", 30, 3, false, 2, 4, false, false, false},
    {"unsorted, an infinite and a NaN weight", 30, 2, false, -9, 4, false, true, true},
    {"dense, several segments, unplaced times after the skipped ones", 1100, 2, true, kLowest, 6,
     true, false, false},
    {"dense, four columns, unplaced times after the skipped ones", 40, 4, true, kLowest, 4, true,
     true, true},
    {"sparse, unplaced times after the skipped ones", 1100, 1, true, kLowest, 80, true, false,
     true},
    {"unsorted, unplaced times after the skipped ones", 30, 2, false, kLowest, 4, true, false,
     false},
};

// One case's times: a page of times that are skipped or unplaced (the
// last skipped one just below the skip threshold t0 - L + 1, the last
// unplaced one -2^31), a page of times that add a term (the lowest at the
// threshold, or just above -2^31 where the threshold lies below it; the
// highest in the window's last sample; in list order the highest first
// and the lowest last), then the stopping time and a page less one of
// times in the window that processing never reaches.
struct Train {
    std::vector<double> spikes;
    std::int32_t t1 = 0;
};

Train trainOf(const Case& c, std::int64_t page, std::mt19937& rng) {
    Train train;
    const std::int64_t R = c.rowsPerPage * page;
    train.t1 = static_cast<std::int32_t>(std::int64_t{c.t0} + R - 1);
    const std::int64_t A = std::int64_t{c.t0} - c.L + 1;  // the skip threshold
    const double lowestPlaced = std::max<double>(static_cast<double>(A), -2147483647.5);
    std::uniform_real_distribution<double> inWindow(lowestPlaced, train.t1 + 0.75);
    std::vector<double>& s = train.spikes;
    // The leading page: below A, and where A lies below -2^31 the second
    // half from A to -2^31 (unplaced).
    const std::int64_t skipped = c.unplacedLead ? page / 2 : page;
    for (std::int64_t i = 0; i < skipped; ++i) {
        s.push_back(static_cast<double>(A - 1000 + i * 999 / skipped) - 0.5);
    }
    s.back() = static_cast<double>(A) - 0.25;
    for (std::int64_t i = skipped; i < page; ++i) {
        s.push_back(static_cast<double>(A + (i - skipped) * (c.L - 1) / (page - skipped)));
    }
    if (c.unplacedLead) s.back() = -2147483648.0;
    // The page of times that add.
    std::vector<double> adding(static_cast<std::size_t>(page));
    for (double& t : adding) t = inWindow(rng);
    if (!c.ascending) {
        adding.front() = train.t1 + 0.75;
        adding.back() = lowestPlaced;
    } else {
        std::sort(adding.begin(), adding.end());
        adding.front() = lowestPlaced;
        adding.back() = train.t1 + 0.75;
    }
    s.insert(s.end(), adding.begin(), adding.end());
    // The stop, and times after it that would add.
    s.push_back(c.nanStop ? kNaN : static_cast<double>(std::int64_t{train.t1} + 1));
    while (static_cast<std::int64_t>(s.size()) < 3 * page) s.push_back(inWindow(rng));
    return train;
}

std::vector<double> weightedReference(const std::vector<double>& s, std::int32_t L, std::int32_t K,
                                      const std::vector<double>& h, const std::vector<double>& w,
                                      std::int32_t W, std::int32_t t0, std::int32_t t1) {
    const std::int64_t R = std::int64_t{t1} - t0 + 1;
    const auto n = static_cast<std::int32_t>(s.size());
    std::vector<double> out(static_cast<std::size_t>(R * K), 0.0);
    plain::spikeCurrents(ConstDoubleMatrix{n, 1, s.data()}, ConstDoubleMatrix{L, K, h.data()},
                         ConstDoubleMatrix{n, W, w.data()}, t0, t1,
                         DoubleMatrix{static_cast<std::int32_t>(R), K, out.data()});
    return out;
}

class WeightReadPaths : public testpaths::EveryPathAndStrategy {};

// Runs every case with one weight per spike and with one per spike and
// column, on `path` under `strategy` (or through the entry that picks the
// path and strategy itself).
void runCases(const SimdPath* path, SpikeSumStrategy strategy) {
    const std::int64_t page = pageDoubles();
    const std::int64_t N = 3 * page;
    std::mt19937 rng;
    std::uniform_real_distribution<double> value(-8.0, 8.0);
    for (const Case& c : kCases) {
        const Train train = trainOf(c, page, rng);
        ASSERT_EQ(static_cast<std::int64_t>(train.spikes.size()), N) << c.what;
        const std::int32_t t1 = train.t1;
        const std::int64_t R = std::int64_t{t1} - c.t0 + 1;
        std::vector<double> h(static_cast<std::size_t>(c.L) * c.K);
        for (double& e : h) e = value(rng);
        std::vector<std::int32_t> forms{1};
        if (c.K > 1) forms.push_back(c.K);
        for (const std::int32_t W : forms) {
            // The weights that are read (the middle page of every column),
            // NaN in the copy where they are not.
            std::vector<double> w(static_cast<std::size_t>(N * W), kNaN);
            std::uniform_real_distribution<double> weight(-2.0, 2.0);
            for (std::int32_t col = 0; col < W; ++col) {
                for (std::int64_t i = page; i < 2 * page; ++i) w[col * N + i] = weight(rng);
            }
            if (c.nonFinite) {
                w[(W - 1) * N + page + page / 3] = kInf;
                w[page + 2 * page / 3] = kNaN;
            }
            GuardedWeights guarded(N, W);
            ASSERT_TRUE(guarded.ready()) << "no pages for the weights";
            guarded.fill(w, page, 2 * page);
            std::vector<double> out(static_cast<std::size_t>(R * c.K), kNotWritten);
            const auto n = static_cast<std::int32_t>(N);
            const ConstDoubleMatrix spinds{n, 1, train.spikes.data()};
            const ConstDoubleMatrix waveforms{c.L, c.K, h.data()};
            const ConstDoubleMatrix weights{n, W, guarded.data()};
            const DoubleMatrix to{static_cast<std::int32_t>(R), c.K, out.data()};
            if (path != nullptr) {
                sumWeightedSpikeCurrentsWith(*path, strategy, spinds, waveforms, weights, c.t0, t1,
                                             to);
            } else {
                sumWeightedSpikeCurrents(spinds, waveforms, weights, c.t0, t1, to);
            }
            EXPECT_TRUE(sameBits(out, weightedReference(train.spikes, c.L, c.K, h, w, W, c.t0, t1)))
                << c.what << ", " << W << " weight column(s)";
        }
    }
}

TEST_P(WeightReadPaths, OnlyTheWeightsOfSpikesThatAddAreRead) {
    const SimdPath on = path();
    runCases(&on, strategy());
}

TEST(WeightReads, OnlyTheWeightsOfSpikesThatAddAreReadOnTheChosenPath) {
    runCases(nullptr, SpikeSumStrategy::Automatic);
}

SPIKEFOLD_ON_EVERY_PATH_AND_STRATEGY(WeightReads, WeightReadPaths);

#endif

}  // namespace
