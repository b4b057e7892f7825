// The count of free 2 MiB blocks the huge-page advice is given by, read from
// texts in the form of /proc/buddyinfo.
#include <cstdint>

#include <gtest/gtest.h>

#include "host/huge_pages.hpp"

namespace {

struct Case {
    const char* what;
    const char* text;
    std::int64_t pageBytes;
    std::int64_t want;
};

TEST(HugePages, CountsTheFreeBlocksOfTwoMebibytesAndMore) {
    const Case cases[] = {
        // 4 KiB pages: orders 9 and 10 are 2 and 4 MiB; 3 + 2 * 24 + 8 + 2 * 497.
        {"two zones, 4 KiB pages",
         "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1     "
         " 1      3 \n"
         "Node 0, zone    DMA32  64964     13     16      8      7      3      2      3      0     "
         " 0     24 \n"
         "Node 0, zone   Normal 717600   1718    706    474    582    136     45     15     28     "
         " 8    497 \n",
         4096, 1 + 2 * 3 + 2 * 24 + 8 + 2 * 497},
        {"blocks below 2 MiB do not count",
         "Node 0, zone   Normal 717600   1718    706    474    582    136     45     15     28     "
         " 0      0\n",
         4096, 0},
        // 16 KiB pages: order 7 is 2 MiB, order 10 is 16 MiB.
        {"16 KiB pages", "Node 0, zone   Normal  5  4  3  2  1  0  0  2  1  0  1\n", 16384,
         2 + 2 * 1 + 8 * 1},
        {"two nodes",
         "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 1 1\nNode 1, zone Normal 0 0 0 0 0 0 0 0 0 2 0\n",
         4096, 1 + 2 + 2},
        {"no line break at the end", "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 5 0", 4096, 5},
        {"no zone in it", "nothing here\n", 4096, -1},
        {"empty", "", 4096, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::freeHugeBlocksIn(c.text, c.pageBytes), c.want) << c.what;
    }
}

TEST(HugePages, TheMarginIsAQuarterAndAtLeast64Blocks) {
    EXPECT_EQ(host::hugePageMargin(40), 64);  // an 80 MB output
    EXPECT_EQ(host::hugePageMargin(256), 64);
    EXPECT_EQ(host::hugePageMargin(2048), 512);  // 4 GiB
}

}  // namespace
