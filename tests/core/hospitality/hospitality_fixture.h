/*
 * Extends the selling fixture with three products and with helpers that build carts and read back
 * room and ticket state. Tests use the stored ids to make order lines, pass them to the tab
 * functions and then look at the rows left behind.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/selling/selling_fixture.h"
#include "foundation/db.h"
#include "hospitality/kitchen.h"
#include "hospitality/rooms.h"
#include "hospitality/tabs.h"

namespace tarvelo::testing {

// A small restaurant and guesthouse: Chips and Soda on the menu, Beef stew with only 2 portions left.
class HospitalityTest : public SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        chips = product({"Chips", 4000, 100});
        soda = product({"Soda", 2000, 100});
        stew = product({"Beef stew", 9000, 2});
    }

    CartLine dish(std::int64_t id, double qty) const {
        // Name and price come from the product's row, so a cart line always agrees with the menu.
        // The id must exist.
        const auto r = q1("SELECT name, selling_price FROM products WHERE id = ?", {id});
        return line(id, r->text("name"), qty, r->num("selling_price"));
    }
    std::vector<CartLine> chips_and_soda(double chips_qty, double soda_qty) const {
        std::vector<CartLine> cart;
        // A quantity of zero leaves the dish out altogether, so chips_and_soda(1, 0) is a one-line
        // cart.
        if (chips_qty > 0)
            cart.push_back(dish(chips, chips_qty));
        if (soda_qty > 0)
            cart.push_back(dish(soda, soda_qty));
        return cart;
    }
    static std::string room_status(std::int64_t room) {
        return q1("SELECT status FROM rooms WHERE id = ?", {room})->text("status");
    }
    static std::string ticket_items(std::int64_t ticket_id) {
        return q1("SELECT items FROM kitchen_tickets WHERE id = ?", {ticket_id})->text("items");
    }
    static std::string last_ticket_items() {
        return q1("SELECT items FROM kitchen_tickets ORDER BY id DESC LIMIT 1")->text("items");
    }

    std::int64_t chips = 0, soda = 0, stew = 0;
};

}  // namespace tarvelo::testing
