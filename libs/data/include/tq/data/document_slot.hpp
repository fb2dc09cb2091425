#pragma once
// The process-wide slot of one embedded document: parsed once on first use, then shared by reference count.

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::data {

/// Raised when an embedded document does not parse. The documents are part of the build, so this only
/// happens with a broken build; it ends the thread that asked (whose entry must catch it, as every thread
/// entry of the program does, or the process ends). The text is the document's fatal text, ": " and the
/// parse-error text, for example "embedded catalog.json is valid: Invalid catalog: ...".
class EmbeddedDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// One document's slot. The first `get` parses under the slot's guard while any racing callers wait; a
/// failed parse publishes nothing and leaves the slot empty, so every later call tries again (and fails
/// the same way). Once filled, `get` is an atomic read and a reference-count increment.
template <typename T>
class DocumentSlot {
  public:
    using Parse = tq::core::Result<std::shared_ptr<const T>, std::string> (*)(std::string_view);

    DocumentSlot(std::string_view fatal_text, std::string_view bytes, Parse parse)
        : fatal_text_(fatal_text), bytes_(bytes), parse_(parse) {}

    DocumentSlot(const DocumentSlot&) = delete;
    DocumentSlot& operator=(const DocumentSlot&) = delete;

    /// The shared instance; throws EmbeddedDataError when the document does not parse.
    std::shared_ptr<const T> get() {
        if (filled_.load(std::memory_order_acquire)) return instance_;
        std::lock_guard lock(guard_);
        if (!filled_.load(std::memory_order_relaxed)) {
            auto parsed = parse_(bytes_);
            if (!parsed.ok()) throw EmbeddedDataError(std::string(fatal_text_) + ": " + parsed.error());
            instance_ = std::move(parsed).value();
            filled_.store(true, std::memory_order_release);
        }
        return instance_;
    }

  private:
    std::string_view fatal_text_;
    std::string_view bytes_;
    Parse parse_;
    std::atomic<bool> filled_{false};
    std::mutex guard_;
    std::shared_ptr<const T> instance_;
};

}  // namespace tq::data
