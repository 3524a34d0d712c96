/*
 * Keeps one settings object for the process and builds its replacement in layers. Load starts from
 * the field defaults, merges the built-in text over them, then merges the override file over that
 * result. The work happens on a local copy that reaches Set only at the end, so a failure on the
 * way leaves the settings in force as they were.
 */
#include "core/DeploymentSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

namespace {

// A function-local static is built on first use, so code that runs during static initialisation
// can read it too.
DeploymentSettings& InForce() {
    static DeploymentSettings settings;
    return settings;
}

constexpr const char* kBuiltInPath = "Configs/DeploymentSettings";
constexpr const char* kEnvironmentVariable = "GAMESHELL_DEPLOYMENT";

} // namespace

const DeploymentSettings& DeploymentSettings::Current() { return InForce(); }

// Assigns into the existing object, so a reference obtained from Current stays valid and shows the
// new values.
void DeploymentSettings::Set(DeploymentSettings settings) { InForce() = std::move(settings); }

engine::Result<DeploymentSettings> DeploymentSettings::Merge(const DeploymentSettings& base, const std::string& json,
                                                             const std::string& sourceName) {
    using Result = engine::Result<DeploymentSettings>;
    // With exceptions turned off, a syntax error gives a discarded value. The check below turns it
    // into a failure, along with valid JSON that is not an object, such as an array.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Result::Fail(sourceName + ": not a JSON object");
    }
    DeploymentSettings merged = base;
    std::string error;
    // Copies one string member when it is present. An absent member keeps the base value, while an
    // empty string replaces it and a JSON null counts as a wrong type.
    const auto text = [&](const char* member, std::string& field) {
        const auto found = document.find(member);
        if (found == document.end()) {
            return;
        }
        if (!found->is_string()) {
            // The first wrong member is the one reported.
            if (error.empty()) {
                error = sourceName + ": " + member + ": expected a string";
            }
            return;
        }
        field = found->get<std::string>();
    };
    text("LogServiceEndpoint", merged.LogServiceEndpoint);
    text("WrennLogServer", merged.WrennLogServer);
    text("AnalyticsAppId", merged.AnalyticsAppId);
    text("AnalyticsEndpoint", merged.AnalyticsEndpoint);
    text("CrashReportAppId", merged.CrashReportAppId);
    text("PindleAppKey", merged.PindleAppKey);
    text("AotKey", merged.AotKey);
    text("ContentServer", merged.ContentServer);
    text("ContentPublicKey", merged.ContentPublicKey);
    text("FilingSubjectW", merged.FilingSubjectW);
    text("FilingNumberW", merged.FilingNumberW);
    text("FilingSubjectP", merged.FilingSubjectP);
    text("FilingNumberP", merged.FilingNumberP);
    text("FilingSubjectN", merged.FilingSubjectN);
    text("FilingNumberN", merged.FilingNumberN);
    text("FilingSubjectG", merged.FilingSubjectG);
    text("FilingNumberG", merged.FilingNumberG);
    text("FilingSubjectS", merged.FilingSubjectS);
    text("FilingNumberS", merged.FilingNumberS);
    text("FilingLookupUrl", merged.FilingLookupUrl);
    if (const auto found = document.find("PindleWorkSheetId"); found != document.end()) {
        // The number 7 passes here, but 7.0 and the string "7" are refused.
        if (!found->is_number_integer()) {
            if (error.empty()) {
                error = sourceName + ": PindleWorkSheetId: expected an integer";
            }
        } else {
            merged.PindleWorkSheetId = found->get<std::int64_t>();
        }
    }
    if (!error.empty()) {
        return Result::Fail(error);
    }
    return Result::Ok(std::move(merged));
}

engine::Status DeploymentSettings::Load(const std::filesystem::path& overrideFile) {
    DeploymentSettings settings;
    // Without a running engine there are no resources to read, so the override is merged over the
    // plain defaults.
    if (engine::Runtime::Exists()) {
        const auto builtIn = engine::Runtime::Current().GetResources().LoadText(kBuiltInPath);
        // A built-in text that cannot be loaded gives just a warning, whereas one that loads but
        // is malformed ends the load with an error.
        if (builtIn) {
            auto merged = Merge(settings, builtIn.Value(), kBuiltInPath);
            if (!merged) {
                return engine::Status::Fail(merged.Error());
            }
            settings = std::move(merged).Value();
        } else {
            engine::Log::Warning("Deployment settings: no built-in " + std::string(kBuiltInPath) + "; using empty values");
        }
    }
    std::filesystem::path file = overrideFile;
    if (file.empty()) {
        // The argument wins over the environment variable. A variable set to an empty string
        // leaves the path empty, and no override is read.
        if (const char* fromEnvironment = std::getenv(kEnvironmentVariable); fromEnvironment != nullptr) {
            file = fromEnvironment;
        }
    }
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return engine::Status::Fail("Deployment settings: cannot read " + file.string());
        }
        std::ostringstream content;
        content << in.rdbuf();
        auto merged = Merge(settings, content.str(), file.string());
        if (!merged) {
            return engine::Status::Fail(merged.Error());
        }
        settings = std::move(merged).Value();
    }
    Set(std::move(settings));
    return engine::Succeeded();
}
