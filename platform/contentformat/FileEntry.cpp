/*
 * Reads the name, size and hash that listed files have in common, stopping at the first member
 * that fails. The caller owns `seen` and passes the same set for a whole list, which is how a
 * repeated name is noticed across separate calls.
 */
#include "platform/contentformat/FileEntry.h"

#include "platform/contentformat/ContentName.h"

namespace platform::content::detail {

engine::Result<FileEntry> ReadFileEntry(const nlohmann::json& entry, const JsonPath& at, std::string_view what,
                                        std::set<std::string, std::less<>>& seen) {
    using R = engine::Result<FileEntry>;
    if (auto isObject = ExpectObject(entry, at); !isObject) {
        return R::Fail(isObject.Error());
    }
    FileEntry file;
    auto name = StringMember(entry, "name", at);
    if (!name) {
        return R::Fail(name.Error());
    }
    if (auto valid = CheckContentName(name.Value(), std::string(what) + " name"); !valid) {
        return R::Fail(at.Member("name").Error(valid.Error()));
    }
    // The set takes its own copy, so the name can be moved out below. It keeps that name even if
    // the size or hash then fails, so a failed entry cannot be retried with the same set.
    if (!seen.insert(name.Value()).second) {
        return R::Fail(at.Member("name").Error(std::string(what) + " \"" + name.Value() + "\" is listed twice"));
    }
    file.Name = std::move(name).Value();
    auto size = UnsignedMember(entry, "size", at);
    if (!size) {
        return R::Fail(size.Error());
    }
    file.Size = size.Value();
    auto hashText = StringMember(entry, "sha256", at);
    if (!hashText) {
        return R::Fail(hashText.Error());
    }
    auto hash = Sha256FromHex(hashText.Value(), "sha256");
    if (!hash) {
        return R::Fail(at.Error(hash.Error()));
    }
    file.Sha256 = hash.Value();
    return R::Ok(std::move(file));
}

} // namespace platform::content::detail
