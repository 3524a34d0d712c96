/*
 * Forwards each read and write to the settings store of the current runtime. The store is looked
 * up afresh on every call and no reference to it is kept here, so calls follow whichever runtime
 * is current. Only saving adds behaviour of its own: it logs a failure.
 */
#include "core/GameStorage.h"

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SettingsStore.h"

namespace {

engine::SettingsStore& Store() { return engine::Runtime::Current().Settings(); }

} // namespace

std::string GameStorage::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}

void GameStorage::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }

std::int32_t GameStorage::GetInt(std::string_view key, std::int32_t defaultValue) {
    return Store().GetInt(key, defaultValue);
}

void GameStorage::SetInt(std::string_view key, std::int32_t value) { Store().SetInt(key, value); }

float GameStorage::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }

void GameStorage::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }

bool GameStorage::HasKey(std::string_view key) { return Store().HasKey(key); }

void GameStorage::DeleteKey(std::string_view key) { Store().DeleteKey(key); }

void GameStorage::DeleteAll() { Store().DeleteAll(); }

// The status is passed on after logging, so a caller that ignores it still leaves a trace of the
// failure in the log.
engine::Status GameStorage::Save() {
    auto saved = Store().Save();
    if (!saved) {
        engine::Log::Error("[GameStorage] Saving the settings failed: " + saved.Error() +
                           "; the values stay in memory for this run");
    }
    return saved;
}
