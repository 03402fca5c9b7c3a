/*
 * These tests write a business type into the settings and check what the rest of the program then
 * derives from it: the trade tests, the default item kind and the set of feature flags. Flags are
 * compared as whole sets, so a flag that is wrongly on fails a case just as a missing one does.
 * The folding of old type names is checked apart, since it takes the name as an argument and needs
 * no setting.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/settings.h"
#include "foundation/trades.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class Trades : public testing::InitDbTest {};

// Reduces the name-to-bool pairs to the names that are on. Being a set, the result compares equal
// whatever order features() lists them in.
std::set<std::string> on_flags() {
    std::set<std::string> out;
    for (const auto& [name, on] : features())
        if (on)
            out.insert(name);
    return out;
}

// The twelve flags that every business type in the table below has on.
const std::set<std::string> ALWAYS = {"pos",     "audit",   "taxes",   "users",    "backup",   "cashup",
                                      "balance", "debtors", "reports", "expenses", "invoices", "customers"};

std::set<std::string> always_and(std::initializer_list<std::string> more) {
    // Works on a copy, so ALWAYS stays the same for the next case. A name that is already in it is
    // simply not added twice.
    std::set<std::string> out = ALWAYS;
    out.insert(more.begin(), more.end());
    return out;
}

TEST_F(Trades, EachBusinessTypeGetsItsTradeTestsAndFlags) {
    struct Case {
        const char* type;
        bool pharmacy, restaurant, salon, hotel, service;
        const char* kind;
        std::set<std::string> flags;
    } cases[] = {
        {"Pharmacy", true, false, false, false, false, "Product",
         always_and({"alerts", "expiry", "barcode", "steward", "inventory", "stocktake", "suppliers"})},
        {"Clinic / Health Centre", true, false, false, false, false, "Product",
         always_and({"alerts", "expiry", "barcode", "steward", "inventory", "stocktake", "suppliers"})},
        {"General Retail", false, false, false, false, false, "Product",
         always_and({"alerts", "barcode", "inventory", "stocktake", "suppliers"})},
        {"Supermarket / Grocery", false, false, false, false, false, "Product",
         always_and({"alerts", "expiry", "barcode", "inventory", "stocktake", "suppliers"})},
        {"Restaurant / Bar", false, true, false, false, true, "Service",
         always_and({"alerts", "expiry", "tables", "services", "inventory", "stocktake", "suppliers"})},
        // Never folded: a restaurant by its trade test, but retail by its flags.
        {"Bar / Nightclub", false, true, false, false, true, "Service",
         always_and({"alerts", "barcode", "inventory", "stocktake", "suppliers"})},
        {"Salon / Barbershop", false, false, true, false, true, "Service", always_and({"services", "commission"})},
        {"Hotel / Guesthouse", false, false, false, true, true, "Service",
         always_and({"rooms", "alerts", "tables", "services", "inventory", "stocktake", "suppliers"})},
        {"Mobile Money / Agent Banking", false, false, false, false, false, "Product", always_and({"agency"})},
        {"", false, false, false, false, false, "Product",
         always_and({"alerts", "barcode", "inventory", "stocktake", "suppliers"})},
        {"pharmacy", false, false, false, false, false, "Product",  // case counts
         always_and({"alerts", "barcode", "inventory", "stocktake", "suppliers"})},
    };
    for (const auto& c : cases) {
        // Each pass overwrites the type set by the pass before, so the results must follow the
        // current setting. An answer kept from an earlier type would fail here.
        set_setting("business_type", c.type);
        EXPECT_EQ(is_pharmacy(), c.pharmacy) << c.type;
        EXPECT_EQ(is_restaurant(), c.restaurant) << c.type;
        EXPECT_EQ(is_salon(), c.salon) << c.type;
        EXPECT_EQ(is_hotel(), c.hotel) << c.type;
        EXPECT_EQ(is_service_business(), c.service) << c.type;
        EXPECT_EQ(default_item_kind(), c.kind) << c.type;
        EXPECT_EQ(on_flags(), c.flags) << c.type;
        // features() must list every known flag, including those that are off. The set comparison
        // above cannot see a missing entry, because on_flags() drops the false ones.
        EXPECT_EQ(features().size(), FEATURE_NAMES.size()) << c.type;
    }
}

TEST_F(Trades, AdvancedFeaturesTurnsEveryFlagOnButLeavesTradeTestsAlone) {
    set_setting("business_type", "Salon / Barbershop");
    set_setting("advanced_features", "1");
    EXPECT_EQ(on_flags().size(), FEATURE_NAMES.size());
    EXPECT_TRUE(is_salon());
    EXPECT_FALSE(is_pharmacy());
    // Turning the setting off brings back the salon's own set, the twelve common flags plus two,
    // so the override leaves nothing behind.
    set_setting("advanced_features", "0");
    EXPECT_EQ(on_flags(), always_and({"services", "commission"}));
}

TEST_F(Trades, OldBusinessTypesFoldToCurrentOnes) {
    // The last two pairs come back unchanged: a name outside the fold list is returned as it is,
    // and matching respects case, so "bar / nightclub" is not folded though "Bar / Nightclub" is.
    const std::pair<const char*, const char*> folds[] = {
        {"Pharmacy / Drug Store", "Pharmacy / Clinic"},
        {"Clinic / Health Centre", "Pharmacy / Clinic"},
        {"Restaurant / Café", "Restaurant / Bar"},
        {"Bar / Nightclub", "Restaurant / Bar"},
        {"Hardware Store", "General Retail"},
        {"Electronics Shop", "General Retail"},
        {"Wholesale / Distribution", "General Retail"},
        {"School / Training Centre", "General Retail"},
        {"Pharmacy", "Pharmacy"},
        {"bar / nightclub", "bar / nightclub"},
    };
    for (const auto& [from, to] : folds)
        EXPECT_EQ(fold_business_type(from), to) << from;
}

}  // namespace
}  // namespace tarvelo
