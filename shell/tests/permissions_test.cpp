/*
 * Checks that a command call is decided by its exact name, the calling window and whether the page
 * is one of the program's own. A granted call yields scope numbers, which are the link between the
 * two tests: check returns them, and admits looks them up in scopes to decide on a URL.
 */
#include <gtest/gtest.h>

#include "tq/shell/permissions.hpp"

namespace {

using namespace tq::shell;

TEST(Permissions, OnlyTheListedWindowOfOwnPagesMayCall) {
    PermissionSet set;
    set.commands["save_text_file"] = {PermissionEntry{true, {"main"}, 0}};
    set.commands["plugin:opener|open_url"] = {PermissionEntry{true, {"main"}, 1},
                                              PermissionEntry{true, {"main"}, 7}};
    EXPECT_TRUE(set.check("save_text_file", "main", true));
    EXPECT_EQ(set.check("save_text_file", "overlay", true).error(),
              "save_text_file not allowed on window overlay");
    EXPECT_FALSE(set.check("save_text_file", "main", false));
    EXPECT_EQ(set.check("Save_text_file", "main", true).error(), "Command Save_text_file not found");
    // Both entries match main, so the result joins their scope numbers in entry order.
    EXPECT_EQ(set.check("plugin:opener|open_url", "main", true).value(), (std::vector<int>{1, 7}));
}

TEST(Permissions, ScopesAdmitOnlyTheirPatterns) {
    PermissionSet set;
    set.scopes[1].allow.push_back(*UrlPattern::compile("https://api.example.com/desktop/discord*"));
    set.scopes[7].allow.push_back(*UrlPattern::compile("https://github.com/*"));
    auto url = *parse_url("https://github.com/x/y/releases");
    EXPECT_TRUE(set.admits({1, 7}, url));
    // One admitting scope is enough: 7 let the URL in above, and 1 alone does not.
    EXPECT_FALSE(set.admits({1}, url));
    EXPECT_FALSE(set.admits({1, 7}, *parse_url("https://evil.example/")));
}

}  // namespace
