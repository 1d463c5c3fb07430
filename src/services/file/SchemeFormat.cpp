/*
 * Converts a scheme between JSON text and its records. decode hands the bytes to SchemeReader, and
 * toJson builds an ordered JSON document. The encode pair writes the same compact text directly,
 * appending each piece into a string reserved up front. The pointer-taking encode lets a caller
 * emit a chosen subset or order of entries without copying them, and the member encode just
 * collects pointers to all of its files.
 */
#include "services/file/SchemeFormat.hpp"

#include "services/file/SchemeReader.hpp"

namespace hexora {

std::optional<SchemeFormat> SchemeFormat::decode(std::string_view bytes) { return SchemeReader::read(bytes); }

nlohmann::ordered_json SchemeFormat::toJson() const {
    // Starts as an empty array, so a scheme without files still yields "files":[] rather than
    // null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SchemeFileInfo& info : files) {
        nlohmann::ordered_json entry;
        entry["file"] = info.file;
        entry["directory"] = info.directory;
        entry["hash"] = info.hash;
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json root;
    // ordered_json keeps insertion order, giving the same member order as encode's hand-written
    // text.
    root["version"] = version;
    root["header"] = header;
    root["files"] = std::move(list);
    return root;
}

namespace {
// `text` as a JSON string (bytes that are not UTF-8 written as U+FFFD), the
// way the whole document's dump writes it.
void appendString(std::string& out, const std::string& text) {
    // Compact dump without ASCII escaping; the replace handler writes invalid UTF-8 as U+FFFD
    // instead of throwing, matching what a dump of toJson() produces.
    out += nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

std::string SchemeFormat::encode() const {
    std::vector<const SchemeFileInfo*> all;
    all.reserve(files.size());
    for (const SchemeFileInfo& info : files) all.push_back(&info);
    return encode(version, header, all);
}

std::string SchemeFormat::encode(const std::string& version, const std::string& header,
                                 const std::vector<const SchemeFileInfo*>& files) {
    // The text's size when nothing needs escaping, so it is allocated once.
    static constexpr std::size_t EntryFrame = sizeof(R"({"file":"","directory":"","hash":""},)") - 1;
    // 48 covers the fixed text around version, header and the list; the reservation is only a
    // hint, so escapes that outgrow it just make the string grow.
    std::size_t size = version.size() + header.size() + 48;
    for (const SchemeFileInfo* info : files) size += info->file.size() + info->directory.size() + info->hash.size() + EntryFrame;
    std::string out;
    out.reserve(size);
    out += R"({"version":)";
    appendString(out, version);
    out += R"(,"header":)";
    appendString(out, header);
    out += R"(,"files":[)";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A comma goes before every entry except the first.
        out += i == 0 ? R"({"file":)" : R"(,{"file":)";
        appendString(out, files[i]->file);
        out += R"(,"directory":)";
        appendString(out, files[i]->directory);
        out += R"(,"hash":)";
        appendString(out, files[i]->hash);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace hexora
