/*
 * Checks how rooms are added, listed, checked into and freed, including how typed rates and nights
 * are read. check_in opens a folio, which is a tab tied to the room, and occupies the room; paying
 * the folio leaves the room needing cleaning, and free_room makes it vacant again. Refusals arrive
 * as UserError, and the tests compare their text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hospitality/hospitality_fixture.h"
#include "foundation/errors.h"

namespace tarvelo::testing {
namespace {

using RoomsTest = HospitalityTest;

// Turns a refusal into text that can be compared. Only UserError is caught, so any other exception
// still fails the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "no error";
}

// A rate as the front desk types it: "150,000" is never stored as 0.
TEST_F(RoomsTest, NightlyRatesAsTyped) {
    struct Case {
        Value typed;
        std::string stored;  // the stored rate, or the refusal
    };
    // Commas are dropped as thousands separators, so "1,250,000.50" becomes 1250000.5.
    // "150.000,00" is refused, since dropping its comma would leave 150. An empty or missing rate
    // means 0, and 1e13 is a readable number but over the limit.
    const std::vector<Case> cases = {
        {Value("150,000"), "150000"},
        {Value(" 80000 "), "80000"},
        {Value("1,250,000.50"), "1250000.5"},
        {Value(""), "0"},
        {Value(), "0"},
        {Value(65000), "65000"},
        {Value("abc"), "The nightly rate must be an amount, for example 150,000."},
        {Value("150.000,00"), "The nightly rate must be an amount, for example 150,000."},
        {Value("-5000"), "The nightly rate cannot be below 0."},
        {Value("1e13"), "The nightly rate is too large."},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Counts up on refused rows too, so the ten rows use the numbers 1 to 10.
        const std::string number = std::to_string(++n);
        std::string got;
        // The stored rate and the refusal end in the same string, so one comparison covers both
        // outcomes.
        try {
            const auto id = add_room(number, "Double", c.typed);
            got = number_text(get_room(id)->num("nightly_rate"));
        } catch (const UserError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.stored) << c.typed.text();
    }
    // Room 1 exists from the first row above.
    EXPECT_EQ(error_of([] { add_room("1", "Twin", Value("1")); }), "Room 1 already exists.");
    EXPECT_EQ(error_of([] { add_room("  ", "Twin", Value("1")); }), "Type the room number first.");
    const auto fresh = get_room(add_room("12", "", Value("1")));
    EXPECT_EQ(fresh->text("status"), "Vacant");
    EXPECT_EQ(fresh->integer("active"), 1);
}

TEST_F(RoomsTest, RoomsAreListedByNumberAsText) {
    add_room("2", "Single", Value("1"));
    add_room("10", "Double", Value("1"));
    const auto gone = add_room("3", "Suite", Value("1"));
    ex("UPDATE rooms SET active = 0 WHERE id = ?", {gone});
    std::vector<std::string> numbers;
    for (const auto& r : list_rooms())
        numbers.push_back(r.text("number"));
    // Text order puts "10" before "2", because the character 1 sorts before 2. The inactive room 3
    // is left out by default.
    EXPECT_EQ(numbers, (std::vector<std::string>{"10", "2"}));
    EXPECT_EQ(list_rooms(false).size(), 3u);
}

TEST_F(RoomsTest, NightsAsTyped) {
    struct Case {
        Value nights;
        int charged;
    };
    // Fractions are cut off, so 2.7 nights are charged as 2. Anything unreadable, missing or below
    // 1 is charged as one night, and 3650 is the upper limit.
    const std::vector<Case> cases = {{Value(3), 3},     {Value("2.7"), 2},      {Value(0), 1},
                                     {Value("abc"), 1}, {Value(""), 1},         {Value(), 1},
                                     {Value(-4), 1},    {Value("1,000"), 1000}, {Value(1e9), 3650}};
    int n = 100;
    for (const auto& c : cases) {
        // Each case gets a room of its own, since a check-in leaves the room occupied.
        const auto room = add_room(std::to_string(++n), "Double", Value("50,000"));
        const auto tab = get_tab(check_in(room, "Okello", c.nights));
        ASSERT_TRUE(tab) << c.nights.text();
        ASSERT_EQ(tab->items.size(), 1u);
        const auto& line = tab->items[0];
        EXPECT_EQ(line.product_name,
                  "Room " + std::to_string(n) + " - Double (" + std::to_string(c.charged) + " night(s))");
        EXPECT_DOUBLE_EQ(line.qty, c.charged);
        EXPECT_DOUBLE_EQ(tab->total, 50000.0 * c.charged);
    }
}

TEST_F(RoomsTest, CheckInOpensAFolioThatCarriesNoStock) {
    const auto room = add_room("101", "Double", Value("150,000"));
    const auto tab = get_tab(check_in(room, "  ", 2, "Brian"));
    EXPECT_EQ(tab->label, "Room 101 - Guest");
    EXPECT_EQ(tab->tab_kind, "Room");
    EXPECT_EQ(tab->customer, "Guest");
    EXPECT_EQ(tab->staff, "Brian");
    EXPECT_EQ(tab->room_id, room);
    const auto& line = tab->items.at(0);
    // The line for the nights names no product, so there is no stock for it to draw on.
    EXPECT_FALSE(line.product_id);
    EXPECT_EQ(line.unit, "night");
    EXPECT_DOUBLE_EQ(line.unit_price, 150000);
    EXPECT_DOUBLE_EQ(line.line_total, 300000);
    EXPECT_FALSE(line.vat_applicable);
    EXPECT_EQ(room_status(room), "Occupied");
    EXPECT_EQ(error_of([] { check_in(999, "X", 1); }), "Room not found.");
}

// A room through its life: each step and the status it leaves.
TEST_F(RoomsTest, RoomStateMachine) {
    const auto room = add_room("101", "Double", Value("50,000"));
    // Shared by the steps below: a check-in sets it, and the payment and the discard use it.
    std::int64_t tab = 0;
    struct Step {
        const char* what;
        std::function<std::string()> act;  // "" or the refusal
        std::string status;
    };
    auto run = [](const std::function<void()>& f) {
        const std::string e = error_of(f);
        return e == "no error" ? std::string() : e;
    };
    // The steps must run in this order, each starting from the status the last one left. A room
    // that needs cleaning can still be checked into. Discarding a folio leaves the room occupied,
    // and free_room then works because no open folio holds it back.
    const std::vector<Step> steps = {
        {"added", [] { return std::string(); }, "Vacant"},
        {"checked in", [&] { return run([&] { tab = check_in(room, "Okello", 2); }); }, "Occupied"},
        {"checked in twice", [&] { return run([&] { check_in(room, "Achieng", 1); }); }, "Occupied"},
        {"freed while its folio is open", [&] { return run([&] { free_room(room); }); }, "Occupied"},
        {"folio paid", [&] { return run([&] { settle_tab(tab, "Cash", 100000, "Sarah"); }); }, "Needs cleaning"},
        {"checked in while it needs cleaning", [&] { return run([&] { tab = check_in(room, "Achieng", 1); }); },
         "Occupied"},
        {"its folio discarded: occupied, no folio", [&] { return run([&] { delete_tab(tab); }); }, "Occupied"},
        {"freed", [&] { return run([&] { free_room(room); }); }, "Vacant"},
        {"checked in once more", [&] { return run([&] { tab = check_in(room, "Kato", 1); }); }, "Occupied"},
    };
    // Matched to the steps by position, so a step added above needs an entry here at the same
    // place.
    const std::vector<std::string> refusals = {"",
                                               "",
                                               "That room is already occupied.",
                                               "Room 101 still has an open folio - take its payment at the till first.",
                                               "",
                                               "",
                                               "",
                                               "",
                                               ""};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].act(), refusals[i]) << steps[i].what;
        EXPECT_EQ(room_status(room), steps[i].status) << steps[i].what;
    }
    // Okello's folio was paid and Achieng's discarded, which leaves Kato's tab open and a single
    // sale.
    EXPECT_EQ(count("open_tabs"), 1);
    EXPECT_EQ(count("sales"), 1);
    EXPECT_EQ(error_of([] { free_room(999); }), "Room not found.");
}

}  // namespace
}  // namespace tarvelo::testing
