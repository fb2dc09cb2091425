/*
 * Answers store commands from JSON objects kept in memory, one for each file name, and writes them
 * to disk only on "save". A caller first sends "load" or "get_store" with a path and gets a
 * number, the rid; the other operations find their file by it through file_of. Loading a name
 * again gives the same rid, so its users share one set of data, unsaved changes included.
 */
#include "tq/shell/store_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "tq/core/atomic_file.hpp"
#include "tq/core/private_folder.hpp"
#include "tq/shell/name_table.hpp"

namespace tq::shell {

using tq::core::err;

namespace {

// Lets a name be one part of a path and nothing more, so folder_ / name stays directly in the
// folder: "a/b.json" and ".." are refused, "..a" passes.
bool plain_file_name(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

}  // namespace

tq::core::Result<std::uint64_t, std::string> StoreFiles::load(const std::string& name) {
    if (!plain_file_name(name)) return err("invalid store path: " + name);
    // Comes before any disk access: reading the file again would lose changes not saved yet.
    if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
    File file{folder_ / name, nlohmann::json::object(), {}};
    struct stat st;
    // Only a file that is surely missing starts as an empty store without further steps. lstat
    // does not follow links, so a dangling link counts as present, and so does a path that fails
    // for another reason.
    if (::lstat(file.path.c_str(), &st) == 0 || errno != ENOENT) {
        std::ifstream in(file.path, std::ios::binary);
        std::stringstream text;
        if (in) text << in.rdbuf();
        // A failed read gives null, which is no object, so it takes the same way below as broken
        // JSON or an empty file.
        auto doc = in && !in.bad() ? nlohmann::json::parse(text.str(), nullptr, false) : nlohmann::json();
        const std::chrono::system_clock::time_point now{std::chrono::milliseconds(now_())};
        if (!doc.is_discarded() && doc.is_object()) {
            file.data = std::move(doc);
        } else if (auto moved = set_aside(file.path, now, set_aside_log_); !moved) {
            // Setting the file aside keeps a later save from overwriting it. Where that fails, the
            // store still works in memory, but "save" answers this text instead of writing.
            file.save_refused =
                "store file " + name + " cannot be read and cannot be set aside: " + moved.error();
        }
    }
    std::uint64_t rid = next_rid_++;
    files_.emplace(rid, std::move(file));
    by_name_.emplace(name, rid);
    return rid;
}

// Takes only a non-negative JSON integer: -1, 1.0 and "1" count as a missing id.
tq::core::Result<StoreFiles::File*, std::string> StoreFiles::file_of(const nlohmann::json& args) {
    auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_unsigned()) return err(std::string("missing store resource id"));
    auto it = files_.find(rid->get<std::uint64_t>());
    if (it == files_.end()) return err(std::string("unknown store resource id"));
    return &it->second;
}

tq::core::Result<nlohmann::json, std::string> StoreFiles::call(const std::string& operation,
                                                               const nlohmann::json& args) {
    if (operation == "load" || operation == "get_store") {
        auto path = args.find("path");
        if (path == args.end() || !path->is_string()) return err(std::string("missing store path"));
        auto rid = load(path->get<std::string>());
        if (!rid) return err(rid.error());
        return nlohmann::json(*rid);
    }
    auto file = file_of(args);
    if (!file) return err(file.error());
    auto& data = (*file)->data;
    auto key = [&]() -> std::string {
        auto k = args.find("key");
        return k != args.end() && k->is_string() ? k->get<std::string>() : std::string();
    };
    // Answers a pair of value and found flag, which tells a stored null, [null, true], from an
    // absent key, [null, false].
    if (operation == "get") {
        auto it = data.find(key());
        return it == data.end() ? nlohmann::json::array({nullptr, false})
                                : nlohmann::json::array({*it, true});
    }
    if (operation == "has") return nlohmann::json(data.contains(key()));
    if (operation == "set") {
        auto value = args.find("value");
        // A "set" without a value stores null, so the key exists afterwards.
        data[key()] = value == args.end() ? nlohmann::json() : *value;
        return nlohmann::json();
    }
    if (operation == "delete") return nlohmann::json(data.erase(key()) > 0);
    if (operation == "keys" || operation == "values" || operation == "entries") {
        auto out = nlohmann::json::array();
        for (auto& [k, v] : data.items()) {
            if (operation == "keys")
                out.push_back(k);
            else if (operation == "values")
                out.push_back(v);
            else
                out.push_back(nlohmann::json::array({k, v}));
        }
        return out;
    }
    if (operation == "length") return nlohmann::json(data.size());
    if (operation == "clear" || operation == "reset") {
        // Empties the memory only; the file keeps its content until the next "save".
        data = nlohmann::json::object();
        return nlohmann::json();
    }
    if (operation == "save") {
        if (!(*file)->save_refused.empty()) return err((*file)->save_refused);
        if (!tq::core::create_private_folder(folder_, folder_))
            return err("store folder cannot be created: " + folder_.string());
        // Written atomically, so a failure midway leaves the earlier file whole; mode 0600 keeps
        // it to this user.
        auto written = tq::core::write_file_atomically((*file)->path, data.dump(),
                                                       {.temporary = {}, .mode = 0600, .sync = true});
        if (!written) return err("store file not saved: " + written.error());
        return nlohmann::json();
    }
    // Reached only with a valid rid: an unknown operation without one is answered with the id's
    // error above.
    return err(command_not_found("plugin:store|" + operation));
}

}  // namespace tq::shell
