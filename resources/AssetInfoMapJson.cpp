#include "resources/AssetInfoMap.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/AssetInfoMapStorage.h"

namespace {

/// A string member of the document: its text and where that text is kept.
struct MemberText {
    std::string_view text;
    std::uint32_t offset = 0;
};

/// The text of a JSON string token (quotes included) with its escapes resolved; throws the reader's
/// error for a bad escape. For the rare member that has escapes, so a reader of its own is fine.
std::string Unescape(std::string_view token) {
    const simdjson::padded_string json(token);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document = parser.iterate(json);
    return std::string(std::string_view(document.get_string()));
}

/// Copies `text` to `to` and tells whether it holds a backslash. The search runs over each chunk just
/// copied, while it is still in the cache, rather than over the whole text once more.
bool CopyFindingEscapes(std::string_view text, char* to) {
    constexpr std::size_t kChunk = std::size_t{16} << 10;
    bool found = false;
    for (std::size_t at = 0; at < text.size(); at += kChunk) {
        const std::size_t size = std::min(kChunk, text.size() - at);
        std::memcpy(to + at, text.data() + at, size);
        found = found || std::memchr(to + at, '\\', size) != nullptr;
    }
    return found;
}

/// Records of real tables take some 90 bytes of text.
constexpr std::size_t kBytesPerRecord = 90;

/// Where a name table of more than a few pieces' size is cut into pieces of some 128 KiB that are
/// read one by one: the offsets of the commas between two records at the cuts, or none. Reading a
/// piece at a time keeps the reader's buffers (a word per token of the text) small, in the cache and
/// out of fresh memory, and every piece is read while its copy is still in the cache too.
///
/// A cut is a comma that ends a line whose next line opens a record: the end of a line is never in
/// a string (JSON strings hold no line breaks), and a comma and brace met deeper in the document than
/// between its records leave pieces whose brackets do not match, which their reading refuses.
std::vector<std::size_t> PieceCuts(std::string_view text) {
    constexpr std::size_t kPieceSize = std::size_t{128} << 10;
    constexpr std::string_view kBlanks = " \t\r\n";
    std::vector<std::size_t> cuts;
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || text[first] != '[') {
        return cuts;
    }
    std::size_t from = first;
    while (text.size() - from > 2 * kPieceSize) {
        std::size_t cut = std::string_view::npos;
        std::size_t end = text.find('\n', from + kPieceSize);
        while (cut == std::string_view::npos && end < from + 2 * kPieceSize) {
            const std::size_t before = text.find_last_not_of(kBlanks, end);
            const std::size_t after = text.find_first_not_of(kBlanks, end);
            if (after == std::string_view::npos) {
                break;
            }
            if (before > from && text[before] == ',' && text[after] == '{') {
                cut = before;
            }
            // Blank lines are passed over once, not once per line.
            end = text.find('\n', after);
        }
        if (cut == std::string_view::npos) {
            break;
        }
        cuts.push_back(cut);
        from = cut + 1;
    }
    return cuts;
}

/// Reads the records of a name table into a builder, and keeps where it is for the message of an
/// error. Apart from the error handling around it: a small loop lets the compiler inline the JSON
/// reader's calls, which it declines in one large function.
template <typename Builder>
class RecordReader {
public:
    /// `anyEscape`: the document holds a backslash somewhere.
    RecordReader(Builder& builder, bool anyEscape) : _builder(builder), _anyEscape(anyEscape) {}

    /// Adds the records of `array`; false when the builder refuses one. Throws the reader's error for
    /// a record that is not an object or a member that is missing or of the wrong type.
    bool ReadAll(simdjson::ondemand::array& array) {
        for (simdjson::ondemand::object object : array) {
            _member = "Name";
            const MemberText name = TextOf(object["Name"].raw_json_token(), _unescapedName);
            _member = "Ex";
            const MemberText ex = TextOf(object["Ex"].raw_json_token(), _unescapedEx);
            _member = "Dir";
            const MemberText dir = TextOf(object["Dir"].raw_json_token(), _unescapedDir);
            _member = "UIAtlas";
            const bool uiAtlas = object["UIAtlas"];
            _member = {};
            if (!_builder.Add(name.offset, ex.offset, dir.offset, name.text, ex.text, dir.text, uiAtlas)) {
                return false;
            }
            ++_index;
        }
        return true;
    }

    /// The record being read (the number of records added).
    std::size_t Index() const { return _index; }
    /// The member being read, or empty between members.
    std::string_view Member() const { return _member; }

private:
    /// A string member as a view of the document, or, when it holds escapes, unescaped into the side
    /// buffer. Only the member's raw token is taken, so the reader's value objects are never copied
    /// on this path. `unescaped` holds the text of an escaped member until the record is added (the
    /// side buffer may move as it grows).
    MemberText TextOf(simdjson::simdjson_result<std::string_view> raw, std::string& unescaped) {
        std::string_view token = raw.value();
        while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t')) {
            token.remove_suffix(1);
        }
        if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
            throw simdjson::simdjson_error(simdjson::INCORRECT_TYPE);
        }
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (!_anyEscape || inner.find('\\') == std::string_view::npos) {
            return MemberText{inner, _builder.InputOffset(inner)};
        }
        unescaped = Unescape(token);
        return MemberText{unescaped, _builder.ExtraOffset(unescaped)};
    }

    Builder& _builder;
    bool _anyEscape;
    std::size_t _index = 0;
    std::string_view _member;
    std::string _unescapedName;
    std::string _unescapedEx;
    std::string _unescapedDir;
};

} // namespace

