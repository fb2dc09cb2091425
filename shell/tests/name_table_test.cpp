/*
 * Checks that a table of named values finds an entry by its whole name, case included, and ends
 * the program when a name is added twice.
 */
#include "tq/shell/name_table.hpp"

#include <gtest/gtest.h>

namespace {

using tq::shell::NameTable;

TEST(NameTable, FindsAnEntryByItsExactNameOnly) {
    NameTable<int> table;
    table.add("plugin:window|show", 1);
    table.add("plugin:window|show_all", 2);
    ASSERT_NE(table.find("plugin:window|show"), nullptr);
    EXPECT_EQ(*table.find("plugin:window|show"), 1);
    EXPECT_EQ(*table.find("plugin:window|show_all"), 2);
    EXPECT_EQ(table.find("plugin:window|Show"), nullptr);
    EXPECT_EQ(table.find("plugin:window|sho"), nullptr);
    EXPECT_EQ(table.find("plugin:window"), nullptr);
    EXPECT_EQ(table.size(), 2u);
}

TEST(NameTable, ANameRegisteredTwiceStopsTheProgramNamingIt) {
    NameTable<int> table;
    table.add("save_text_file", 1);
    // The statement runs in a child process, whose stderr must match the text.
    EXPECT_DEATH(table.add("save_text_file", 2), "command save_text_file is registered twice");
}

}  // namespace
