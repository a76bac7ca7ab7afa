// The reference tables' one reader, on the shapes of line the fixtures hold.
#include <gtest/gtest.h>

#include "reference_table.h"

#include <stdio.h>

// Each line is parsed into a fresh Row, so nothing carries over from one case to the next.
TEST(ReferenceTable, NameWordsThenOnlyNumbers)
{
    struct Case {
        const char *line;
        bool parses;
        const char *name;
        std::vector<double> values;
    } cases[] = {
        {"Moon            2415020.50  273.8085412   1.0953889", true, "Moon", {2415020.5, 273.8085412, 1.0953889}},
        {"Sidereal Time   2415020.50  100.1882975", true, "Sidereal Time", {2415020.5, 100.1882975}},
        {"Ecl. Obl.\t23.4392911\t-0.0013", true, "Ecl. Obl.", {23.4392911, -0.0013}},
        {"2415020.5 1e-3 -2", true, "2415020.5", {1e-3, -2}}, // a leading number is the name
        {"Io 2451180.5 0.72 north", false, "", {}},           // a word after the numbers
        {"Moon", false, "", {}},                              // no numbers
        {"", false, "", {}},
    };
    for (const Case &c : cases) {
        reftable::Row row;
        EXPECT_EQ(reftable::parseRow(c.line, &row), c.parses) << c.line;
        // For a rejected line only the return value is checked; the empty name and values in those
        // cases are never compared.
        if (!c.parses)
            continue;
        EXPECT_EQ(row.name, c.name) << c.line;
        // Doubles are compared exactly, so the parsed text must give the same double as the
        // literal.
        EXPECT_EQ(row.values, c.values) << c.line;
    }
}

TEST(ReferenceTable, RowsSkipCommentsAndBlanksButKeepMalformedLines)
{
    const std::string path = "reference_table_test.txt";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Six lines, three rows: the comment, the empty line and the blanks-only line drop out, and
    // Mercury's line ends in CRLF.
    fputs("# made by a reference program\n\nMercury 1.5 2.5\r\n   \nVenus 3 x\nMars 4\n", f);
    fclose(f);
    const std::vector<reftable::Row> rows = reftable::readRows(path);
    // Removed before the assertions, since a failed ASSERT_EQ returns at once and would leave the
    // file behind.
    remove(path.c_str());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Mercury");
    EXPECT_EQ(rows[0].values, (std::vector<double>{1.5, 2.5}));
    // "Venus 3 x" still takes its place in the list, but without the 3.
    EXPECT_TRUE(rows[1].values.empty());
    EXPECT_EQ(rows[2].name, "Mars");
    EXPECT_EQ(rows[2].values, (std::vector<double>{4}));
    EXPECT_TRUE(reftable::readRows("no/such/table.txt").empty());
}
