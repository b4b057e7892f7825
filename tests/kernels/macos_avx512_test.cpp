// The rule that decides the AVX-512 path on macOS (kernels/macos_avx512.hpp),
// on every platform: macOS 12.2 or later, read from kern.osproductversion's
// text, and hw.optional.avx512f = 1, besides the CPU's own flag. Off the
// Mac the CPU's flag alone decides.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "kernels/macos_avx512.hpp"

namespace {

using Sysctl = MacosAvx512Sysctl;

struct RuleCase {
    const char* what;
    const char* version;  // kern.osproductversion's text; null: not read
    Sysctl sysctl;        // hw.optional.avx512f
    bool cpu;             // the CPU's AVX-512F flag
    bool usable;
};

// A case prints as its description.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.what;
}

class MacosAvx512Rule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MacosAvx512Rule, TakesThePathOnlyFrom12Point2WithTheOsSaying1) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(avx512UsableOnMacos(parseMacosVersion(c.version), c.sysctl, c.cpu), c.usable)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Macos, MacosAvx512Rule,
    ::testing::Values(
        // The versions, with the OS saying 1 and the CPU having the flag.
        RuleCase{"10.15.5, before the faulty kernels", "10.15.5", Sysctl::One, true, false},
        RuleCase{"10.15.6, the first faulty kernel", "10.15.6", Sysctl::One, true, false},
        RuleCase{"10.16, what compatibility mode reads", "10.16", Sysctl::One, true, false},
        RuleCase{"11.0", "11.0", Sysctl::One, true, false},
        RuleCase{"11.7.10", "11.7.10", Sysctl::One, true, false},
        RuleCase{"12.0.1", "12.0.1", Sysctl::One, true, false},
        RuleCase{"12.1, the last faulty kernel", "12.1", Sysctl::One, true, false},
        RuleCase{"12.1.1, a patch of 12.1", "12.1.1", Sysctl::One, true, false},
        RuleCase{"12.1.99, a late patch of 12.1", "12.1.99", Sysctl::One, true, false},
        RuleCase{"12.2, the first fixed kernel", "12.2", Sysctl::One, true, true},
        RuleCase{"12.2.0", "12.2.0", Sysctl::One, true, true},
        RuleCase{"12.2.1", "12.2.1", Sysctl::One, true, true},
        RuleCase{"12.7.6", "12.7.6", Sysctl::One, true, true},
        RuleCase{"12.10, a minor past 9", "12.10", Sysctl::One, true, true},
        RuleCase{"13 alone", "13", Sysctl::One, true, true},
        RuleCase{"13.0", "13.0", Sysctl::One, true, true},
        RuleCase{"14.4.1", "14.4.1", Sysctl::One, true, true},
        RuleCase{"15.0", "15.0", Sysctl::One, true, true},
        RuleCase{"26.0, a later numbering", "26.0", Sysctl::One, true, true},
        // The sysctl on a fixed kernel.
        RuleCase{"12.2, sysctl absent", "12.2", Sysctl::Absent, true, false},
        RuleCase{"12.2, sysctl 0", "12.2", Sysctl::Zero, true, false},
        RuleCase{"15.0, sysctl absent", "15.0", Sysctl::Absent, true, false},
        RuleCase{"15.0, sysctl 0", "15.0", Sysctl::Zero, true, false},
        // The CPU's flag: the OS's word alone is not enough.
        RuleCase{"12.2, CPU flag off", "12.2", Sysctl::One, false, false},
        RuleCase{"15.0, CPU flag off", "15.0", Sysctl::One, false, false},
        RuleCase{"11.0, sysctl 0, CPU flag off", "11.0", Sysctl::Zero, false, false},
        // A version that cannot be read, or not as a version: no AVX-512.
        RuleCase{"version not read", nullptr, Sysctl::One, true, false},
        RuleCase{"version empty", "", Sysctl::One, true, false},
        RuleCase{"version not a number", "Sonoma", Sysctl::One, true, false},
        RuleCase{"version with a trailing dot", "13.", Sysctl::One, true, false},
        RuleCase{"version with a leading dot", ".13", Sysctl::One, true, false},
        RuleCase{"version with two dots together", "13..1", Sysctl::One, true, false},
        RuleCase{"version of four numbers", "13.1.2.3", Sysctl::One, true, false},
        RuleCase{"version with text after it", "13.1 beta", Sysctl::One, true, false},
        RuleCase{"version with a sign", "+13.1", Sysctl::One, true, false},
        RuleCase{"version with a number of 7 digits", "1300000.1", Sysctl::One, true, false},
        RuleCase{"version with a newline", "13.1\n", Sysctl::One, true, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        std::string name;
        for (const char* at = info.param.what; *at != '\0'; ++at) {
            const char ch = *at;
            const bool keep =
                (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
            name += keep ? ch : '_';
        }
        return name;
    });

// The numbers of a version that parses, a missing minor or patch as 0.
TEST(MacosVersionText, GivesItsThreeNumbers) {
    const struct {
        const char* text;
        int major, minor, patch;
    } cases[] = {{"12.2.1", 12, 2, 1},   {"12.2", 12, 2, 0},   {"13", 13, 0, 0},
                 {"10.15.6", 10, 15, 6}, {"012.02", 12, 2, 0}, {"999999.0.7", 999999, 0, 7}};
    for (const auto& c : cases) {
        const MacosVersion version = parseMacosVersion(c.text);
        EXPECT_TRUE(version.known) << c.text;
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
        EXPECT_EQ(version.patch, c.patch) << c.text;
    }
    // An unknown version is not taken as 0.0.0 by mistake: it is refused
    // whatever its numbers would say.
    MacosVersion unknown;
    unknown.major = 15;
    EXPECT_FALSE(avx512UsableOnMacos(unknown, Sysctl::One, true));
}

// What the path table asks: off the Mac the CPU's flag alone; on the Mac
// never more than the flag, and what this OS answers in the rule.
TEST(MacosAvx512Here, FollowsTheCpuFlagOffTheMac) {
    EXPECT_FALSE(avx512UsableHere(false));
#if defined(__APPLE__)
    static_cast<void>(avx512UsableHere(true));  // reads the OS's answers; any result
#else
    EXPECT_TRUE(avx512UsableHere(true));
#endif
}

}  // namespace
