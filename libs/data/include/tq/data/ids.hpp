#pragma once
// Event and operation names by code, for naming decoded game messages.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tq/core/result.hpp"

namespace tq::data {

/// A name text stored once and shared, so a holder keeps it without copying the characters.
using SharedText = std::shared_ptr<const std::string>;

/// The parsed id tables. Immutable; look-ups run on any thread and allocate nothing.
class Ids {
  public:
    using Table = std::unordered_map<std::int64_t, SharedText>;

    Ids(std::string source, Table events, Table operations)
        : source_(std::move(source)), events_(std::move(events)), operations_(std::move(operations)) {}

    /// Provenance line of the tables; no look-up reads it.
    const std::string& source() const noexcept { return source_; }
    const Table& events() const noexcept { return events_; }
    const Table& operations() const noexcept { return operations_; }

    /// The event name of `code`, or an empty pointer when the table has none.
    SharedText event_name(std::int64_t code) const { return find(events_, code); }
    /// The operation name of `code` (requests and responses share one code space), or an empty pointer.
    SharedText operation_name(std::int64_t code) const { return find(operations_, code); }

  private:
    static SharedText find(const Table& table, std::int64_t code) {
        auto it = table.find(code);
        return it == table.end() ? SharedText() : it->second;
    }

    std::string source_;
    Table events_;
    Table operations_;
};

/// Reads an ids document. Errors: "Invalid ids file: " and the reader's description, or "Invalid id `KEY`"
/// for a code key that is not a decimal signed 64-bit integer.
tq::core::Result<std::shared_ptr<const Ids>, std::string> parse_ids(std::string_view text);

/// The embedded ids, parsed on first use and shared. Throws EmbeddedDataError when the document is broken.
std::shared_ptr<const Ids> ids();

}  // namespace tq::data
