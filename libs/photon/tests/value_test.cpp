/*
 * Pins the contract of the decoded value type: its size, copy and move behaviour, equality, and
 * what accessors return for the wrong kind. Further tests cover the ordered parameter table and
 * the conversion of numeric lists to doubles.
 */
#include "tq/photon/value.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tq::photon {
namespace {

using V = PhotonValue;

TEST(PhotonValue, NodeStaysSmall) {
    // Text, arrays and maps have to live outside the node to fit this size; a larger payload
    // member would grow every element of every decoded array.
    EXPECT_EQ(sizeof(PhotonValue), 16u);
    EXPECT_LE(sizeof(PhotonPair), 32u);
}

TEST(PhotonValue, CopiesAreDeepAndMovesEmptyTheSource) {
    std::vector<V> inner{V::make_string("text"), V::make_bytes(std::vector<std::uint8_t>{1, 2})};
    PhotonMessage nested;
    nested.kind = MessageKind::Event;
    nested.code = 3;
    nested.parameters.set(1, V::make_array(std::move(inner)));
    // Nests a map, a message, an array, a text and bytes, so one copy has to pass through each
    // owning kind.
    V original = V::make_map({{V::make_int(1), V::make_message(nested)}});

    V copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy.as_map().data(), original.as_map().data());

    V moved = std::move(copy);
    EXPECT_EQ(moved, original);
    EXPECT_TRUE(copy.is(PhotonTag::Null));  // NOLINT: the moved-from state is part of the contract

    moved = original;  // assignment over an owning value
    EXPECT_EQ(moved, original);
    moved = V::make_long(5);
    EXPECT_EQ(moved.as_long(), 5);
}

// A wrong-kind read gives the same result as a real zero or empty value, so a caller that must
// tell them apart has to check the tag first.
TEST(PhotonValue, WrongKindAccessorsGiveEmptyResults) {
    V text = V::make_string("abc");
    EXPECT_EQ(text.as_int(), 0);
    EXPECT_TRUE(text.as_bytes().empty());
    EXPECT_TRUE(text.as_array().empty());
    EXPECT_TRUE(text.as_map().empty());
    EXPECT_TRUE(text.as_message().parameters.empty());
    EXPECT_EQ(V::make_int(4).as_string(), "");
    EXPECT_EQ(V::make_string("").as_string(), "");
}

TEST(PhotonValue, EqualityComparesKindAndBits) {
    EXPECT_NE(V::make_int(1), V::make_long(1));
    // A NaN never equals itself under floating-point comparison, and 0.0 equals -0.0; comparing
    // the bits reverses both answers.
    EXPECT_EQ(V::make_double(std::nan("")), V::make_double(std::nan("")));
    EXPECT_NE(V::make_float(0.0f), V::make_float(-0.0f));
    EXPECT_NE(V::make_array({V::make_null()}), V::make_array(std::vector<V>{}));
}

TEST(PhotonValue, TagNamesFollowTheTagOrder) {
    // Fixes the last tag's number, so a tag inserted before it fails here and points to the name
    // lookup, which must stay in step.
    EXPECT_EQ(static_cast<int>(PhotonTag::Message), 12);
    EXPECT_EQ(photon_tag_name(PhotonTag::Null), "null");
    EXPECT_EQ(photon_tag_name(PhotonTag::Long), "long");
    EXPECT_EQ(photon_tag_name(PhotonTag::Bytes), "bytes");
    EXPECT_EQ(photon_tag_name(PhotonTag::Message), "message");
}

TEST(ParameterMap, KeepsKeysAscendingAndReplaces) {
    ParameterMap table;
    table.set(9, V::make_int(1));
    table.set(2, V::make_int(2));
    table.set(5, V::make_int(3));
    // Setting key 2 again replaces its value, 2 becoming 4, without adding a second entry.
    table.set(2, V::make_int(4));
    std::vector<int> keys;
    for (const Parameter& p : table)
        keys.push_back(p.key);
    EXPECT_EQ(keys, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(table.find(2)->as_int(), 4);
    EXPECT_EQ(table.find(7), nullptr);
}

TEST(ValueAsNumbers, NumericListsOnly) {
    auto numbers =
        value_as_numbers(V::make_array({V::make_byte(200), V::make_short(-3), V::make_float(1.5f)}));
    EXPECT_EQ(numbers, (std::vector<double>{200, -3, 1.5}));
    // -9000000000 does not fit in 32 bits but is exact as a double, so a narrowing conversion on
    // the way would show.
    auto all_kinds =
        value_as_numbers(V::make_array({V::make_int(-7), V::make_long(-9000000000), V::make_double(0.25)}));
    EXPECT_EQ(all_kinds, (std::vector<double>{-7, -9000000000.0, 0.25}));
    // One non-numeric element rejects the whole list instead of being skipped, and a bool does not
    // count as a number.
    EXPECT_EQ(value_as_numbers(V::make_array({V::make_byte(1), V::make_string("x")})), std::nullopt);
    EXPECT_EQ(value_as_numbers(V::make_array({V::make_bool(true)})), std::nullopt);
    EXPECT_EQ(value_as_numbers(V::make_long(3)), std::nullopt);
    // An empty list is still a list: the result is an empty vector, unlike the nullopt for a lone
    // number above.
    EXPECT_EQ(value_as_numbers(V::make_bytes({})), std::vector<double>{});
    EXPECT_EQ(value_as_numbers(V::make_array(std::vector<V>{})), std::vector<double>{});
    EXPECT_EQ(value_as_numbers(V::make_bytes(std::vector<std::uint8_t>{0, 255})),
              (std::vector<double>{0, 255}));
}

}  // namespace
}  // namespace tq::photon
