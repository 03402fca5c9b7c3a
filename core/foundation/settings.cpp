#include "foundation/settings.h"

#include <map>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/routing.h"

namespace tarvelo {
namespace {

struct CacheEntry {
    std::optional<std::string> value;  // nullopt: the main till has no such key
    SteadyClock::time_point stored;    // steady: a clock set back must not keep a stale value alive
};

// Screens on several threads read settings; the map itself needs a lock even where the values are plain.
std::mutex g_cache_mutex;
std::map<std::string, CacheEntry, std::less<>> g_cache;

std::optional<std::string> read_setting(std::string_view key) {
    auto row = q1("SELECT value FROM settings WHERE key = ?", {key});
    if (!row)
        return std::nullopt;
    return (*row)["value"].is_null() ? std::optional<std::string>(std::string()) : row->text("value");
}

void remember(std::string_view key, std::optional<std::string> value) {
    std::lock_guard lock(g_cache_mutex);
    g_cache.insert_or_assign(std::string(key), CacheEntry{std::move(value), steady_now()});
}

}  // namespace

std::optional<std::string> get_setting(std::string_view key) {
    if (!is_client())
        return read_setting(key);
    {
        std::lock_guard lock(g_cache_mutex);
        auto it = g_cache.find(key);
        if (it != g_cache.end()) {
            std::chrono::duration<double> age = steady_now() - it->second.stored;
            if (age.count() < SETTINGS_CACHE_TTL_SECONDS)
                return it->second.value;
        }
    }
    auto value = read_setting(key);  // a failed read throws before the cache is touched
    remember(key, value);
    return value;
}

std::string get_setting(std::string_view key, std::string_view fallback) {
    auto v = get_setting(key);
    return v ? *v : std::string(fallback);
}

void set_setting(std::string_view key, const Value& value) {
    std::string text = value.text();
    remember(key, text);
    ex("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
       {key, text});
}

void clear_settings_cache() {
    std::lock_guard lock(g_cache_mutex);
    g_cache.clear();
}

}  // namespace tarvelo