engine::Result<AssetInfoMap> AssetInfoMap::FromJson(std::string_view text, std::string_view sourceName) {
    const std::vector<std::size_t> cuts = PieceCuts(text);
    if (!cuts.empty()) {
        if (std::optional<AssetInfoMap> map = FromJsonPieces(text, cuts, sourceName)) {
            return engine::Result<AssetInfoMap>::Ok(std::move(*map));
        }
    }
    return FromJsonWhole(text, sourceName);
}

std::optional<AssetInfoMap> AssetInfoMap::FromJsonPieces(std::string_view text, std::span<const std::size_t> cuts,
                                                        std::string_view sourceName) {
    namespace ondemand = simdjson::ondemand;

    // The pieces lie one after the other, each in brackets of its own (the first and the last have
    // the text's), the commas at the cuts left out. Every piece has what follows it as padding.
    Builder builder(text.size() / kBytesPerRecord, sourceName);
    Storage& storage = builder.Target();
    storage.input = simdjson::padded_string(text.size() + cuts.size());
    if (storage.input.data() == nullptr) {
        return std::nullopt;
    }
    char* const buffer = storage.input.data();
    const std::size_t allocated = storage.input.size() + simdjson::SIMDJSON_PADDING;
    std::vector<std::string_view> pieces;
    pieces.reserve(cuts.size() + 1);
    bool anyEscape = false;
    std::size_t from = 0;
    std::size_t at = 0;
    for (std::size_t piece = 0; piece <= cuts.size(); ++piece) {
        const std::size_t start = at;
        if (piece > 0) {
            buffer[at++] = '[';
        }
        const std::size_t end = piece < cuts.size() ? cuts[piece] : text.size();
        anyEscape = CopyFindingEscapes(text.substr(from, end - from), buffer + at) || anyEscape;
        at += end - from;
        if (piece < cuts.size()) {
            buffer[at++] = ']';
        }
        pieces.emplace_back(buffer + start, at - start);
        from = end + 1;
    }

    RecordReader reader(builder, anyEscape);
    try {
        ondemand::parser parser;
        for (const std::string_view piece : pieces) {
            ondemand::document document = parser.iterate(piece.data(), piece.size(), allocated - (piece.data() - buffer));
            ondemand::array array = document.get_array();
            const char* rest = nullptr;
            if (!reader.ReadAll(array) || document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
                return std::nullopt;
            }
        }
    } catch (const simdjson::simdjson_error&) {
        return std::nullopt;
    }
    engine::Result<AssetInfoMap> built = builder.Finish();
    if (!built) {
        return std::nullopt;
    }
    return std::move(built).Value();
}

engine::Result<AssetInfoMap> AssetInfoMap::FromJsonWhole(std::string_view text, std::string_view sourceName) {
    namespace ondemand = simdjson::ondemand;

    Builder builder(text.size() / kBytesPerRecord, sourceName);
    Storage& storage = builder.Target();
    storage.input = simdjson::padded_string(text.size());
    if (storage.input.data() == nullptr) {
        builder.Refuse("no memory for a copy of its " + std::to_string(text.size()) + " bytes");
        return builder.Finish();
    }
    // Tables rarely hold an escape at all: one search of the whole text spares a search per member.
    const bool anyEscape = CopyFindingEscapes(text, storage.input.data());

    // Where the reading is, for the message of an error: before the array, in the records (in the
    // reader's record and member), or after the array.
    enum class Stage { Document, Array, Records, End } stage = Stage::Document;
    RecordReader reader(builder, anyEscape);
    try {
        ondemand::parser parser;
        ondemand::document document = parser.iterate(storage.input);
        stage = Stage::Array;
        ondemand::array array = document.get_array();
        stage = Stage::Records;
        if (!reader.ReadAll(array)) {
            return builder.Finish();
        }
        stage = Stage::End;
        // Past the array's end the document has no location left; anything else is text after it.
        const char* rest = nullptr;
        if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
            builder.Refuse("unexpected text after the array");
        }
    } catch (const simdjson::simdjson_error& error) {
        const std::string cause = std::string(" (") + simdjson::error_message(error.error()) + ")";
        const std::string record = "record [" + std::to_string(reader.Index()) + "]";
        const std::string_view member = reader.Member();
        switch (stage) {
        case Stage::Document:
            builder.Refuse("not JSON" + cause);
            break;
        case Stage::Array:
            builder.Refuse("the name table must be one JSON array of asset records" + cause);
            break;
        case Stage::Records:
            if (member.empty()) {
                builder.Refuse(record + " is not a JSON object" + cause);
            } else if (error.error() == simdjson::NO_SUCH_FIELD) {
                builder.Refuse(record + " has no member \"" + std::string(member) + "\"");
            } else {
                builder.Refuse(record + ": member \"" + std::string(member) + "\" must be " +
                               (member == "UIAtlas" ? "a boolean" : "a string") + cause);
            }
            break;
        case Stage::End:
            builder.Refuse("unexpected text after the array" + cause);
            break;
        }
    }
    return builder.Finish();
}
