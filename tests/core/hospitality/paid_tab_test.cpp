/*
 * Checks that close_paid_tab deletes the tab it is given and, for a room folio, marks that room as
 * needing cleaning. It answers true when it removed a tab and false when the tab was already gone.
 * The rooms and tabs are inserted straight into their tables, so no check-in or payment has to run
 * first.
 */
#include <gtest/gtest.h>

#include "foundation/db.h"
#include "hospitality/paid_tab.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using PaidTabTest = testing::InitDbTest;

std::int64_t add_room(const char* number, const char* status) {
    return *ex("INSERT INTO rooms (number, room_type, nightly_rate, status) VALUES (?, 'Single', 50000, ?)",
               {number, status});
}

// The room is a Value so that a table's tab can pass an empty one, stored as null.
std::int64_t add_tab(const char* label, const char* kind, const Value& room_id) {
    return *ex(
        "INSERT INTO open_tabs (label, tab_kind, cart, customer, room_id, opened_at) "
        "VALUES (?, ?, '[]', 'Walk-in', ?, '2025-01-31T09:00:00')",
        {label, kind, room_id});
}

TEST_F(PaidTabTest, RoomFolioGoesAndOnlyItsRoomNeedsCleaning) {
    auto room = add_room("101", "Occupied");
    auto other = add_room("102", "Occupied");
    auto tab = add_tab("Room 101 - Okello", "Room", room);
    // A second occupied room with its own folio shows that neither the delete nor the status
    // change reaches too far.
    auto other_tab = add_tab("Room 102 - Achieng", "Room", other);

    EXPECT_TRUE(close_paid_tab(tab));

    EXPECT_FALSE(q1("SELECT id FROM open_tabs WHERE id = ?", {tab}));
    EXPECT_TRUE(q1("SELECT id FROM open_tabs WHERE id = ?", {other_tab}));
    EXPECT_EQ(q1("SELECT status FROM rooms WHERE id = ?", {room})->text("status"), "Needs cleaning");
    EXPECT_EQ(q1("SELECT status FROM rooms WHERE id = ?", {other})->text("status"), "Occupied");
}

TEST_F(PaidTabTest, TableTabLeavesEveryRoomAlone) {
    auto room = add_room("101", "Occupied");
    auto tab = add_tab("Table 4", "Table", Value());

    EXPECT_TRUE(close_paid_tab(tab));

    EXPECT_FALSE(q1("SELECT id FROM open_tabs WHERE id = ?", {tab}));
    EXPECT_EQ(q1("SELECT status FROM rooms WHERE id = ?", {room})->text("status"), "Occupied");
}

TEST_F(PaidTabTest, TabAlreadyGoneChangesNothing) {
    auto room = add_room("101", "Occupied");
    auto tab = add_tab("Room 101 - Okello", "Room", room);
    // With the tab gone there is no folio left to close, so the room must keep its status.
    ex("DELETE FROM open_tabs WHERE id = ?", {tab});

    EXPECT_FALSE(close_paid_tab(tab));
    EXPECT_EQ(q1("SELECT status FROM rooms WHERE id = ?", {room})->text("status"), "Occupied");
}

}  // namespace
}  // namespace tarvelo
