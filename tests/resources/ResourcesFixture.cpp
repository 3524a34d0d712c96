/*
 * Builds the small world the resource tests run in and takes it down again. Much of the state is
 * static (the GameMgr registry, GameConfig, LogMgr, the atlas service, translations, the installed
 * package), so it is reset both before and after a test. Tests then put a table in place with
 * Initialise, subscribe with Watch and read back posts and log lines.
 */
#include "tests/resources/ResourcesFixture.h"

#include <gtest/gtest.h>

#include "core/GameConfig.h"
#include "core/GameMgr.h"
#include "core/INotificationCentre.h"
#include "core/LogMgr.h"
#include "core/NotificationCentre.h"
#include "engine/Log.h"
#include "engine/render/SpriteAtlasService.h"
#include "platform/assets/AssetPackage.h"
#include "platform/l10n/LocalizationManager.h"
#include "resources/FontMgr.h"
#include "resources/ResMgr.h"

namespace resources_test {

// The values go in as they are, without JSON escaping, so they must not contain quotes or
// backslashes.
std::string Record(std::string_view name, std::string_view ex, std::string_view dir, bool uiAtlas) {
    return R"({"Name":")" + std::string(name) + R"(","Ex":")" + std::string(ex) + R"(","Dir":")" + std::string(dir) +
           R"(","UIAtlas":)" + (uiAtlas ? "true" : "false") + "}";
}

std::string Table(const std::vector<std::string>& records) {
    std::string table = "[";
    for (const auto& record : records) {
        // The opening bracket makes the size 1, so a comma is added from the second record on. No
        // records give "[]".
        if (table.size() > 1) {
            table += ",";
        }
        table += record;
    }
    return table + "]";
}

ResourcesFixture::ResourcesFixture() {
    engine::Log::SetConsoleEnabled(false);
    GameMgr::ResetClassState();
    GameConfig::ResetClassState();
    LogMgr::ResetClassState();
    engine::SpriteAtlasService::Reset();
    platform::l10n::LocalizationManager::Reset();
    auto& translations = platform::l10n::LocalizationManager::Current();
    // Each term lists its texts in the order of the languages: the Chinese one, then kTableMessage
    // as the English one, which is selected below.
    EXPECT_TRUE(translations.AddTableText(
        R"json({"languages": ["Chinese (Simplified)", "English"], "terms": {"加载数据列表": ["加载数据列表", ")json" +
            std::string(kTableMessage) + R"json("]}})json",
        "translations.json"));
    translations.SetCurrentLanguage("English");
    Package = &FakeAssetPackage::InstallNew();

    // The game manager and the milestone logger sleep on an inactive object: the registry needs them,
    // their own start-up is not under test.
    auto* sleeping = engine::GameObject::Create("GameMgr");
    // Must come before the components are added, so that they are added to an object that is
    // already inactive and do not wake.
    sleeping->SetActive(false);
    GameMgr::Instance = sleeping->AddComponent<GameMgr>();
    GameMgr::LogMgr = sleeping->AddComponent<LogMgr>();

    Services = engine::GameObject::Create("Services");
    _centre = Services->AddComponent<NotificationCentre>();
    GameMgr::NC = engine::Ref<INotificationCentre>::FromInterface(_centre, _centre);
    Manager = engine::GameObject::Create("ResMgr")->AddComponent<ResMgr>();
    GameMgr::ResMgr = Manager;
}

ResourcesFixture::~ResourcesFixture() {
    platform::assets::AssetPackage::Install(nullptr);
    engine::SpriteAtlasService::Reset();
    FontMgr::Instance = nullptr;
    platform::l10n::LocalizationManager::Reset();
    GameMgr::ResetClassState();
    GameConfig::ResetClassState();
    LogMgr::ResetClassState();
}

// Adding the text again replaces an earlier table. Result is read only if the task ended within 8
// frames; a malformed table makes it throw instead of giving false.
bool ResourcesFixture::Initialise(const std::string& tableJson) {
    Package->AddText(std::string(ResMgr::AssetInfosPath), tableJson);
    auto initial = Manager->Initial();
    return RunToEnd(initial, 8) && initial.Result();
}

void ResourcesFixture::Watch(std::string_view eventName) {
    // The handler holds its own share of the list, so the list lives as long as the subscription
    // does. Payloads are copied, and a post without data is stored as an empty one.
    GameMgr::NC->Add(Services, eventName, [seen = _seen](Notify& notify) {
        seen->push_back(Posted{notify.Key, notify.data ? *notify.data : Payload{}});
    });
}

std::vector<std::string> ResourcesFixture::LogLines() const {
    std::vector<std::string> lines;
    for (const auto& record : Logs.Records()) {
        lines.push_back(std::string(engine::LevelName(record.level)) + ": " + record.text);
    }
    return lines;
}

} // namespace resources_test
