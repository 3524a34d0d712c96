#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/Result.h"

/// Everything a game team sets per deployment: service addresses, application ids and keys. Read
/// from the built-in text "Configs/DeploymentSettings" (JSON, members named like the fields below),
/// which a file named on the command line or in the environment variable GAMESHELL_DEPLOYMENT
/// replaces member by member. Nothing here is a constant in code, and none of it is written to a log.
struct DeploymentSettings {
    /// Base address of the log service that receives start-up milestones ("/api/LogWrenn" is appended).
    std::string LogServiceEndpoint;
    /// The log service address offered to the downloaded code as `LogMgr.WrennLogServer`.
    std::string WrennLogServer;
    std::string AnalyticsAppId;
    std::string AnalyticsEndpoint;
    std::string CrashReportAppId;
    /// 32 lowercase hexadecimal characters.
    std::string PindleAppKey;
    std::int64_t PindleWorkSheetId = 0;
    /// 32 letters and digits, for the ahead-of-time code files of the build tools.
    std::string AotKey;
    /// The content server used when the package settings name none.
    std::string ContentServer;
    /// Public key (hex, 32 bytes) that signed content is checked against.
    std::string ContentPublicKey;
    /// The ICP filing notices of the mainland-China editions: the filing subject (company) and its
    /// filing number for the WeChat mini-game (W), publisher (P), channel SDK (N), second discounted
    /// channel operator (G) and QQ mini-game (S) editions.
    std::string FilingSubjectW;
    std::string FilingNumberW;
    std::string FilingSubjectP;
    std::string FilingNumberP;
    std::string FilingSubjectN;
    std::string FilingNumberN;
    std::string FilingSubjectG;
    std::string FilingNumberG;
    std::string FilingSubjectS;
    std::string FilingNumberS;
    /// Address of the national ICP filing lookup page that linked filing numbers open.
    std::string FilingLookupUrl;

    /// The settings in force for this process; the defaults until `Load` succeeds.
    static const DeploymentSettings& Current();
    /// Reads the built-in text, then the override file (`overrideFile`, else the environment
    /// variable's file, when either is set). A malformed document or a member of the wrong type is an
    /// error naming the source and the member; the settings in force stay unchanged then.
    static engine::Status Load(const std::filesystem::path& overrideFile = {});
    /// Replaces the settings in force (tests, tools).
    static void Set(DeploymentSettings settings);
    /// Applies a JSON document's members over `base`; the error names `sourceName` and the member.
    static engine::Result<DeploymentSettings> Merge(const DeploymentSettings& base, const std::string& json,
                                                    const std::string& sourceName);
};
