#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/Result.h"
#include "platform/contentformat/Signing.h"

namespace tools::content {

/// A listing of a version file, manifest or bundle for people. The kind is recognised from the
/// content. Without `publicKey` a signature is reported as present but not checked.
engine::Result<std::string> InspectContentFile(const std::filesystem::path& file,
                                               const std::optional<platform::content::PublicKey>& publicKey);

} // namespace tools::content
