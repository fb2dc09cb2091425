/*
 * Asks dpkg-deb for a package file's name and version and compares both with what is expected.
 * `check_package_identity` relies on `read_package_fields` for the values and passes its error
 * text on.
 */
#include "app/package_fields.hpp"

#include <sys/wait.h>

#include "app/child_process.hpp"

namespace tq::app {

using tq::core::err;

namespace {

constexpr const char* dpkg_deb = "/usr/bin/dpkg-deb";

std::string first_line(const std::string& text) {
    auto end = text.find('\n');
    return text.substr(0, end);
}

}  // namespace

tq::core::Result<PackageFields, std::string> read_package_fields(const std::filesystem::path& file) {
    // dpkg-deb puts the field name before each value only when more than one field is asked for,
    // and the parsing below depends on those names.
    auto run = run_child({dpkg_deb, "--field", file.string(), "Package", "Version"}, clean_environment());
    // The exit status is looked at only after a successful spawn. A child ended by a signal counts
    // as a failure too.
    if (run.spawn_error != 0 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        std::string why = run.spawn_error != 0 ? describe_end(run) : first_line(run.output);
        return err("the package's control fields could not be read (" + why + ")");
    }
    // A field that is not in the output stays empty without an error here; the comparisons in
    // `check_package_identity` then refuse it.
    PackageFields fields;
    std::size_t at = 0;
    while (at < run.output.size()) {
        auto end = run.output.find('\n', at);
        if (end == std::string::npos) end = run.output.size();
        std::string_view line(run.output.data() + at, end - at);
        if (line.starts_with("Package: ")) fields.package = line.substr(9);
        if (line.starts_with("Version: ")) fields.version = line.substr(9);
        at = end + 1;
    }
    return fields;
}

tq::core::Result<void, std::string> check_package_identity(const std::filesystem::path& file,
                                                           const std::string& version) {
    auto fields = read_package_fields(file);
    if (!fields) return err(fields.error());
    if (fields->package != package_name) {
        return err("the package is " + (fields->package.empty() ? std::string("unnamed") : fields->package) +
                   ", not " + std::string(package_name));
    }
    // The texts must be equal, with no version ordering: `1.2.0-1` does not pass for `1.2.0`.
    if (fields->version != version) {
        return err("the package holds version " + fields->version + " where the release names " + version);
    }
    return {};
}

}  // namespace tq::app
